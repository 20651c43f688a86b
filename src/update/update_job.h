#pragma once
// The update job: the job thread downloads the ticked packages one after the other and queues
// each for installation; the install thread installs queued packages while the next one is
// downloading. Both report through the update page's interfaces and wind down through their
// normal ends on a stop request or a removed card.
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class Catalogue;
class IJobNotifications;
class IUpdateList;
class IUpdatePage;

// One package waiting for installation.
struct InstallItem {
  QStringList archives;  // local paths in the Update folder, in download order
  QString destFolder;    // card root + the row's card folder, no trailing backslash
  int done = 0;          // 1 once the install thread has handled it
  int row = -1;          // the update-list row of the package
};

// What the update page prepares before a run.
struct JobPlan {
  QString cardRoot;                         // "E:\"
  std::vector<int> tickedRows;              // in list order
  std::map<int, QStringList> addresses;     // per ticked row, one address per archive
};

// "V" and the largest version number named by the archives (NAME_Vx.y_STAMP[_LL].zip), or "V"
// alone when none names one.
QString VersionFromArchiveNames(const QStringList& archives);

class UpdateJob {
 public:
  UpdateJob(IUpdatePage& page, IUpdateList& list, IJobNotifications& notices,
            Catalogue& catalogue);
  ~UpdateJob();  // waits for both threads
  UpdateJob(const UpdateJob&) = delete;
  UpdateJob& operator=(const UpdateJob&) = delete;

  // The start of a run: clears the run flags (InstallsSucceeded set), empties the install
  // queue and the fetched list, then starts the install thread and the job thread.
  void Start(JobPlan plan);
  void Wait();  // until both threads have ended
  bool Finished() const { return finished_.load() != 0; }

  // The install queue, under its one lock.
  void EnqueueInstall(const InstallItem& item);
  std::vector<InstallItem> PendingInstalls() const;
  void StoreInstalls(const std::vector<InstallItem>& items);

 private:
  void UpdateJobThread();
  void InstallThread();
  void DownloadRelated(int row, const QString& cardFolder);
  void VerifyInstalls();
  void RemoveFinishedRows();
  void FinalTexts();
  void RecordInstalled(const QString& name, const QString& destFolder, const QString& version,
                       const std::set<QString>& topFolders);
  void MarkRowDone(int row, bool done);
  bool RowDone(int row) const;
  QStringList RowAddresses(int row) const;
  QString NameText(const InstallItem& item) const;

  IUpdatePage& page_;
  IUpdateList& list_;
  IJobNotifications& notices_;
  Catalogue& catalogue_;

  JobPlan plan_;
  int outcome_ = 0;            // job thread only
  QString clientArchive_;      // set when the run updates this client
  bool clientUpdate_ = false;  // job thread only

  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::vector<InstallItem> queue_;

  std::unique_ptr<std::atomic<int>[]> rowsDone_;
  int rowCount_ = 0;

  std::thread installThread_;
  std::thread jobThread_;
  std::atomic<int> finished_{1};
};
