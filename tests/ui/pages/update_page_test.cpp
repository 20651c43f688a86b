// The update page against the devserver and a card written by the card builder: full runs,
// a version chosen in a row, stop, the card pulled during an installation, a single-tick
// tool's confirmation and the hand-over to the updater program.
#include <QComboBox>

#include "support/zip_builder.h"
#include "ui/controls/gradient_progress.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/main_window.h"
#include "ui/screenshot.h"
#include "update_pages_fixture.h"

namespace update_pages_test {
namespace {

// Renders a widget as it is now, without letting any event run first.
void Grab(QWidget* widget, const QString& name) {
  QDir().mkpath(ScreenshotFolder());
  widget->grab().save(ScreenshotFolder() + "/" + name + ".png", "PNG");
}

class UpdatePageTest : public UpdatePagesTest {};

TEST_F(UpdatePageTest, FullRunInstallsEveryTickedPackageAndEmptiesTheList) {
  BuildCard(kMx808Card);
  OpenHost();

  // The tool from the card, the card with its free space, every newer package ticked.
  EXPECT_EQ(Page()->ProductSelector()->count(), 1);
  EXPECT_EQ(Page()->ProductSelector()->currentText(), test_support::kDemoMx808Serial);
  ASSERT_EQ(Page()->DriveSelector()->count(), 1);
  EXPECT_TRUE(Page()->DriveSelector()->currentText().startsWith("T:\\  ("))
      << Page()->DriveSelector()->currentText().toStdString();
  EXPECT_EQ(RowNames(), QStringList({"OS-SOFTWARE", "BENZ", "EOBD", "TOYOTA", "SAS_HONDA", "TPMS"}));
  for (int row = 0; row < List()->RowCount(); ++row) {
    EXPECT_TRUE(List()->GetCheck(row)) << row;
    EXPECT_EQ(List()->ItemText(row, 0), QString::asprintf("%.3d", row + 1));
    EXPECT_EQ(List()->ItemText(row, kColumnStatus), Tx("FF0400000015"));
  }
  EXPECT_TRUE(List()->IsCheckLocked(0));
  const int benz = RowOf("BENZ");
  EXPECT_EQ(List()->ItemText(benz, kColumnVersion), "V12.00");
  EXPECT_EQ(List()->ItemText(benz, kColumnLanguages), "DE|EN|FR");
  EXPECT_EQ(List()->CellChoices(benz, kColumnVersion), QStringList({"V12.00", "V11.50"}));
  EXPECT_TRUE(Page()->Button()->isEnabled());
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Texts().join('|').toStdString();

  // A click on a row shows its description.
  List()->ClickCell(RowOf("EOBD"), kColumnRelease);
  List()->ClickCell(RowOf("EOBD"), kColumnRelease);  // the check box stays as it was
  EXPECT_FALSE(Page()->Description()->toPlainText().isEmpty());
  EXPECT_TRUE(List()->GetCheck(RowOf("EOBD")));
  SaveScreenshot(host_.get(), "update_page_before");
  host_->ShowInstalled(true);
  SaveScreenshot(host_.get(), "installed_page_before");
  host_->ShowInstalled(false);
  EXPECT_EQ(InstalledRows(),
            (std::map<QString, QString>{{"OS-SOFTWARE", "V9.00"}, {"EOBD", "V10.00"}, {"BENZ", "V11.00"}}));

  // BENZ comes slowly, so the run can be seen half way.
  test_support::DevserverFault slow;
  slow.path = "/mirror/Make/BENZ/";
  slow.rate = 300000;
  ASSERT_TRUE(server_.SetFault(slow));
  server_.ClearRequests();

  QSignalSpy ended(Page(), &CUpdateDlg::RunEnded);
  Page()->Button()->click();
  ASSERT_TRUE(Page()->IsRunning());
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000014"));
  EXPECT_FALSE(host_->Installed()->DeleteButton()->isEnabled());

  // Half way: the system software is installed or queued while BENZ is downloading.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return List()->ItemText(benz, kColumnStatus).endsWith('%') &&
               List()->ItemText(benz, kColumnSize).size() > 0 && ended.isEmpty();
      },
      60000));
  EXPECT_FALSE(Page()->ProductSelector()->isEnabled());
  EXPECT_FALSE(Page()->DriveSelector()->isEnabled());
  EXPECT_TRUE(Page()->Status()->text().startsWith(Tx("FF0400000016") + "......   2/6"))
      << Page()->Status()->text().toStdString();
  // The user's clicks leave the rows alone while the run uses them.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                    List()->visualItemRect(List()->topLevelItem(RowOf("TPMS"))).center());
  EXPECT_TRUE(List()->GetCheck(RowOf("TPMS")));
  Grab(host_.get(), "update_page_during");
  ASSERT_TRUE(QTest::qWaitFor([&] { return InstalledRows().count("OS-SOFTWARE") > 0 || !ended.isEmpty(); }, 60000));
  host_->ShowInstalled(true);
  Grab(host_.get(), "installed_page_during");
  host_->ShowInstalled(false);

  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 120000));
  EXPECT_FALSE(Page()->IsRunning());
  EXPECT_EQ(UpdateInProgress.load(), 0);
  EXPECT_EQ(Page()->Status()->text(), Tx("FFFF04000004"));
  EXPECT_EQ(List()->RowCount(), 0);  // every finished row left the list
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));
  EXPECT_TRUE(Page()->Button()->isEnabled());
  EXPECT_TRUE(Page()->ProductSelector()->isEnabled());
  EXPECT_EQ(Page()->ProductSelector()->currentText(), test_support::kDemoMx808Serial);
  EXPECT_EQ(Page()->Progress()->value(), CUpdateDlg::kProgressRange);
  EXPECT_TRUE(host_->Installed()->DeleteButton()->isEnabled());
  EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.Texts().join('|').toStdString();

  const std::map<QString, QString> expected = {
      {"OS-SOFTWARE", "V10.20"}, {"BENZ", "V12.00"},     {"EOBD", "V10.20"},
      {"TOYOTA", "V9.30"},       {"SAS_HONDA", "V2.10"}, {"TPMS", "V3.05"}};
  EXPECT_EQ(InstalledRows(), expected) << Describe(InstalledRows());
  // The card's inventory reads versions below V5 as V5.00.
  std::map<QString, QString> onCard = expected;
  onCard["SAS_HONDA"] = onCard["TPMS"] = "V5.00";
  EXPECT_EQ(CardVersions(), onCard) << Describe(CardVersions());
  EXPECT_EQ(host_->Installed()->List()->RowCount(), 6);
  // The installed page names each package's languages in the order of the language table.
  CListCtrlEx* installed = host_->Installed()->List();
  for (int row = 0; row < installed->RowCount(); ++row) {
    if (installed->ItemText(row, 1) == "BENZ") {
      EXPECT_EQ(installed->ItemText(row, 3), "EN|DE|FR");
    }
    if (installed->ItemText(row, 1) == "OS-SOFTWARE") {
      EXPECT_EQ(installed->ItemText(row, 3), "EN|DE");
    }
  }
  EXPECT_FALSE(MirrorPaths().isEmpty());

  SaveScreenshot(host_.get(), "update_page_after");
  host_->ShowInstalled(true);
  SaveScreenshot(host_.get(), "installed_page_after");
}

TEST_F(UpdatePageTest, AnotherVersionChosenInARowIsTheOneFetched) {
  BuildCard(kMx808Card);
  OpenHost();
  const int benz = RowOf("BENZ");
  ASSERT_GE(benz, 0);
  const QString newerRelease = List()->ItemText(benz, kColumnRelease);

  // The drop-down of column 2, as the user picks the older version.
  ASSERT_TRUE(List()->OpenEditor(benz, kColumnVersion));
  auto* combo = qobject_cast<CCombBox*>(List()->ActiveEditor());
  ASSERT_NE(combo, nullptr);
  const int older = combo->findText("V11.50");
  ASSERT_GE(older, 0);
  combo->setCurrentIndex(older);
  QApplication::processEvents();  // 0x0B80
  EXPECT_EQ(List()->ItemText(benz, kColumnVersion), "V11.50");
  EXPECT_EQ(List()->ItemText(benz, kColumnLanguages), "EN");
  EXPECT_NE(List()->ItemText(benz, kColumnRelease), newerRelease);
  EXPECT_EQ(Page()->Description()->toPlainText().trimmed(),
            Page()->Cat().FindEntry("SCAN\\MAKE\\BENZ", "V11.50", "EN").update_info.trimmed());

  TickOnly({"OS-SOFTWARE", "BENZ"});
  server_.ClearRequests();
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Page()->Status()->text(), Tx("FFFF04000004"));

  QStringList benzPaths = MirrorPaths().filter("/BENZ/");
  ASSERT_FALSE(benzPaths.isEmpty());
  for (const QString& path : benzPaths) {
    EXPECT_TRUE(path.contains("V11.50")) << path.toStdString();
  }
  EXPECT_EQ(CardVersions()["BENZ"], "V11.50");
  EXPECT_EQ(InstalledRows()["BENZ"], "V11.50");
  // Only the two ticked rows were fetched and left the list.
  EXPECT_EQ(RowNames(), QStringList({"EOBD", "TOYOTA", "SAS_HONDA", "TPMS"}));
}

TEST_F(UpdatePageTest, StopDuringADownloadEndsTheRunAndKeepsTheRow) {
  BuildCard(kMx808Card);
  OpenHost();
  TickOnly({"OS-SOFTWARE", "EOBD"});
  test_support::DevserverFault slow;
  slow.path = "/mirror/";
  slow.rate = 20000;
  ASSERT_TRUE(server_.SetFault(slow));

  QSignalSpy ended(Page(), &CUpdateDlg::RunEnded);
  Page()->Button()->click();
  ASSERT_TRUE(Page()->IsRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return List()->ItemText(0, kColumnStatus).endsWith('%'); }, 60000));

  Page()->Button()->click();  // stop
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));  // at once
  EXPECT_EQ(StopRequested.load(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60000));

  EXPECT_EQ(Page()->Status()->text(), Tx("FFFF04000005"));
  EXPECT_EQ(RowNames(), QStringList({"OS-SOFTWARE", "BENZ", "EOBD", "TOYOTA", "SAS_HONDA", "TPMS"}));
  EXPECT_EQ(List()->ItemText(0, kColumnStatus), Tx("FF0400000018"));
  EXPECT_TRUE(List()->GetCheck(0));
  EXPECT_TRUE(List()->GetCheck(RowOf("EOBD")));
  EXPECT_EQ(List()->ItemText(RowOf("EOBD"), kColumnStatus), Tx("FF0400000015"));  // never reached
  EXPECT_EQ(CardVersions()["OS-SOFTWARE"], "V9.00");
  EXPECT_TRUE(MirrorPaths().filter("/EOBD/").isEmpty());
  EXPECT_TRUE(Page()->Button()->isEnabled());
  EXPECT_TRUE(Page()->ProductSelector()->isEnabled());
}

TEST_F(UpdatePageTest, CardPulledDuringAnInstallationOffersTheRowAgainWhenTheCardIsBack) {
  BuildCard(
      "device MX80800654321 MX808\n"
      "system V10.20 EN DE\n"
      "language EN DE\n"
      "make Make\\EOBD V10.00 EN\n");
  OpenHost();
  ASSERT_GE(RowOf("EOBD"), 0);
  TickOnly({"EOBD"});

  // The moment the installation starts, the card goes: the drive table loses it, the watcher
  // notices, and the page's new drive list lacks the run's drive.
  std::atomic<bool> pulled{false};
  std::atomic<bool> noticed{false};
  const QString away = card_ + "_away";
  Page()->SetNoticeHook([&](const JobNotice& notice) {
    if (notice.message != msg::kInstallStarting || pulled.exchange(true)) return;
    QFile cards(cardsFile_);
    if (cards.open(QIODevice::WriteOnly | QIODevice::Truncate)) cards.write("[Cards]\n");
    cards.close();
    QDir().rename(card_, away);
    for (int i = 0; i < 300 && CardRemoved.load() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    noticed = CardRemoved.load() != 0;
  });

  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(pulled.load());
  EXPECT_TRUE(noticed.load());
  // The failure stays in view; the list of the card that went goes with it.
  EXPECT_EQ(Page()->Status()->text(), Tx("FF040000001B"));
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_EQ(host_->Installed()->List()->RowCount(), 0);
  EXPECT_EQ(Page()->DriveSelector()->count(), 0);
  EXPECT_EQ(Page()->ProductSelector()->count(), 0);  // no card, no tool
  EXPECT_FALSE(Page()->Button()->isEnabled());
  SaveScreenshot(host_.get(), "update_page_card_removed");

  // The card comes back: EOBD is offered again, ticked, ready for the next run.
  const int reads = host_->CardReads();
  ASSERT_TRUE(QDir().rename(away, card_));
  ASSERT_TRUE(cardbuilder::AddSimulatedCard(cardsFile_, 'T', card_));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->CardReads() > reads; }, 20000));
  QApplication::processEvents();
  EXPECT_EQ(Page()->DriveSelector()->count(), 1);
  EXPECT_EQ(Page()->ProductSelector()->count(), 1);
  ASSERT_GE(RowOf("EOBD"), 0);
  EXPECT_TRUE(List()->GetCheck(RowOf("EOBD")));
  EXPECT_TRUE(Page()->Button()->isEnabled());
  // What was written before the card went is not taken for an installation.
  EXPECT_NE(CardVersions()["EOBD"], "V10.20");
}

TEST_F(UpdatePageTest, SingleTickToolAsksBeforeTheRunAndNoStartsNothing) {
  BuildCard(
      "device MX31000123456 MX31\n"
      "system V8.10 EN\n"
      "language EN\n"
      "make Make\\EOBD V10.00 EN\n");
  OpenHost();
  ASSERT_EQ(Page()->ProductSelector()->currentText(), test_support::kDemoMx31Serial);
  // One make at a time: the rows start unticked, after a notice.
  EXPECT_TRUE(boxes_.Texts().contains(Tx("FFFF0D000000")));
  ASSERT_GE(RowOf("BENZ"), 0);
  for (int row = 0; row < List()->RowCount(); ++row) EXPECT_FALSE(List()->GetCheck(row));
  List()->ClickCell(RowOf("EOBD"), kColumnName);
  List()->ClickCell(RowOf("BENZ"), kColumnName);  // unticks EOBD
  EXPECT_EQ(List()->CheckedRows(), std::vector<int>{RowOf("BENZ")});

  const QStringList rowsBefore = RowNames();
  boxes_.Clear();
  server_.ClearRequests();
  boxes_.Answer(platform::IDNO);
  Page()->Button()->click();
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  const RecordingBoxes::Box asked = boxes_.Shown().front();
  EXPECT_EQ(asked.text, Tx("FFFF0D000001") + "\n\nBENZ");
  EXPECT_EQ(asked.caption, "Torvane");
  EXPECT_EQ(asked.flags, unsigned(platform::MB_YESNO | platform::MB_ICONQUESTION));
  EXPECT_FALSE(Page()->IsRunning());
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));
  EXPECT_TRUE(Page()->Button()->isEnabled());
  EXPECT_EQ(RowNames(), rowsBefore);
  EXPECT_EQ(List()->CheckedRows(), std::vector<int>{RowOf("BENZ")});
  EXPECT_EQ(CountRequests("PostBackServer"), 0);
  EXPECT_TRUE(MirrorPaths().isEmpty());
  EXPECT_EQ(Page()->ProductSelector()->count(), host_->Context().knownSerials.size());

  // Yes: the tool takes BENZ for good, the run installs it, and the list is built anew.
  const int refreshes = CountRequests("ProductUpdateInfro");
  boxes_.Clear();
  boxes_.Answer(platform::IDYES);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(CountRequests("PostBackServer"), 1);
  ASSERT_EQ(host_->SoftwareChanges().size(), 1u);
  EXPECT_EQ(host_->SoftwareChanges().front(),
            std::make_pair(QString(test_support::kDemoMx31Serial), QString("BENZ")));
  EXPECT_EQ(CardVersions()["BENZ"], "V12.00");
  EXPECT_EQ(CountRequests("ProductUpdateInfro"), refreshes + 1);  // 0x0870
  EXPECT_EQ(RowOf("BENZ"), -1);
  EXPECT_EQ(RowOf("TOYOTA"), -1);  // only the make it chose and the system are offered now
}

TEST_F(UpdatePageTest, NothingTickedStartsNothing) {
  BuildCard(kMx808Card);
  OpenHost();
  List()->SetAllChecks(false);
  ASSERT_EQ(List()->CheckedRows(), std::vector<int>{0});  // the system software is locked
  List()->LockCheck(0, false);
  List()->SetCheck(0, false);
  server_.ClearRequests();
  Page()->Button()->click();
  EXPECT_FALSE(Page()->IsRunning());
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));
  EXPECT_TRUE(MirrorPaths().isEmpty());
  EXPECT_EQ(CountRequests("ProductUpdateInfro"), 0);
}

TEST_F(UpdatePageTest, NewerClientIsHandedToTheUpdaterAndTheWindowCloses) {
  BuildCard(
      "device MX80800654321 MX808\n"
      "system V10.20 EN DE\n"
      "language EN DE\n");
  const QString archive = "Tools/UPDATETOOLS_V9.00_20250101_EN.zip";
  QDir().mkpath(server_.MirrorFolder() + "/Tools");
  ASSERT_TRUE(test_zip::WriteZip(server_.MirrorFolder() + "/" + archive,
                                 {test_zip::File("Torvane/Installer.exe", QByteArray(4096, 'x'))}));
  ASSERT_GT(server_.AddCatalogueEntry({{"software", "UPDATETOOLS"},
                                       {"version", "V9.00"},
                                       {"language", "EN"},
                                       {"file_path", archive},
                                       {"sd_path", "UPDATETOOLS"},
                                       {"release", "2025-01-01"},
                                       {"model", "MX808"}}),
            0);
  // A versioned portable copy, whose version torvane-updater can switch.
  ASSERT_TRUE(QDir().mkpath(program_.File("versions/V8.72")));
  ASSERT_TRUE(QFile::link("versions/V8.72", program_.File("current")));
  OpenHost();
  ASSERT_GE(RowOf("UPDATETOOLS"), 0) << RowNames().join(',').toStdString();
  TickOnly({"UPDATETOOLS"});
  const std::map<QString, QString> before = CardVersions();

  QSignalSpy finished(host_.get(), &QDialog::finished);
  ASSERT_TRUE(RunToEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host_->isVisible(); }, 10000));

  const auto calls = shell_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, "torvane-updater");
  EXPECT_EQ(calls[0].parameters, "KS_helpwith \"Update\\UPDATETOOLS_V9.00_20250101_EN.zip\"");
  EXPECT_TRUE(calls[0].directory.isEmpty());
  EXPECT_EQ(calls[0].show, platform::SW_HIDE);
  EXPECT_EQ(UpdateInProgress.load(), 0);
  EXPECT_EQ(CardVersions(), before);  // the client's own package never goes onto the card
  EXPECT_TRUE(QFile::exists(program_.File("Update/UPDATETOOLS_V9.00_20250101_EN.zip")));
}


TEST_F(UpdatePageTest, TheMainWindowRunsAnUpdateAndADeletionFromSignIn) {
  BuildCard(kMx808Card);
  CDovalinkDlg main;
  main.SetFreeSpaceQuery([](const QString&) { return std::optional<qint64>(qint64(1) << 40); });
  main.SetSignIn("demo", "demo123", "demo");
  main.show();
  main.RunFirstScan();
  main.WaitForCardRead();
  CUpdateDlg* page = main.UpdatePage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->List()->RowCount() == 6; }, 20000));
  EXPECT_EQ(page->ProductSelector()->currentText(), test_support::kDemoMx808Serial);

  QSignalSpy ended(page, &CUpdateDlg::RunEnded);
  page->Button()->click();
  ASSERT_TRUE(page->IsRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 120000));
  EXPECT_EQ(page->Status()->text(), Tx("FFFF04000004"));
  EXPECT_EQ(page->List()->RowCount(), 0);
  EXPECT_EQ(UpdateInProgress.load(), 0);

  // The installed page of the main window follows the run; a deletion reads the card again.
  main.ShowInstalledSubTab();
  CInstalledDlg* installed = main.InstalledPageWidget();
  ASSERT_EQ(installed->List()->RowCount(), 6);
  SaveScreenshot(&main, "installed_page_main_window");
  int toyota = -1;
  for (int row = 0; row < installed->List()->RowCount(); ++row) {
    if (installed->List()->ItemText(row, 1) == "TOYOTA") toyota = row;
  }
  ASSERT_GE(toyota, 0);
  installed->List()->ClickCell(toyota, 1);
  installed->DeleteButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.Texts().contains(Tx("FFFF08000000")); }, 60000));
  main.WaitForCardRead();
  QApplication::processEvents();
  EXPECT_EQ(CardVersions().count("TOYOTA"), 0u);
  EXPECT_EQ(installed->List()->RowCount(), 5);
  // TOYOTA is offered again.
  main.ShowUpdateSubTab();
  ASSERT_EQ(page->List()->RowCount(), 1);
  EXPECT_EQ(page->List()->ItemText(0, kColumnName), "TOYOTA");
  EXPECT_EQ(page->Progress()->value(), 0);  // the new list starts afresh
  SaveScreenshot(&main, "update_page_main_window");
}

}  // namespace
}  // namespace update_pages_test
