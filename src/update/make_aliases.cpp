#include "update/make_aliases.h"

#include <QFile>
#include <mutex>

#include "platform/paths.h"
#include "text/language.h"

namespace {

std::mutex g_mutex;
std::map<QString, QString> g_aliases;

}  // namespace

std::map<QString, QString> ReadMakeAliases(const QString& file) {
  std::map<QString, QString> aliases;
  QFile in(platform::NativePath(file));
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) return aliases;
  while (!in.atEnd()) {
    QByteArray raw = in.readLine();
    while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
    const QString line = WideFromNarrow(raw.toStdString());
    if (!line.contains(u'\t')) continue;
    const QStringList fields = line.toUpper().split(u'\t');
    for (qsizetype k = 1; k < fields.size(); ++k) {
      if (!fields[k].isEmpty()) aliases[fields[k]] = fields[0];  // a trailing tab names nothing
    }
  }
  return aliases;
}

void LoadMakeAliases() {
  std::lock_guard lock(g_mutex);
  if (!g_aliases.empty()) return;
  g_aliases = ReadMakeAliases("car_ini.txt");
}

QString CanonicalMakeName(const QString& name) {
  std::lock_guard lock(g_mutex);
  const auto it = g_aliases.find(name.toUpper());
  return it == g_aliases.end() ? QString() : it->second;
}

void ResetMakeAliasesForTests() {
  std::lock_guard lock(g_mutex);
  g_aliases.clear();
}
