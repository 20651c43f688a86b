/*
 * Helpers on Windows-form paths: separator clean-up, last component and parent by plain string
 * work, and folder creation that refuses to build trees below a drive letter whose root folder is
 * absent. MakeFolders takes the root from the drive table of paths.h and creates each level below
 * it in turn through Card().MakeFolder.
 */
#include "platform/path_forms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <optional>

#include "platform/card_io.h"
#include "platform/paths.h"

namespace platform {

QString NormaliseSeparators(const QString& path) {
  QString result;
  result.reserve(path.size());
  for (QChar c : path) {
    if (c == QLatin1Char('/')) c = QLatin1Char('\\');
    // A separator right after another is dropped, so any run becomes one backslash, at the front
    // too: "\\server" becomes "\server".
    if (c == QLatin1Char('\\') && result.endsWith(QLatin1Char('\\'))) continue;
    result.append(c);
  }
  return result;
}

QString WithoutTrailingSeparators(const QString& path) {
  QString result = path;
  while (result.endsWith(QLatin1Char('\\')) || result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

bool DriveRootGone(const QString& windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != QLatin1Char(':')) return false;
  const std::optional<QString> root = DriveRoot(windowsPath[0].toUpper());
  // Without a drive letter the answer is false; a letter missing from the table counts as gone.
  return !root || !QFileInfo(*root).isDir();
}

bool MakeFolders(const QString& windowsPath, const QString& nativeFolder) {
  const bool onDrive = windowsPath.size() >= 2 && windowsPath[1] == QLatin1Char(':');
  const std::optional<QString> root =
      onDrive ? DriveRoot(windowsPath[0].toUpper()) : std::nullopt;
  if (onDrive && !root) return false;
  const QString folder = QDir::cleanPath(nativeFolder);
  QString base = root ? QDir::cleanPath(*root) : QString();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  // A path with no drive letter, or not below the drive's root, is made by mkpath in one go after
  // the drive check.
  if (!root || !folder.startsWith(base)) {
    if (DriveRootGone(windowsPath)) return false;
    return QDir().mkpath(folder);
  }
  QString path = base;
  path.chop(1);
  for (const QString& part : folder.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    path += QLatin1Char('/') + part;
    // An existing level (EEXIST) is accepted; any other failure stops at once.
    if (Card().MakeFolder(QFile::encodeName(path).constData(), 0777) != 0 &&
        errno != EEXIST) {
      return false;
    }
  }
  // The final check also fails when the name exists as a file.
  return QFileInfo(folder).isDir();
}

QString LastFolderName(const QString& folder) {
  const QString bare = WithoutTrailingSeparators(folder);
  // With no backslash, lastIndexOf gives -1 and the whole string is returned.
  return bare.mid(bare.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString ParentFolder(const QString& folder) {
  const QString bare = WithoutTrailingSeparators(folder);
  // "E:\Scan\EPB\" gives "E:\Scan\"; with no backslash the result is empty.
  return bare.left(bare.lastIndexOf(QLatin1Char('\\')) + 1);
}

bool IsDriveRoot(const QString& windowsPath) {
  const QString bare = WithoutTrailingSeparators(windowsPath);
  return bare.size() == 2 && bare[1] == QLatin1Char(':');
}

}  // namespace platform
