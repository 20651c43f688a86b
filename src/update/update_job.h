#pragma once
// The update job: the job thread downloads the ticked packages one after the other and queues
// each for installation; the install thread installs queued packages while the next one is
// downloading. Both keep the ticked rows' typed state (run_rows.h), report to the run's view
// (run_view.h) and wind down through their normal ends on a stop request or a removed card.
// UpdateRun (update_run.h) prepares a run and starts the job.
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

#include "update/run_rows.h"
#include "update/run_state.h"

class Catalogue;
class IRunView;
class IUpdateList;

// One package waiting for installation.
struct InstallItem {
  QStringList archives;  // local paths in the Update folder, in download order
  QString destFolder;    // card root + the row's card folder, no trailing backslash
  int done = 0;          // 1 once the install thread has handled it
  int row = -1;          // the update-list row of the package
  int id = 0;            // given by EnqueueInstall: results are stored on this item alone
};

// What the start of a run prepares for the job.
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
  UpdateJob(IRunView& view, IUpdateList& list, Catalogue& catalogue);
  ~UpdateJob();  // waits for both threads
  UpdateJob(const UpdateJob&) = delete;
  UpdateJob& operator=(const UpdateJob&) = delete;

  // The start of a run: clears the run flags (InstallsSucceeded set), empties the install
  // queue and the fetched list, then starts the install thread and the job thread.
  void Start(JobPlan plan);
  void Wait();  // until both threads have ended
  bool Finished() const { return finished_.load() != 0; }
  // How the last run ended; complete once Finished() answers true.
  RunResult Result() const;
  // A ticked row's state in the current or last run.
  RowState RowStateOf(int row) const { return rows_.State(row); }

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
  RunResult EndOfRun();
  void HandOverClientUpdate(RunResult& result);
  void RecordInstalled(const QString& name, const QString& destFolder, const QString& version,
                       const std::set<QString>& topFolders);
  void RowFinished(int row, RowPhase phase, int result = 0);
  void MarkRowDone(int row, bool done);
  bool RowDone(int row) const;
  QStringList RowAddresses(int row) const;
  QString NameText(const InstallItem& item) const;

  IRunView& view_;
  RunRows rows_;  // the update list, keeping the ticked rows' state
  Catalogue& catalogue_;

  JobPlan plan_;
  std::vector<RunRowReport> reports_;  // the ticked rows as they were at the start
  mutable std::mutex resultMutex_;
  RunResult result_;
  int outcome_ = 0;            // job thread only
  QString clientArchive_;      // set when the run updates this client
  bool clientUpdate_ = false;  // job thread only
  bool nothingFetched_ = false;  // a ticked row had no archive to fetch (job thread only)

  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::vector<InstallItem> queue_;
  int nextId_ = 0;

  std::unique_ptr<std::atomic<int>[]> rowsDone_;
  int rowCount_ = 0;

  std::thread installThread_;
  std::thread jobThread_;
  std::atomic<int> finished_{1};
};
