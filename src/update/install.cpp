#include "update/install.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <exception>

#include "card/related_folders.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/path_forms.h"
#include "platform/paths.h"
#include "text/language.h"
#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/archive_reader.h"
#include "update/archive_util.h"
#include "update/install_files.h"
#include "update/install_messages.h"
#include "update/password_extractor.h"
#include "update/run_flags.h"
#include "card/undo_flag.h"
#include "update/update_list.h"
#include "update/write_barrier.h"

namespace {

using std::chrono::milliseconds;

constexpr int kCreateRetries = 5;
constexpr milliseconds kCreateRetryWait{50};

enum class ArchiveOutcome { kDone, kStopped, kFailed };


class StatusColumn {
 public:
  StatusColumn(IUpdateList* list, int row) : list_(list), row_(row) {}
  void ShowLabel() {
    if (list_) list_->InstallProgress(row_, 0, 0);
  }
  void ShowPercent(int done, int count) {
    if (list_) list_->InstallProgress(row_, done, count);
  }

 private:
  IUpdateList* list_;
  int row_;
};

void RemoveOldInstallation(const QString& destFolder, StatusColumn& status) {
  QStringList lines;
  if (card::ReadCardLines(destFolder + QStringLiteral("\\friend.txt"), &lines)) {
    for (const QString& line : lines) {
      const QString folder = card::FriendPackageFolder(destFolder, line);
      if (folder.isEmpty() || !FolderHoldsAnything(folder)) continue;
      status.ShowLabel();
      PackageMark(folder).MarkExisting();
      RemoveFolderTree(folder);
    }
    return;
  }
  // The card root is never removed as a whole: it holds every other package and the reports.
  if (platform::IsDriveRoot(destFolder) || !FolderHoldsAnything(destFolder)) return;
  status.ShowLabel();
  // Marked first: a removal cut short must not leave part of the old package looking installed.
  PackageMark(destFolder).MarkExisting();
  RemoveFolderTree(destFolder);
}

// The package folder, or the card's root when the package left no folder of its own.
QString NativeCardFolder(const QString& folder) {
  for (const QString& candidate : {folder, folder.left(3)}) {
    const QString native = platform::NativePath(candidate);
    if (!native.isEmpty() && QFileInfo(native).isDir()) return native;
  }
  return {};
}

bool IsEmptyCarBitmap(const QString& destFolder) {
  const QString native = platform::NativePath(destFolder + QStringLiteral("\\car.bmp"));
  if (native.isEmpty()) return false;
  QFile file(native);
  return file.open(QIODevice::ReadOnly) && file.size() == 0;
}

// Closes the archive handle on every way out.
struct ArchiveGuard {
  ArchiveHandle* handle = nullptr;
  ~ArchiveGuard() { Close(); }
  void Close() {
    if (handle) CloseArchive(handle);
    handle = nullptr;
  }
};

class PackageInstaller {
 public:
  PackageInstaller(IUpdateList* list, const QString& destFolder, int row, bool systemSoftware,
                   std::set<QString>* topFolders)
      : status_(list, row),
        list_(list),
        row_(row),
        destFolder_(destFolder),
        systemSoftware_(systemSoftware),
        topFolders_(topFolders),
        mark_(destFolder) {}

  StatusColumn& Status() { return status_; }

  ArchiveOutcome InstallArchive(const QString& archive) {
    ArchiveGuard guard;
    barrier_.Clear();
    guard.handle = OpenArchive(archive);
    if (!guard.handle) return ArchiveOutcome::kStopped;
    RecordWrites(guard.handle, &barrier_);
    ArchiveEntry entry;
    if (GetEntry(guard.handle, -1, &entry) != AR_OK) return Corrupt(archive);
    const int count = entry.index;

    // First pass: the distinct top folders. Two or more (a file at the root counts as the
    // empty one) mean the archive holds the package folder itself and its neighbours.
    QString passwordDestination = destFolder_;
    std::set<QString> firstComponents;
    if (!systemSoftware_) {
      for (int i = 0; i < count; ++i) {
        if (RunInterrupted()) return ArchiveOutcome::kStopped;
        if (GetEntry(guard.handle, i, &entry) != AR_OK) return Corrupt(archive);
        const QString upper = entry.name.toUpper();
        int cut = upper.indexOf(QLatin1Char('\\'));
        if (cut < 0) cut = upper.indexOf(QLatin1Char('/'));
        firstComponents.insert(cut < 0 ? QString() : upper.left(cut));
      }
      if (firstComponents.size() >= 2) passwordDestination = platform::ParentFolder(destFolder_);
    }

    QString destination = destFolder_;
    if (!destination.endsWith(QLatin1Char('\\'))) destination += QLatin1Char('\\');
    // The destination moves up to the parent at most once: an archive cannot climb further by
    // naming the parent's own folder.
    bool movedUp = false;
    for (int i = 0; i < count; ++i) {
      const int k = i + 1;
      if (RunInterrupted()) return ArchiveOutcome::kStopped;
      if (GetEntry(guard.handle, i, &entry) != AR_OK) return Corrupt(archive);
      if (firstComponents.size() >= 2) {
        destination = platform::ParentFolder(destFolder_);
        firstComponents.clear();
        movedUp = true;
      } else if (!movedUp && entry.name.startsWith(platform::LastFolderName(destination) +
                                                   QLatin1Char('/'))) {
        destination = platform::ParentFolder(destination);
        movedUp = true;
      }
      // An entry whose whole name was climbing or a drive is refused rather than written
      // over the destination folder itself.
      if (entry.name.isEmpty()) continue;
      const QString target = destination + entry.name;
      if (target.size() > 8 && target.endsWith(QLatin1String("THUMBS.DB"))) continue;
      mark_.BeforeWriting(target);

      int retries = 0;
      bool forcedRemovalTried = false;
      for (;;) {
        const uint32_t code = ExtractEntry(guard.handle, i, target);
        if (code == AR_PASSWORD) {
          guard.Close();
          return WithPassword(archive, passwordDestination);
        }
        if (code == AR_NOFILE) {
          if (retries < kCreateRetries) {
            ++retries;
            platform::Clock().Sleep(kCreateRetryWait);
            continue;
          }
          if (RunInterrupted()) return ArchiveOutcome::kStopped;
          // Once per entry: when the path is gone and creation still fails, retrying is futile.
          if (!forcedRemovalTried &&
              ForceRemovePath(platform::NormaliseSeparators(target))) {
            forcedRemovalTried = true;
            EntryHandled(k, count);
            continue;
          }
          guard.Close();
          ShowWriteFailure(target);
          return ArchiveOutcome::kFailed;
        }
        if (code == AR_WRITE) {
          if (RunInterrupted()) return ArchiveOutcome::kStopped;
          guard.Close();
          ShowWriteFailure(target);
          return ArchiveOutcome::kFailed;
        }
        if (code != AR_OK) {
          guard.Close();
          return Corrupt(archive);
        }
        EntryHandled(k, count);
        break;
      }
    }
    guard.Close();
    if (IsEmptyCarBitmap(destFolder_)) return WithPassword(archive, passwordDestination);
    return ArchiveOutcome::kDone;
  }

  // The barrier between an archive and the removal of the undo flag: what it wrote is on the
  // card, and reads back as the archive says it should.
  ArchiveOutcome Settle() {
    // A card pulled before the flush or the read-back is a removed card, not a failing one,
    // even before the card watch has noticed.
    const auto cardGone = [&] {
      return RunInterrupted() || platform::DriveRootGone(destFolder_);
    };
    if (!barrier_.MakeDurable(NativeCardFolder(destFolder_))) {
      if (cardGone()) return ArchiveOutcome::kStopped;
      ShowWriteFailure(destFolder_);
      return ArchiveOutcome::kFailed;
    }
    if (ReadBackVerification()) {
      const QString differing = barrier_.FirstMismatch();
      if (!differing.isEmpty()) {
        if (cardGone()) return ArchiveOutcome::kStopped;
        ShowReadBackMismatch(differing);
        return ArchiveOutcome::kFailed;
      }
    }
    barrier_.Clear();
    return ArchiveOutcome::kDone;
  }

  ArchiveOutcome Damaged(const QString& archive) {
    if (RunInterrupted()) return ArchiveOutcome::kStopped;
    ShowDamagedArchive(archive);
    return ArchiveOutcome::kFailed;
  }

 private:
  // A complete archive is never fetched again, so one that fails to read, inflate or match its
  // CRC is deleted: the next update downloads it anew instead of failing on it for good.
  ArchiveOutcome Corrupt(const QString& archive) {
    const ArchiveOutcome outcome = Damaged(archive);
    if (outcome == ArchiveOutcome::kFailed) QFile::remove(platform::NativePath(archive));
    return outcome;
  }

  void EntryHandled(int k, int count) { status_.ShowPercent(k, count); }

  ArchiveOutcome WithPassword(const QString& archive, const QString& destination) {
    const int result = ExtractWithPassword(archive, destination, QString::fromLatin1(kArchivePassword),
                                           list_, row_, topFolders_, destFolder_, &barrier_);
    if (result == PX_DONE) return ArchiveOutcome::kDone;
    if (result != PX_BROKEN) return ArchiveOutcome::kStopped;
    QFile::remove(platform::NativePath(archive));
    return ArchiveOutcome::kFailed;
  }

  StatusColumn status_;
  IUpdateList* list_;
  int row_;
  QString destFolder_;
  bool systemSoftware_;
  std::set<QString>* topFolders_;
  PackageMark mark_;
  WriteBarrier barrier_;
};

}  // namespace

void ShowWriteFailure(const QString& path) {
  platform::MessageBoxes().Show(Tx(text_keys::kFileNotWritten) + QStringLiteral("\r\n\r\n") + path,
                                Tx(text_keys::kProductName), platform::MB_OK);
}

void ShowReadBackMismatch(const QString& path) {
  platform::MessageBoxes().Show(
      Tx(text_keys::kInstallReadBackMismatch) + QStringLiteral("\r\n\r\n") + path,
      Tx(text_keys::kProductName), platform::MB_OK);
}

void ShowDamagedArchive(const QString& archivePath) {
  platform::MessageBoxes().Show(
      Tx(text_keys::kInstallArchiveDamaged) + QStringLiteral("\r\n\r\n") + archivePath,
      Tx(text_keys::kProductName), platform::MB_OK);
}

int InstallPackageArchives(IUpdateList* updateList, const QString& destFolder, bool keepOldFiles,
                           int row, const QStringList& archives, std::set<QString>* topFolders) {
  bool systemSoftware = false;
  for (const QString& archive : archives) {
    if (archive.contains(QLatin1String(kSystemSoftwareMarker))) systemSoftware = true;
  }
  PackageInstaller installer(updateList, destFolder, row, systemSoftware, topFolders);
  const bool keepCardRoot = systemSoftware && destFolder.size() == 3;
  if (!keepOldFiles && !keepCardRoot) RemoveOldInstallation(destFolder, installer.Status());

  for (const QString& archive : archives) {
    ArchiveOutcome outcome;
    try {
      outcome = installer.InstallArchive(archive);
      if (outcome == ArchiveOutcome::kDone) outcome = installer.Settle();
    } catch (...) {
      // Whatever broke inside, the archive is not complete: the flag stays, the package failed.
      outcome = installer.Damaged(archive);
    }
    if (outcome == ArchiveOutcome::kStopped) return INSTALL_STOPPED;
    if (outcome == ArchiveOutcome::kFailed) return INSTALL_FAILED;
  }
  // The flag goes only after the package's last archive: cut short between two archives (one
  // language written, the next not), the folder holds a mixture that must be offered again.
  // Its removal reaches the card before anyone is told the package is installed.
  if (archives.isEmpty()) return INSTALL_DONE;
  ClearUndoFlag(destFolder);
  SyncFolderEntries(destFolder);
  return INSTALL_DONE;
}
