/*
 * Runs one update run on two threads. The job thread downloads the archives of each ticked row,
 * and of a related package, and queues them; the install thread takes queued items and installs
 * them onto the card. The two share queue_ under queueMutex_ and queueChanged_, and hand over
 * through the DownloadsFinished and InstallsFinished flags. When the installs end, the job thread
 * may verify the installed versions, then builds the RunResult, removes finished rows and hands a
 * client archive to the updater. Start joins any earlier run's threads before resetting state, and
 * the destructor joins them too.
 */
#include "update/update_job.h"

#include <QFile>

#include "card/card_drives.h"
#include "card/card_files.h"
#include "config/config.h"
#include "log/log.h"
#include "platform/paths.h"
#include "text/language.h"
#include "text/text_library.h"
#include "update/archive_sizes.h"
#include "update/catalogue.h"
#include "update/download.h"
#include "update/install.h"
#include "update/make_aliases.h"
#include "update/run_flags.h"
#include "update/self_update.h"
#include "card/undo_flag.h"
#include "update/run_view.h"
#include "update/update_list.h"
#include "update/version_number.h"

namespace {

const QString kOsSoftware = QStringLiteral("OS-SOFTWARE");
constexpr auto kInstallsPoll = std::chrono::milliseconds(500);
constexpr auto kQueuePoll = std::chrono::milliseconds(50);


QString AfterLastBackslash(const QString& path) {
  const qsizetype cut = path.lastIndexOf(u'\\');
  return cut < 0 ? path : path.mid(cut + 1);
}

// Kind of a card folder for related packages: SAS, DPF or plain.
int FolderKind(const QString& folder) {
  const QString upper = folder.toUpper();
  if (upper.contains(u"SAS")) return 1;
  if (upper.contains(u"DPF")) return 2;
  return 0;
}

// Version number after the leading "V"s of an upper-cased text.
QString WithoutLeadingVs(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == u'V') ++i;
  return text.mid(i);
}

}  // namespace

// Picks the highest version among archive names. "Make_V9.10_20200101_EN.zip" loses ".zip" and
// splits into Make, V9.10, 20200101 and EN; dropping the two-letter code and the date leaves 9.10.
// Ties keep the first, and a name left with fewer than two parts is skipped.
QString VersionFromArchiveNames(const QStringList& archives) {
  QString best;
  double bestNumber = 0.0;
  for (const QString& archive : archives) {
    // Assumes a four-character extension such as ".zip".
    QStringList parts = archive.left(archive.size() - 4).split(u'_');
    if (!parts.isEmpty() && parts.last().size() == 2) parts.removeLast();  // language code
    if (!parts.isEmpty()) parts.removeLast();                               // date or build
    if (parts.size() < 2) continue;  // what is left must be a name and a version part
    const QString version = WithoutLeadingVs(parts.last().toUpper());
    const double number = VersionNumber(version);
    if (number > bestNumber) {
      bestNumber = number;
      best = version;
    }
  }
  // With no usable name the result is just "V".
  return QStringLiteral("V") + best;
}

UpdateJob::UpdateJob(IRunView& view, IUpdateList& list, Catalogue& catalogue)
    : view_(view), rows_(list, view), catalogue_(catalogue) {}

UpdateJob::~UpdateJob() { Wait(); }

void UpdateJob::Start(JobPlan plan) {
  // Joins a previous run's threads before any shared state is reset under them.
  Wait();
  plan_ = std::move(plan);
  outcome_ = 0;
  clientUpdate_ = false;
  nothingFetched_ = false;
  clientArchive_.clear();
  rowCount_ = rows_.RowCount();
  // At least one slot, so an empty list still allocates; MarkRowDone is the only thing that sets
  // the slots.
  rowsDone_ = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(rowCount_ > 0 ? rowCount_ : 1));

  reports_.clear();
  // The ticked rows' texts are copied now, before finished rows are removed at the end.
  for (const int row : plan_.tickedRows) {
    reports_.push_back({row, rows_.ItemText(row, kColumnName), rows_.ItemText(row, kColumnVersion),
                        rows_.ItemText(row, kColumnLanguages), RowState{}});
  }
  {
    std::lock_guard lock(resultMutex_);
    result_ = RunResult{};
  }

  ResetRunFlags();
  {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
  }
  ClearFetchedList();
  // Every row starts the run clean: no status of an earlier run stays.
  std::vector<int> allRows;
  for (int row = 0; row < rowCount_; ++row) allRows.push_back(row);
  rows_.Begin(allRows);
  finished_ = 0;
  // The threads start only after every field is reset, since both read those fields at once.
  installThread_ = std::thread([this] { InstallThread(); });
  jobThread_ = std::thread([this] { UpdateJobThread(); });
}

void UpdateJob::Wait() {
  if (installThread_.joinable()) installThread_.join();
  if (jobThread_.joinable()) jobThread_.join();
}

void UpdateJob::EnqueueInstall(const InstallItem& item) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(item);
    // Ids grow under the lock, so each queued item has its own id for StoreInstalls to match.
    queue_.back().id = ++nextId_;
  }
  queueChanged_.notify_all();
}

std::vector<InstallItem> UpdateJob::PendingInstalls() const {
  std::lock_guard lock(queueMutex_);
  std::vector<InstallItem> pending;
  for (const InstallItem& item : queue_) {
    // Copies, not references: the install thread works on these and writes them back through
    // StoreInstalls.
    if (item.done == 0) pending.push_back(item);
  }
  return pending;
}

void UpdateJob::StoreInstalls(const std::vector<InstallItem>& items) {
  std::lock_guard lock(queueMutex_);
  // By the item, not by its folder: two items may share one (another language, a related
  // package), and the second would never be done.
  for (const InstallItem& item : items) {
    for (InstallItem& queued : queue_) {
      if (queued.id == item.id) {
        queued.archives = item.archives;
        queued.destFolder = item.destFolder;
        queued.done = item.done;
        queued.row = item.row;
        break;
      }
    }
  }
}

RunResult UpdateJob::Result() const {
  std::lock_guard lock(resultMutex_);
  return result_;
}

// Only kInstalled marks the row done and unticks it; a failed phase leaves the row in the list.
void UpdateJob::RowFinished(int row, RowPhase phase, int result) {
  rows_.SetPhase(row, phase, result);
  if (phase == RowPhase::kInstalled) {
    MarkRowDone(row, true);
    rows_.SetChecked(row, false);
  }
}

void UpdateJob::MarkRowDone(int row, bool done) {
  // Rows outside the row count are ignored.
  if (row >= 0 && row < rowCount_) rowsDone_[row] = done ? 1 : 0;
}

QStringList UpdateJob::RowAddresses(int row) const {
  const auto it = plan_.addresses.find(row);
  return it == plan_.addresses.end() ? QStringList() : it->second;
}

bool UpdateJob::RowDone(int row) const {
  return row >= 0 && row < rowCount_ && rowsDone_[row].load() != 0;
}

QString UpdateJob::NameText(const InstallItem& item) const {
  // An item whose first archive carries the system-software marker and whose folder has three
  // characters, such as E:\, is named OS-SOFTWARE; any other item is named by its folder.
  if (!item.archives.isEmpty() && item.archives.first().contains(kSystemSoftwareMarker) &&
      item.destFolder.size() == 3) {
    return kOsSoftware;
  }
  return item.destFolder;
}

void UpdateJob::UpdateJobThread() {
  UpdateInProgress = 1;
  view_.RunStarted(plan_.tickedRows);

  const int n = static_cast<int>(plan_.tickedRows.size());
  for (int k = 0; k < n; ++k) {
    const int row = plan_.tickedRows[k];
    view_.PackageStarted(row, k + 1, n, catalogue_.BuildUpdateInfoText(row));

    const QString cardFolder = catalogue_.RowFolder(row);
    if (RowAddresses(row).isEmpty()) {
      // Nothing to fetch is not "every archive fetched already": the row is not installed.
      RowFinished(row, RowPhase::kDownloadFailed, kDownloadUnreachable);
      nothingFetched_ = true;
      continue;
    }
    QStringList localFiles;
    const int result = DownloadPackage(rows_, row, RowAddresses(row), cardFolder, localFiles);
    view_.CardSpaceChanged();

    // Any result from kDownloadStopped through kDownloadCardRemoved ends the downloads for every
    // remaining row and becomes the run's outcome.
    if (result >= kDownloadStopped && result <= kDownloadCardRemoved) {
      RowFinished(row, RowPhase::kDownloadFailed, result);
      outcome_ = result;
      break;
    }
    // Every archive was on hand already, so the row counts as installed and nothing is queued.
    if (result == kDownloadAllFetched) {
      RowFinished(row, RowPhase::kInstalled, result);
      continue;
    }

    rows_.SetPhase(row, RowPhase::kQueued);
    bool client = false;
    // One file naming UPDATETOOLS makes the whole row the client's update; only the run's first
    // such archive is kept.
    for (const QString& file : localFiles) client = client || file.toUpper().contains(u"UPDATETOOLS");
    if (client) {
      // The client's own update is handed to the updater program at the end, not installed.
      clientUpdate_ = true;
      if (clientArchive_.isEmpty() && !localFiles.isEmpty()) clientArchive_ = localFiles.first();
    } else {
      EnqueueInstall({localFiles, plan_.cardRoot + cardFolder, 0, row});
    }
    for (const QString& file : localFiles) AddToFetchedList(cardFolder + file);

    DownloadRelated(row, cardFolder);
  }

  {
    // Set under the queue lock and announced, so the install thread sees it and stops after its
    // next empty walk.
    std::lock_guard lock(queueMutex_);
    DownloadsFinished = 1;
  }
  queueChanged_.notify_all();
  SaveArchiveSizes();
  view_.DownloadsEnded(outcome_);

  {
    // Waits in 500 ms slices until the install thread sets InstallsFinished, so a missed wake-up
    // costs at most one slice.
    std::unique_lock lock(queueMutex_);
    while (InstallsFinished.load() == 0) queueChanged_.wait_for(lock, kInstallsPoll);
  }

  // Verification runs only after a clean run: every install succeeded, there was no stop, no
  // download outcome and no client archive.
  if (InstallsSucceeded.load() != 0 && StopRequested.load() == 0 && outcome_ == 0 &&
      !clientUpdate_) {
    VerifyInstalls();
  }
  // The reports are taken before finished rows leave the list and their indices move.
  RunResult result = EndOfRun();
  RemoveFinishedRows();
  if (clientUpdate_) {
    HandOverClientUpdate(result);
    // The updater never got the archive: that is no success.
    if (!result.handedOver && result.Succeeded()) result.end = RunEnd::kInstallFailed;
  }
  UpdateInProgress = 0;
  {
    std::lock_guard lock(resultMutex_);
    result_ = result;
  }
  view_.RunEndedWith(result);
  finished_ = 1;
}

void UpdateJob::HandOverClientUpdate(RunResult& result) {
  const HandOver handOver =
      HandOverClientArchive(clientArchive_, VersionFromArchiveNames({clientArchive_}));
  result.handedOver = handOver.result == HandOverResult::Started;
  // Nothing takes over: the run ends saying why, not that all went well.
  if (!result.handedOver) result.handOverFailure = handOver.message;
}

void UpdateJob::DownloadRelated(int row, const QString& cardFolder) {
  // The make is the canonical name of the folder's last component; no canonical name means no
  // related package.
  const QString make = CanonicalMakeName(AfterLastBackslash(cardFolder.toUpper()));
  if (make.isEmpty()) return;

  QString related;
  for (const auto& [sdPath, folder] : catalogue_.FolderNames()) {
    // Takes the first catalogue folder of the same make and the same kind, so a SAS folder only
    // matches a SAS folder.
    if (folder.toUpper() == make.toUpper() && FolderKind(sdPath) == FolderKind(cardFolder)) {
      related = sdPath.toUpper();
      break;
    }
  }
  if (related.isEmpty()) return;

  // The language code stands in front of ".zip" in every address of the row.
  QStringList addresses;
  for (const QString& address : RowAddresses(row)) {
    if (address.size() < 6) continue;
    // "..._EN.zip" gives "EN", the two characters before the last four.
    const QString language = address.mid(address.size() - 6, 2);
    const UpdateEntry* best = nullptr;
    double bestNumber = 0.0;
    // For each language, takes the related package's highest version in the catalogue; equal
    // versions keep the first found.
    for (const UpdateEntry& entry : catalogue_.Entries()) {
      if (entry.sd_path.toUpper() != related ||
          entry.language.compare(language, Qt::CaseInsensitive) != 0) {
        continue;
      }
      const double number = VersionNumber(entry.version);
      if (number > bestNumber) {
        bestNumber = number;
        best = &entry;
      }
    }
    if (!best) continue;
    const QString relatedAddress = ArchiveAddress(*best);
    if (!addresses.contains(relatedAddress)) addresses.append(relatedAddress);
  }
  // Packages on the card, or installed earlier in this run, are not fetched again.
  if (addresses.isEmpty() || catalogue_.Installed().AnyPathContains(related)) return;

  QStringList localFiles;
  const int result = DownloadPackage(rows_, row, addresses, related, localFiles);
  if (result == kDownloadDone || result == kDownloadAllFetched) {
    if (!localFiles.isEmpty()) EnqueueInstall({localFiles, plan_.cardRoot + related, 0, row});
    for (const QString& file : localFiles) AddToFetchedList(related + file);
  } else {
    // A failed related download marks the row but neither stops the run nor changes its outcome.
    rows_.SetPhase(row, RowPhase::kDownloadFailed, result);
  }
}

void UpdateJob::InstallThread() {
  for (;;) {
    // Read before taking the copy: an item queued after the copy was taken is then seen by
    // the next walk, never lost to a finished flag that came in between.
    const bool downloadsFinished = DownloadsFinished.load() != 0;
    std::vector<InstallItem> items = PendingInstalls();
    bool found = false;
    for (InstallItem& item : items) {
      // After a stop the walk ends; the thread then waits until the downloads are finished and
      // leaves.
      if (RunInterrupted()) break;
      if (item.done != 0 || item.archives.isEmpty()) continue;
      found = true;
      const QString name = NameText(item);
      view_.Notice({msg::kInstallStarting, name, {}, {}});
      const QString version = VersionFromArchiveNames(item.archives);

      bool keep = false;
      // Take drops the installed record of this name. An equal version text lets the installer
      // keep the existing files, the way VerifyInstalls keeps them for every archive after the
      // first.
      if (const auto installed = catalogue_.Installed().Take(name)) {
        keep = installed->version.trimmed() == version.trimmed();
      }
      std::set<QString> topFolders;
      const int result = InstallPackageArchives(&rows_, item.destFolder, keep, item.row,
                                                item.archives, &topFolders);
      view_.CardSpaceChanged();

      // One failed item clears InstallsSucceeded for the whole run, which ends it as
      // kInstallFailed and skips verification.
      if (result != INSTALL_DONE) {
        RowFinished(item.row, RowPhase::kInstallFailed, result);
        item.done = 1;
        InstallsSucceeded = 0;
      } else {
        RecordInstalled(name, item.destFolder, version, topFolders);
        RowFinished(item.row, RowPhase::kInstalled);
        item.done = 1;
      }
      // Written back after each item so the next PendingInstalls no longer returns it.
      StoreInstalls(items);
    }
    // Leaves only when a walk found nothing and the downloads had ended before that walk's copy
    // was taken.
    if (!found && downloadsFinished) break;
    if (!found) {
      std::unique_lock lock(queueMutex_);
      queueChanged_.wait_for(lock, kQueuePoll);
    }
  }
  {
    std::lock_guard lock(queueMutex_);
    // Set under the lock and announced, so the job thread waiting on queueChanged_ wakes.
    InstallsFinished = 1;
  }
  queueChanged_.notify_all();
}

void UpdateJob::RecordInstalled(const QString& name, const QString& destFolder,
                                const QString& version, const std::set<QString>& topFolders) {
  view_.Notice({msg::kInstalled, name, version, topFolders});

  const bool os = name == kOsSoftware;
  // The operating software's languages are looked up in the card's Scan folder, and every other
  // package's in its own folder.
  const QString folder = os ? card::JoinPath(plan_.cardRoot, QStringLiteral("Scan")) : destFolder;
  QStringList languages;
  for (const QString& code : card::LanguageCodes()) {
    if (QFile::exists(platform::NativePath(card::JoinPath(folder, code + QStringLiteral(".cfg"))))) {
      // The languages are the codes that have a .cfg file present, joined with '|', for example
      // EN|DE.
      languages << code;
    }
  }
  QString display = os ? kOsSoftware : AfterLastBackslash(destFolder);
  // E:\Scan\SAS\Make shows as SAS_Make.
  if (!os && destFolder.toUpper().contains(u"SCAN\\SAS")) display.prepend(QStringLiteral("SAS_"));
  catalogue_.Installed().Append({name, display, QString(), version, languages.join(u'|')});

  if (os) {
    // The operating software's version is written where ReadInstalledVersion reads it back; a file
    // that cannot be opened is skipped.
    QFile file(platform::NativePath(card::JoinPath(plan_.cardRoot, QStringLiteral("Scan\\version.txt"))));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
      file.write(QByteArray::fromStdString(CardNarrowFromWide(version)));
    }
  }
}

void UpdateJob::VerifyInstalls() {
  // A copy of the queue is taken under the lock; the install thread has ended by now.
  std::vector<InstallItem> queued;
  {
    std::lock_guard lock(queueMutex_);
    queued = queue_;
  }
  for (const int row : plan_.tickedRows) {
    const QString cardFolder = catalogue_.RowFolder(row);
    const QString folder = plan_.cardRoot + cardFolder;
    // An empty row folder is passed as the operating software, whose folder is the card root.
    const double installed = ReadInstalledVersion(folder, cardFolder.isEmpty());
    const QString chosenText = rows_.ItemText(row, kColumnVersion);
    // Example: a chosen V9.10 against an installed 9.10 needs nothing; against 0, left by an undo
    // flag, it is installed again.
    if (VersionNumber(chosenText) <= installed) continue;

    // The row's own package again, archive by archive. Only the first archive clears the old
    // installation, so that the archives of the other languages stay.
    const QString version = QStringLiteral("V") + WithoutLeadingVs(chosenText.toUpper());
    bool failed = false;
    for (const InstallItem& item : queued) {
      // Items of this row queued for another folder, such as a related package, are not repeated.
      if (item.row != row || item.destFolder.compare(folder, Qt::CaseInsensitive) != 0) continue;
      for (qsizetype a = 0; a < item.archives.size() && !failed; ++a) {
        std::set<QString> topFolders;
        const int result = InstallPackageArchives(&rows_, item.destFolder, a > 0, row,
                                                  {item.archives[a]}, &topFolders);
        if (result != INSTALL_DONE) {
          RowFinished(row, RowPhase::kInstallFailed, result);
          // Undoes an earlier done mark, so the row stays in the list.
          MarkRowDone(row, false);
          InstallsSucceeded = 0;
          failed = true;
          break;
        }
        const QString name = NameText(item);
        // The old record goes first, so the name is not listed twice.
        catalogue_.Installed().Take(name);
        RecordInstalled(name, item.destFolder, version, topFolders);
      }
      if (failed) break;
    }
    // A failure in any earlier row also keeps this row from being marked installed.
    if (!failed && InstallsSucceeded.load() != 0) RowFinished(row, RowPhase::kInstalled);
  }
}

void UpdateJob::RemoveFinishedRows() {
  int deleted = 0;
  for (int row = 0; row < rowCount_; ++row) {
    if (!RowDone(row)) continue;
    // Each deletion moves later rows up one place: with rows 1 and 3 done, row 1 is deleted and
    // then row 3 is deleted at index 2. The view and the catalogue lose the same index, so they
    // stay aligned.
    rows_.DeleteRow(row - deleted);
    catalogue_.RemoveRow(row - deleted);
    ++deleted;
  }
}

RunResult UpdateJob::EndOfRun() {
  RunResult result;
  result.outcome = outcome_;
  // A card removal counts whether the flag was raised or the downloads ended on it.
  result.cardRemoved = CardRemoved.load() != 0 || outcome_ == kDownloadCardRemoved;
  result.serialFromFile = SerialFileFound.load();
  result.clientUpdate = clientUpdate_;
  result.softwareChanged = catalogue_.SoftwareChanged();
  const bool interrupted = StopRequested.load() != 0 || CardRemoved.load() != 0;
  for (RunRowReport report : reports_) {
    // A row a stopped run left half-way (its download or installation was cut off, or it
    // waited in the queue) goes back to ready: nothing of it is under way any more.
    const RowPhase phase = rows_.State(report.row).phase;
    if (interrupted && (phase == RowPhase::kDownloading || phase == RowPhase::kQueued ||
                        phase == RowPhase::kInstalling)) {
      rows_.SetPhase(report.row, RowPhase::kOffered);
    }
    report.state = rows_.State(report.row);
    result.rows.push_back(report);
  }

  // The end is chosen in this order: stop, card removal, file error, then the download outcome, a
  // failed install, nothing fetched, and success. The first three write only to the general log.
  if (StopRequested.load() != 0) {
    result.end = RunEnd::kStopped;
    WriteLog(LOG_DOWNLOAD, "UPDATE_STOPPED_BY_USER");
    return result;
  }
  if (outcome_ == kDownloadCardRemoved) {
    result.end = RunEnd::kCardRemoved;
    WriteLog(LOG_DOWNLOAD, "UPDATE_SDCARD_DISCONNECT");
    return result;
  }
  if (outcome_ == kDownloadFileError) {
    result.end = RunEnd::kFileError;
    WriteLog(LOG_DOWNLOAD, "UPDATE_FAIL_EXCEPTION_FILE");
    return result;
  }
  if (outcome_ == kDownloadUnreachable) result.end = RunEnd::kUnreachable;
  else if (outcome_ == kDownloadStopped) result.end = RunEnd::kStopped;
  else if (InstallsSucceeded.load() == 0) result.end = RunEnd::kInstallFailed;
  else if (nothingFetched_) result.end = RunEnd::kNothingFetched;
  else if (InstallsSucceeded.load() != 0) result.end = RunEnd::kSucceeded;
  else result.end = RunEnd::kInstallFailed;
  // The download log names the plain outcome, without the SN.txt variant of success.
  RunResult logged = result;
  logged.serialFromFile = false;
  WriteDownloadLog(RunEndText(logged));
  return result;
}
