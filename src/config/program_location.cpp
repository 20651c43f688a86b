/*
 * Decides where a copy of the program keeps its writable settings and its read-only data, judging
 * from the binary's folder, the environment and what is on disk. LocateProgram tests for a
 * versioned copy first, then an installed one, and treats everything else as portable. An explicit
 * home folder then replaces the program folder. The chosen location is held behind a mutex through
 * SetCurrentLocation and CurrentLocation, and DataFolder reads it back under that same mutex.
 */
#include "config/program_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "config/config.h"

namespace {

std::mutex g_mutex;
ProgramLocation g_location;

const char* const kDefaultFiles[] = {"Dovalink.cfg", "link.cfg", "upload.cfg"};

QString Clean(const QString& folder) {
  const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
  // The same folder reached through a link is still the same program.
  const QString canonical = QFileInfo(absolute).canonicalFilePath();
  // canonicalFilePath is empty for a folder that does not exist, and then the cleaned absolute
  // path is used.
  return canonical.isEmpty() ? absolute : canonical;
}

bool HasWritableSettings(const QString& folder) {
  const QFileInfo cfg(folder + QStringLiteral("/Dovalink.cfg"));
  return cfg.isFile() && cfg.isWritable();
}

}  // namespace

ProgramLocation LocateProgram(const LocationInputs& inputs) {
  ProgramLocation location;
  const QString binary = Clean(inputs.binaryFolder);
  const QDir binaryDir(binary);
  const QString parent = QFileInfo(binary).absolutePath();
  const QString share = Clean(binary + QStringLiteral("/../share/torvane"));

  // A binary in <folder>/versions/<v> counts as versioned only when <folder> holds a writable
  // settings file. <folder> then becomes the program folder and the binary's own folder the data
  // folder.
  if (QFileInfo(parent).fileName() == QLatin1String(kVersionsFolder) &&
      HasWritableSettings(QFileInfo(parent).absolutePath())) {
    location.versioned = true;
    location.programFolder = QFileInfo(parent).absolutePath();
    location.dataFolder = binary;
  } else if (!HasWritableSettings(binary) && QFileInfo(share).isDir() &&
             binaryDir.dirName() == QLatin1String("bin")) {
    // Installed needs all three conditions: no writable settings beside the binary, an existing
    // share folder one level up, and a binary folder named bin.
    location.installed = true;
    QString dataHome = inputs.xdgDataHome;
    // A relative XDG path is invalid and must be ignored.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome)) {
      // For example, an empty or relative XDG_DATA_HOME with a home of /home/u gives
      // /home/u/.local/share as the base.
      dataHome = inputs.userHome + QStringLiteral("/.local/share");
    }
    location.programFolder = QDir::cleanPath(dataHome + QStringLiteral("/torvane"));
    location.dataFolder = share;
  } else {
    location.programFolder = binary;
    location.dataFolder = binary;
  }

  if (!inputs.home.isEmpty()) {
    location.programFolder = Clean(inputs.home);
    // A plain portable copy keeps everything in its program folder, as always; the others
    // keep their shipped data unless the chosen folder brings texts of its own.
    const bool ownTexts = QFileInfo(location.programFolder + QStringLiteral("/language")).isDir();
    if (ownTexts || (!location.installed && !location.versioned)) {
      location.dataFolder = location.programFolder;
    }
  }
  return location;
}

ProgramLocation LocateProgram(const QString& home) {
  return LocateProgram({home, ExecutableFolder(), qEnvironmentVariable("XDG_DATA_HOME"),
                        QDir::homePath()});
}

bool PrepareProgramFolder(const ProgramLocation& location) {
  if (!location.installed) return true;
  // Copying is best effort: a file that fails to copy is skipped and true is still returned.
  if (!QDir().mkpath(location.programFolder)) return false;
  for (const char* name : kDefaultFiles) {
    const QString target = location.programFolder + QLatin1Char('/') + QLatin1String(name);
    const QString source = location.dataFolder + QLatin1Char('/') + QLatin1String(name);
    if (QFileInfo::exists(target) || !QFileInfo::exists(source)) continue;
    if (QFile::copy(source, target)) {
      // The packaged file is read-only; the user's copy is theirs to change.
      QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther);
    }
  }
  return true;
}

ProgramLocation CurrentLocation() {
  std::lock_guard lock(g_mutex);
  return g_location;
}

void SetCurrentLocation(const ProgramLocation& location) {
  std::lock_guard lock(g_mutex);
  g_location = location;
}

QString DataFolder() {
  const QString program = ProgramFolder();
  std::lock_guard lock(g_mutex);
  // The stored data folder applies only while the program folder is still the one it was found
  // for. ProgramFolder is read before the lock is taken.
  if (!g_location.dataFolder.isEmpty() && g_location.programFolder == program) {
    return g_location.dataFolder;
  }
  return program;
}
