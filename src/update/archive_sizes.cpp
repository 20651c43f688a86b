/*
 * Holds, under one mutex, a map from upper-cased local archive path to recorded size.
 * LoadArchiveSizes refills it from the tab file, the lookups read and update it, and
 * SaveArchiveSizes writes it back in the map's sorted order.
 */
#include "update/archive_sizes.h"

#include <QFile>
#include <cmath>
#include <map>
#include <mutex>

#include "config/config.h"
#include "text/language.h"
#include "update/tab_file.h"

namespace {

std::mutex g_mutex;
std::map<QString, qint64> g_sizes;

// Takes the leading run of digits and dots, with an optional minus first, and truncates toward
// zero: "-3x" gives -3, while "1.2.3", "abc" or an empty field give 0.
qint64 TruncatedNumber(const QString& text) {
  bool ok = false;
  // Leading number of the field, as a C reader would take it ("12.9" gives 12).
  qsizetype end = 0;
  const QString trimmed = text.trimmed();
  while (end < trimmed.size() &&
         (trimmed[end].isDigit() || trimmed[end] == u'.' || (end == 0 && trimmed[end] == u'-'))) {
    ++end;
  }
  const double value = trimmed.left(end).toDouble(&ok);
  if (!ok || !std::isfinite(value)) return 0;
  return static_cast<qint64>(value);
}

}  // namespace

void LoadArchiveSizes() {
  std::lock_guard lock(g_mutex);
  g_sizes.clear();
  for (const QStringList& fields : ReadTabFile(QStringLiteral("Update\\Update.db"))) {
    // Keys are kept as the file holds them, and a later line for the same key replaces an earlier
    // one.
    g_sizes[fields[0]] = TruncatedNumber(fields[1]);
  }
}

bool SaveArchiveSizes() {
  std::lock_guard lock(g_mutex);
  QFile out(ProgramFolder() + QStringLiteral("/Update/Update.db"));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  for (const auto& [path, size] : g_sizes) {
    // Sizes are written in full: a 32-bit field would turn archives above 2 GiB negative
    // and make every later run fetch them again.
    const std::string line = NarrowFromWide(path) + "\t" + std::to_string(size) + "\n";
    if (out.write(line.data(), static_cast<qint64>(line.size())) < 0) return false;
  }
  return out.flush();
}

std::optional<qint64> RecordedArchiveSize(const QString& localPath) {
  std::lock_guard lock(g_mutex);
  const auto it = g_sizes.find(localPath.toUpper());
  if (it == g_sizes.end()) return std::nullopt;
  return it->second;
}

void RecordArchiveSize(const QString& localPath, qint64 size) {
  std::lock_guard lock(g_mutex);
  g_sizes[localPath.toUpper()] = size;
}

void ClearArchiveSizesForTests() {
  std::lock_guard lock(g_mutex);
  g_sizes.clear();
}
