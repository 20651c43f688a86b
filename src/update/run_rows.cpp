/*
 * Keeps a mutex-guarded map from row to RowState and routes every reported change through Update.
 * Update applies the change under the lock, then, outside it, rewrites only the size and status
 * cells whose text changed and passes the new state to the view. Begin resets the map and the
 * cells for a new run, and State hands out a copy.
 */
#include "update/run_rows.h"

#include "update/run_view.h"

template <typename Change>
void RunRows::Update(int row, Change change) {
  RowState before, after;
  {
    std::lock_guard lock(mutex_);
    // operator[] makes a default entry for a row that Begin did not list.
    RowState& state = states_[row];
    before = state;
    change(state);
    after = state;
  }
  // RowState compares every field, speed included, so a report that changes nothing writes no cell
  // and reaches no view.
  if (after == before) return;
  // The cells are written outside the lock: a list may block in a write (tests do) while the
  // other thread reports on its own row.
  const QString sizes = RowSizeText(after);
  if (sizes != RowSizeText(before)) list_.SetItemText(row, kColumnSize, sizes);
  const QString status = RowStatusText(after);
  // A phase change rewrites the status cell even when its text stays the same; for example,
  // kOffered and kDownloading before the first block both show the ready text.
  if (status != RowStatusText(before) || after.phase != before.phase) {
    list_.SetItemText(row, kColumnStatus, status);
  }
  view_.RowChanged(row, after);
}

void RunRows::Begin(const std::vector<int>& rows) {
  {
    std::lock_guard lock(mutex_);
    states_.clear();
  }
  for (const int row : rows) {
    {
      std::lock_guard lock(mutex_);
      states_[row] = RowState{};
    }
    // Only what an earlier run left is written over.
    if (!list_.ItemText(row, kColumnSize).isEmpty()) list_.SetItemText(row, kColumnSize, QString());
    const QString offered = RowStatusText(RowState{});
    if (list_.ItemText(row, kColumnStatus) != offered) list_.SetItemText(row, kColumnStatus, offered);
  }
}

void RunRows::SetPhase(int row, RowPhase phase, int result) {
  Update(row, [&](RowState& state) {
    state.phase = phase;
    state.result = result;
    // Percent drops back below zero so the new phase shows its bare label until progress arrives.
    state.percent = -1.0;
    state.speed = 0.0;
  });
}

RowState RunRows::State(int row) const {
  std::lock_guard lock(mutex_);
  const auto it = states_.find(row);
  // An unknown row reads as a default, offered state, and the map is left unchanged.
  return it == states_.end() ? RowState{} : it->second;
}

void RunRows::ArchiveSizesCleared(int row) {
  Update(row, [](RowState& state) { state.archiveSizes.clear(); });
}

void RunRows::ArchiveSizeAnnounced(int row, qint64 bytes) {
  Update(row, [&](RowState& state) { state.archiveSizes.push_back(bytes); });
}

void RunRows::TransferProgress(int row, qint64 bytesDone, qint64 bytesTotal, double speed,
                               double fraction) {
  Update(row, [&](RowState& state) {
    state.phase = RowPhase::kDownloading;
    state.bytesDone = bytesDone;
    state.bytesTotal = bytesTotal;
    state.speed = speed;
    // fraction runs from 0 to 1, so 0.25 is stored as 25.0.
    state.percent = fraction * 100.0;
  });
}

void RunRows::InstallProgress(int row, qint64 entriesDone, qint64 entries) {
  Update(row, [&](RowState& state) {
    state.phase = RowPhase::kInstalling;
    state.speed = 0.0;
    state.percent = InstallPercent(entriesDone, entries);
  });
}
