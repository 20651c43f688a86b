/*
 * Default progress handlers of the update list write a row's download and install progress
 * straight into the size and status cells. Transfer and install reports build a RowState and let
 * RowStatusText format it, and InstallPercent turns entry counts into a percentage.
 */
#include "update/update_list.h"

#include "update/run_state.h"
#include "update/transfer_speed.h"

double InstallPercent(qint64 entriesDone, qint64 entries) {
  // With no entries counted yet, the result is -1 rather than a division by zero.
  if (entries <= 0) return -1.0;
  // The division and the multiplication by 100 run in float and only the result widens to double,
  // so the percent carries single-precision rounding.
  return static_cast<double>(static_cast<float>(entriesDone) / static_cast<float>(entries) * 100.0f);
}

void IUpdateList::ArchiveSizesCleared(int row) { SetItemText(row, kColumnSize, QString()); }

void IUpdateList::ArchiveSizeAnnounced(int row, qint64 bytes) {
  QString cell = ItemText(row, kColumnSize);
  // Each announced archive is appended after a '|', so a row with two archives reads
  // "sizeA|sizeB".
  if (!cell.isEmpty()) cell += QLatin1Char('|');
  SetItemText(row, kColumnSize, cell + FormatTransferSize(bytes));
}

void IUpdateList::TransferProgress(int row, qint64 bytesDone, qint64 bytesTotal, double speed,
                                   double fraction) {
  RowState state;
  state.phase = RowPhase::kDownloading;
  state.bytesDone = bytesDone;
  state.bytesTotal = bytesTotal;
  state.speed = speed;
  state.percent = fraction * 100.0;
  SetItemText(row, kColumnStatus, RowStatusText(state));
}

void IUpdateList::InstallProgress(int row, qint64 entriesDone, qint64 entries) {
  RowState state;
  state.phase = RowPhase::kInstalling;
  state.percent = InstallPercent(entriesDone, entries);
  SetItemText(row, kColumnStatus, RowStatusText(state));
}
