#pragma once
// One update run, from the start button on: the download-base refresh, the crash-report
// writer, the make aliases and archive sizes, the run flags, the change-software request, the
// plan of the ticked rows and their archives, and the job's two threads. The desktop page,
// torvane-cli and the benchmark are views of it (run_view.h); it keeps each ticked row's typed
// state and ends with a typed result.
#include <QString>
#include <atomic>
#include <vector>

#include "update/run_state.h"
#include "update/update_job.h"

class Catalogue;
class IRunView;
class IUpdateList;

enum class RunStart : int {
  kStarted,
  kNothingTicked,   // nothing happens
  kOtherToolsCard,  // the card carries another tool's serial: nothing happens
};

struct RunRequest {
  QString cardRoot;             // "E:\" of the chosen card
  QString serialText;           // the selected tool's serial-number text
  std::vector<int> tickedRows;  // in list order
};

class UpdateRun {
 public:
  UpdateRun(IRunView& view, IUpdateList& list, Catalogue& catalogue);
  ~UpdateRun();  // waits for the threads
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // Starts a run of the ticked rows. The change-software request may narrow the run to its
  // first row. A card that carries the serial of another tool than the request's is refused
  // before anything is sent or written; a blank card is taken.
  RunStart Start(const RunRequest& request);
  // The stop button: transfers and installations end at their next check.
  void Stop();
  // The run's card has gone: transfers and installations end at their next check.
  void CardGone();

  bool Active() const { return active_ && !job_.Finished(); }
  bool Finished() const { return job_.Finished(); }
  void Wait() { job_.Wait(); }
  QString CardRoot() const { return cardRoot_; }
  const std::vector<int>& Rows() const { return rows_; }
  RunResult Result() const { return job_.Result(); }
  RowState State(int row) const { return job_.RowStateOf(row); }

 private:
  Catalogue& catalogue_;
  UpdateJob job_;
  std::atomic<bool> active_{false};
  QString cardRoot_;
  std::vector<int> rows_;
};
