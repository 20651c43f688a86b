/*
 * Keeps an optional program folder behind a mutex. Until SetProgramFolder stores a non-empty
 * value, ProgramFolder falls back to the folder of the running executable.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace {
std::mutex g_mutex;
QString g_programFolder;
}  // namespace

QString ExecutableFolder() {
  // Without a Qt application object, the /proc/self/exe link is resolved instead, and the current
  // directory is the last fallback.
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  const QFileInfo self(QStringLiteral("/proc/self/exe"));
  return self.exists() ? QFileInfo(self.symLinkTarget()).absolutePath() : QDir::currentPath();
}

QString ProgramFolder() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_programFolder.isEmpty()) return g_programFolder;
  }
  return ExecutableFolder();
}

void SetProgramFolder(const QString& folder) {
  QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) clean.chop(1);
  std::lock_guard lock(g_mutex);
  g_programFolder = clean;
}
