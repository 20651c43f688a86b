// The texts and the progress made from a row's typed state, and the final text of a run.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "support/program_folder.h"
#include "text/text_library.h"
#include "update/run_state.h"
#include "update_fakes.h"

namespace update_test {
namespace {

class RunStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.InstallTextLibrary()) << "build the language_files target";
  }
  test_support::TempProgramFolder program;
};

// Only phase, percent and speed are set. The default percent of -1 gives a status with no
// percentage, as the plain kDownloading and kInstalling cases below show.
RowState State(RowPhase phase, double percent = -1.0, double speed = 0.0) {
  RowState state;
  state.phase = phase;
  state.percent = percent;
  state.speed = speed;
  return state;
}

// The shares in the table put downloading in the first half and installing in the second: 40%
// downloaded gives 0.2, 100% gives 0.5, and 50% installed gives 0.75. Queued and install-failed
// rows stay at 0.5 and installed reaches 1.0.
TEST_F(RunStateTest, EachPhaseShowsItsStatusAndShare) {
  struct Case {
    RowState state;
    QString status;
    double share;
  } cases[] = {
      {State(RowPhase::kOffered), Tx("FF0400000015"), 0.0},
      {State(RowPhase::kDownloading), Tx("FF0400000015"), 0.0},  // before the first block
      {State(RowPhase::kDownloading, 40.0, 12.5), "12.5 KB/s  40.0%", 0.2},
      {State(RowPhase::kDownloading, 100.0, 6400.0), "100.0 KB/s  100.0%", 0.5},
      {State(RowPhase::kDownloading, 25.0, 2048.0), "2.0 M/s  25.0%", 0.125},
      {State(RowPhase::kQueued), Tx("FF0400000017"), 0.5},
      {State(RowPhase::kDownloadFailed), Tx("FF0400000018"), 0.0},
      {State(RowPhase::kInstalling), Tx("FF0400000019"), 0.5},
      {State(RowPhase::kInstalling, 50.0), Tx("FF0400000019") + "  50.0%", 0.75},
      {State(RowPhase::kInstalled), Tx("FF040000001A"), 1.0},
      {State(RowPhase::kInstallFailed), Tx("FF040000001B"), 0.5},
  };
  // The trace labels a failure with the expected status, which tells the table's rows apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    EXPECT_EQ(RowStatusText(c.state), c.status);
    EXPECT_DOUBLE_EQ(RowShare(c.state), c.share);
  }
}

// With no sizes the text is empty. Sizes are joined with '|' in stored order, with two decimals:
// 512 gives 512.00B, 2048 gives 2.00KB and 3 * 1048576 gives 3.00MB.
TEST_F(RunStateTest, SizesAreJoinedInAddressOrder) {
  RowState state;
  EXPECT_EQ(RowSizeText(state), "");
  state.archiveSizes = {512, 2048, 3 * 1048576};
  EXPECT_EQ(RowSizeText(state), "512.00B|2.00KB|3.00MB");
}

// The installer's percentage is computed in single precision, as the cells always showed it.
TEST_F(RunStateTest, AListWithoutARunShowsTheSameTexts) {
  // The list is driven through its own event calls instead of a RowState, and must show the same
  // texts.
  FakeUpdateList list;
  list.AppendRow({"001", "BMW", "V1", "EN", "", "", ""});
  // Sizes appear in the order they were announced, so 2048 then 512 gives "2.00KB|512.00B".
  list.ArchiveSizeAnnounced(0, 2048);
  list.ArchiveSizeAnnounced(0, 512);
  EXPECT_EQ(list.ItemText(0, kColumnSize), "2.00KB|512.00B");
  // 10 of 40 at 12.5 with fraction 0.25 shows as "12.5 KB/s  25.0%".
  list.TransferProgress(0, 10, 40, 12.5, 0.25);
  EXPECT_EQ(list.ItemText(0, kColumnStatus), "12.5 KB/s  25.0%");
  // One of three shows 33.3%.
  list.InstallProgress(0, 1, 3);
  EXPECT_EQ(list.ItemText(0, kColumnStatus), Tx("FF0400000019") + "  33.3%");
  // A total of zero shows the bare installing text with no percentage.
  list.InstallProgress(0, 0, 0);
  EXPECT_EQ(list.ItemText(0, kColumnStatus), Tx("FF0400000019"));
  list.ArchiveSizesCleared(0);
  EXPECT_EQ(list.ItemText(0, kColumnSize), "");
}

// In these cases serialFromFile changes only the success text, and kNothingFetched shares the text
// of kUnreachable.
TEST_F(RunStateTest, TheFinalTextFollowsHowTheRunEnded) {
  struct Case {
    RunEnd end;
    bool serialFromFile;
    const char* key;
  } cases[] = {
      {RunEnd::kSucceeded, false, "FFFF04000004"}, {RunEnd::kSucceeded, true, "FF0400000026"},
      {RunEnd::kStopped, false, "FFFF04000005"},   {RunEnd::kCardRemoved, false, "FFFF04000009"},
      {RunEnd::kFileError, false, "FFFF04000007"}, {RunEnd::kUnreachable, false, "FFFF04000006"},
      {RunEnd::kInstallFailed, false, "FF040000001B"},
      {RunEnd::kNothingFetched, false, "FFFF04000006"},
  };
  for (const Case& c : cases) {
    RunResult result;
    result.end = c.end;
    result.serialFromFile = c.serialFromFile;
    EXPECT_EQ(RunEndText(result), Tx(c.key)) << c.key;
  }
  // The counter is written as k/n after six dots and three blanks.
  EXPECT_EQ(DownloadingStatusText(2, 3), Tx("FF0400000016") + "......   2/3");
}

}  // namespace
}  // namespace update_test
