/*
 * Reads a tab-separated list one line at a time and converts each narrow line to text after
 * dropping its line ending.
 */
#include "update/tab_file.h"

#include <QFile>

#include "platform/paths.h"
#include "text/language.h"

std::vector<QStringList> ReadTabFile(const QString& file) {
  std::vector<QStringList> records;
  QFile in(platform::NativePath(file));
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return records;
  while (!in.atEnd()) {
    QByteArray raw = in.readLine();
    while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
    const QString line = WideFromNarrow(raw.toStdString());
    // A trailing tab gives an empty last field.
    if (line.contains(u'\t')) records.push_back(line.toUpper().split(u'\t'));
  }
  return records;
}
