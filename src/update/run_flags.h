#pragma once
// Process-wide state of an update run. Each flag has one writer per moment of the run and is
// polled by the other threads between transfer blocks, archive entries and queue walks.
#include <atomic>

extern std::atomic<int> StopRequested;      // 1 = the user pressed stop (the update page)
extern std::atomic<int> CardRemoved;        // the run's card drive vanished (the update page)
extern std::atomic<int> UpdateInProgress;   // a run is active (the job thread)
extern std::atomic<int> DownloadsFinished;  // the job thread has left its download loop
extern std::atomic<int> InstallsFinished;   // the install thread has ended
extern std::atomic<int> InstallsSucceeded;  // no installation of this run has failed

// Clears StopRequested, CardRemoved, DownloadsFinished and InstallsFinished and sets
// InstallsSucceeded, as the update page does before it starts the two threads.
void ResetRunFlags();

// The user pressed stop or the run's card went away: transfers and installations end at their
// next check.
bool RunInterrupted();
