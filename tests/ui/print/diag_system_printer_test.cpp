// The report printer's pieces: line splitting and wrapping, the set-up's scale and spacing,
// the print date and time; and the report viewer's pages.
#include "ui/print/diag_system_printer.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/program_folder.h"
#include "support/report_builder.h"
#include "text/text_library.h"
#include "ui/fonts.h"
#include "ui/print/print_detail_dlg.h"
#include "ui/screenshot.h"

namespace {

using test_support::ReportBytes;

// Each case gives a text, a width in pixels and the lines expected. Lines end at CR LF, LF or CR.
// A line that is too wide breaks after the last blank or comma that still fits, and breaks
// mid-word only where neither is found.
TEST(DiagSystemPrinterTest, SplitsAtLineEndsAndWrapsAfterBlankOrComma) {
  CreateUiFonts(LanguageForIndex(0));
  const QFontMetrics m(UiFont16());
  const struct {
    const char* label;
    QString text;
    int width;
    QStringList lines;
  } cases[] = {
      {"CR LF, LF and CR", "a\r\nb\nc\rd", 1000, {"a", "b", "c", "d"}},
      {"empty lines kept", "a\n\nb\n", 1000, {"a", "", "b", ""}},
      {"fits", "one two three", m.horizontalAdvance("one two three"), {"one two three"}},
      {"after the last blank that fits", "one two three", m.horizontalAdvance("one two th"),
       {"one two ", "three"}},
      {"after a comma", "alpha,beta,gamma", m.horizontalAdvance("alpha,beta,ga"),
       {"alpha,beta,", "gamma"}},
      {"no blank: where the width ends", "abcdefghij", m.horizontalAdvance("abcd"),
       {"abcd", "efgh", "ij"}},
      {"narrower than one character", "ab", 1, {"a", "b"}},
      {"wrapped more than once", "aa aa aa aa", m.horizontalAdvance("aa aa"),
       {"aa ", "aa ", "aa aa"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const QStringList lines = CDiagSystemPrinter::SplitLines(c.text, m, c.width);
    EXPECT_EQ(lines, c.lines);
    // A single character may be wider than the width, as in the width-1 case, so only lines of two
    // or more characters are held to the width.
    for (const QString& line : lines) {
      if (line.size() > 1) {
        EXPECT_LE(m.horizontalAdvance(line), c.width) << line.toStdString();
      }
    }
  }
}

// Fields below ten are padded with a blank rather than a zero: 5 March at 9:07:02 gives "2024- 3-
// 5" and " 9: 7: 2". Two-digit fields fill their place unchanged.
TEST(DiagSystemPrinterTest, DateAndTimeAreSpacePadded) {
  const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 2));
  EXPECT_EQ(PrintDateText(when), "2024- 3- 5");
  EXPECT_EQ(PrintTimeText(when), " 9: 7: 2");
  const QDateTime later(QDate(2026, 12, 31), QTime(23, 59, 58));
  EXPECT_EQ(PrintDateText(later), "2026-12-31");
  EXPECT_EQ(PrintTimeText(later), "23:59:58");
}

// The set-up callback points the printer at a PDF at 720 dpi and returns true to accept the
// set-up. Margin and line gap are scaled while a job is set up, and printing returns them to the
// unscaled constants.
TEST(DiagSystemPrinterTest, SetUpScalesSpacingAndPrintingPutsItBack) {
  QTemporaryDir dir;
  const QString pdf = dir.filePath("out.pdf");
  // The fake clock fixes the moment the set-up reads, so DateText and TimeText are known in
  // advance.
  test_support::FakeClock clock(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
  CDiagSystemPrinter printer([&](QPrinter* p) {
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(pdf);
    p->setResolution(720);
    return true;
  });
  printer.SetDocName("Torvane");
  ASSERT_TRUE(printer.SetUp());
  EXPECT_EQ(printer.Scale(), 10);  // 720 dpi / 72
  EXPECT_EQ(printer.Margin(), 250);
  EXPECT_EQ(printer.LineGap(), 20);
  EXPECT_EQ(printer.DateText(), "2025- 1- 2");
  EXPECT_EQ(printer.TimeText(), " 3: 4: 5");
  // One short line fills one page. Finishing the job ends the set-up, so a later print finds no
  // device.
  ASSERT_TRUE(printer.PrintText("line\n"));
  EXPECT_EQ(printer.PagesPrinted(), 1);
  EXPECT_EQ(printer.Margin(), CDiagSystemPrinter::kMargin);
  EXPECT_EQ(printer.LineGap(), CDiagSystemPrinter::kLineGap);
  EXPECT_GT(QFile(pdf).size(), 0);
  // Nothing set up any more: a second print has no device.
  EXPECT_FALSE(printer.PrintText("again"));
}

// A callback returning false stands for the user cancelling the print dialog. Nothing is set up,
// and printing then fails without counting a page.
TEST(DiagSystemPrinterTest, CancelledSetUpPrintsNothing) {
  CDiagSystemPrinter printer([](QPrinter*) { return false; });
  EXPECT_FALSE(printer.SetUp());
  EXPECT_FALSE(printer.PrintText("text"));
  EXPECT_EQ(printer.PagesPrinted(), 0);
}

// Installs the text library and creates the fonts before each viewer test opens a report.
class PrintDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_.InstallTextLibrary();
    CreateUiFonts(LanguageForIndex(0));
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    program_.Write(name, bytes);
    return program_.File(name);
  }
  // Returns the row's three column texts, or an empty list when the page has no such row.
  QStringList Row(const CPrintDetailDlg& dialog, int row) {
    const QTreeWidgetItem* item = dialog.Rows()->topLevelItem(row);
    return item ? QStringList{item->text(0), item->text(1), item->text(2)} : QStringList();
  }
  test_support::TempProgramFolder program_;
};

// Two items, each with a name and a unit, are followed by three frames of values. Each frame is
// one page, and a row shows name, value and unit.
TEST_F(PrintDetailTest, SeriesShowsOneFrameAPage) {
  ReportBytes r(2);
  r.Header("Audi A4", "Live data", 1.0f, "Engine").U16(2);
  r.Blob("").Blob("").Text("Engine speed").Text("rpm");
  r.Blob("").Blob("").Text("Coolant").Text("C");
  r.Text("800").Text("90").Text("850").Text("91").Text("900").Text("92").U32(3);
  CPrintDetailDlg dialog;
  ASSERT_TRUE(dialog.Open(Write("live.cbf", r.Finish())));
  EXPECT_EQ(dialog.PageCount(), 3);
  EXPECT_EQ(dialog.PageLabel(), "1/3");
  EXPECT_EQ(Row(dialog, 0), QStringList({"Engine speed", "800", "rpm"}));
  dialog.ShowPage(1);
  EXPECT_EQ(dialog.PageLabel(), "2/3");
  EXPECT_EQ(Row(dialog, 1), QStringList({"Coolant", "91", "C"}));
  // Page numbers past the end stop at the last page and do not wrap around.
  dialog.ShowPage(7);  // held at the last page
  EXPECT_EQ(dialog.PageLabel(), "3/3");
  SaveScreenshot(&dialog, QStringLiteral("print_detail_series"));
}

// Forty name/value rows are paged at kRowsPerPage a page. Page three starts at "Name 32", so 2 ×
// kRowsPerPage is 32 and that page holds the last eight. Rows without a unit leave the third
// column empty.
TEST_F(PrintDetailTest, RowsArePagedAndBrokenFilesSaySo) {
  ReportBytes r(1);
  r.Header("VW Golf", "Vehicle data", 4.5f, "ECU list").U16(40);
  for (int i = 0; i < 40; ++i) r.Text("Name " + QByteArray::number(i)).Text("Value");
  CPrintDetailDlg dialog;
  ASSERT_TRUE(dialog.Open(Write("rows.cbf", r.Finish())));
  EXPECT_EQ(dialog.PageCount(), 3);
  EXPECT_EQ(dialog.PageLabel(), "1/3");
  EXPECT_EQ(dialog.Rows()->topLevelItemCount(), CPrintDetailDlg::kRowsPerPage);
  SaveScreenshot(&dialog, QStringLiteral("print_detail_rows"));
  dialog.ShowPage(2);
  EXPECT_EQ(dialog.Rows()->topLevelItemCount(), 40 - 2 * CPrintDetailDlg::kRowsPerPage);
  EXPECT_EQ(Row(dialog, 0), QStringList({"Name 32", "Value", ""}));

  // Zeroing the final byte makes the file unreadable. Open then fails and leaves no pages or rows
  // behind, and RenderToText returns nothing for it.
  QByteArray broken = r.Finish();
  broken[broken.size() - 1] = 0;
  const QString path = Write("broken.cbf", broken);
  EXPECT_FALSE(dialog.Open(path));
  EXPECT_EQ(dialog.PageCount(), 0);
  EXPECT_EQ(dialog.Rows()->topLevelItemCount(), 0);
  EXPECT_TRUE(CPrintDetailDlg::RenderToText(path).isEmpty());
}

}  // namespace
