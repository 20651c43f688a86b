/*
 * Turns a UTF-8 text source into the bytes of a text-library file in three stages. ParseTextSource
 * reads "key<TAB>text" lines into entries with their escapes resolved. CompileTextLibrary checks
 * each text against the code page and converts it to narrow bytes. BuildTextLibrary sorts the
 * records and lays out a 24-byte header, a fixed-width index of key and offset pairs, the records,
 * and an optional trailer. The stages share no state, and each one stops with a message at the
 * first bad input.
 */
#include "text/text_library_writer.h"

#include <QList>

#include <algorithm>
#include <set>

#include "platform/code_page.h"

namespace {

constexpr int kKeyHexDigits = 12;
constexpr size_t kMaxPiece = 65535;  // a piece length is a 16-bit value
constexpr size_t kMaxTrailer = 400;

// Gives the value of one hex digit in either case, or -1 so that the caller can reject the key.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void PutBigEndian32(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>(value >> 16));
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

bool Unescape(const QString& raw, QString* text) {
  text->clear();
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw[i] != QLatin1Char('\\')) {
      text->append(raw[i]);
      continue;
    }
    if (++i == raw.size()) return false;
    switch (raw[i].unicode()) {
      case 'n': text->append(QLatin1Char('\n')); break;
      case 't': text->append(QLatin1Char('\t')); break;
      case '\\': text->append(QLatin1Char('\\')); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool ParseTextSource(const QByteArray& utf8, std::vector<TextSourceEntry>* entries,
                     QString* error) {
  entries->clear();
  std::set<std::string> seen;
  const QList<QByteArray> lines = utf8.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QByteArray line = lines[n];
    if (line.endsWith('\r')) line.chop(1);
    // A UTF-8 byte-order mark can only open the file, so it is stripped from the first line alone.
    // This happens before the blank and comment tests.
    if (n == 0 && line.startsWith("\xEF\xBB\xBF")) line = line.mid(3);
    // Blank and '#' lines are skipped, but they still count toward the line numbers used in
    // messages.
    if (line.trimmed().isEmpty() || line.startsWith('#')) continue;
    const int lineNumber = static_cast<int>(n + 1);
    auto fail = [&](const QString& why) {
      *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
      return false;
    };
    // Checked before the key so that the reads of line[i] and line[i + 1] below stay inside the
    // line.
    if (line.size() < kKeyHexDigits + 1 || line[kKeyHexDigits] != '\t')
      return fail(QStringLiteral("expected 12 hex digits and a TAB"));
    TextSourceEntry entry;
    entry.line = lineNumber;
    for (int i = 0; i < kKeyHexDigits; i += 2) {
      const int high = Hex(line[i]);
      const int low = Hex(line[i + 1]);
      if (high < 0 || low < 0) return fail(QStringLiteral("the key is not hexadecimal"));
      entry.key.push_back(static_cast<char>(high * 16 + low));
    }
    // Duplicates are found across the whole source, not only between neighbouring lines. The first
    // one stops parsing.
    if (!seen.insert(entry.key).second) return fail(QStringLiteral("repeated key"));
    if (!Unescape(QString::fromUtf8(line.mid(kKeyHexDigits + 1)), &entry.text))
      return fail(QStringLiteral("unknown escape (use \\n, \\t or \\\\)"));
    entries->push_back(std::move(entry));
  }
  return true;
}

bool BuildTextLibrary(std::vector<TextLibraryRecord> records, const std::string* trailer,
                      std::string* bytes, QString* error) {
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    // Unsigned byte order, as the reader's search compares.
    return std::lexicographical_compare(
        a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
        [](char x, char y) { return static_cast<uint8_t>(x) < static_cast<uint8_t>(y); });
  });
  // After sorting, the first key sets the length that every other key must match. An empty library
  // still declares 6-byte keys.
  const size_t keyLength = records.empty() ? 6 : records.front().key.size();
  if (keyLength == 0 || keyLength > 255) {
    *error = QStringLiteral("keys must have 1 to 255 bytes");
    return false;
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].key.size() != keyLength) {
      *error = QStringLiteral("keys of different lengths");
      return false;
    }
    // Sorting puts equal keys next to each other, so comparing neighbours finds every duplicate.
    if (i > 0 && records[i].key == records[i - 1].key) {
      *error = QStringLiteral("repeated key");
      return false;
    }
    if (records[i].text.size() + 1 > kMaxPiece) {
      *error = QStringLiteral("a text longer than %1 bytes").arg(kMaxPiece - 1);
      return false;
    }
  }
  if (trailer && trailer->size() > kMaxTrailer) {
    *error = QStringLiteral("a trailer longer than 400 bytes");
    return false;
  }

  // The version is stored low byte first, unlike the big-endian count and offsets.
  const uint16_t version = trailer ? 0x0101 : 0x0100;
  std::string out("KESTRIN", 7);
  out.push_back('\0');
  out.push_back(static_cast<char>(version & 0xFF));
  out.push_back(static_cast<char>(version >> 8));
  out.append(2, '\0');
  out.push_back(static_cast<char>(keyLength));
  out.push_back('\0');
  out.push_back(3);  // the reader keeps this byte minus 3
  out.append(5, '\0');
  PutBigEndian32(&out, static_cast<uint32_t>(records.size()));

  // Records start right after the index. For two records with 6-byte keys, the index takes 2 * (6
  // + 4) = 20 bytes, so the first record sits at 24 + 20 = 44.
  size_t offset = out.size() + records.size() * (keyLength + 4);
  for (const auto& record : records) {
    out += record.key;
    PutBigEndian32(&out, static_cast<uint32_t>(offset));
    // A record is a piece count of 1, a 2-byte length, the text and its zero. "Hi" takes 1 + 2 + 2
    // + 1 = 6 bytes, so the next record starts at 50.
    offset += 1 + 2 + record.text.size() + 1;
  }
  for (const auto& record : records) {
    const size_t length = record.text.size() + 1;
    out.push_back(1);
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(length & 0xFF));
    out += record.text;
    out.push_back('\0');
  }
  if (trailer) {
    out += *trailer;
    out.push_back(static_cast<char>(trailer->size() & 0xFF));
    out.push_back(static_cast<char>(trailer->size() >> 8));
  }
  *bytes = std::move(out);
  return true;
}

bool CompileTextLibrary(const std::vector<TextSourceEntry>& entries, unsigned codePage,
                        const std::string* trailer, std::string* bytes, QString* error) {
  std::vector<TextLibraryRecord> records;
  records.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!platform::CanEncode(entry.text, codePage)) {
      *error = QStringLiteral("line %1: code page %2 cannot hold this text")
                   .arg(entry.line)
                   .arg(codePage);
      return false;
    }
    // A zero would end the text early, because a record's text is read up to its first zero byte.
    if (entry.text.contains(QChar(0))) {
      *error = QStringLiteral("line %1: a text cannot hold a zero character").arg(entry.line);
      return false;
    }
    records.push_back({entry.key, platform::FromWide(entry.text, codePage)});
  }
  return BuildTextLibrary(std::move(records), trailer, bytes, error);
}
