// Runs that update the client itself, and the verification pass.
#include "job_test_support.h"

namespace update_test {
namespace {

// The vehicle package goes onto the card. The tools row is handed to torvane-updater through one
// hidden "open" call on the shell. The job then ends by closing the main window, without
// restarting the page's caption or selectors.
TEST_F(JobTest, AClientUpdateIsHandedToTheUpdaterAndClosesTheWindow) {
  card.Os("V3.5");
  const QString tools = Archive("UPDATETOOLS", "Torvane", "9.00", 5);
  Refresh({{"BMW", "V6.00", "EN", "Scan/Make/BMW", Archive("BMW", "BMW", "6.00", 2)},
           {"UPDATETOOLS", "V9.00", "EN", "UPDATETOOLS", tools}});
  // Row 0 is the vehicle make and row 1 is the client tools, so the status check below must find
  // only the make left.
  ASSERT_EQ(list.RowCount(), 2);
  ASSERT_EQ(list.ItemText(1, kColumnName), "UPDATETOOLS");
  // A versioned portable copy: torvane-updater can switch its version.
  ASSERT_TRUE(QDir().mkpath(program.File("versions/V8.72")));
  // The link target is relative, so "current" resolves inside the program folder to
  // versions/V8.72; this versioned layout is what lets the handover happen.
  ASSERT_TRUE(QFile::link("versions/V8.72", program.File("current")));

  RunJob();

  const auto calls = shell.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, "torvane-updater");
  // The updater gets a backslash path relative to the program folder, quoted after KS_helpwith,
  // pointing at the archive copied below.
  EXPECT_EQ(calls[0].parameters, "KS_helpwith \"Update\\" + tools + "\"");
  EXPECT_EQ(calls[0].directory, "");
  EXPECT_EQ(calls[0].show, platform::SW_HIDE);
  EXPECT_TRUE(QFile::exists(program.File("Update/" + tools)));

  const auto events = page.Events();
  // Closing the main window must be the last event, after every notice and status update.
  EXPECT_EQ(events.back(), "close-main-window");
  EXPECT_EQ(std::count(events.begin(), events.end(), "start-caption"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "selectors-on"), 0);
  // The in-progress counter must be back at zero even though the job ends by closing the window.
  EXPECT_EQ(UpdateInProgress.load(), 0);

  // The card got the vehicle package but nothing of the client.
  EXPECT_EQ(card.Read("Scan/Make/BMW/version.txt"), "V6.00");
  EXPECT_FALSE(card.Exists("Torvane"));
  EXPECT_FALSE(card.Exists("UPDATETOOLS"));
  for (const auto& n : page.Notices()) EXPECT_FALSE(n.name.contains("UPDATETOOLS"));
  // The tools row is dropped from the list while the installed make stays with its status text.
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnStatus), Tx("FF0400000017"));
}

TEST_F(JobTest, AClientUpdateNobodyCanApplyKeepsTheWindowAndSaysWhy) {
  card.Os("V3.5");
  const QString tools = Archive("UPDATETOOLS", "Torvane", "9.00", 5);
  Refresh({{"UPDATETOOLS", "V9.00", "EN", "UPDATETOOLS", tools}});
  ASSERT_EQ(list.RowCount(), 1);
  // The versioned layout is there, but the updater cannot be started.
  ASSERT_TRUE(QDir().mkpath(program.File("versions/V8.72")));
  ASSERT_TRUE(QFile::link("versions/V8.72", program.File("current")));
  // The first shell call answers false, so the launch fails while the versioned layout is in
  // place.
  shell.SetAnswers({false});

  RunJob();

  ASSERT_EQ(shell.Calls().size(), 1u);
  const auto events = page.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "close-main-window"), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), "start-caption"), 1);
  // The failure status names the updater in place of %s and must not be the text the verification
  // pass writes to the download log.
  EXPECT_EQ(page.Status(), Tx("FFEE0A000001").replace("%s", "torvane-updater"));
  EXPECT_NE(page.Status(), Tx("FFFF04000004"));

  // A plain copy is not handed over at all.
  QFile::remove(program.File("current"));
  shell.ClearCalls();
  Refresh({{"UPDATETOOLS", "V9.00", "EN", "UPDATETOOLS", tools}});
  RunJob();
  EXPECT_TRUE(shell.Calls().empty());
  // With no handover, the status instead reports the offered version V9.00.
  EXPECT_TRUE(page.Status().contains("V9.00")) << page.Status().toStdString();
}

TEST_F(JobTest, VerificationReinstallsTheOperatingSoftwareBelowTheChosenVersion) {
  card.Os("V5.5");
  SerialFileFound = true;
  // The archive's name says 6.0 while the service lists 6.5: after the installation the card
  // reads 6.0, so the pass installs again and writes the chosen version.
  Refresh({{"OS-SOFTWARE", "V6.5", "EN", "", OsArchive("6.0")}});
  ASSERT_EQ(list.RowCount(), 1);
  // The operating-software row is expected locked as soon as the list is refreshed.
  ASSERT_TRUE(list.Row(0).locked);

  RunJob();

  EXPECT_EQ(card.Read("Scan/version.txt"), "V6.5");
  EXPECT_TRUE(card.Read("Scan/system.bin") == Payload(9)) << "payload differs";
  EXPECT_FALSE(card.Exists("ks_undo_flag.txt"));

  std::vector<QString> installed;
  for (const auto& n : page.Notices()) {
    if (n.message == msg::kInstalled) {
      EXPECT_EQ(n.name, "OS-SOFTWARE");
      installed.push_back(n.version);
    }
  }
  // The first install uses the archive's own version; the second writes the version the service
  // listed.
  EXPECT_EQ(installed, (std::vector<QString>{"V6.0", "V6.5"}));
  const PackageList recorded = catalogue.Installed().Snapshot();
  // Two installs still leave a single recorded entry for OS-SOFTWARE, carrying the later version.
  ASSERT_EQ(std::count_if(recorded.begin(), recorded.end(),
                          [](const CardPackage& p) { return p.path == "OS-SOFTWARE"; }),
            1);
  const auto os = catalogue.Installed().Take("OS-SOFTWARE");
  EXPECT_EQ(os->version, "V6.5");
  EXPECT_EQ(os->languages, "EN");

  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(page.Status(), Tx("FF0400000026")) << "the serial came from SN.txt";
  EXPECT_TRUE(LogText(LOG_DOWNLOAD).contains(Tx("FFFF04000004")));
  // The flag is global, so it is cleared to keep later tests from seeing a serial file.
  SerialFileFound = false;
}

TEST_F(JobTest, ASoftwareChangeAsksThePageToRebuildItsList) {
  card.Os("V3.5");
  mayChangeSoftware = true;
  Refresh({{"BMW", "V6.00", "EN", "Scan/Make/BMW", Archive("BMW", "BMW", "6.00", 2)},
           {"AUDI", "V6.00", "EN", "Scan/Make/AUDI", Archive("AUDI", "AUDI", "6.00", 3)}});
  JobPlan plan = Plan();
  ASSERT_EQ(plan.tickedRows.size(), 2u);
  // The request rewrites plan.tickedRows in place, from {0, 1} down to {0}.
  catalogue.RequestSoftwareChange("JOB0000000001", plan.tickedRows);
  ASSERT_TRUE(catalogue.SoftwareChanged());
  ASSERT_EQ(plan.tickedRows, std::vector<int>{0}) << "the tool now carries AUDI alone";

  job.Start(plan);
  // Wait blocks until the job finishes, so the notices read below are complete.
  job.Wait();

  const auto notices = page.Notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().message, msg::kRefreshList);
  EXPECT_EQ(card.Read("Scan/Make/AUDI/version.txt"), "V6.00");
  // After the software change the BMW make is gone from the card entirely.
  EXPECT_FALSE(card.Exists("Scan/Make/BMW"));

  // The page's refresh then finds the make alone on offer, and installed.
  Refresh();
  // A refresh with no offers given finds nothing left to install.
  EXPECT_EQ(list.RowCount(), 0);
}

}  // namespace
}  // namespace update_test
