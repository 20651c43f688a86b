/*
 * Turns a RowState or RunResult into the texts that the list cells and the status line show, and
 * into a row's share of progress. Every text comes from the text library by key, so these
 * functions only choose keys and add numbers.
 */
#include "update/run_state.h"

#include <QStringList>

#include <algorithm>

#include "text/text_keys.h"
#include "text/text_library.h"
#include "update/transfer_speed.h"

QString RowStatusText(const RowState& state) {
  switch (state.phase) {
    case RowPhase::kOffered:
      return Tx(text_keys::kStatusReady);
    case RowPhase::kDownloading:
      // Until the first block arrives the row keeps the text it had before.
      if (state.percent < 0.0) return Tx(text_keys::kStatusReady);
      return DownloadSpeedText(state.speed, state.percent);
    case RowPhase::kQueued:
      return Tx(text_keys::kStatusDownloaded);
    case RowPhase::kDownloadFailed:
      return Tx(text_keys::kStatusDownloadFailed);
    case RowPhase::kInstalling: {
      const QString label = Tx(text_keys::kStatusInstalling);
      if (state.percent < 0.0) return label;
      // For example, a percent of 42.3 gives the label, two spaces and "42.3%".
      return label + QStringLiteral("  ") + QString::asprintf("%.1f%%", state.percent);
    }
    case RowPhase::kInstalled:
      return Tx(text_keys::kStatusInstalled);
    case RowPhase::kInstallFailed:
      return Tx(text_keys::kStatusInstallFailed);
  }
  return QString();
}

QString RowSizeText(const RowState& state) {
  QStringList sizes;
  for (const qint64 size : state.archiveSizes) sizes << FormatTransferSize(size);
  // No announced archive gives an empty cell; two archives give both sizes joined by a bar.
  return sizes.join(u'|');
}

double RowShare(const RowState& state) {
  // A percent below zero clamps to 0, so a phase with no known progress counts only its base; for
  // example, installing at 40 gives 0.5 + 0.2 = 0.7.
  const double fraction = std::clamp(state.percent / 100.0, 0.0, 1.0);
  switch (state.phase) {
    case RowPhase::kOffered:
    case RowPhase::kDownloadFailed:
      return 0.0;
    case RowPhase::kDownloading:
      return 0.5 * fraction;
    case RowPhase::kQueued:
    case RowPhase::kInstallFailed:
      return 0.5;
    case RowPhase::kInstalling:
      return 0.5 + 0.5 * fraction;
    case RowPhase::kInstalled:
      return 1.0;
  }
  return 0.0;
}

QString DownloadingStatusText(int k, int n) {
  // For example, k 2 and n 5 give the label followed by "......   2/5".
  return Tx(text_keys::kStatusDownloading) + QStringLiteral("......   %1/%2").arg(k).arg(n);
}

QString DownloadsDoneStatusText() { return Tx(text_keys::kDownloadsFinished); }

QString RunEndText(const RunResult& result) {
  // A hand-over failure text takes precedence over every end, success included.
  if (!result.handOverFailure.isEmpty()) return result.handOverFailure;
  switch (result.end) {
    case RunEnd::kStopped:
      return Tx(text_keys::kUpdateStopped);
    case RunEnd::kCardRemoved:
      return Tx(text_keys::kCardRemoved);
    case RunEnd::kFileError:
      return Tx(text_keys::kDownloadNotSaved);
    case RunEnd::kUnreachable:
    case RunEnd::kNothingFetched:
      return Tx(text_keys::kDownloadFailed);
    case RunEnd::kInstallFailed:
      return Tx(text_keys::kStatusInstallFailed);
    case RunEnd::kSucceeded:
      // A success whose serial came from SN.txt picks a separate completion text.
      return result.serialFromFile ? Tx(text_keys::kUpdateCompletedPutCardBack)
                                   : Tx(text_keys::kUpdateCompleted);
  }
  return QString();
}
