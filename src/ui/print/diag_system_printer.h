#pragma once
// Lays a text out on printer pages: a header with the document name and the print date and
// time, as many body lines as fit between the margins, and the page number at the foot. Lines
// wider than the page are wrapped after the last blank or comma that fits.
//
// Usable on a worker thread: only the chooser (the print dialog) needs the GUI thread, and the
// print worker hands that step over (see print_job.h).
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFontMetrics;
class QPrinter;

class CDiagSystemPrinter {
 public:
  // Shows the print dialog for `printer` and answers whether to print. The default shows
  // QPrintDialog and so must run on the GUI thread.
  using Chooser = std::function<bool(QPrinter* printer)>;

  // Spacing in points, multiplied by the printer's scale while a print runs.
  static constexpr int kMargin = 25;
  static constexpr int kLineGap = 2;

  explicit CDiagSystemPrinter(Chooser chooser = {});
  ~CDiagSystemPrinter();
  CDiagSystemPrinter(const CDiagSystemPrinter&) = delete;
  CDiagSystemPrinter& operator=(const CDiagSystemPrinter&) = delete;

  void SetDocName(const QString& name) { docName_ = name; }

  // Runs the chooser, then takes the page metrics, makes the fonts and takes the print date
  // and time. False when the user cancelled.
  bool SetUp();
  // Prints the text as one document. False when nothing was set up, the document could not be
  // started or a page could not be ended (the job stops there). Releases the printer either way.
  bool PrintText(const QString& text);

  // The text as printer lines: split at CR LF, LF and CR; a line wider than `width` is wrapped
  // after the last blank or comma that still fits, or after the last character that fits when
  // there is none.
  static QStringList SplitLines(const QString& text, const QFontMetrics& metrics, int width);

  // State after SetUp (tests).
  int Scale() const { return scale_; }
  int Margin() const { return margin_; }
  int LineGap() const { return lineGap_; }
  int PagesPrinted() const { return pagesPrinted_; }
  QString DateText() const { return date_; }
  QString TimeText() const { return time_; }

 private:
  void Release();

  Chooser chooser_;
  std::unique_ptr<QPrinter> printer_;
  QFont titleFont_, bodyFont_, smallFont_;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  int scale_ = 1;
  int margin_ = kMargin;
  int lineGap_ = kLineGap;
  int pagesPrinted_ = 0;
  QString docName_;
  QString date_;
  QString time_;
};

// The print date "%4d-%2d-%2d" and time "%2d:%2d:%2d" (space-padded) of a moment.
QString PrintDateText(const class QDateTime& when);
QString PrintTimeText(const class QDateTime& when);
