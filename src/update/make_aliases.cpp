/*
 * Keeps one process-wide alias-to-make table under g_mutex. LoadMakeAliases fills it from the
 * file, and CanonicalMakeName looks names up after upper-casing them.
 */
#include "update/make_aliases.h"

#include <mutex>

#include "update/tab_file.h"

namespace {

std::mutex g_mutex;
std::map<QString, QString> g_aliases;

}  // namespace

std::map<QString, QString> ReadMakeAliases(const QString& file) {
  std::map<QString, QString> aliases;
  for (const QStringList& fields : ReadTabFile(file)) {
    for (qsizetype k = 1; k < fields.size(); ++k) {
      if (!fields[k].isEmpty()) aliases[fields[k]] = fields[0];  // a trailing tab names nothing
    }
  }
  return aliases;
}

void LoadMakeAliases() {
  std::lock_guard lock(g_mutex);
  // A missing or empty file leaves the table empty, so the next call reads the file again.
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
