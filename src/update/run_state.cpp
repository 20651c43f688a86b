#include "update/run_state.h"

#include <QStringList>

#include <algorithm>

#include "text/text_library.h"
#include "update/transfer_speed.h"

QString RowStatusText(const RowState& state) {
  switch (state.phase) {
    case RowPhase::kOffered:
      return Tx("FF0400000015");
    case RowPhase::kDownloading:
      // Until the first block arrives the row keeps the text it had before.
      if (state.percent < 0.0) return Tx("FF0400000015");
      return DownloadSpeedText(state.speed, state.percent);
    case RowPhase::kQueued:
      return Tx("FF0400000017");
    case RowPhase::kDownloadFailed:
      return Tx("FF0400000018");
    case RowPhase::kInstalling: {
      const QString label = Tx("FF0400000019");
      if (state.percent < 0.0) return label;
      return label + QStringLiteral("  ") + QString::asprintf("%.1f%%", state.percent);
    }
    case RowPhase::kInstalled:
      return Tx("FF040000001A");
    case RowPhase::kInstallFailed:
      return Tx("FF040000001B");
  }
  return QString();
}

QString RowSizeText(const RowState& state) {
  QStringList sizes;
  for (const qint64 size : state.archiveSizes) sizes << FormatTransferSize(size);
  return sizes.join(u'|');
}

double RowShare(const RowState& state) {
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
  return Tx("FF0400000016") + QStringLiteral("......   %1/%2").arg(k).arg(n);
}

QString DownloadsDoneStatusText() { return Tx("FFFF04000008"); }

QString RunEndText(const RunResult& result) {
  if (!result.handOverFailure.isEmpty()) return result.handOverFailure;
  switch (result.end) {
    case RunEnd::kStopped:
      return Tx("FFFF04000005");
    case RunEnd::kCardRemoved:
      return Tx("FFFF04000009");
    case RunEnd::kFileError:
      return Tx("FFFF04000007");
    case RunEnd::kUnreachable:
    case RunEnd::kNothingFetched:
      return Tx("FFFF04000006");
    case RunEnd::kInstallFailed:
      return Tx("FF040000001B");
    case RunEnd::kSucceeded:
      return result.serialFromFile ? Tx("FF0400000026") : Tx("FFFF04000004");
  }
  return QString();
}
