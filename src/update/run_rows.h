#pragma once
// The update list as an update run writes it: every write of the download, the installer and
// the job goes into the ticked row's typed state first; the row's size and status cells are
// then made from that state and the view hears of the change. Other cells pass through.
#include <map>
#include <mutex>
#include <vector>

#include "update/run_state.h"
#include "update/update_list.h"

class IRunView;

class RunRows final : public ForwardingUpdateList {
 public:
  RunRows(IUpdateList& list, IRunView& view) : ForwardingUpdateList(list), list_(list), view_(view) {}

  // A new run: its rows start as offered, with empty sizes, whatever an earlier run left.
  void Begin(const std::vector<int>& rows);
  void SetPhase(int row, RowPhase phase, int result = 0);
  RowState State(int row) const;

  // What the download and the installer report.
  void ArchiveSizesCleared(int row) override;
  void ArchiveSizeAnnounced(int row, qint64 bytes) override;
  void TransferProgress(int row, qint64 bytesDone, qint64 bytesTotal, double speed,
                        double fraction) override;
  void InstallProgress(int row, qint64 entriesDone, qint64 entries) override;

 private:
  template <typename Change>
  void Update(int row, Change change);

  IUpdateList& list_;
  IRunView& view_;
  mutable std::mutex mutex_;
  std::map<int, RowState> states_;
};
