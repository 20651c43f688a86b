/*
 * Paints the two skinned label types through an off-screen CMemDC, using one helper that either
 * wraps text too wide for the control or draws it on a single line with the label's alignment.
 * CStaticEx paints on its optional background colour. CLabelEx tracks whether the mouse is over
 * it, derives its pen colour and underline from that flag and its mode, and toggles its checked
 * state on a left click.
 */
#include "ui/controls/static_ex.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "ui/controls/mem_dc.h"
#include "ui/controls/skin.h"

namespace {

// The text wider than the control wraps inside 2-pixel side margins; otherwise it keeps the
// control's alignment on one line.
void DrawStaticText(QPainter& painter, const QRect& client, const QString& text,
                    Qt::Alignment alignment) {
  // Example: text 260 pixels wide in a 200-pixel control wraps from the top left, while text 180
  // pixels wide stays on one line.
  if (painter.fontMetrics().horizontalAdvance(text) > client.width()) {
    painter.drawText(client.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     text);
  } else {
    // With no vertical alignment set, single-line text is centred vertically.
    if (!(alignment & Qt::AlignVertical_Mask)) alignment |= Qt::AlignVCenter;
    painter.drawText(client, alignment | Qt::TextSingleLine, text);
  }
}

}  // namespace

CStaticEx::CStaticEx(QWidget* parent) : QLabel(parent), textColour_(skin::Ink()) {}

CStaticEx::CStaticEx(const QString& text, QWidget* parent)
    : QLabel(text, parent), textColour_(skin::Ink()) {}

void CStaticEx::SetTextColor(const QColor& colour) {
  textColour_ = colour;
  update();
}

void CStaticEx::SetBkColor(const QColor& colour) {
  background_ = colour;
  update();
}

void CStaticEx::paintEvent(QPaintEvent*) {
  // Without a background colour the buffer starts transparent.
  CMemDC dc(this, rect(), background_.value_or(Qt::transparent));
  dc->setPen(textColour_);
  DrawStaticText(dc.painter(), rect(), text(), alignment());
}

CLabelEx::CLabelEx(QWidget* parent) : QLabel(parent) { Init(); }

CLabelEx::CLabelEx(const QString& text, QWidget* parent) : QLabel(text, parent) { Init(); }

void CLabelEx::Init() {
  textColour_ = skin::Ink();
  setMouseTracking(true);
}

void CLabelEx::SetMode(Mode mode) {
  mode_ = mode;
  update();
}

void CLabelEx::SetTextColor(const QColor& colour) {
  textColour_ = colour;
  update();
}

QColor CLabelEx::DrawnColor() const {
  if (over_ && mode_ == kHyperlink) return skin::Link();
  if (over_ && mode_ == kHover) return skin::HoverRed();
  return textColour_;
}

bool CLabelEx::IsUnderlined() const { return over_ && mode_ == kHyperlink; }

void CLabelEx::SetChecked(bool checked) {
  checked_ = checked;
  update();
}

void CLabelEx::paintEvent(QPaintEvent*) {
  CMemDC dc(this, rect());
  QFont drawn = font();
  // Keeps an underline the font already has; the hyperlink hover only adds one.
  drawn.setUnderline(drawn.underline() || IsUnderlined());
  dc->setFont(drawn);
  dc->setPen(DrawnColor());
  DrawStaticText(dc.painter(), rect(), text(), alignment());
}

void CLabelEx::enterEvent(QEnterEvent* event) {
  if (mode_ != kPlain) {
    over_ = true;
    setCursor(Qt::PointingHandCursor);
    update();
  }
  QLabel::enterEvent(event);
}

void CLabelEx::leaveEvent(QEvent* event) {
  // Only a label that set over_ on entry restores the cursor and repaints.
  if (over_) {
    over_ = false;
    unsetCursor();
    update();
  }
  QLabel::leaveEvent(event);
}

void CLabelEx::mouseReleaseEvent(QMouseEvent* event) {
  // A release inside the label counts as a click, so pressing and then dragging out cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    checked_ = !checked_;
    update();
    emit Clicked();
  }
  QLabel::mouseReleaseEvent(event);
}
