#include "service/user_details.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "platform/paths.h"
#include "platform/private_file.h"
#include "text/language.h"

namespace {

const QString kPrintFile = QStringLiteral("info4print.tmp");

QString Quoted(const char* key) {
  return QLatin1Char('"') + QLatin1String(key) + QLatin1Char('"');
}

// A value cut from the reply is the inside of a JSON string: decode it with a real parser.
// Anything the parser refuses is kept as it was sent.
QString Decoded(const QString& raw) {
  if (!raw.contains(u'\\')) return raw;
  const QByteArray wrapped = "[\"" + raw.toUtf8() + "\"]";
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return raw;
  const QJsonArray array = document.array();
  return array.size() == 1 && array.at(0).isString() ? array.at(0).toString() : raw;
}

}  // namespace

UserDetails ReadUserDetails(const QString& dataText) {
  UserDetails details;
  qsizetype keyAt[kUserDetailCount];
  for (int i = 0; i < kUserDetailCount; ++i) {
    keyAt[i] = dataText.indexOf(Quoted(kUserDetailKeys[i]));
    if (keyAt[i] < 0) break;
    if (i == 0) continue;
    // The value of the key before this one ends at the "," in front of this key.
    const int k = i - 1;
    const qsizetype start = keyAt[k] + qsizetype(qstrlen(kUserDetailKeys[k])) + 4;
    const qsizetype end = keyAt[i] - 2;
    details.values[k] = end > start ? Decoded(dataText.mid(start, end - start)) : QString();
    details.read = i;
  }
  // The last key's value (user_name) is not used and has no key after it.
  return details;
}

QString PrintFilePath() { return platform::NativePath(kPrintFile); }

QStringList PrintFileLines(const UserDetails& details) {
  // Indices of the written values in reply order; country and state are left out.
  static const int kWritten[kPrintFileLines] = {0, 1, 2, 3, 4, 8, 9, 11};
  QStringList lines;
  for (int index : kWritten) {
    if (index >= details.read) break;
    lines << details.values[index];
  }
  return lines;
}

QStringList PrintFileLines(const UserInfoFields& saved, const QString& email) {
  return {saved.firstName, saved.middleName, saved.lastName, saved.address,
          email,           saved.city,       saved.zip,      saved.telephone};
}

bool WritePrintFile(const QStringList& lines) {
  QByteArray bytes;
  for (QString line : lines) {
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    const std::string narrow = NarrowFromWide(line);
    bytes.append(narrow.data(), qsizetype(narrow.size()));
    bytes.append('\n');
  }
  return platform::WriteOwnerOnlyFile(PrintFilePath(), bytes);
}

std::optional<QStringList> ReadPrintFile() {
  QFile file(PrintFilePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringList lines;
  while (lines.size() < kPrintFileLines && !file.atEnd()) {
    QByteArray line = file.readLine();
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    lines << WideFromNarrow(std::string(line.constData(), size_t(line.size())));
  }
  return lines;
}
