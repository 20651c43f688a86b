#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

namespace platform {
namespace {

// Never destroyed: the drive table of drives.cpp removes its letters from its own destructor,
// and the order of static destruction across files is not fixed.
std::mutex& g_drivesMutex = *new std::mutex;
std::map<QChar, QString>& g_drives = *new std::map<QChar, QString>;

QChar NormalLetter(QChar letter) { return letter.toUpper(); }

bool Exists(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case, or an empty string.
// Several candidates: the first in byte order, so the answer does not depend on the
// directory's own order.
QString FindCaseInsensitive(const QString& folder, const QString& name) {
  DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder)
                           .constData());
  if (!dir) return {};
  QString best;
  while (dirent* entry = ::readdir(dir)) {
    const QString candidate = QFile::decodeName(entry->d_name);
    if (candidate.compare(name, Qt::CaseInsensitive) != 0) continue;
    if (best.isEmpty() || candidate < best) best = candidate;
  }
  ::closedir(dir);
  return best;
}

QString Join(const QString& base, const QString& component) {
  if (base.endsWith(QLatin1Char('/'))) return base + component;
  return base + QLatin1Char('/') + component;
}

}  // namespace

void SetDriveRoot(QChar letter, const QString& nativeFolder) {
  QString folder = nativeFolder;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  std::lock_guard lock(g_drivesMutex);
  g_drives[NormalLetter(letter)] = folder;
}

void RemoveDriveRoot(QChar letter) {
  std::lock_guard lock(g_drivesMutex);
  g_drives.erase(NormalLetter(letter));
}

std::optional<QString> DriveRoot(QChar letter) {
  std::lock_guard lock(g_drivesMutex);
  auto it = g_drives.find(NormalLetter(letter));
  if (it == g_drives.end()) return std::nullopt;
  return it->second;
}

std::map<QChar, QString> DriveRoots() {
  std::lock_guard lock(g_drivesMutex);
  return g_drives;
}

QString NativePath(const QString& windowsPath) {
  if (windowsPath.isEmpty()) return {};
  QString rest = windowsPath;
  QString base;
  if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter() &&
      rest[0].unicode() < 128) {
    std::optional<QString> root = DriveRoot(rest[0]);
    if (!root) return {};
    base = *root;
    rest = rest.mid(2);
  } else if (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QLatin1Char('\\'))) {
    base = QStringLiteral("/");
  } else {
    base = QDir::currentPath();
  }
  if (base.isEmpty()) base = QStringLiteral("/");

  const bool trailingSeparator =
      rest.endsWith(QLatin1Char('/')) || rest.endsWith(QLatin1Char('\\'));
  rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QStringList components = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);

  QString path = base;
  // Once a component is missing, nothing below it can exist: stop asking the file system.
  bool searching = true;
  for (const QString& component : components) {
    if (component == QLatin1String(".")) continue;
    if (component == QLatin1String("..")) {
      const int cut = path.lastIndexOf(QLatin1Char('/'));
      if (cut > 0) path.truncate(cut);
      else path = QStringLiteral("/");
      searching = true;
      continue;
    }
    QString next = Join(path, component);
    if (searching && !Exists(next)) {
      const QString match = FindCaseInsensitive(path, component);
      if (match.isEmpty()) searching = false;
      else next = Join(path, match);
    }
    path = next;
  }
  if (trailingSeparator && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  return path;
}

}  // namespace platform
