#pragma once
// The typed state of an update run: what each ticked row's package went through and how the run
// ended. The texts of the list's size and status cells and of the page's status line are made
// from it here and nowhere else; outcomes, exit codes and progress are read from the state,
// never from a text.
#include <QString>
#include <QtGlobal>

#include <vector>

enum class RowPhase : int {
  kOffered,         // not touched by the run (yet)
  kDownloading,     // its archives are being fetched
  kQueued,          // downloaded, waiting for the install thread
  kDownloadFailed,  // the download ended with a failure (result 1 to 4)
  kInstalling,      // the installer is writing it to the card
  kInstalled,       // installed, or every archive was fetched earlier in the run
  kInstallFailed,   // the installation failed
};

struct RowState {
  RowPhase phase = RowPhase::kOffered;
  std::vector<qint64> archiveSizes;  // announced size of each archive, in address order
  qint64 bytesDone = 0;              // of the archive being fetched
  qint64 bytesTotal = 0;
  double speed = 0.0;                // KB/s of the current transfer attempt
  double percent = -1.0;             // of the current phase; below 0 while none is known
  int result = 0;                    // download result (DownloadResult) or installer result

  bool operator==(const RowState&) const = default;
};

// Column 6: the status and speed of a row.
QString RowStatusText(const RowState& state);
// Column 5: the archives' sizes, "|"-joined.
QString RowSizeText(const RowState& state);
// The share of a row's package that is done, 0 to 1: downloading is the first half, installing
// the second; a failed installation counts its download, a failed download nothing.
double RowShare(const RowState& state);

// How a run ended, from the run's flags and the download loop's outcome.
enum class RunEnd : int {
  kSucceeded,
  kStopped,         // the user pressed stop, or a download gave result 1
  kCardRemoved,     // the card went away during the run
  kFileError,       // a local file could not be written (download result 3)
  kUnreachable,     // an archive could not be fetched (download result 2)
  kInstallFailed,   // an installation failed
  kNothingFetched,  // a ticked package fetched nothing to install or hand over
};

struct RunRowReport {
  int row = -1;     // the row's index when the run started
  QString name;     // column 1
  QString version;  // column 2 when the run started
  QString languages;
  RowState state;
};

struct RunResult {
  RunEnd end = RunEnd::kSucceeded;
  int outcome = 0;               // the download loop's outcome code (0 to 4)
  bool cardRemoved = false;      // the run's card went away
  bool serialFromFile = false;   // the serial came from SN.txt
  bool clientUpdate = false;     // the run fetched this client's own update
  bool handedOver = false;       // ... and the updater program was started with it
  QString handOverFailure;       // ... or why it was not: the run's final text
  bool softwareChanged = false;  // the service took a change of the tool's software
  std::vector<RunRowReport> rows;  // the ticked rows, in list order

  bool Succeeded() const { return end == RunEnd::kSucceeded; }
};

// The page's status line while package k of n downloads: the label, "......   k/n".
QString DownloadingStatusText(int k, int n);
// The status line when the download loop ended without a problem.
QString DownloadsDoneStatusText();
// The final status line of a run.
QString RunEndText(const RunResult& result);
