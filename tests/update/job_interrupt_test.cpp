// Stop pressed and card pulled in the middle of a run.
#include "job_test_support.h"

namespace update_test {
namespace {

class JobInterrupt : public JobTest {
 protected:
  void ThreePackages() {
    card.Os("V3.5");
    for (const char* make : {"AUDI", "BMW", "VW"}) card.Package(QString("Scan/Make/") + make, "V5.0");
    Refresh({{"AUDI", "V6.00", "EN", "Scan/Make/AUDI", Archive("AUDI", "AUDI", "6.00", 1)},
             {"BMW", "V6.00", "EN", "Scan/Make/BMW", Archive("BMW", "BMW", "6.00", 2)},
             {"VW", "V6.00", "EN", "Scan/Make/VW", Archive("VW", "VW", "6.00", 3)}});
  }
  // True for the installer's progress ("Installing  12.5%"), written after an entry.
  bool InstallProgress(const QString& text) const {
    return text.startsWith(Tx("FF0400000019")) && text.endsWith(u'%');
  }
};

TEST_F(JobInterrupt, StopDuringTheSecondDownloadEndsBothThreads) {
  ThreePackages();
  // The first installation holds after its first entry until stop is pressed during the
  // second download, which in turn waits for that entry; the installation must then end at
  // its next entry.
  Gate firstEntry, stopped;
  std::atomic<bool> held{false}, pressed{false};
  list.onSetText = [&](int row, int column, const QString& text) {
    if (column != kColumnStatus) return;
    if (row == 0 && InstallProgress(text) && !held.exchange(true)) {
      firstEntry.Open();
      stopped.Wait();
    }
    if (row == 1 && !pressed.exchange(true)) {
      firstEntry.Wait();
      StopRequested = 1;
      stopped.Open();
    }
  };

  RunJob();

  ASSERT_EQ(list.RowCount(), 3) << "no row finished";
  EXPECT_EQ(RowStatus("AUDI"), Tx("FF040000001B"));
  EXPECT_EQ(RowStatus("BMW"), Tx("FF0400000018"));
  EXPECT_EQ(RowStatus("VW"), Tx("FF0400000015"));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(list.IsChecked(r)) << r;
  EXPECT_EQ(page.Status(), Tx("FFFF04000005"));
  EXPECT_TRUE(LogText(LOG_DOWNLOAD).contains("UPDATE_STOPPED_BY_USER"));

  // The interrupted package keeps its undo flag and is no longer taken for installed.
  EXPECT_TRUE(card.Exists("Scan/Make/AUDI/ks_undo_flag.txt"));
  EXPECT_FALSE(InventoryHolds("Scan\\Make\\AUDI"));
  EXPECT_TRUE(InventoryHolds("Scan\\Make\\VW"));
  EXPECT_EQ(card.Read("Scan/Make/VW/version.txt"), "V5.0\r\n");
  EXPECT_TRUE(server.Requests("/mirror/VW_V6.00_20260101_EN.zip").isEmpty());
  EXPECT_FALSE(server.Requests("/mirror/BMW_V6.00_20260101_EN.zip").isEmpty());
  // No verification pass: nothing was installed a second time.
  int installStarts = 0;
  for (const auto& n : page.Notices()) installStarts += n.message == msg::kInstallStarting;
  EXPECT_EQ(installStarts, 1);
  EXPECT_EQ(UpdateInProgress.load(), 0);
  EXPECT_EQ(page.Events().back(), "start-caption");
}

TEST_F(JobInterrupt, CardPulledDuringAnInstallationLeavesThePackageMarked) {
  card.Os("V3.5");
  card.Package("Scan/Make/BMW", "V5.0");
  const std::vector<ItemSpec> reply = {
      {"BMW", "V6.00", "EN", "Scan/Make/BMW", Archive("BMW", "BMW", "6.00", 2)}};
  Refresh(reply);
  std::atomic<bool> pulled{false};
  list.onSetText = [&](int row, int column, const QString& text) {
    if (row == 0 && column == kColumnStatus && InstallProgress(text) && !pulled.exchange(true)) {
      CardRemoved = 1;
    }
  };

  RunJob();

  EXPECT_TRUE(pulled);
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnStatus), Tx("FF040000001B"));
  EXPECT_TRUE(list.IsChecked(0));
  EXPECT_EQ(page.Status(), Tx("FF040000001B"));
  EXPECT_TRUE(card.Exists("Scan/Make/BMW/ks_undo_flag.txt"));
  EXPECT_EQ(InstallsSucceeded.load(), 0);
  for (const auto& n : page.Notices()) EXPECT_NE(n.message, msg::kInstalled);

  // Back in the reader: the package is offered again.
  ResetRunFlags();
  EXPECT_FALSE(InventoryHolds("Scan\\Make\\BMW"));
  list.onSetText = nullptr;
  Refresh();
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnName), "BMW");
}

TEST_F(JobInterrupt, CardPulledDuringADownloadEndsTheRun) {
  ThreePackages();
  list.onSetText = [&](int row, int column, const QString&) {
    if (row == 0 && column == kColumnStatus) CardRemoved = 1;
  };

  RunJob();

  EXPECT_EQ(RowStatus("AUDI"), Tx("FF0400000018"));
  EXPECT_EQ(page.Status(), Tx("FFFF04000009"));
  EXPECT_TRUE(LogText(LOG_DOWNLOAD).contains("UPDATE_SDCARD_DISCONNECT"));
  EXPECT_TRUE(page.Notices().empty());
  EXPECT_EQ(card.Read("Scan/Make/AUDI/version.txt"), "V5.0\r\n");
}

}  // namespace
}  // namespace update_test
