// Whole update runs: downloads overlapping installations, related packages.
#include "job_test_support.h"
#include "support/recording_card.h"
#include "text/text_keys.h"

namespace update_test {
namespace {

using std::chrono::milliseconds;

TEST_F(JobTest, ThreePackagesTheSecondDownloadsWhileTheFirstInstalls) {
  card.Os("V3.5");
  for (const char* make : {"AUDI", "BMW", "VW"}) card.Package(QString("Scan/Make/") + make, "V5.0");
  std::vector<ItemSpec> items;
  unsigned seed = 1;
  for (const char* make : {"AUDI", "BMW", "VW"}) {
    items.push_back({make, "V6.00", "EN", QString("Scan/Make/") + make, Archive(make, make, "6.00", seed++)});
  }
  Refresh(items);
  ASSERT_EQ(CheckedRows(list), (std::vector<int>{0, 1, 2}));

  // The second download waits for the first installation to begin: a run that installed only
  // after downloading everything would never get past it.
  const QString installing = Tx("FF0400000019");
  Gate firstInstallStarted;
  std::atomic<bool> secondDownloadSeen{false};
  std::atomic<bool> overlapped{false};
  QString statusDuringSecond;
  test_support::RecordingCard cardIo;
  test_support::ScopedCardIo scopedCardIo(&cardIo);
  list.onSetText = [&](int row, int column, const QString& text) {
    if (column != kColumnStatus) return;
    if (text == Tx("FF040000001A")) cardIo.Note("installed " + std::to_string(row));
    if (row == 0 && text.startsWith(installing)) firstInstallStarted.Open();
    if (row == 1 && !secondDownloadSeen.exchange(true)) {
      statusDuringSecond = page.Status();
      overlapped = firstInstallStarted.Wait();
    }
  };

  RunJob();

  EXPECT_TRUE(overlapped);
  EXPECT_EQ(statusDuringSecond, Tx("FF0400000016") + "......   2/3");
  EXPECT_EQ(page.Status(), Tx("FFFF04000004"));
  EXPECT_TRUE(page.StatusTexts().contains(Tx("FF0400000016") + "......   1/3"));
  EXPECT_TRUE(page.StatusTexts().contains(Tx("FF0400000016") + "......   3/3"));
  EXPECT_TRUE(page.StatusTexts().contains(Tx("FFFF04000008")));
  EXPECT_EQ(list.RowCount(), 0) << "finished rows leave the list";
  EXPECT_EQ(catalogue.RowFolder(0), "");

  seed = 1;
  for (const char* make : {"AUDI", "BMW", "VW"}) {
    SCOPED_TRACE(make);
    const QString folder = QString("Scan/Make/") + make;
    EXPECT_EQ(card.Read(folder + "/version.txt"), "V6.00");
    EXPECT_TRUE(card.Read(folder + "/data.bin") == Payload(seed++)) << "payload differs";
    EXPECT_FALSE(card.Exists(folder + "/ks_undo_flag.txt"));
  }
  const PackageList inventory = ReadInventory(card.Root()).packages;
  ASSERT_EQ(inventory.size(), 4u);
  for (size_t i = 1; i < inventory.size(); ++i) EXPECT_EQ(inventory[i].version, "V6.00");

  // Each installation is announced before and after, and recorded for the installed page.
  const auto notices = page.Notices();
  ASSERT_EQ(notices.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    const QString folder = card.Root() + "SCAN\\MAKE\\" + QString(std::vector<const char*>{"AUDI", "BMW", "VW"}[i]);
    EXPECT_EQ(notices[2 * i].message, msg::kInstallStarting);
    EXPECT_EQ(notices[2 * i].name, folder);
    EXPECT_EQ(notices[2 * i + 1].message, msg::kInstalled);
    EXPECT_EQ(notices[2 * i + 1].name, folder);
    EXPECT_EQ(notices[2 * i + 1].version, "V6.00");
    const auto recorded = catalogue.Installed().Take(folder);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->version, "V6.00");
    EXPECT_EQ(recorded->languages, "EN");
  }

  // The sizes are on record for a later run.
  EXPECT_TRUE(program.Read("Update/Update.db").contains("UPDATE\\BMW_V6.00_20260101_EN.ZIP\t"));
  // A row says installed only once its package's files and the flag's removal are on the card.
  const std::vector<std::string> events = cardIo.Events();
  for (int row = 0; row < 3; ++row) {
    const std::string folder =
        card.Native(QString("Scan/Make/") + std::vector<const char*>{"AUDI", "BMW", "VW"}[row])
            .toStdString();
    SCOPED_TRACE(folder);
    const int written = test_support::LastIndexOf(events, "created " + folder + "/data.bin");
    const int flushed = test_support::IndexOf(events, "syncfs", written);
    const int flagGone = test_support::IndexOf(events, "removed " + folder + "/ks_undo_flag.txt", flushed);
    const int entriesFlushed = test_support::IndexOf(events, "sync-folder " + folder, flagGone);
    ASSERT_GE(written, 0);
    EXPECT_GT(flushed, written);
    EXPECT_GT(flagGone, flushed);
    EXPECT_GT(entriesFlushed, flagGone);
    EXPECT_GT(test_support::IndexOf(events, "installed " + std::to_string(row), entriesFlushed),
              entriesFlushed);
  }
  // The installation's fixed pauses are gone.
  for (auto w : clock.Waits()) EXPECT_NE(w, milliseconds(1000));
  EXPECT_TRUE(LogText(LOG_DOWNLOAD).contains(Tx("FFFF04000004")));
  EXPECT_EQ(UpdateInProgress.load(), 0);
  EXPECT_EQ(page.Events(), (std::vector<std::string>{"selectors-off", "stop-caption",
                                                      "selectors-on", "start-caption"}));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(JobTest, ARelatedMakeComesAlongAndItsOwnRowNeedsNoSecondDownload) {
  card.Os("V3.5");
  program.Write("car_ini.txt", "LAND_ROVER\tLANDROVER\n");
  LoadMakeAliases();
  Refresh({{"LANDROVER", "V6.00", "EN", "Scan/Make/LANDROVER", Archive("LANDROVER", "LANDROVER", "6.00", 3)},
           {"LAND_ROVER", "V6.00", "EN", "Scan/Make/LAND_ROVER", Archive("LAND_ROVER", "LAND_ROVER", "6.00", 4)}});
  ASSERT_EQ(list.ItemText(0, kColumnName), "LANDROVER");
  ASSERT_EQ(list.ItemText(1, kColumnName), "LAND_ROVER");

  RunJob();

  EXPECT_EQ(card.Read("Scan/Make/LANDROVER/version.txt"), "V6.00");
  EXPECT_EQ(card.Read("Scan/Make/LAND_ROVER/version.txt"), "V6.00");
  EXPECT_TRUE(card.Read("Scan/Make/LAND_ROVER/data.bin") == Payload(4)) << "payload differs";
  // The second row found its archive fetched already: done without queueing anything.
  bool secondQueued = false, secondDone = false;
  for (const auto& w : list.History()) {
    if (w.row != 1 || w.column != kColumnStatus) continue;
    secondQueued = secondQueued || w.text == Tx("FF0400000017");
    secondDone = secondDone || w.text == Tx("FF040000001A");
  }
  EXPECT_FALSE(secondQueued);
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(page.Status(), Tx("FFFF04000004"));
}

// Two queue items for one folder: LAND_ROVER's English archive comes along with LANDROVER (its
// alias), then LAND_ROVER's own row fetches the German one. Each item keeps its own result, so
// both are installed and the run ends.
TEST_F(JobTest, TwoQueuedPackagesForOneFolderAreBothInstalledAndTheRunEnds) {
  card.Os("V3.5");
  program.Write("car_ini.txt", "LAND_ROVER\tLANDROVER\n");
  LoadMakeAliases();
  Refresh({{"LANDROVER", "V6.00", "EN", "Scan/Make/LANDROVER", Archive("LANDROVER", "LANDROVER", "6.00", 3)},
           {"LAND_ROVER", "V6.00", "EN", "Scan/Make/LAND_ROVER", Archive("LAND_ROVER", "LAND_ROVER", "6.00", 4)},
           {"LAND_ROVER", "V6.00", "DE", "Scan/Make/LAND_ROVER",
            Archive("LAND_ROVER", "LAND_ROVER", "6.00", 4, "DE")}});
  ASSERT_EQ(list.RowCount(), 2);
  ASSERT_EQ(list.ItemText(1, kColumnLanguages), "DE|EN");

  ASSERT_TRUE(RunJobWithin(std::chrono::seconds(60))) << "the run did not end";

  EXPECT_EQ(page.Status(), Tx("FFFF04000004"));
  EXPECT_EQ(list.RowCount(), 0) << "both rows finished";
  EXPECT_EQ(card.Read("Scan/Make/LANDROVER/version.txt"), "V6.00");
  EXPECT_EQ(card.Read("Scan/Make/LAND_ROVER/version.txt"), "V6.00");
  EXPECT_TRUE(card.Exists("Scan/Make/LAND_ROVER/EN.cfg"));
  EXPECT_TRUE(card.Exists("Scan/Make/LAND_ROVER/DE.cfg"));
  EXPECT_FALSE(card.Exists("Scan/Make/LAND_ROVER/ks_undo_flag.txt"));
  // Each item was installed once.
  int installs = 0;
  for (const auto& n : page.Notices()) installs += n.message == msg::kInstallStarting;
  EXPECT_EQ(installs, 3);
}

TEST_F(JobTest, AnUnreachableArchiveEndsTheDownloadsButQueuedPackagesInstall) {
  card.Os("V3.5");
  Refresh({{"AUDI", "V6.00", "EN", "Scan/Make/AUDI", Archive("AUDI", "AUDI", "6.00")},
           {"BMW", "V6.00", "EN", "Scan/Make/BMW", "BMW_V6.00_20260101_EN.zip"},  // not in the mirror
           {"VW", "V6.00", "EN", "Scan/Make/VW", Archive("VW", "VW", "6.00")}});

  RunJob();

  EXPECT_EQ(card.Read("Scan/Make/AUDI/version.txt"), "V6.00");
  EXPECT_FALSE(card.Exists("Scan/Make/VW"));
  ASSERT_EQ(list.RowCount(), 2);
  EXPECT_EQ(RowStatus("BMW"), Tx("FF0400000018"));
  EXPECT_EQ(RowStatus("VW"), Tx("FF0400000015"));
  EXPECT_TRUE(list.IsChecked(0) && list.IsChecked(1)) << "unfinished rows stay ticked";
  EXPECT_EQ(page.Status(), Tx("FFFF04000006"));
  EXPECT_TRUE(LogText(LOG_DOWNLOAD).contains(Tx("FFFF04000006")));
}

// A damaged archive is deleted after the failed installation, so that the next run fetches it
// again: a complete archive in Update is otherwise never downloaded anew.
TEST_F(JobTest, ADamagedArchiveIsFetchedAgainByTheNextRun) {
  card.Os("V3.5");
  card.Package("Scan/Make/AUDI", "V5.0");
  const QString file = Archive("AUDI", "AUDI", "6.00", 5);
  const QString mirrorFile = server.MirrorFolder() + "/" + file;
  // One byte of the stored payload changed behind its CRC.
  ASSERT_TRUE(test_zip::PatchFile(mirrorFile, test_zip::FindInFile(mirrorFile, Payload(5).left(32)) + 1000, "#"));
  Refresh({{"AUDI", "V6.00", "EN", "Scan/Make/AUDI", file}});

  RunJob();

  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(Tx(text_keys::kInstallArchiveDamaged)));
  EXPECT_TRUE(boxes.Shown()[0].text.endsWith(file)) << boxes.Shown()[0].text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(program.File("Update/" + file)));
  // Entries before the damaged one are written; the flag keeps the package from counting.
  EXPECT_TRUE(card.Exists("Scan/Make/AUDI/ks_undo_flag.txt"));

  // The mirror has a sound copy now; the next run downloads and installs it.
  Archive("AUDI", "AUDI", "6.00", 5);
  Refresh();
  RunJob();

  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(card.Read("Scan/Make/AUDI/version.txt"), "V6.00");
  EXPECT_TRUE(card.Read("Scan/Make/AUDI/data.bin") == Payload(5)) << "payload differs";
  EXPECT_FALSE(card.Exists("Scan/Make/AUDI/ks_undo_flag.txt"));
}

}  // namespace
}  // namespace update_test
