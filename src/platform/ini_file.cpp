/*
 * Reads and writes profile files by loading the whole file into lines on every call. ReadIni
 * detects a byte-order mark, or falls back to the locale's text when the bytes are not valid
 * UTF-8, and remembers the line end and final newline; Find locates the first matching section and
 * its first matching key. The readers take the value from that line, and the writer edits the line
 * list and saves it in the same encoding through QSaveFile, with writes in the process serialised
 * by one mutex.
 */
#include "platform/ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <mutex>

#include "platform/code_page.h"
#include "platform/paths.h"

namespace platform {
namespace {

constexpr int kMaxValueLength = 255;  // a 256-character buffer with its terminating zero

enum class Encoding { Utf8, Utf8Bom, Utf16Bom, Locale };

// The file as lines, plus what is needed to write it back the same way.
struct IniText {
  QStringList lines;
  Encoding encoding = Encoding::Utf8;
  QString lineEnd = QStringLiteral("\r\n");
  bool endsWithNewline = true;
};

// Writers in this process take turns; readers see either the old or the new file because
// the new one is renamed into place.
std::mutex g_writeMutex;

bool ReadIni(const QString& file, IniText* out) {
  const QString native = NativePath(file);
  if (native.isEmpty()) return false;
  QFile f(native);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  QString text;
  // The BOM is dropped from the text and put back by Encode.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    out->encoding = Encoding::Utf8Bom;
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE")) {
    out->encoding = Encoding::Utf16Bom;
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    text = decoder.decode(bytes.mid(2));
  } else {
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder.decode(bytes);
    // Bytes that are not valid UTF-8 are converted with ToWide instead, and written back through
    // FromWide the same way.
    if (decoder.hasError()) {
      out->encoding = Encoding::Locale;
      text = ToWide(bytes.toStdString(), 0);
    }
  }
  // LF only when the file has no CRLF at all; lone CRs also become line breaks below.
  if (!text.contains(QLatin1String("\r\n")) && text.contains(QLatin1Char('\n')))
    out->lineEnd = QStringLiteral("\n");
  out->endsWithNewline = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  out->lines = text.split(QLatin1Char('\n'));
  // Split leaves an empty last item after a final newline: "a\nb\n" gives a, b, "" and keeps a, b.
  if (out->endsWithNewline && !out->lines.isEmpty() && out->lines.last().isEmpty())
    out->lines.removeLast();
  return true;
}

// "[name]" (closing bracket optional, as the Windows reader allows) -> name.
bool SectionName(const QString& line, QString* name) {
  const QString trimmed = line.trimmed();
  if (!trimmed.startsWith(QLatin1Char('['))) return false;
  // Text after the closing bracket is ignored: "[Setup] x" gives "Setup".
  int end = trimmed.indexOf(QLatin1Char(']'), 1);
  if (end < 0) end = trimmed.size();
  *name = trimmed.mid(1, end - 1).trimmed();
  return true;
}

// "key = value" -> key and value, blanks around both removed.
bool KeyValue(const QString& line, QString* key, QString* value) {
  // Splits at the first '=', so a value may hold '='; a line starting with '=' gives an empty key.
  const int eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  *key = line.left(eq).trimmed();
  *value = line.mid(eq + 1).trimmed();
  return true;
}

// Parts not found stay -1; lastEntryLine starts at the header, so in an empty section a new key
// goes right after it.
struct Location {
  int sectionLine = -1;  // index of the section's header line
  int keyLine = -1;      // index of the key's line
  int lastEntryLine = -1;  // last non-blank line of the section
};

Location Find(const QStringList& lines, const QString& section, const QString& key) {
  Location loc;
  const QString wantedSection = section.trimmed();
  const QString wantedKey = key.trimmed();
  for (int i = 0; i < lines.size(); ++i) {
    QString name;
    if (SectionName(lines[i], &name)) {
      // Any header after the match ends the section, so later lines are never searched.
      if (loc.sectionLine >= 0) break;  // only the first section of that name counts
      if (name.compare(wantedSection, Qt::CaseInsensitive) == 0) {
        loc.sectionLine = i;
        loc.lastEntryLine = i;
      }
      continue;
    }
    if (loc.sectionLine < 0) continue;
    // Blank lines are not counted, so a new key goes before the blank lines separating sections.
    if (!lines[i].trimmed().isEmpty()) loc.lastEntryLine = i;
    QString k, v;
    if (loc.keyLine < 0 && KeyValue(lines[i], &k, &v) &&
        k.compare(wantedKey, Qt::CaseInsensitive) == 0) {
      loc.keyLine = i;
    }
  }
  return loc;
}

// Matching quotes of either kind around the whole value go: "\"x\"" gives x, but "\"x" stays.
QString StripQuotes(const QString& value) {
  if (value.size() >= 2) {
    const QChar first = value.front();
    if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
      return value.mid(1, value.size() - 2);
  }
  return value;
}

bool LookUp(const QString& section, const QString& key, const QString& file, QString* value) {
  IniText ini;
  if (!ReadIni(file, &ini)) return false;
  const Location loc = Find(ini.lines, section, key);
  if (loc.keyLine < 0) return false;
  QString k;
  // This cannot fail, since Find chose the line through KeyValue.
  KeyValue(ini.lines[loc.keyLine], &k, value);
  *value = StripQuotes(*value);
  return true;
}

// A file that did not exist gets plain UTF-8 from IniText's default.
QByteArray Encode(const QString& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return text.toUtf8();
    case Encoding::Utf8Bom:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16Bom: {
      QStringEncoder encoder(QStringEncoder::Utf16LE);
      return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    case Encoding::Locale: {
      const std::string narrow = FromWide(text, 0);
      return QByteArray(narrow.data(), static_cast<qsizetype>(narrow.size()));
    }
  }
  return {};
}

}  // namespace

QString GetPrivateProfileString(const QString& section, const QString& key,
                                const QString& defaultValue, const QString& file) {
  QString value;
  if (!LookUp(section, key, file, &value)) {
    // The Windows reader drops trailing blanks of the default.
    value = defaultValue;
    while (!value.isEmpty() && value.back() == QLatin1Char(' ')) value.chop(1);
  }
  // Found values and defaults alike are cut: a 300-character value returns its first 255.
  if (value.size() > kMaxValueLength) value.truncate(kMaxValueLength);
  return value;
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue,
                         const QString& file) {
  QString value;
  if (!LookUp(section, key, file, &value)) return defaultValue;
  if (value.size() > kMaxValueLength) value.truncate(kMaxValueLength);
  // A key present with an empty value gives the default, while text without digits gives 0.
  if (value.isEmpty()) return defaultValue;
  // Leading blanks, an optional sign, then decimal digits; the rest is ignored. Overflow
  // wraps as the Windows reader's 32-bit arithmetic does.
  int i = 0;
  while (i < value.size() && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char('\t')))
    ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+'))) {
    negative = value[i] == QLatin1Char('-');
    ++i;
  }
  // Unsigned arithmetic makes wrap-around defined: "4294967297" gives 1, and "-5x" gives 0 - 5,
  // read back as -5.
  uint32_t result = 0;
  for (; i < value.size(); ++i) {
    const char16_t c = value[i].unicode();
    if (c < u'0' || c > u'9') break;
    result = result * 10u + static_cast<uint32_t>(c - u'0');
  }
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

bool WritePrivateProfileString(const QString& section, const QString& key,
                               const QString& value, const QString& file) {
  // A null value deletes the key; an empty, non-null value writes "key=".
  if (section.trimmed().isEmpty() || key.trimmed().isEmpty()) return false;
  std::lock_guard lock(g_writeMutex);
  IniText ini;
  const QString native = NativePath(file);
  if (native.isEmpty()) return false;
  // A missing file starts empty; an existing file that cannot be read is left alone.
  if (QFile::exists(native) && !ReadIni(file, &ini)) return false;

  const Location loc = Find(ini.lines, section, key);
  const QString entry = key.trimmed() + QLatin1Char('=') + value;
  if (loc.keyLine >= 0) {
    // Keep the key as the file spells it.
    const QString line = ini.lines[loc.keyLine];
    const int eq = line.indexOf(QLatin1Char('='));
    if (value.isNull()) ini.lines.removeAt(loc.keyLine);
    else ini.lines[loc.keyLine] = line.left(eq).trimmed() + QLatin1Char('=') + value;
  } else if (value.isNull()) {
    return true;  // nothing to delete
  } else if (loc.sectionLine >= 0) {
    // The entry goes after the section's last non-blank line.
    ini.lines.insert(loc.lastEntryLine + 1, entry);
  } else {
    // A new section is set apart from earlier text by one blank line.
    if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty()) ini.lines.append(QString());
    ini.lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
    ini.lines.append(entry);
  }

  QString text = ini.lines.join(ini.lineEnd);
  // A file that ended without a newline keeps ending without one.
  if (!ini.lines.isEmpty() && ini.endsWithNewline) text += ini.lineEnd;

  // QSaveFile writes a temporary file and renames it on commit; cancelWriting discards it, so a
  // failed write leaves the old file as it was.
  QSaveFile out(native);
  if (!out.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = Encode(text, ini.encoding);
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

}  // namespace platform
