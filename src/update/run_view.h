#pragma once
// What an update run tells the one who shows it: the desktop page, torvane-cli, a benchmark or
// a test. Every call may come from the run's threads; a view that owns widgets queues them to
// its own thread. The calls say what happened, never which control to change.
#include <QString>
#include <set>
#include <vector>

#include "platform/window_message.h"
#include "update/run_state.h"

// An installation began (msg::kInstallStarting) or ended well (msg::kInstalled); the view
// handles it later on its own thread. The data travels with the notice.
struct JobNotice {
  int message = 0;
  QString name;                  // "OS-SOFTWARE" or the package's folder on the card
  QString version;               // kInstalled
  std::set<QString> topFolders;  // kInstalled: top folders the password extractor wrote
};

class IRunView {
 public:
  virtual ~IRunView() = default;

  // The run took the card and the ticked rows (in list order); the tool and the card stay
  // fixed until RunEndedWith.
  virtual void RunStarted(const std::vector<int>& rows) = 0;
  // Package k of n (k from 1) is being fetched for the row; description is the row's text of
  // changes.
  virtual void PackageStarted(int row, int k, int n, const QString& description) = 0;
  // A ticked row's state changed; its cells already show it.
  virtual void RowChanged(int row, const RowState& state) = 0;
  // The card's free space may have changed.
  virtual void CardSpaceChanged() = 0;
  // The download loop ended; outcome is its code (0 when nothing went wrong).
  virtual void DownloadsEnded(int outcome) = 0;
  virtual void Notice(const JobNotice& notice) = 0;
  // The run is over: finished rows have left the list, both threads are about to end. When
  // result.handedOver is set the updater program has taken over and the program should close.
  virtual void RunEndedWith(const RunResult& result) = 0;
};
