/*
 * Starts and steers an update run. Start waits for any earlier job, refuses another tool's card,
 * loads the shared data and resets the run flags. It then turns the ticked rows into a JobPlan for
 * the UpdateJob. Stop and CardGone only raise flags that the job's threads check.
 */
#include "update/update_run.h"

#include "card/card_drives.h"
#include "platform/crash_report.h"
#include "update/archive_sizes.h"
#include "update/catalogue.h"
#include "update/download_base.h"
#include "update/make_aliases.h"
#include "update/run_flags.h"

UpdateRun::UpdateRun(IRunView& view, IUpdateList& list, Catalogue& catalogue)
    : catalogue_(catalogue), job_(view, list, catalogue) {}

UpdateRun::~UpdateRun() { job_.Wait(); }

RunStart UpdateRun::Start(const RunRequest& request) {
  // The earlier job must have ended before its flags and plan are reset under it.
  job_.Wait();
  if (!CardFitsTool(PeekCardSerial(request.cardRoot).serial, request.serialText)) {
    return RunStart::kOtherToolsCard;
  }
  RefreshDownloadBase();
  if (request.tickedRows.empty() || request.cardRoot.isEmpty()) return RunStart::kNothingTicked;

  platform::InstallCrashReportWriter();
  LoadMakeAliases();
  LoadArchiveSizes();
  CardRemoved = 0;
  DownloadsFinished = 0;
  InstallsFinished = 0;

  // This is a copy because the change-software request may narrow it, and the plan, rows_ and
  // addresses all follow the narrowed list.
  std::vector<int> ticked = request.tickedRows;
  catalogue_.RequestSoftwareChange(request.serialText.trimmed(), ticked);

  JobPlan plan;
  plan.cardRoot = request.cardRoot;
  plan.tickedRows = ticked;
  for (const int row : ticked) plan.addresses[row] = catalogue_.RowAddresses(row);
  cardRoot_ = request.cardRoot;
  rows_ = ticked;
  active_ = true;
  StopRequested = 0;
  InstallsSucceeded = 1;
  job_.Start(std::move(plan));
  return RunStart::kStarted;
}

void UpdateRun::Stop() {
  if (Active()) StopRequested = 1;
}

void UpdateRun::CardGone() {
  if (Active()) CardRemoved = 1;
}
