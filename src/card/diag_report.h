#pragma once
// The diagnostic reports the scan tool saves in a package's savefile folder, read for the print
// page. A file that breaks the format anywhere is not a report: the reader never reads past
// its end and gives nothing for it.
//
// Layout (little-endian): the 18-byte magic, four equal type bytes, three NUL-terminated header
// texts with the version (float) and four unused bytes after the second, the body of the type,
// for type 2 the frame count in the 4 bytes before the trailer, and the trailer AA 55 33 11.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace report {

inline constexpr char kMagic[] = "Kestrin--MX.010000";  // 18 bytes, stored without its NUL
inline constexpr int kMagicSize = 18;
inline constexpr unsigned char kTrailer[4] = {0xAA, 0x55, 0x33, 0x11};

// A report bigger than this is not one the tool wrote; it is left out instead of being loaded.
inline constexpr qint64 kMaxReportSize = 64LL * 1024 * 1024;

// Body types: 11 11 11 11 = 0, 22 22 22 22 = 1, 33 33 33 33 = 2, 44 44 44 44 = 3.
enum ReportType : int { kRows3 = 0, kRows2 = 1, kSeries = 2, kRowsMixed = 3 };

using Row = std::array<QString, 3>;

// One item of a recorded series (type 2): its name and its second text (for example a unit).
struct SeriesItem {
  QString name;
  QString second;
};

struct DiagReport {
  int type = kRows3;
  QString firstHeader;   // shown under the "Vehicle" label
  QString name;          // second header text: the report's name as listed
  float version = 0.0f;
  QString thirdHeader;
  std::vector<Row> rows;              // types 0, 1, 3 (type 1 leaves the third column empty)
  std::vector<SeriesItem> items;      // type 2
  std::vector<QStringList> frames;    // type 2: each frame holds one value per item
  qint64 fileSize = 0;
};

// What the list shows of a report without reading its body into texts.
struct ReportSummary {
  QString name;
  float version = 0.0f;
  qint64 fileSize = 0;
};

// nullopt for anything that is not a well-formed report. Texts are narrow text in the
// current language's code page.
std::optional<DiagReport> ParseReport(const QByteArray& bytes);
// The whole file checked as ParseReport does, keeping only the list's data.
std::optional<ReportSummary> CheckReport(const QByteArray& bytes);

// Files named by Windows-form paths (see platform/paths.h). Unreadable files give nullopt.
std::optional<DiagReport> ReadReportFile(const QString& path);
std::optional<ReportSummary> ReadReportSummary(const QString& path);

// "V%.2f".
QString VersionText(float version);
// Above 1048575 bytes "%.1f MB", above 1023 "%.1f KB", otherwise "%.1f B".
QString SizeText(qint64 bytes);

// The columns of a printed row are set apart by this.
inline constexpr char kColumnGap[] = "    ";
// Non-empty columns joined by kColumnGap.
QString RowText(const Row& row);

// The text of one report as it is printed: the header block (vehicle label line, report label
// line, an empty line, the third header text), an empty line, then the body: one line per row,
// or for a series each frame under a "%d/%d" line with one row (name, value, second text) per
// item. Lines end with "\n".
QString RenderReportText(const DiagReport& report);
// The header block alone.
QString RenderHeaderBlock(const DiagReport& report);
// The rows of frame `frame` of a series (empty for other types or a frame out of range).
std::vector<Row> FrameRows(const DiagReport& report, int frame);

// Put between two reports of one print job.
inline constexpr char kReportSeparator[] =
    "\n\n\n========================================\n\n\n";

}  // namespace report
