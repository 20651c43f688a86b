#include "update/password_extractor.h"

#include <quazip/unzip.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "platform/card_io.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "text/language.h"
#include "text/text_library.h"
#include "update/archive_input.h"
#include "update/archive_reader.h"
#include "update/archive_util.h"
#include "update/install_files.h"
#include "update/install_messages.h"
#include "update/run_flags.h"
#include "card/undo_flag.h"
#include "update/update_list.h"
#include "update/write_barrier.h"

const char kArchivePassword[] = "quillbrookx_Arc$%^";

namespace {

constexpr int kBlockSize = 16384;
constexpr int kWriteAttempts = 5;
constexpr std::chrono::milliseconds kWriteRetryWait{50};

enum class EntryOutcome { kWritten, kWriteFailed, kBroken };


// Opens (creates anew) the output file the way the reader does: a link or a read-only file in
// the way blocks the creation, and is dealt with by the forced removal.
// `known` is what lstat said of the path while it was resolved; nullptr: ask again.
int CreateOutput(const QString& windowsPath, const QString& nativePath, QString* lastFolder,
                 const struct stat* known) {
  const int slash = nativePath.lastIndexOf(QLatin1Char('/'));
  if (slash > 0 && QStringView(nativePath).left(slash) != *lastFolder) {
    // A card taken away must not come back as a folder tree where it was mounted.
    if (platform::DriveRootGone(windowsPath)) return -1;
    if (platform::MakeFolders(windowsPath, nativePath.left(slash))) {
      *lastFolder = nativePath.left(slash);
    }
  }
  const QByteArray encoded = QFile::encodeName(nativePath);
  struct stat existing {};
  if (known) existing = *known;
  else if (lstat(encoded.constData(), &existing) != 0) existing = {};
  if (S_ISLNK(existing.st_mode)) return -1;
  if (S_ISREG(existing.st_mode) && !(existing.st_mode & S_IWUSR)) return -1;
  return platform::Card().Open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
}

bool WriteWithRetries(int fd, const char* data, size_t size) {
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (fd >= 0 && archive_util::WriteAll(fd, data, size)) return true;
    platform::Clock().Sleep(kWriteRetryWait);
  }
  return false;
}

EntryOutcome WriteEntry(unzFile zip, const unz_file_info64& info, const QString& target,
                        const QByteArray& password, char* buffer,
                        archive_util::NativePathCache& paths, QString* lastFolder,
                        WriteBarrier* barrier) {
  struct stat existing {};
  const QString native = paths.Resolve(target, &existing);
  int fd = native.isEmpty() ? -1 : CreateOutput(target, native, lastFolder, &existing);
  for (int attempt = 1; fd < 0 && attempt < kWriteAttempts; ++attempt) {
    platform::Clock().Sleep(kWriteRetryWait);
    lastFolder->clear();
    fd = native.isEmpty() ? -1 : CreateOutput(target, native, lastFolder, nullptr);
  }
  if (fd < 0) {
    platform::Clock().Sleep(kWriteRetryWait);
    paths.Clear();
    lastFolder->clear();
    return EntryOutcome::kWriteFailed;
  }
  const bool encrypted = (info.flag & 1) != 0;
  // minizip would decrypt a plain entry too when handed a password: only encrypted ones get it.
  int opened;
  if (encrypted && !password.isEmpty()) {
    opened = unzOpenCurrentFilePassword(zip, password.constData());
  } else if (encrypted) {
    opened = UNZ_BADZIPFILE;
  } else {
    opened = unzOpenCurrentFile(zip);
  }
  if (opened != UNZ_OK) {
    platform::Card().Close(fd);
    return EntryOutcome::kBroken;
  }
  EntryOutcome outcome = EntryOutcome::kWritten;
  uint64_t total = 0;
  for (;;) {
    const int got = unzReadCurrentFile(zip, buffer, kBlockSize);
    if (got < 0) {
      outcome = EntryOutcome::kBroken;
      break;
    }
    if (got == 0) {
      if (total != info.uncompressed_size) outcome = EntryOutcome::kBroken;
      break;
    }
    if (!WriteWithRetries(fd, buffer, static_cast<size_t>(got))) {
      outcome = EntryOutcome::kWriteFailed;
      break;
    }
    total += static_cast<uint64_t>(got);
  }
  const int closed = unzCloseCurrentFile(zip);
  if (outcome == EntryOutcome::kWritten && closed != UNZ_OK) outcome = EntryOutcome::kBroken;
  if (platform::Card().Close(fd) != 0 && outcome == EntryOutcome::kWritten) {
    outcome = EntryOutcome::kWriteFailed;
  }
  if (outcome == EntryOutcome::kWritten && barrier) {
    barrier->Add(native, target, static_cast<uint32_t>(info.crc), info.uncompressed_size);
  }
  return outcome;
}

bool IsFolderEntry(const unz_file_info64& info, const QString& name) {
  if (info.external_fa & 0x10) return true;
  if (name.endsWith(QLatin1Char('\\'))) return true;
  return (EntryAttributes(info.version, info.external_fa) & kAttrDirectory) != 0;
}

QString JoinPath(const QString& folder, const QString& name) {
  return platform::NormaliseSeparators(folder + QLatin1Char('\\') + name);
}

}  // namespace

int ExtractWithPassword(const QString& archivePath, const QString& destFolder,
                        const QString& password, IUpdateList* updateList, int row,
                        std::set<QString>* topFolders, const QString& packageFolder,
                        WriteBarrier* barrier) {
  if (archivePath.isEmpty() && destFolder.isEmpty()) return PX_STOPPED;
  QString destination = platform::WithoutTrailingSeparators(
      platform::NormaliseSeparators(destFolder));

  ArchiveInput input;
  unzFile zip = static_cast<unzFile>(input.OpenZip(platform::NativePath(archivePath)));
  if (!zip) return PX_STOPPED;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return PX_STOPPED;
  }
  const uint64_t count = global.number_entry;
  const QByteArray passwordBytes = password.toLatin1();
  char buffer[kBlockSize];
  QString topFolder;
  uint64_t done = 0;
  bool forcedRemovalTried = false;
  bool broken = false;
  archive_util::NativePathCache paths;
  QString lastFolder;  // native folder most recently made sure of
  QString flagFolder;  // where this extraction last made its undo flag
  PackageMark packageMark(packageFolder);

  int moved = count > 0 ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE;
  while (moved == UNZ_OK && !RunInterrupted()) {
    unz_file_info64 info{};
    char nameBuffer[1024];
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr,
                                0) != UNZ_OK) {
      broken = true;
      break;
    }
    QByteArray rawName(nameBuffer, static_cast<int>(qMin<uLong>(info.size_filename,
                                                                sizeof nameBuffer)));
    // The name is never cut: a longer one is read again into a buffer of its size.
    if (info.size_filename > sizeof nameBuffer) {
      rawName.resize(static_cast<int>(info.size_filename));
      if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), info.size_filename, nullptr, 0,
                                  nullptr, 0) != UNZ_OK) {
        broken = true;
        break;
      }
    }
    const int nul = rawName.indexOf('\0');
    if (nul >= 0) rawName.truncate(nul);
    rawName.replace('/', '\\');
    // Names flagged as UTF-8 (bit 11) are UTF-8; others are in the language's code page.
    const QString decoded = (info.flag & 0x800)
                                ? QString::fromUtf8(rawName)
                                : WideFromNarrow(std::string(rawName.constData(),
                                                             static_cast<size_t>(rawName.size())));
    // The same confinement as the reader: nothing may land outside the destination.
    const QString name = CleanEntryName(decoded);
    const QString upper = name.toUpper();

    if (!name.isEmpty()) {
      const bool folderEntry = IsFolderEntry(info, name);
      // An archive whose entries sit in a folder named like the package folder is written
      // one level up, so that EPB\... lands in ...\Scan\EPB and not ...\Scan\EPB\EPB.
      // Once only: the parent's own name does not lift the destination any further.
      const QString lastName = platform::LastFolderName(destination);
      if (topFolder.isEmpty() && !lastName.isEmpty() &&
          upper.startsWith(lastName.toUpper() + QLatin1Char('\\'))) {
        topFolder = lastName;
        destination = platform::WithoutTrailingSeparators(platform::ParentFolder(destination));
      }
      const QString target = JoinPath(destination, name);
      packageMark.BeforeWriting(target);
      if (folderEntry) {
        const QString bare = platform::WithoutTrailingSeparators(target);
        const QString native = platform::NativePath(bare);
        if (!native.isEmpty()) platform::MakeFolders(bare, native);
        if (topFolders) topFolders->insert(upper.section(QLatin1Char('\\'), 0, 0));
      } else {
        const EntryOutcome outcome = WriteEntry(zip, info, target, passwordBytes, buffer, paths,
                                                &lastFolder, barrier);
        if (outcome == EntryOutcome::kBroken) {
          broken = true;
          break;
        }
        if (outcome == EntryOutcome::kWriteFailed) {
          if (RunInterrupted()) break;
          if (!forcedRemovalTried && ForceRemovePath(target)) {
            forcedRemovalTried = true;  // once per entry: a path that stays unwritable fails
            continue;
          }
          ShowWriteFailure(target);
          unzClose(zip);
          return PX_STOPPED;
        }
      }
    }
    forcedRemovalTried = false;
    moved = unzGoToNextFile(zip);
    ++done;
    if (updateList) updateList->InstallProgress(row, static_cast<qint64>(done), static_cast<qint64>(count));
    // The flag is made once where it belongs, and once more when the top folder becomes known;
    // an empty flag that is already there needs no rewriting after every entry.
    const QString flagHere =
        topFolder.isEmpty() ? destination : destination + QLatin1Char('\\') + topFolder;
    if (flagHere != flagFolder) {
      SetUndoFlag(flagHere);
      flagFolder = flagHere;
    }
  }
  unzClose(zip);
  if (done == count && !broken) return PX_DONE;
  if (!broken && RunInterrupted()) return PX_STOPPED;
  // A read error, an entry that fails to inflate or its CRC, or a directory shorter than
  // announced: the archive is damaged.
  ShowDamagedArchive(archivePath);
  return PX_BROKEN;
}
