/*
 * Reads saved diagnostic reports and renders them as text. A file is first checked for size, magic
 * and trailer, and for a type given by four equal bytes matching one of four patterns. Parse then
 * walks the body with a Cursor that checks its bounds: header texts around a float version, a
 * 16-bit record count, and records made of texts and skipped length-prefixed blobs. Series reports
 * also carry a 32-bit frame count just before the trailer and one value per item in each frame.
 * ParseReport keeps everything; CheckReport only validates and keeps the name, version and size.
 */
#include "card/diag_report.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"

namespace report {

namespace {

// Reads forward through [pos, end) and refuses anything that would run past end.
class Cursor {
 public:
  // The cursor keeps a raw pointer into bytes, so the array must outlive it unchanged.
  Cursor(const QByteArray& bytes, qsizetype begin, qsizetype end)
      : data_(bytes.constData()), pos_(begin), end_(end) {}

  bool Skip(qsizetype count) {
    // Negative counts and counts reaching past end are refused, and the position does not move.
    if (count < 0 || end_ - pos_ < count) return false;
    pos_ += count;
    return true;
  }
  bool U16(quint16* value) {
    if (end_ - pos_ < 2) return false;
    *value = qFromLittleEndian<quint16>(data_ + pos_);
    pos_ += 2;
    return true;
  }
  bool F32(float* value) {
    if (end_ - pos_ < 4) return false;
    const quint32 raw = qFromLittleEndian<quint32>(data_ + pos_);
    // The four little-endian bytes become the float's bit pattern unchanged.
    std::memcpy(value, &raw, sizeof raw);
    pos_ += 4;
    return true;
  }
  // A NUL-terminated text; out is left alone when null (checking only).
  bool Text(QString* out) {
    // The NUL is searched for only up to end, so a text with no NUL before end fails; at end the
    // search length is 0 and fails too.
    const void* nul = std::memchr(data_ + pos_, 0, size_t(end_ - pos_));
    if (!nul) return false;
    const qsizetype length = static_cast<const char*>(nul) - (data_ + pos_);
    if (out) *out = WideFromCardNarrow(std::string(data_ + pos_, size_t(length)));
    // The position moves past the NUL even when out is null, so checking and keeping walk the same
    // bytes.
    pos_ += length + 1;
    return true;
  }
  // A 16-bit length and that many bytes, not shown.
  bool Blob() {
    quint16 length = 0;
    // Length bytes 03 00 followed by three bytes move the position five bytes in all.
    return U16(&length) && Skip(length);
  }

 private:
  const char* data_;
  qsizetype pos_;
  qsizetype end_;
};

// Parse has already ensured the file is large enough for these four bytes. The result is the index
// of the matching pattern, or -1 when the bytes differ or match none.
int TypeOf(const QByteArray& bytes) {
  static const unsigned char kPatterns[4] = {0x11, 0x22, 0x33, 0x44};
  const auto* type = reinterpret_cast<const unsigned char*>(bytes.constData() + kMagicSize);
  for (int t = 0; t < 4; ++t) {
    if (type[0] == kPatterns[t] && type[1] == kPatterns[t] && type[2] == kPatterns[t] &&
        type[3] == kPatterns[t])
      return t;
  }
  return -1;
}

// Parses into report; with keep false the texts of the body are only checked.
bool Parse(const QByteArray& bytes, bool keep, DiagReport* report) {
  const qsizetype size = bytes.size();
  // Magic, type, three header NULs, version, unused, trailer.
  if (size < kMagicSize + 4 + 3 + 8 + 4 || size > kMaxReportSize) return false;
  if (std::memcmp(bytes.constData(), kMagic, kMagicSize) != 0) return false;
  if (std::memcmp(bytes.constData() + size - 4, kTrailer, 4) != 0) return false;
  const int type = TypeOf(bytes);
  if (type < 0) return false;
  report->type = type;
  report->fileSize = size;

  qsizetype bodyEnd = size - 4;
  quint32 frameCount = 0;
  if (type == kSeries) {
    // In a series report the frame count takes the four bytes before the trailer, so the body ends
    // before them.
    bodyEnd -= 4;
    if (bodyEnd < kMagicSize + 4) return false;
    frameCount = qFromLittleEndian<quint32>(bytes.constData() + bodyEnd);
  }

  // The body starts right after the magic and the four type bytes.
  Cursor in(bytes, kMagicSize + 4, bodyEnd);
  if (!in.Text(&report->firstHeader) || !in.Text(&report->name) || !in.F32(&report->version) ||
      !in.Skip(4) || !in.Text(&report->thirdHeader))
    return false;

  QString* t[3] = {nullptr, nullptr, nullptr};
  Row row;
  // When keep is false the pointers stay null and Text only checks; when keep is true, every
  // record writes into the same row, which is copied on each push.
  if (keep) t[0] = &row[0], t[1] = &row[1], t[2] = &row[2];
  quint16 count = 0;
  if (!in.U16(&count)) return false;
  switch (type) {
    case kRows3:
      for (int i = 0; i < count; ++i) {
        if (!in.Blob() || !in.Blob() || !in.Text(t[0]) || !in.Text(t[1]) || !in.Text(t[2]))
          return false;
        if (keep) report->rows.push_back(row);
      }
      break;
    case kRows2:
      for (int i = 0; i < count; ++i) {
        if (!in.Text(t[0]) || !in.Text(t[1])) return false;
        // Two-column records get an empty third column, so every row has three.
        if (keep) report->rows.push_back(Row{row[0], row[1], QString()});
      }
      break;
    case kRowsMixed:
      for (int i = 0; i < count; ++i) {
        if (!in.Blob() || !in.Text(t[0]) || !in.Blob() || !in.Text(t[1]) || !in.Text(t[2]))
          return false;
        if (keep) report->rows.push_back(row);
      }
      break;
    case kSeries: {
      for (int i = 0; i < count; ++i) {
        if (!in.Blob() || !in.Blob() || !in.Text(t[0]) || !in.Text(t[1])) return false;
        if (keep) report->items.push_back(SeriesItem{row[0], row[1]});
      }
      // Every value takes at least its NUL, so a frame count larger than the file ends in a
      // refused read long before it could fill memory. Without items the frames hold nothing.
      if (count == 0) break;
      for (quint32 f = 0; f < frameCount; ++f) {
        QStringList values;
        for (int i = 0; i < count; ++i) {
          QString value;
          // Each frame holds exactly count values in item order; one missing NUL rejects the whole
          // file.
          if (!in.Text(keep ? &value : nullptr)) return false;
          if (keep) values << value;
        }
        if (keep) report->frames.push_back(values);
      }
      break;
    }
  }
  // Bytes left between the last record and bodyEnd are accepted without being read.
  return true;
}

std::optional<QByteArray> ReadWhole(const QString& path) {
  QFile file(platform::NativePath(path));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The size is checked before reading, and at most one byte more than the limit is read, so a
  // file that grows after the check still fails Parse.
  if (file.size() > kMaxReportSize) return std::nullopt;
  QByteArray bytes = file.read(kMaxReportSize + 1);
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<DiagReport> ParseReport(const QByteArray& bytes) {
  DiagReport report;
  if (!Parse(bytes, true, &report)) return std::nullopt;
  return report;
}

std::optional<ReportSummary> CheckReport(const QByteArray& bytes) {
  DiagReport report;
  if (!Parse(bytes, false, &report)) return std::nullopt;
  return ReportSummary{report.name, report.version, report.fileSize};
}

std::optional<DiagReport> ReadReportFile(const QString& path) {
  const auto bytes = ReadWhole(path);
  return bytes ? ParseReport(*bytes) : std::nullopt;
}

std::optional<ReportSummary> ReadReportSummary(const QString& path) {
  const auto bytes = ReadWhole(path);
  return bytes ? CheckReport(*bytes) : std::nullopt;
}

// VersionText(1.5f) gives "V1.50".
QString VersionText(float version) { return QString::asprintf("V%.2f", double(version)); }

QString SizeText(qint64 bytes) {
  // 1048576 gives "1.0 MB", 1024 gives "1.0 KB" and 1023 gives "1023.0 B".
  if (bytes > 1048575) return QString::asprintf("%.1f MB", double(bytes) / 1048576.0);
  if (bytes > 1023) return QString::asprintf("%.1f KB", double(bytes) / 1024.0);
  return QString::asprintf("%.1f B", double(bytes));
}

QString RowText(const Row& row) {
  QStringList columns;
  for (const QString& column : row) {
    if (!column.isEmpty()) columns << column;
  }
  // Empty columns are dropped before joining, so a two-column row gets no trailing gap.
  return columns.join(QLatin1String(kColumnGap));
}

QString RenderHeaderBlock(const DiagReport& report) {
  QString text;
  text += LabelledValue(Tx(text_keys::kReportVehicle), report.firstHeader) + u'\n';
  text += LabelledValue(Tx(text_keys::kReportName), report.name) + u'\n';
  text += u'\n';
  text += report.thirdHeader + u'\n';
  return text;
}

std::vector<Row> FrameRows(const DiagReport& report, int frame) {
  std::vector<Row> rows;
  // A non-series report or a frame number out of range gives no rows.
  if (report.type != kSeries || frame < 0 || frame >= int(report.frames.size())) return rows;
  const QStringList& values = report.frames[size_t(frame)];
  for (size_t i = 0; i < report.items.size(); ++i) {
    // Each row is the item's name, its value in this frame and the item's second text; a frame
    // shorter than the item list leaves the value empty.
    rows.push_back(Row{report.items[i].name, i < size_t(values.size()) ? values[qsizetype(i)]
                                                                        : QString(),
                       report.items[i].second});
  }
  return rows;
}

QString RenderReportText(const DiagReport& report) {
  QString text = RenderHeaderBlock(report);
  text += u'\n';
  if (report.type != kSeries) {
    for (const Row& row : report.rows) text += RowText(row) + u'\n';
    return text;
  }
  const int frames = int(report.frames.size());
  for (int f = 0; f < frames; ++f) {
    if (f > 0) text += u'\n';
    // Each frame opens with a "1/3"-style counter, and a blank line separates frames.
    text += QString::asprintf("%d/%d", f + 1, frames) + u'\n';
    for (const Row& row : FrameRows(report, f)) text += RowText(row) + u'\n';
  }
  return text;
}

}  // namespace report
