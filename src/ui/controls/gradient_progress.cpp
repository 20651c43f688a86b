/*
 * Paints a progress bar whose filled part is a row of colour bands stepping from start_ to end_,
 * on white inside a one-pixel frame. The bands span the whole inner width, and only those left of
 * the filled width are painted, so a point's colour depends on where it is, not on the position.
 * The setters store a value and repaint. The percentage appears only when ShowPercent is on and
 * the position fills something.
 */
#include "ui/controls/gradient_progress.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>

#include "ui/controls/mem_dc.h"
#include "ui/controls/skin.h"
#include "ui/fonts.h"
#include "ui/layout_direction.h"

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent)
    : QProgressBar(parent), start_(skin::AmberDark()), end_(skin::Amber()) {
  setTextVisible(false);
  setMinimumHeight(8);
}

void CGradientProgressCtrl::SetStartColor(const QColor& colour) {
  start_ = colour;
  update();
}

void CGradientProgressCtrl::SetEndColor(const QColor& colour) {
  end_ = colour;
  update();
}

void CGradientProgressCtrl::SetTextColor(const QColor& colour) {
  textColour_ = colour;
  update();
}

void CGradientProgressCtrl::ShowPercent(bool show) {
  showPercent_ = show;
  update();
}

int CGradientProgressCtrl::BandCount() const {
  // For example, from (200, 100, 0) to (255, 180, 0) the differences are 55, 80 and 0, which gives
  // 80 bands.
  const int bands = std::max({std::abs(end_.red() - start_.red()),
                              std::abs(end_.green() - start_.green()),
                              std::abs(end_.blue() - start_.blue())});
  return std::max(bands, 1);
}

int CGradientProgressCtrl::FilledWidth(int fullWidth) const {
  const int pos = value();
  if (pos <= minimum() || pos > maximum() || maximum() <= 0) return 0;
  // The product is taken in 64 bits so that large widths and positions do not overflow. A bar 198
  // pixels wide at 50 of 100 fills 99.
  return static_cast<int>(static_cast<long long>(fullWidth) * pos / maximum());
}

QString CGradientProgressCtrl::PercentText() const {
  // This is measured against 1000 pixels, so a position too small to fill one of them, such as 1
  // of 2000, shows no text.
  if (!showPercent_ || FilledWidth(1000) == 0) return {};
  return QString::asprintf("%.0f%%", value() * 100.0 / maximum());
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
  CMemDC dc(this, rect(), Qt::white);
  QPainter& painter = dc.painter();
  // A hairline frame; the bar lives inside it.
  painter.setPen(skin::Line());
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  const int filled = FilledWidth(inner.width());
  if (filled > 0) {
    // The gradient spans the whole width; the position reveals it from the leading edge (the
    // right one in a mirrored window).
    const int bands = BandCount();
    const int width = inner.width();
    for (int i = 0; i < bands; ++i) {
      const int left = static_cast<int>(static_cast<long long>(width) * i / bands);
      if (left >= filled) break;
      const int right =
          std::min(static_cast<int>(static_cast<long long>(width) * (i + 1) / bands), filled);
      if (right <= left) continue;
      // Band i takes the colour i / bands of the way from start_ to end_, using integer division,
      // so the last band falls just short of end_.
      const QColor colour(start_.red() + (end_.red() - start_.red()) * i / bands,
                          start_.green() + (end_.green() - start_.green()) * i / bands,
                          start_.blue() + (end_.blue() - start_.blue()) * i / bands);
      painter.fillRect(
          ui::Visual(this, QRect(inner.left() + left, inner.top(), right - left, inner.height())),
          colour);
    }
  }
  const QString percent = PercentText();
  if (!percent.isEmpty()) {
    painter.setFont(UiFont16());
    painter.setPen(textColour_);
    painter.drawText(inner, Qt::AlignCenter, percent);
  }
}
