#include "ui/print/diag_system_printer.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "text/language.h"
#include "ui/layout_direction.h"

namespace {

bool ShowPrintDialog(QPrinter* printer) {
  QPrintDialog dialog(printer);
  return dialog.exec() == QDialog::Accepted;
}

// A font of `cellHeight` device pixels from ascent to descent on the printer, as the screen
// fonts are made.
QFont PrinterFont(const QString& face, int cellHeight, QFont::Weight weight,
                  QPaintDevice* device) {
  QFont font(face);
  // No ligatures: a printed "fi" must come out of the PDF as the two letters, so that the text
  // can be searched and copied. Scripts that need shaping are still shaped.
  font.setStyleHint(QFont::SansSerif,
                    QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferNoShaping));
  font.setWeight(weight);
  font.setPixelSize(std::max(1, cellHeight));
  const int measured = QFontMetrics(font, device).height();
  if (measured > 0 && measured != cellHeight) {
    const long scaled = std::lround(double(cellHeight) * cellHeight / measured);
    font.setPixelSize(int(std::max(1L, scaled)));
  }
  return font;
}

// Length of the longest start of `line` no wider than `width` (at least one character, and
// never half of a surrogate pair).
qsizetype FittingLength(const QString& line, const QFontMetrics& metrics, int width) {
  qsizetype low = 1;
  qsizetype high = line.size();
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(line.left(mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  if (low < line.size() && line[low - 1].isHighSurrogate()) low = low > 1 ? low - 1 : low + 1;
  return low;
}

}  // namespace

QString PrintDateText(const QDateTime& when) {
  const QDate d = when.date();
  return QString::asprintf("%4d-%2d-%2d", d.year(), d.month(), d.day());
}

QString PrintTimeText(const QDateTime& when) {
  const QTime t = when.time();
  return QString::asprintf("%2d:%2d:%2d", t.hour(), t.minute(), t.second());
}

CDiagSystemPrinter::CDiagSystemPrinter(Chooser chooser) : chooser_(std::move(chooser)) {}

CDiagSystemPrinter::~CDiagSystemPrinter() = default;

bool CDiagSystemPrinter::SetUp() {
  Release();
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setDocName(docName_);
  const bool chosen = chooser_ ? chooser_(printer_.get()) : ShowPrintDialog(printer_.get());
  if (!chosen) {
    Release();
    return false;
  }
  pageWidth_ = printer_->width();
  pageHeight_ = printer_->height();
  scale_ = std::max(1, printer_->logicalDpiY() / 72);
  margin_ = kMargin * scale_;
  lineGap_ = kLineGap * scale_;

  const QString face = Language().fontFace.isEmpty() ? QStringLiteral("Arial")
                                                     : Language().fontFace;
  titleFont_ = PrinterFont(face, 16 * scale_, QFont::Bold, printer_.get());
  bodyFont_ = PrinterFont(face, 14 * scale_, QFont::Normal, printer_.get());
  smallFont_ = PrinterFont(face, 12 * scale_, QFont::Normal, printer_.get());

  const QDateTime now = platform::Clock().Now();
  date_ = PrintDateText(now);
  time_ = PrintTimeText(now);
  return true;
}

QStringList CDiagSystemPrinter::SplitLines(const QString& text, const QFontMetrics& metrics,
                                           int width) {
  QStringList out;
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  for (QString line : normalised.split(u'\n')) {
    while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
      const qsizetype fits = FittingLength(line, metrics, width);
      qsizetype cut = fits;
      for (qsizetype i = fits - 1; i > 0; --i) {
        if (line[i] == u' ' || line[i] == u',') {
          cut = i + 1;  // the blank or comma stays at the end of the first piece
          break;
        }
      }
      out << line.left(cut);
      line = line.mid(cut);
    }
    out << line;
  }
  return out;
}

bool CDiagSystemPrinter::PrintText(const QString& text) {
  pagesPrinted_ = 0;
  if (!printer_) return false;
  printer_->setDocName(docName_);
  QPainter painter;
  if (!painter.begin(printer_.get())) {
    Release();
    return false;
  }
  // The page reads in the program's direction: mirrored for Hebrew and Arabic.
  painter.setLayoutDirection(QGuiApplication::layoutDirection());
  const QFontMetrics titleMetrics(titleFont_, printer_.get());
  const QFontMetrics bodyMetrics(bodyFont_, printer_.get());
  const QFontMetrics smallMetrics(smallFont_, printer_.get());
  const int width = std::max(1, pageWidth_ - 2 * margin_);
  const QStringList lines = SplitLines(text, bodyMetrics, width);

  const int headerTop = margin_;
  const int titleHeight = titleMetrics.height();
  const int ruleY = headerTop + titleHeight + lineGap_;
  const int bodyTop = ruleY + 2 * lineGap_;
  const int footerTop = pageHeight_ - margin_ - smallMetrics.height();
  const int bodyBottom = footerTop - 2 * lineGap_;
  const int advance = bodyMetrics.height() + lineGap_;

  bool ok = true;
  qsizetype next = 0;
  int page = 0;
  do {
    if (page > 0 && !printer_->newPage()) {
      ok = false;
      break;
    }
    ++page;
    // Header: the document name centred, the date on the left and the time on the right.
    const QRect headerRect(margin_, headerTop, width, titleHeight);
    painter.setFont(titleFont_);
    painter.setPen(Qt::black);
    painter.drawText(headerRect, Qt::AlignHCenter | Qt::AlignVCenter, docName_);
    painter.setFont(smallFont_);
    // Both read left to right in every language; they swap sides in a mirrored page.
    painter.drawText(headerRect,
                     ui::TextFlags(painter.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, date_),
                     date_);
    painter.drawText(headerRect,
                     ui::TextFlags(painter.layoutDirection(), Qt::AlignRight | Qt::AlignVCenter, time_),
                     time_);
    painter.setPen(QPen(Qt::black, std::max(1, scale_ / 2)));
    painter.drawLine(margin_, ruleY, margin_ + width, ruleY);

    painter.setFont(bodyFont_);
    int y = bodyTop;
    // At least one line a page, so that a page too small for one still makes progress.
    bool first = true;
    while (next < lines.size() && (first || y + bodyMetrics.height() <= bodyBottom)) {
      // A line starts at the leading margin: the right one for a right-to-left language.
      painter.drawText(QRect(margin_, y, width, bodyMetrics.height()),
                       ui::TextFlags(painter.layoutDirection(), Qt::AlignLeft | Qt::AlignTop,
                                     lines[next]) |
                           Qt::TextSingleLine,
                       lines[next]);
      y += advance;
      ++next;
      first = false;
    }

    painter.setFont(smallFont_);
    painter.drawText(QRect(margin_, footerTop, width, smallMetrics.height()),
                     Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("- %1 -").arg(page));
    pagesPrinted_ = page;
  } while (next < lines.size());

  if (!painter.end()) ok = false;
  Release();
  return ok;
}

void CDiagSystemPrinter::Release() {
  printer_.reset();
  titleFont_ = bodyFont_ = smallFont_ = QFont();
  margin_ = kMargin;
  lineGap_ = kLineGap;
  scale_ = 1;
}
