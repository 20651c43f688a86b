/*
 * Defines the run's shared atomic flags; ResetRunFlags restores their start values except
 * UpdateInProgress, and RunInterrupted reports a stop or a card removal.
 */
#include "update/run_flags.h"

std::atomic<int> StopRequested{0};
std::atomic<int> CardRemoved{0};
std::atomic<int> UpdateInProgress{0};
std::atomic<int> DownloadsFinished{0};
std::atomic<int> InstallsFinished{0};
std::atomic<int> InstallsSucceeded{1};

void ResetRunFlags() {
  StopRequested = 0;
  CardRemoved = 0;
  DownloadsFinished = 0;
  InstallsFinished = 0;
  InstallsSucceeded = 1;
}

bool RunInterrupted() { return StopRequested.load() != 0 || CardRemoved.load() != 0; }
