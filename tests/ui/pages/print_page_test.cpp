// The print page: the list of the card's saved reports, and two reports printed to a PDF by the
// print worker and read back with pdftotext.
#include "ui/pages/print_page.h"

#include <QCoreApplication>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "account_pages_fixture.h"
#include "card/diag_report.h"
#include "service/user_details.h"
#include "support/fake_clock.h"
#include "support/report_builder.h"
#include "support/temp_card.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/list_ctrl_ex.h"
#include "ui/messages.h"
#include "ui/screenshot.h"
#include "support/recording_boxes.h"
#include "ui/test_language.h"

namespace {

using test_support::RecordingBoxes;

using test_support::ReportBytes;

// Collects the window messages the worker posts to the page.
class MessageLog : public QObject {
 public:
  struct Entry {
    int message;
    qintptr wParam;
    qintptr lParam;
    bool operator==(const Entry&) const = default;
  };
  // Records only events that WindowMessageEvent::From recognises, and returns false so every event
  // still reaches the page; logging never changes what the page does.
  bool eventFilter(QObject*, QEvent* event) override {
    if (const auto* m = WindowMessageEvent::From(event))
      entries.push_back({m->message(), m->wParam(), m->lParam()});
    return false;
  }
  std::vector<Entry> entries;
};

// Number of words in LongSentence; the wrap check at the end of the PDF test expects exactly this
// many wordN tokens, in order.
const int kLongWords = 60;

// Builds "word1 word2 … word60"; trimmed() drops the blank left after the last word, so with 3
// words the result would be "word1 word2 word3".
QByteArray LongSentence() {
  QByteArray text;
  for (int i = 1; i <= kLongWords; ++i) text += QByteArray("word") + QByteArray::number(i) + ' ';
  return text.trimmed();
}

// A fault list long enough for several pages, with a long sentence and one unbroken token.
QByteArray FaultReport() {
  ReportBytes r(0);
  r.Header("BMW 3 (E90)", "Fault memory", 10.23f, "Engine DME MSV80");
  const int rows = 120;
  // The row count is 122: the 120 stored rows of the loop plus the two current rows appended after
  // it.
  r.U16(rows + 2);
  for (int i = 0; i < rows; ++i) {
    // Rows get codes P0100 to P0219 and texts "Fault text 0" to "Fault text 119"; the PDF test
    // looks for the last text before the separator.
    r.Blob("\x01").Blob("").Text("P0" + QByteArray::number(100 + i)).Text("Fault text " +
                                                                          QByteArray::number(i))
        .Text("stored");
  }
  // A sentence of 60 blank-separated words, long enough that the printed page has to wrap it over
  // several lines.
  r.Blob("").Blob("").Text("P0999").Text(LongSentence()).Text("current");
  // 300 'x' with no blank: the printout can only split it by width, and the PDF test sums the
  // pieces back to 300.
  r.Blob("").Blob("").Text("P1000").Text(QByteArray(300, 'x')).Text("current");
  return r.Finish();
}

class PrintPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::UseTestLanguage(program_.Path());
  }

  // Writes a report file into the savefile folder and lists it.
  void Add(const QString& name, const QByteArray& bytes) {
    // The page sees only what is in backups_ when MakePage runs, so every Add has to come before
    // MakePage.
    card_.Write("Scan/Make/BMW/savefile/" + name, bytes);
    backups_.push_back(BackupRecord{folder_, card_.Native("Scan/Make/BMW"), name});
  }

  std::unique_ptr<CPrintDlg> MakePage() {
    // The list is copied into the context at creation; records added afterwards do not reach this
    // page.
    context_.backups = backups_;
    auto page = std::make_unique<CPrintDlg>(context_, nullptr);
    page->resize(946, 540);
    return page;
  }

  static void WaitUntilIdle(CPrintDlg& page) {
    // Polls every 20 ms for up to 120 s; QTest::qWait processes events meanwhile, so the worker's
    // posted messages reach the page and end the job. The ASSERT returns only from this helper.
    QDeadlineTimer deadline(120000);
    while (page.IsPrinting() && !deadline.hasExpired()) QTest::qWait(20);
    ASSERT_FALSE(page.IsPrinting());
  }

  test_support::TempProgramFolder program_;
  RecordingBoxes boxes_;
  const test_support::TempCard card_{QStringLiteral("folder Scan\\Make\\BMW\\savefile\n"),
                                     test_support::TempCard::kNoDrive};
  // Declared after card_ because members initialise in declaration order and this path is read
  // from card_.
  const QString folder_ = card_.Native("Scan/Make/BMW/savefile");
  BackupList backups_;
  MainContext context_;
};

TEST_F(PrintPageTest, ListsValidReportsWithNumberNameVersionAndSize) {
  ReportBytes series(2);
  series.Header("Audi", "Live data", 1.5f, "Engine").U16(1).Blob("").Blob("").Text("rpm").Text("");
  series.Text("800").U32(1);
  ReportBytes mixed(3);
  mixed.Header("Opel", "Adaptation", 2.0f, "").U16(1).Blob("").Text("a").Blob("").Text("b").Text("c");
  QByteArray badTrailer = FaultReport();
  // Zeroes the last four bytes; the expected list has no row for 0002, so a report with this
  // trailer is not listed.
  badTrailer.replace(badTrailer.size() - 4, 4, QByteArray(4, '\0'));
  ReportBytes countPastEnd(1);
  // Declares 9 rows but writes only two texts; 0004 is absent from the expected list as well.
  countPastEnd.Header("a", "Cut short", 1.0f, "c").U16(9).Text("1").Text("2");

  Add("0001.cbf", FaultReport());
  Add("0002.cbf", badTrailer);
  Add("0003.cbf", test_support::TwoColumnReport("VW", "Vehicle data", 4.5f, "", {{"VIN", "1"}}));
  Add("0004.cbf", countPastEnd.Finish());
  Add("0005.cbf", series.Finish());
  Add("0006.CBF", mixed.Finish());
  Add("small.cbf", test_support::ReportOfSize(1023, "Small"));
  Add("kilo.cbf", test_support::ReportOfSize(1024, "Kilo"));
  Add("mega.cbf", test_support::ReportOfSize(1048576, "Mega"));
  // A record whose file is not on the card; it yields no row either.
  backups_.push_back(BackupRecord{folder_, card_.Native(), "gone.cbf"});  // removed meanwhile

  auto page = MakePage();
  CListCtrlEx* list = page->List();
  const QString faultSize = report::SizeText(FaultReport().size());
  // Numbers run 001 to 007 over the seven listed reports only, so rejected records take no number.
  // Versions show two decimals (4.5f gives "V4.50"). Sizes switch unit at 1024: 1023 bytes give
  // "1023.0 B", 1024 give "1.0 KB", 1048576 give "1.0 MB".
  const std::vector<QStringList> expected = {
      {"001", "Fault memory", "V10.23", faultSize},
      {"002", "Vehicle data", "V4.50", report::SizeText(QFile(folder_ + "/0003.cbf").size())},
      {"003", "Live data", "V1.50", report::SizeText(QFile(folder_ + "/0005.cbf").size())},
      {"004", "Adaptation", "V2.00", report::SizeText(QFile(folder_ + "/0006.CBF").size())},
      {"005", "Small", "V1.00", "1023.0 B"},
      {"006", "Kilo", "V1.00", "1.0 KB"},
      {"007", "Mega", "V1.00", "1.0 MB"},
  };
  ASSERT_EQ(list->RowCount(), int(expected.size()));
  for (int row = 0; row < list->RowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < 4; ++column) cells << list->ItemText(row, column);
    EXPECT_EQ(cells, expected[size_t(row)]) << row;
  }
  // Paths() follows the list rows: row 3 is the Adaptation report from 0006.CBF, whose upper-case
  // extension stays as written.
  EXPECT_EQ(page->Paths().at(0), folder_ + "\\0001.cbf");
  EXPECT_EQ(page->Paths().at(3), folder_ + "\\0006.CBF");
  list->SetCheck(0, true);
  SaveScreenshot(page.get(), QStringLiteral("print_page"));

  // A new card read replaces the list.
  page->SetBackups({});
  EXPECT_EQ(list->RowCount(), 0);
  SaveScreenshot(page.get(), QStringLiteral("print_page_empty"));
}

TEST_F(PrintPageTest, NothingTickedPrintsNothing) {
  Add("0001.cbf", FaultReport());
  auto page = MakePage();
  int chooserCalls = 0;
  // The comma expression counts the call and then returns false; the count must stay 0 because
  // nothing ticked means the chooser is never asked.
  page->SetPrinterChooser([&](QPrinter*) { return ++chooserCalls, false; });
  page->Print();
  // Exactly one message box, carrying that key's text.
  EXPECT_EQ(boxes_.Take(), QStringList{Tx("FFFF04000000")});
  EXPECT_FALSE(page->IsPrinting());
  EXPECT_TRUE(page->PrintButton()->isEnabled());
  EXPECT_EQ(chooserCalls, 0);
}

TEST_F(PrintPageTest, CancelledPrintDialogPrintsNothingAndEndsTheJob) {
  Add("0001.cbf", FaultReport());
  auto page = MakePage();
  MessageLog log;
  page->installEventFilter(&log);
  QThread* chooserThread = nullptr;
  page->SetPrinterChooser([&](QPrinter*) {
    // Records where the chooser runs; the check below expects the application's main thread, even
    // though the printing itself happens in a worker.
    chooserThread = QThread::currentThread();
    return false;
  });
  page->List()->SetCheck(0, true);
  page->Print();
  EXPECT_FALSE(page->PrintButton()->isEnabled());
  WaitUntilIdle(*page);
  EXPECT_EQ(chooserThread, QCoreApplication::instance()->thread());  // the dialog's thread
  // Even a cancelled job posts one progress message (1, 1) and then the done message, which
  // re-enables the button.
  EXPECT_EQ(log.entries, (std::vector<MessageLog::Entry>{{msg::kPrintProgress, 1, 1},
                                                         {msg::kPrintDone, 0, 0}}));
  EXPECT_TRUE(page->PrintButton()->isEnabled());
  EXPECT_FALSE(page->Progress()->isVisible());
}

TEST_F(PrintPageTest, TwoReportsPrintToOnePdfWithUserBlockSeparatorAndPageNumbers) {
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  ASSERT_FALSE(pdftotext.isEmpty()) << "pdftotext (poppler-utils) is installed by scripts/setup";
  // Fixes the clock at 2024-03-05 09:07:02; the header regexes below allow blanks after each dash
  // and colon, so "2024-3-5" and "2024- 3- 5" both match.
  test_support::FakeClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
  // The second field is left empty; the check near the end expects the middle-name label to be
  // missing from the printout.
  ASSERT_TRUE(WritePrintFile({"Dana", "", "Morgan", "1 Main Street", "demo@example.com",
                              "Springfield", "12345", "+1 555 0100"}));

  Add("0001.cbf", FaultReport());
  // Not a report, so only two rows are listed and row 1 is the Vehicle data report.
  Add("0002.cbf", QByteArray("not a report"));
  Add("0003.cbf", test_support::TwoColumnReport("VW Golf", "Vehicle data", 4.5f, "ECU list",
                                                {{"VIN", "WVWZZZ1KZ6W000001"},
                                                 {"Mileage", "123456 km"}}));
  auto page = MakePage();
  ASSERT_EQ(page->List()->RowCount(), 2);
  const QString pdf = card_.Native("job.pdf");
  page->SetPrinterChooser([&](QPrinter* printer) {
    // Sends the job to a PDF file, and returning true lets it go on, so no real printer is
    // involved.
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return true;
  });
  MessageLog log;
  page->installEventFilter(&log);
  page->List()->SetCheck(0, true);
  page->List()->SetCheck(1, true);
  page->show();
  page->Print();
  EXPECT_TRUE(page->IsPrinting());
  EXPECT_FALSE(page->PrintButton()->isEnabled());
  EXPECT_TRUE(page->Progress()->isVisible());
  // The maximum equals the number of ticked reports.
  EXPECT_EQ(page->Progress()->maximum(), 2);
  WaitUntilIdle(*page);
  // Each progress message carries the count of reports done in both parameters: 1,1, then 2,2,
  // then done.
  EXPECT_EQ(log.entries, (std::vector<MessageLog::Entry>{{msg::kPrintProgress, 1, 1},
                                                         {msg::kPrintProgress, 2, 2},
                                                         {msg::kPrintDone, 0, 0}}));
  EXPECT_TRUE(page->PrintButton()->isEnabled());
  EXPECT_EQ(page->Progress()->value(), 2);
  EXPECT_TRUE(boxes_.Take().isEmpty());

  // Kept beside the screenshots for a look at the printed job.
  const QString kept = ScreenshotFolder() + "/print_job.pdf";
  QDir().mkpath(ScreenshotFolder());
  // QFile::copy does not overwrite an existing file, so the old copy is removed first.
  QFile::remove(kept);
  QFile::copy(pdf, kept);

  QProcess read;
  // "-" makes pdftotext write the text to standard output.
  read.start(pdftotext, {"-layout", pdf, "-"});
  ASSERT_TRUE(read.waitForFinished(60000));
  ASSERT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
  // Blanks as one: the layout mode spaces words by their position on the page. The marks
  // pdftotext sets around right-to-left runs go.
  const QString text = QString::fromUtf8(read.readAllStandardOutput())
                           .remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]")))
                           .replace(QRegularExpression("[ \t]+"), " ");

  // Every page: the header with the document name, date and time, and its number at the foot.
  // Date and time read left to right in every language.
  QStringList pages = text.split(u'\f');
  // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
  // page.
  if (pages.last().trimmed().isEmpty()) pages.removeLast();
  // The user block, the 122 fault rows and the second report do not fit on fewer than three pages.
  ASSERT_GE(pages.size(), 3) << text.toStdString();
  for (int i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_TRUE(pages[i].contains("Torvane"));
    EXPECT_TRUE(pages[i].contains(QRegularExpression("2024-\\s*3-\\s*5")));
    EXPECT_TRUE(pages[i].contains(QRegularExpression("(^|\\s)9:\\s*7:\\s*2")));
    // The page number is printed between dashes, as "- 2 -".
    EXPECT_TRUE(pages[i].contains(QRegularExpression(QStringLiteral("-\\s*%1\\s*-").arg(i + 1))));
  }

  // "label : value" as the page shows it: the label on the leading side, the value intact in
  // its own direction (a telephone number is never turned around in Arabic).
  const bool rtl = IsRightToLeft(Language());
  auto labelled = [&](const char* key, const QString& value) {
    // In English, kUserCity and "Springfield" give "<city label> : Springfield"; right-to-left
    // languages put the value first.
    return rtl ? value + " : " + Tx(key) : Tx(key) + " : " + value;
  };

  // The user block first (the empty middle name left out), then the two reports with the
  // separator line between them.
  const qsizetype customer = text.indexOf(Tx(text_keys::kPrintCustomer));
  // indexOf returns -1 when text is missing; only customer is asserted directly, and the other
  // positions are checked through the orderings below.
  const qsizetype firstReport = text.indexOf(labelled(text_keys::kReportName, "Fault memory"));
  const qsizetype separator = text.indexOf("========================================");
  const qsizetype secondReport = text.indexOf(labelled(text_keys::kReportName, "Vehicle data"));
  ASSERT_GE(customer, 0) << text.toStdString();
  EXPECT_LT(customer, firstReport);
  const std::pair<const char*, const char*> userLines[] = {
      {text_keys::kUserFirstName, "Dana"},         {text_keys::kUserLastName, "Morgan"},
      {text_keys::kUserAddress, "1 Main Street"},  {text_keys::kUserEmail, "demo@example.com"},
      {text_keys::kUserCity, "Springfield"},       {text_keys::kUserZip, "12345"},
      {text_keys::kUserTelephone, "+1 555 0100"}};
  for (const auto& [key, value] : userLines) {
    const qsizetype at = text.indexOf(labelled(key, value));
    EXPECT_TRUE(at > customer && at < firstReport) << value;
  }
  EXPECT_FALSE(text.contains(Tx(text_keys::kUserMiddleName)));
  EXPECT_TRUE(firstReport < separator && separator < secondReport);
  // One separator: it goes between reports, none after the last.
  EXPECT_EQ(text.count("========================================"), 1);
  // The last fault row has to land inside the first report, before the separator.
  EXPECT_GT(text.indexOf("Fault text 119"), firstReport);
  EXPECT_LT(text.indexOf("Fault text 119"), separator);
  EXPECT_GT(text.indexOf("WVWZZZ1KZ6W000001"), secondReport);

  // Long lines wrapped: the sentence over several lines, every word kept in order; the token
  // without a blank broken where the width ends.
  const QStringList lines = text.split(u'\n');
  int sentenceLines = 0;
  QString words;
  int xs = 0;
  for (const QString& line : lines) {
    // \b keeps words such as "password12" from counting as sentence lines.
    if (line.contains(QRegularExpression("\\bword\\d+\\b"))) {
      ++sentenceLines;
      words += line + u' ';
    }
    // At least 10 x, because "text" in the fault rows contains an x that must not be counted.
    const auto token = QRegularExpression("x{10,}").match(line);
    if (token.hasMatch()) {
      // Each run is shorter than 300, so the token was broken; the sum of 300 below shows no x was
      // lost.
      EXPECT_LT(token.capturedLength(), 300);
      xs += int(token.capturedLength());
    }
  }
  EXPECT_GE(sentenceLines, 2);
  EXPECT_EQ(xs, 300);
  // Keeps only whole wordN tokens, dropping the rest of each line such as the code and status
  // columns.
  const QStringList found = words.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)
                                .filter(QRegularExpression("^word\\d+$"));
  ASSERT_EQ(found.size(), kLongWords);
  // The 60 words are checked in order, so wrapping neither dropped nor reordered any of them.
  for (int i = 0; i < kLongWords; ++i) EXPECT_EQ(found[i], QStringLiteral("word%1").arg(i + 1));
}

}  // namespace
