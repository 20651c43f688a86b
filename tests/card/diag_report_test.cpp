// The tool's saved diagnostic reports: the four body types made byte by byte, broken files that
// must be left out without a read past their end, the list's size texts and the printed text.
#include "card/diag_report.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/program_folder.h"
#include "support/report_builder.h"
#include "text/text_library.h"

namespace {

using report::Row;
using test_support::ReportBytes;

// The bytes in a heap block of exactly their size, so that the sanitizer stops any read past
// the end (a QByteArray keeps a NUL after its data).
std::optional<report::DiagReport> ParseExact(const QByteArray& bytes) {
  // The block is exactly as long as the input with no NUL after it, so any read past the end lands
  // outside the allocation; it is freed on return, so the view is used only inside this function.
  std::unique_ptr<char[]> block(new char[size_t(bytes.size())]);
  std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
  // fromRawData wraps the block without copying it, so the parsers read the block's own bytes and
  // not a QByteArray's NUL-terminated buffer.
  const QByteArray view = QByteArray::fromRawData(block.get(), bytes.size());
  auto parsed = report::ParseReport(view);
  const auto checked = report::CheckReport(view);
  // The full parser and the check-only path must agree on every input; a disagreement is recorded
  // as a failure, but the parse result is still returned to the caller.
  EXPECT_EQ(parsed.has_value(), checked.has_value());
  return parsed;
}

// A type 0 row is two skipped blobs followed by three texts, so the two rows give {P0101, Mass air
// flow sensor, stored} and {P0300, Misfire, current}; the header's 10.23f later reads back as
// "V10.23".
QByteArray Type0() {
  ReportBytes r(0);
  r.Header("BMW 3 (E90)", "Fault memory", 10.23f, "Engine DME");
  r.U16(2);
  r.Blob("\x01\x02").Blob("").Text("P0101").Text("Mass air flow sensor").Text("stored");
  r.Blob("").Blob("abc").Text("P0300").Text("Misfire").Text("current");
  return r.Finish();
}

// Two-column rows come back with an empty third column, as the expected rows in
// ReadsAllFourBodyTypes show.
QByteArray Type1() {
  return test_support::TwoColumnReport("VW Golf", "Vehicle data", 4.5f, "ECU list",
                                       {{"VIN", "WVWZZZ1KZ6W000001"}, {"Mileage", "123456 km"}});
}

// Each of the two items is two blobs, a name and a unit; then come the values frame by frame, two
// per frame, so the six texts make the frames {800, 90}, {850, 91} and {900, 92}.
QByteArray Type2() {
  ReportBytes r(2);
  r.Header("Audi A4", "Live data", 1.0f, "Engine");
  r.U16(2);
  r.Blob("x").Blob("yz").Text("Engine speed").Text("rpm");
  r.Blob("").Blob("").Text("Coolant").Text("C");
  r.Text("800").Text("90").Text("850").Text("91").Text("900").Text("92");
  r.U32(3);  // frame count, just before the trailer
  return r.Finish();
}

// A type 3 row mixes the layouts, blob, text, blob, text, text, and only the three texts become
// the row {Idle, learned, OK}.
QByteArray Type3() {
  ReportBytes r(3);
  r.Header("Opel Astra", "Adaptation", 2.0f, "Throttle");
  r.U16(1);
  r.Blob("\x00\x00").Text("Idle").Blob("q").Text("learned").Text("OK");
  return r.Finish();
}

// The expected fields of one row-based report; type 2 is left out because its data lives in
// frames, not rows.
struct BodyCase {
  const char* label;
  QByteArray bytes;
  int type;
  QString name;
  QString version;
  std::vector<Row> rows;
};

TEST(DiagReportTest, ReadsAllFourBodyTypes) {
  const BodyCase cases[] = {
      {"type 0", Type0(), 0, "Fault memory", "V10.23",
       {{"P0101", "Mass air flow sensor", "stored"}, {"P0300", "Misfire", "current"}}},
      {"type 1", Type1(), 1, "Vehicle data", "V4.50",
       {{"VIN", "WVWZZZ1KZ6W000001", ""}, {"Mileage", "123456 km", ""}}},
      {"type 3", Type3(), 3, "Adaptation", "V2.00", {{"Idle", "learned", "OK"}}},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto parsed = ParseExact(c.bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type, c.type);
    EXPECT_EQ(parsed->name, c.name);
    // The float version is shown with two decimals behind a V, so 4.5f reads "V4.50" and 2.0f
    // reads "V2.00".
    EXPECT_EQ(report::VersionText(parsed->version), c.version);
    EXPECT_EQ(parsed->rows, c.rows);
    // fileSize is the length of the whole input, header and trailer included, not only the body.
    EXPECT_EQ(parsed->fileSize, c.bytes.size());
  }
}

TEST(DiagReportTest, ReadsTheFramesOfASeries) {
  const auto parsed = ParseExact(Type2());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->type, 2);
  EXPECT_EQ(parsed->firstHeader, "Audi A4");
  EXPECT_EQ(parsed->thirdHeader, "Engine");
  ASSERT_EQ(parsed->items.size(), 2u);
  EXPECT_EQ(parsed->items[0].name, "Engine speed");
  EXPECT_EQ(parsed->items[1].second, "C");
  ASSERT_EQ(parsed->frames.size(), 3u);
  EXPECT_EQ(parsed->frames[2], QStringList({"900", "92"}));
  // Frame indices start at zero: index 1 is the second frame, and each row is name, that frame's
  // value, then unit.
  EXPECT_EQ(report::FrameRows(*parsed, 1),
            (std::vector<Row>{{"Engine speed", "850", "rpm"}, {"Coolant", "91", "C"}}));
  // Index 3 is one past the last of the three frames and yields no rows rather than an error.
  EXPECT_TRUE(report::FrameRows(*parsed, 3).empty());
}

TEST(DiagReportTest, EmptyBodiesAreReports) {
  ReportBytes rows(1);
  rows.Header("", "", 0.0f, "").U16(0);
  ReportBytes series(2);
  // A series with no items still announces five frames; the parsed frame list stays empty because
  // there are no values to fill it.
  series.Header("", "Nothing recorded", 0.0f, "").U16(0).U32(5);
  for (const QByteArray& bytes : {rows.Finish(), series.Finish()}) {
    const auto parsed = ParseExact(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->rows.empty());
    EXPECT_TRUE(parsed->frames.empty());
  }
}

TEST(DiagReportTest, BrokenFilesAreNotReports) {
  // The lambda takes the bytes by value, so every case corrupts its own copy and good is never
  // changed.
  auto withByte = [](QByteArray bytes, qsizetype at, char value) {
    bytes[at] = value;
    return bytes;
  };
  const QByteArray good = Type1();
  ReportBytes countPastEnd(1);  // three rows announced, two there
  countPastEnd.Header("a", "b", 1.0f, "c").U16(3).Text("1").Text("2").Text("3").Text("4");
  ReportBytes lengthPastEnd(0);  // a skipped block longer than the rest of the file
  lengthPastEnd.Header("a", "b", 1.0f, "c").U16(1).Blob("").U16(0xFFFF).Raw("short");
  ReportBytes textWithoutEnd(1);  // the last text runs into the trailer
  textWithoutEnd.Header("a", "b", 1.0f, "c").U16(1).Text("1").Raw("no terminator");
  ReportBytes framesPastEnd(2);  // 1000 frames announced, one there
  framesPastEnd.Header("a", "b", 1.0f, "c").U16(1).Blob("").Blob("").Text("n").Text("u");
  framesPastEnd.Text("1").U32(1000);
  // Only one value follows the count, so the file must be refused even though the count is the
  // largest a U32 can hold.
  ReportBytes hugeFrameCount(2);
  hugeFrameCount.Header("a", "b", 1.0f, "c").U16(1).Blob("").Blob("").Text("n").Text("u");
  hugeFrameCount.Text("1").U32(0xFFFFFFFFu);
  ReportBytes headerWithoutEnd(1);
  headerWithoutEnd.Raw("vehicle without terminator");
  // Two texts, then two bytes where the float version belongs, which is too few for a float.
  ReportBytes noVersion(3);
  noVersion.Text("a").Text("b").Raw("\x01\x02");

  // The offsets used below follow from the cases: the magic is the 18 bytes at 0 to 17, four type
  // bytes at 18 to 21 must all be equal, and the last four bytes are the trailer.
  const struct {
    const char* label;
    QByteArray bytes;
  } cases[] = {
      {"empty file", QByteArray()},
      {"magic only", QByteArray("Kestrin--MX.010000")},
      {"wrong magic", withByte(good, 0, 'k')},
      {"wrong magic, last byte", withByte(good, 17, '1')},
      {"trailer 00 00 00 00", good.left(good.size() - 4) + QByteArray(4, '\0')},
      {"trailer one byte off", withByte(good, good.size() - 1, 0x12)},
      {"unknown type 55", withByte(withByte(withByte(withByte(good, 18, 0x55), 19, 0x55), 20,
                                            0x55),
                                   21, 0x55)},
      {"type bytes not equal", withByte(good, 21, 0x11)},
      {"count past the end", countPastEnd.Finish()},
      {"length past the end", lengthPastEnd.Finish()},
      {"text without terminator", textWithoutEnd.Finish()},
      {"frames past the end", framesPastEnd.Finish()},
      {"frame count 2^32-1", hugeFrameCount.Finish()},
      {"header without terminator", headerWithoutEnd.Finish()},
      {"version cut off", noVersion.Finish()},
      {"file cut in the body", good.left(good.size() - 9) + QByteArray("\xAA\x55\x33\x11", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(ParseExact(c.bytes));
  }
}

TEST(DiagReportTest, SizeTexts) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0.0 B"},          {1023, "1023.0 B"},        {1024, "1.0 KB"},
      {1536, "1.5 KB"},      {1048575, "1024.0 KB"},    {1048576, "1.0 MB"},
      {5 * 1048576 + 524288, "5.5 MB"},
  };
  // Each step up divides by 1024 and prints one decimal: 1048575 bytes is 1023.999 KB, shown as
  // "1024.0 KB" because the unit changes only at exactly 1048576, and 5767168 bytes gives "5.5
  // MB".
  for (const auto& c : cases) EXPECT_EQ(report::SizeText(c.bytes), c.text) << c.bytes;
}

TEST(DiagReportTest, ReadsFilesOfTheListedSizes) {
  QTemporaryDir dir;
  // Sizes on both sides of the KB and MB steps, each written as a real file of exactly that many
  // bytes.
  for (qint64 size : {qint64(1023), qint64(1024), qint64(1048576)}) {
    const QString path = dir.filePath(QString::number(size) + ".cbf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test_support::ReportOfSize(size, "Sized"));
    file.close();
    const auto summary = report::ReadReportSummary(path);
    ASSERT_TRUE(summary) << size;
    EXPECT_EQ(summary->fileSize, size);
    EXPECT_EQ(summary->name, "Sized");
  }
  // A path that does not exist gives an empty summary rather than a failure.
  EXPECT_FALSE(report::ReadReportSummary(dir.filePath("missing.cbf")));
}

TEST(DiagReportTest, TextsAreReadInTheCardCodePage) {
  // The tool writes Windows-1252 under English (code page 0) as under Portuguese (1252): 0xE9
  // is "é" and 0x80 the euro sign, whatever the machine's locale. Russian reads 1251.
  const struct {
    int language;
    QString first, name, price;
  } cases[] = {
      {0, QString::fromUtf8("Citroën"), QString::fromUtf8("Résumé"), QString::fromUtf8("12 €")},
      {18, QString::fromUtf8("Citroën"), QString::fromUtf8("Résumé"), QString::fromUtf8("12 €")},
      {1, QString::fromUtf8("Citroën"), QString::fromUtf8("Résumé"), QString::fromUtf8("12 €")},
      {4, QString::fromUtf8("Citroлn"), QString::fromUtf8("Rйsumй"), QString::fromUtf8("12 Ђ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Each case gets its own program folder, so the language written for one case cannot leak into
    // the next.
    test_support::TempProgramFolder program;
    program.WriteDovalink(c.language, 0);
    // The header, name and value carry the single bytes 0xEB, 0xE9 and 0x80, and only the code
    // page chosen for the language decides the letters they become; the fourth case expects the
    // other code page's letters for the same bytes.
    const auto parsed = ParseExact(test_support::TwoColumnReport(
        "Citro\xEBn", "R\xE9sum\xE9", 1.0f, "", {{"Price", "12 \x80"}}));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->firstHeader, c.first);
    EXPECT_EQ(parsed->name, c.name);
    EXPECT_EQ(parsed->rows[0][1], c.price);
  }
}

TEST(DiagReportTest, RendersHeaderBlockAndRows) {
  test_support::TempProgramFolder program;
  // Rendering needs the built text library installed in the program folder, so without it the test
  // is skipped rather than failed.
  if (!program.InstallTextLibrary()) GTEST_SKIP() << "text library not built";

  // The header block is the first header after "Vehicle : ", the name after "Report : ", a blank
  // line, the third header and another blank line; row columns are joined by four spaces.
  EXPECT_EQ(report::RenderReportText(*ParseExact(Type0())),
            "Vehicle : BMW 3 (E90)\n"
            "Report : Fault memory\n"
            "\n"
            "Engine DME\n"
            "\n"
            "P0101    Mass air flow sensor    stored\n"
            "P0300    Misfire    current\n");
  // A series prints each frame under a one-based "i/n" line, with a blank line between frames and
  // none after the last.
  EXPECT_EQ(report::RenderReportText(*ParseExact(Type2())),
            "Vehicle : Audi A4\n"
            "Report : Live data\n"
            "\n"
            "Engine\n"
            "\n"
            "1/3\n"
            "Engine speed    800    rpm\n"
            "Coolant    90    C\n"
            "\n"
            "2/3\n"
            "Engine speed    850    rpm\n"
            "Coolant    91    C\n"
            "\n"
            "3/3\n"
            "Engine speed    900    rpm\n"
            "Coolant    92    C\n");
}

}  // namespace
