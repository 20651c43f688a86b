/*
 * Installs a downloaded client archive into a copy laid out as versions/<name> folders plus a
 * "current" symlink to one of them. ApplyClientArchive checks that layout and unpacks the zip into
 * a temporary folder inside versions. It then requires a runnable torvane-cli, gets its version
 * from the probe, renames the folder to versions/<version> and swaps "current" atomically. A note
 * file in versions carries a failure reason from one run to the next, and taking it deletes it.
 */
#include "update/client_swap.h"

#include <quazip/unzip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/self_update.h"

namespace {

constexpr int kBlock = 65536;
const QString kVersions = QStringLiteral("versions");
const QString kCurrent = QStringLiteral("current");

// fsync on the folder makes renames and new entries in it durable. A folder that cannot be opened
// is ignored.
void SyncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Entry names stay inside the folder: no absolute names, drive prefixes or climbing.
bool SafeRelativeName(const QString& name, QString* clean) {
  // "a\\.\\b/c" becomes "a/b/c". "../x", "/etc" and any name with a colon are refused. A name of
  // only dots and slashes gives an empty clean name, which Unpack skips.
  QString n = name;
  n.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (n.startsWith(QLatin1Char('/')) || n.contains(QLatin1Char(':'))) return false;
  QStringList parts;
  for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String("..")) return false;
    if (part != QLatin1String(".")) parts << part;
  }
  *clean = parts.join(QLatin1Char('/'));
  return true;
}

bool WriteEntry(unzFile zip, const QString& target, bool executable, QString* error) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    *error = QStringLiteral("cannot read %1").arg(target);
    return false;
  }
  // O_EXCL makes a target that already exists fail, so a name repeated in the archive fails the
  // unpack. The modes are further narrowed by the umask.
  const int fd = ::open(QFile::encodeName(target).constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0755 : 0644);
  if (fd < 0) {
    unzCloseCurrentFile(zip);
    *error = QStringLiteral("cannot write %1").arg(target);
    return false;
  }
  QByteArray buffer(kBlock, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), kBlock);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    // Loops on short writes until the whole block is written.
    for (int done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer.constData() + done, n - done);
      if (w <= 0) {
        ok = false;
        break;
      }
      done += static_cast<int>(w);
    }
    if (!ok) break;
  }
  // fsync, close and closing the entry all run even after a failure, so handles are released, and
  // any one of them failing fails the entry.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // A CRC error shows only when the entry is closed.
  ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
  if (!ok) *error = QStringLiteral("the archive is damaged at %1").arg(QFileInfo(target).fileName());
  return ok;
}

bool Unpack(const QString& archive, const QString& into, QString* error) {
  QFile file(archive);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open %1").arg(archive);
    return false;
  }
  unzFile zip = unzOpen(&file);
  if (!zip) {
    *error = QStringLiteral("%1 is not a zip archive").arg(QFileInfo(archive).fileName());
    return false;
  }
  bool ok = true;
  int entries = 0;
  // The walk stops at the first failure. Encrypted entries, unsafe names and an unreadable
  // directory fail the whole archive.
  for (int moved = unzGoToFirstFile(zip); ok && moved == UNZ_OK; moved = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
      *error = QStringLiteral("the archive's directory is damaged");
      ok = false;
      break;
    }
    // Flag bit 0x800 marks UTF-8 names; other names are read as Latin-1.
    const QString raw = (info.flag & 0x800) ? QString::fromUtf8(name) : QString::fromLatin1(name);
    QString clean;
    if (!SafeRelativeName(raw, &clean)) {
      *error = QStringLiteral("the archive names a file outside its folder: %1").arg(raw);
      ok = false;
      break;
    }
    if (info.flag & 1) {
      *error = QStringLiteral("the archive is encrypted");
      ok = false;
      break;
    }
    // A made-by system byte of 3 means Unix, whose high 16 bits of external attributes hold the
    // file mode. Other systems give mode 0: no link, no folder bit and not executable.
    const bool unixMade = (info.version >> 8) == 3;
    const uint32_t mode = unixMade ? (info.external_fa >> 16) : 0;
    if (S_ISLNK(mode) || clean.isEmpty()) continue;  // links are never written
    const QString target = into + QLatin1Char('/') + clean;
    if (raw.endsWith(QLatin1Char('/')) || raw.endsWith(QLatin1Char('\\')) || S_ISDIR(mode)) {
      // A folder that cannot be made leaves ok false, and the loop condition then stops the walk.
      ok = QDir().mkpath(target);
      if (!ok) *error = QStringLiteral("cannot make %1").arg(clean);
      continue;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      *error = QStringLiteral("cannot make the folder of %1").arg(clean);
      ok = false;
      break;
    }
    ok = WriteEntry(zip, target, (mode & 0111) != 0, error);
    // Only files are counted, so an archive holding only folders is reported as empty.
    ++entries;
  }
  unzClose(zip);
  if (ok && entries == 0) {
    *error = QStringLiteral("the archive is empty");
    ok = false;
  }
  return ok;
}

// The archive may hold the programs at its top or inside one folder.
QString ProgramRoot(const QString& staged) {
  if (QFileInfo::exists(staged + QStringLiteral("/torvane-cli"))) return staged;
  const QStringList inside = QDir(staged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  if (inside.size() == 1 && QFileInfo(staged + QLatin1Char('/') + inside.front()).isDir()) {
    return staged + QLatin1Char('/') + inside.front();
  }
  return staged;
}

}  // namespace

// Runs the staged torvane-cli --version with a throwaway home and a 60 s limit. Output
// "torvane-cli 2.4.1" gives "2.4.1". A timeout, crash, non-zero exit or any other output gives
// empty text.
QString ProbeStagedVersion(const QString& stagedFolder) {
  QTemporaryDir home;  // the probe must not touch the copy's own folders
  if (!home.isValid()) return QString();
  QProcess process;
  process.setProgram(stagedFolder + QStringLiteral("/torvane-cli"));
  process.setArguments({QStringLiteral("--home"), home.path(), QStringLiteral("--version")});
  process.setWorkingDirectory(home.path());
  process.start();
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return QString();
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return QString();
  const QString out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  const QString prefix = QStringLiteral("torvane-cli ");
  return out.startsWith(prefix) ? out.mid(prefix.size()).trimmed() : QString();
}

// "current" must be a symlink to a folder whose target lies directly inside a folder named
// versions.
bool IsVersionedCopy(const QString& folder) {
  const QFileInfo current(folder + QLatin1Char('/') + kCurrent);
  return current.isSymLink() && current.isDir() && !CurrentVersion(folder).isEmpty();
}

QString CurrentVersion(const QString& folder) {
  const QString target = QFile::symLinkTarget(folder + QLatin1Char('/') + kCurrent);
  if (target.isEmpty()) return QString();
  const QFileInfo info(target);
  if (QFileInfo(info.absolutePath()).fileName() != kVersions) return QString();
  return info.fileName();
}

// A leftover ".current.new" is removed first. The new link's target is relative,
// "versions/<version>", so it resolves inside folder.
bool SwitchCurrentVersion(const QString& folder, const QString& version) {
  const QString next = folder + QStringLiteral("/.current.new");
  const QByteArray nextPath = QFile::encodeName(next);
  ::unlink(nextPath.constData());
  const QByteArray target = QFile::encodeName(kVersions + QLatin1Char('/') + version);
  if (::symlink(target.constData(), nextPath.constData()) != 0) return false;
  // rename() replaces the old link in one step: a crash leaves one version or the other.
  if (::rename(nextPath.constData(),
               QFile::encodeName(folder + QLatin1Char('/') + kCurrent).constData()) != 0) {
    ::unlink(nextPath.constData());
    return false;
  }
  SyncFolder(folder);
  return true;
}

// Hidden folders are listed too, so leftover ".incoming-" staging folders are removed along with
// old versions.
void PruneVersions(const QString& folder, const QString& keep, const QString& previous) {
  QDir versions(folder + QLatin1Char('/') + kVersions);
  for (const QString& name :
       versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (name == keep || name == previous) continue;
    QDir(versions.filePath(name)).removeRecursively();
  }
}

SwapResult ApplyClientArchive(const QString& folder, const QString& archivePath,
                              const VersionProbe& probe) {
  SwapResult result;
  if (!IsVersionedCopy(folder)) {
    result.error = QStringLiteral("%1 is not a copy that can replace its own files").arg(folder);
    return result;
  }
  // On any failure result.version stays the previous version and applied stays false.
  result.previous = CurrentVersion(folder);
  result.version = result.previous;
  const QString versions = folder + QLatin1Char('/') + kVersions;

  // Staging inside versions keeps the final rename on one file system. Whatever is left of the
  // staging folder goes when staging leaves scope.
  QTemporaryDir staging(versions + QStringLiteral("/.incoming-XXXXXX"));
  if (!staging.isValid()) {
    result.error = QStringLiteral("cannot make a folder in %1").arg(versions);
    return result;
  }
  QString error;
  if (!Unpack(archivePath, staging.path(), &error)) {
    result.error = error;
    return result;
  }
  const QString root = ProgramRoot(staging.path());
  // Archives from other systems carry mode 0, which WriteEntry writes as 0644, so the known
  // programs are made executable here.
  for (const char* program : kClientPrograms) {
    const QString path = root + QLatin1Char('/') + QLatin1String(program);
    if (QFileInfo::exists(path)) ::chmod(QFile::encodeName(path).constData(), 0755);
  }
  const UpdatePayload kind = ClassifyUpdatePayload(root + QStringLiteral("/torvane-cli"));
  if (kind != UpdatePayload::Program && kind != UpdatePayload::Script) {
    result.error = QStringLiteral("the archive holds no torvane-cli for this system");
    return result;
  }
  const QString version = probe ? probe(root) : QString();
  // The version becomes a folder name: "2.4.1" passes, while ".hidden" and "../x" fail.
  static const QRegularExpression kVersionName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
  if (version.isEmpty() || !kVersionName.match(version).hasMatch()) {
    result.error = QStringLiteral("the new torvane-cli does not run");
    return result;
  }
  if (version == result.previous) {
    result.error = QStringLiteral("%1 is already the current version").arg(version);
    return result;
  }

  const QString target = versions + QLatin1Char('/') + version;
  // A folder of the same version that is not current is replaced.
  if (QFileInfo::exists(target) && !QDir(target).removeRecursively()) {
    result.error = QStringLiteral("cannot replace the old folder of %1").arg(version);
    return result;
  }
  if (::rename(QFile::encodeName(root).constData(), QFile::encodeName(target).constData()) != 0) {
    result.error = QStringLiteral("cannot move %1 into place").arg(version);
    return result;
  }
  SyncFolder(versions);
  // If the switch fails, the moved folder is removed and "current" still points to the previous
  // version.
  if (!SwitchCurrentVersion(folder, version)) {
    QDir(target).removeRecursively();
    result.error = QStringLiteral("cannot switch to %1").arg(version);
    return result;
  }
  // Program links are made only where nothing exists yet, each pointing at current/<program>.
  // Failures to make them are ignored.
  for (const char* program : kClientPrograms) {
    const QString link = folder + QLatin1Char('/') + QLatin1String(program);
    if (!QFileInfo(link).isSymLink() && !QFileInfo::exists(link)) {
      QFile::link(kCurrent + QLatin1Char('/') + QLatin1String(program), link);
    }
  }
  result.applied = true;
  result.version = version;
  return result;
}

namespace {
QString NotePath(const QString& folder) {
  return folder + QLatin1Char('/') + kVersions + QStringLiteral("/update-failed.txt");
}
}  // namespace

// Any earlier note is overwritten. A note that cannot be opened is skipped silently.
void WriteUpdaterFailureNote(const QString& folder, const QString& version, const QString& reason) {
  QFile note(NotePath(folder));
  if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  note.write((version + QLatin1Char('\t') + reason).toUtf8());
}

// Reads up to 4096 bytes and deletes the note, so each reason is reported once. Text without a tab
// gives all of it as the version and an empty reason.
bool TakeUpdaterFailureNote(const QString& folder, QString* version, QString* reason) {
  QFile note(NotePath(folder));
  if (!note.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(note.read(4096));
  note.close();
  note.remove();
  *version = text.section(QLatin1Char('\t'), 0, 0);
  *reason = text.section(QLatin1Char('\t'), 1);
  return true;
}
