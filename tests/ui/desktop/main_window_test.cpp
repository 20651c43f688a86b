// The main window: the one-second first scan (drives, the account's tools, identification,
// pending deletions, pages, the download-cache check), tab selection by position, the sub-tab
// buttons and the page-switch message, drives coming and going, and the closing rule.
#include <QDir>
#include <QFile>
#include <QTest>

#include "desktop_fixture.h"
#include "platform/drives.h"
#include "platform/window_message.h"
#include "support/soap_stub_server.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin.h"
#include "ui/main_window.h"
#include "ui/pages/feedback_page.h"
#include "ui/pages/installed_page.h"
#include "ui/pages/print_page.h"
#include "ui/pages/update_page.h"
#include "ui/pages/userinfo_page.h"
#include "update/run_flags.h"

using namespace desktop_test;

namespace {

class MainWindowTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // No real removable drives: an empty mount table, and cards.cfg for simulated cards.
    program.Write("mountinfo", "");
    // Drive detection reads these three files instead of the system, so each test decides which
    // drives exist by writing them under the program folder.
    platform::SetDriveSources({program.File("mountinfo"), program.File("sys"), program.File("cards.cfg")});
    // The closing test sets this flag; clearing it here and again in TearDown keeps it from
    // reaching a later test's close.
    UpdateInProgress = 0;
  }
  void TearDown() override {
    UpdateInProgress = 0;
    // Empty sources after each test, so no later test inherits this fixture's files.
    platform::SetDriveSources({});
  }

  void UseCards(const std::vector<const TempCard*>& cards) {
    QByteArray text = "[Cards]\n";
    char letter = 'E';
    // Letters are handed out from E upward in list order, so two cards give "E=<first path>" and
    // "F=<second path>", and one card is always drive "E:\".
    for (const TempCard* card : cards) text += QByteArray(1, letter++) + "=" + card->Native().toUtf8() + "\n";
    program.Write("cards.cfg", text);
  }

  // The main window of the signed-in demo account after its first scan.
  std::unique_ptr<CDovalinkDlg> OpenSignedIn(const QByteArray& name = "demo") {
    auto main = std::make_unique<CDovalinkDlg>();
    // The first scan is run directly rather than waiting for the one-second timer, and the card
    // read it starts is awaited so the context is complete on return.
    main->SetSignIn(name, "demo123", name);
    main->RunFirstScan();
    main->WaitForCardRead();
    // Delivers work the scan queued on the event loop before the caller inspects the window.
    QCoreApplication::processEvents();
    return main;
  }
};

TEST_F(MainWindowTest, OpensWith950By700AndScansOneSecondLater) {
  StartServer();
  CDovalinkDlg main;
  main.SetSignIn("demo", "demo123");
  EXPECT_EQ(main.size(), QSize(950, 700));
  EXPECT_EQ(main.windowTitle(), "Torvane  V8.72");
  EXPECT_EQ(main.StatusText(), Tx("FFFF03000001"));
  // The close button is 46 wide and flush with the right edge: its left side is 950 - 46 = 904.
  EXPECT_EQ(main.CloseButton()->geometry(), QRect(950 - 46, 2, 46, 28));
  // The minimise button is 31 wide and starts at 950 - 77 = 873, so it ends at 904, right against
  // the close button.
  EXPECT_EQ(main.MinimiseButton()->geometry(), QRect(950 - 77, 2, 31, 28));
  // The timer starts only when the window is shown, not at construction.
  EXPECT_FALSE(main.FirstScanTimer()->isActive());

  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  EXPECT_TRUE(main.FirstScanTimer()->isActive());
  EXPECT_EQ(main.FirstScanTimer()->interval(), 1000);
  EXPECT_TRUE(main.FirstScanTimer()->isSingleShot());
  EXPECT_FALSE(main.PagesCreated());

  main.RunFirstScan();  // what the timer does when it fires
  // Running the scan by hand also stops the pending timer, so the scan does not run a second time.
  EXPECT_FALSE(main.FirstScanTimer()->isActive());
  EXPECT_TRUE(main.PagesCreated());
  // The status text set at construction is cleared once the scan has run.
  EXPECT_TRUE(main.StatusText().isEmpty());
  main.WaitForCardRead();
}

TEST_F(MainWindowTest, TheFirstScanLoadsTheToolsIdentifiesTheOneCardAndAppliesPendingDeletions) {
  StartServer();
  TempCard card(ToolCard(test_support::kDemoMx808Serial), TempCard::kNoDrive);
  card.Write("Scan/Make/AUDI/car.bmp", "BM");
  card.Write("Scan/Make/AUDI/version.txt", "V31.20\n");
  UseCards({&card});
  // A backslash path with CRLF line endings, relative to the card root; the first scan removes
  // that package folder's files.
  program.Write("DeleteFiles.txt", "Scan\\Make\\AUDI\r\n");

  auto main = OpenSignedIn();
  const MainContext& context = main->Context();
  // These are the boxes the failure test expects when the service is down (first) or the account
  // has no tools (second); neither appears for the demo account.
  EXPECT_FALSE(boxes.Texts().contains(Tx("FFFF04000001")));
  EXPECT_FALSE(boxes.Texts().contains(Tx("FFFF04000002")));
  EXPECT_EQ(context.drives, QStringList{"E:\\"});
  // With exactly one drive the card's serial is taken as identified; two drives or none leave this
  // list empty.
  EXPECT_EQ(context.knownSerials, QStringList{test_support::kDemoMx808Serial});
  ASSERT_EQ(context.products.size(), 2u);
  EXPECT_EQ(context.products[0].serialNumber, test_support::kDemoMx31Serial);
  EXPECT_EQ(context.products[0].serialId, test_support::kDemoMx31SerialId);
  // Ids follow the account's product list: MX31 is 1 and MX808 is 2, and a model the account lacks
  // gives no id.
  EXPECT_EQ(main->ProductIdOf("MX31"), 1);
  EXPECT_EQ(main->ProductIdOf("MX808"), 2);
  EXPECT_EQ(main->ProductIdOf("MX99"), std::nullopt);
  EXPECT_EQ(context.changeSoftware.at(test_support::kDemoMx31Serial), 1);
  // The tool found on the card is the one with 0 here; the account's other tool has 1.
  EXPECT_EQ(context.changeSoftware.at(test_support::kDemoMx808Serial), 0);
  EXPECT_TRUE(ServiceOperations().contains("UserProductInfo"));

  // The pending deletion took the AUDI package's marker and version off the card.
  EXPECT_FALSE(QFile::exists(card.Native("Scan/Make/AUDI/car.bmp")));
  EXPECT_FALSE(QFile::exists(card.Native("Scan/Make/AUDI/version.txt")));
  // Only the listed package goes; the BMW package that ToolCard places on the card stays.
  EXPECT_TRUE(QFile::exists(card.Native("Scan/Make/BMW/car.bmp")));

  // Pages: children of the main window, placed below the strip.
  ASSERT_TRUE(main->PagesCreated());
  // The installed page starts 40 pixels lower than the other pages, yet all of them end at y 680
  // and are 946 wide, which leaves a 2-pixel margin on each side of the 950 window.
  EXPECT_EQ(main->InstalledPageWidget()->geometry(), QRect(2, 180, 946, 500));
  for (QWidget* page : {static_cast<QWidget*>(main->UserinfoPage()),
                        static_cast<QWidget*>(main->FeedbackPage()),
                        static_cast<QWidget*>(main->PrintPage())}) {
    EXPECT_EQ(page->geometry(), QRect(2, 140, 946, 540));
    EXPECT_EQ(page->parentWidget(), main.get());
    EXPECT_FALSE(page->isVisibleTo(main.get()));
  }
  // After the scan the update page is the one shown, and it is ready for tab clicks.
  EXPECT_TRUE(main->UpdatePage()->isVisibleTo(main.get()));
  EXPECT_TRUE(main->UpdatePage()->IsReady());

  // The update page had the drive read: the inventory is in the context.
  ASSERT_TRUE(WaitUntil([&] {
    // The inventory arrives only after the update page's card read, so each poll waits for that
    // read again before looking.
    main->WaitForCardRead();
    return !context.packages.empty();
  }));
  bool bmw = false;
  for (const CardPackage& package : context.packages) bmw |= package.name == "BMW";
  EXPECT_TRUE(bmw);
}

TEST_F(MainWindowTest, SeveralDrivesOrNoneAreNotIdentified) {
  StartServer();
  TempCard first(ToolCard("TVN100000001"), TempCard::kNoDrive);
  TempCard second(ToolCard("TVN100000002"), TempCard::kNoDrive);
  UseCards({&first, &second});
  auto two = OpenSignedIn();
  EXPECT_EQ(two->Context().drives.size(), 2);
  EXPECT_TRUE(two->Context().knownSerials.isEmpty());
  // The first window is destroyed before the card list is rewritten for the second.
  two.reset();

  UseCards({});
  auto none = OpenSignedIn();
  EXPECT_TRUE(none->Context().drives.isEmpty());
  EXPECT_TRUE(none->PagesCreated());
  // With no drive, the account's two tools still load and the pages are still built.
  EXPECT_EQ(none->Context().products.size(), 2u);
}

TEST_F(MainWindowTest, WithoutASignInNothingIsAskedOfTheService) {
  StartServer();
  TempCard card(ToolCard(), TempCard::kNoDrive);
  UseCards({&card});
  CDovalinkDlg main;
  // An empty name and password count as no sign-in.
  main.SetSignIn({}, {});
  main.RunFirstScan();
  main.WaitForCardRead();
  EXPECT_FALSE(main.Context().signedIn);
  EXPECT_TRUE(ServiceOperations().isEmpty());
  EXPECT_TRUE(main.Context().products.empty());
  EXPECT_TRUE(main.Context().knownSerials.isEmpty());
  EXPECT_TRUE(main.PagesCreated());
}

TEST_F(MainWindowTest, ToolListFailuresAreShownAndTheWindowStaysUsable) {
  StartServer();
  struct Case {
    QByteArray account;
    QString text;
  };
  const Case cases[] = {
      {"nomail", Tx("FFFF04000002")},  // an account without tools
      {"nobody", Tx("FFFF09000005")},  // the service's own text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.toStdString());
    auto main = OpenSignedIn(c.account);
    // Take returns the texts shown since the last call and clears them, so each case sees only its
    // own box.
    EXPECT_EQ(boxes.Take(), QStringList{c.text});
    EXPECT_TRUE(main->Context().products.empty());
    EXPECT_TRUE(main->PagesCreated());
  }
  // With the server stopped the service cannot be reached, and a different box is expected.
  server.Stop();
  auto main = OpenSignedIn();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF04000001")});
  EXPECT_TRUE(main->PagesCreated());
}

TEST_F(MainWindowTest, TabsAreChosenByPositionOnceTheUpdatePageIsReady) {
  StartServer();
  CDovalinkDlg main;
  main.SetSignIn("demo", "demo123");
  // Before the first scan builds the pages, a click in the strip changes nothing.
  main.ClickAt(QPoint(400, 80));  // before the pages exist: nothing
  EXPECT_EQ(main.CurrentTab(), 0);
  main.RunFirstScan();
  main.WaitForCardRead();
  ASSERT_TRUE(main.UpdatePage()->IsReady());

  struct Click {
    QPoint at;
    int tab;
  };
  // Tabs are 190 wide from x 0: x 200 gives 200 / 190 = 1 and x 189 gives 0. Everything from 570
  // to the right edge at 949 is tab 3, including 760. The strip takes clicks from y 40 through
  // 139. Each row starts from the tab the row before it left, so a click that picks nothing keeps
  // that tab.
  const Click clicks[] = {
      {{200, 80}, 1},  {{189, 80}, 0},  {{190, 40}, 1},  {{380, 139}, 2},
      {{570, 100}, 3}, {{759, 60}, 3},  {{760, 60}, 3},  {{949, 60}, 3},
      {{10, 60}, 0},   {{300, 39}, 0},   // the title bar: a drag, no tab
      {{300, 140}, 0},                    // below the strip
      {{800, 120}, 3},
  };
  for (const Click& click : clicks) {
    SCOPED_TRACE(QString("%1,%2").arg(click.at.x()).arg(click.at.y()).toStdString());
    main.ClickAt(click.at);
    EXPECT_EQ(main.CurrentTab(), click.tab);
  }
}

TEST_F(MainWindowTest, EachTabShowsItsOwnPage) {
  StartServer();
  auto main = OpenSignedIn();
  QWidget* pages[] = {main->UpdatePage(), main->UserinfoPage(), main->FeedbackPage(), main->PrintPage()};
  for (int tab : {1, 2, 3, 0}) {
    SCOPED_TRACE(tab);
    // Clicks the middle of each 190-wide tab: tab 2 is clicked at x 2 * 190 + 95 = 475.
    main->ClickAt(QPoint(tab * 190 + 95, 90));
    ASSERT_EQ(main->CurrentTab(), tab);
    // Exactly one of the four pages is visible, the one for the chosen tab.
    for (int other = 0; other < 4; ++other) EXPECT_EQ(pages[other]->isVisibleTo(main.get()), other == tab);
    EXPECT_EQ(main->UpdateSubTabButton()->isVisibleTo(main.get()), tab == 0);
    EXPECT_EQ(main->InstalledSubTabButton()->isVisibleTo(main.get()), tab == 0);
    // The installed page stays hidden on every tab because its sub-tab was never chosen.
    EXPECT_FALSE(main->InstalledPageWidget()->isVisibleTo(main.get()));
  }
}

TEST_F(MainWindowTest, TheSubTabButtonsSwapTheUpdateAndInstalledPages) {
  StartServer();
  auto main = OpenSignedIn();
  main->InstalledSubTabButton()->click();
  EXPECT_TRUE(main->ShowingInstalled());
  EXPECT_TRUE(main->InstalledPageWidget()->isVisibleTo(main.get()));
  EXPECT_FALSE(main->UpdatePage()->isVisibleTo(main.get()));
  EXPECT_EQ(main->InstalledSubTabButton()->StripImage(), skin::kSubTabOn);
  EXPECT_EQ(main->UpdateSubTabButton()->StripImage(), skin::kSubTabOff);

  // Another tab and back: the installed page is still the one shown.
  main->SelectTab(2);
  EXPECT_FALSE(main->InstalledPageWidget()->isVisibleTo(main.get()));
  main->SelectTab(0);
  EXPECT_TRUE(main->InstalledPageWidget()->isVisibleTo(main.get()));

  main->UpdateSubTabButton()->click();
  EXPECT_FALSE(main->ShowingInstalled());
  EXPECT_TRUE(main->UpdatePage()->isVisibleTo(main.get()));
  EXPECT_FALSE(main->InstalledPageWidget()->isVisibleTo(main.get()));
  EXPECT_EQ(main->UpdateSubTabButton()->StripImage(), skin::kSubTabOn);
  EXPECT_EQ(main->InstalledSubTabButton()->StripImage(), skin::kSubTabOff);
}

TEST_F(MainWindowTest, ThePageSwitchMessageShowsOneGroupAndHidesAnother) {
  StartServer();
  auto main = OpenSignedIn();
  // The first argument names the group to show and the second the group to hide; the message is
  // posted, so events are processed before checking.
  PostWindowMessage(main.get(), msg::kPageSwitch, CDovalinkDlg::kGroupUserinfo, CDovalinkDlg::kGroupUpdate);
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->UserinfoPage()->isVisibleTo(main.get()));
  EXPECT_FALSE(main->UpdatePage()->isVisibleTo(main.get()));
  EXPECT_FALSE(main->UpdateSubTabButton()->isVisibleTo(main.get()));

  // A number that is no group shows nothing, but the group in the second argument is still hidden.
  PostWindowMessage(main.get(), msg::kPageSwitch, 7, CDovalinkDlg::kGroupUserinfo);  // 7: no group
  QCoreApplication::processEvents();
  EXPECT_FALSE(main->UserinfoPage()->isVisibleTo(main.get()));
  PostWindowMessage(main.get(), msg::kPageSwitch, CDovalinkDlg::kGroupPrint, 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(main->PrintPage()->isVisibleTo(main.get()));
}

TEST_F(MainWindowTest, DrivesComingAndGoingAreNoticed) {
  StartServer();
  UseCards({});
  auto main = OpenSignedIn();
  ASSERT_TRUE(main->Context().drives.isEmpty());
  {
    TempCard card(ToolCard(), TempCard::kNoDrive);
    UseCards({&card});
    // The drive watch reports changes asynchronously, so this polls until the rewritten card list
    // is noticed.
    EXPECT_TRUE(WaitUntil([&] { return main->Context().drives == QStringList{"E:\\"}; }));
  }
  // The card's folder is gone: the drive goes too.
  program.Write("cards.cfg", program.Read("cards.cfg") + "\n");
  EXPECT_TRUE(WaitUntil([&] { return main->Context().drives.isEmpty(); }));
}

TEST_F(MainWindowTest, ADriveWatchThatCannotStartIsReportedOnce) {
  platform::SetDriveSources({program.File("missing/mountinfo"), program.File("sys"),
                             program.File("missing/cards.cfg")});
  CDovalinkDlg main;
  main.SetSignIn({}, {});
  main.RunFirstScan();
  // The watch cannot start because both files are missing, and exactly one box is shown; the
  // window still builds its pages.
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF03000000")});
  EXPECT_TRUE(main.PagesCreated());
}

TEST_F(MainWindowTest, ASmallVolumeEmptiesTheDownloadCache) {
  struct Case {
    std::optional<qint64> freeMiB;
    bool emptied;
  };
  // The limit is 2048 MiB of free space: anything below empties the cache, while 2048 or more, or
  // free space that cannot be found, leaves it alone.
  const Case cases[] = {{2047, true}, {0, true}, {2048, false}, {100000, false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freeMiB ? *c.freeMiB : -1);
    program.Write("Update/part.zip", "partial");
    CDovalinkDlg main;
    main.SetFreeSpaceQuery([&](const QString& folder) -> std::optional<qint64> {
      // Free space is asked for the program folder.
      EXPECT_EQ(folder, program.Path());
      if (!c.freeMiB) return std::nullopt;
      // For 2047 the byte count is raised to 2047 * 1048576 + 1048575 = 2147483647, one byte short
      // of 2048 MiB, so the comparison is made in bytes, not in rounded mebibytes.
      return *c.freeMiB * (qint64(1) << 20) + (c.freeMiB == 2047 ? (qint64(1) << 20) - 1 : 0);
    });
    main.CheckCacheSpace();
    // Emptying removes the folder's files but keeps the Update folder.
    EXPECT_TRUE(QFileInfo(program.File("Update")).isDir());
    EXPECT_EQ(QFile::exists(program.File("Update/part.zip")), !c.emptied);
  }
}

TEST_F(MainWindowTest, ClosingDuringAnUpdateAsksFirst) {
  StartServer();
  auto main = OpenSignedIn();
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));

  UpdateInProgress = 1;
  // One answer for the close button and one for Escape: both ask, and No keeps the window open
  // each time.
  boxes.SetAnswers({platform::IDNO, platform::IDNO});
  main->CloseButton()->click();
  QTest::keyClick(main.get(), Qt::Key_Escape);
  EXPECT_TRUE(main->isVisible());
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF0400000A"));
  EXPECT_EQ(boxes.Shown()[0].caption, "Torvane");
  EXPECT_EQ(boxes.Shown()[0].flags, unsigned(platform::MB_YESNO | platform::MB_ICONWARNING));

  // With Yes the window closes as rejected, after a third question.
  boxes.SetAnswers({platform::IDYES});
  main->CloseButton()->click();
  EXPECT_FALSE(main->isVisible());
  EXPECT_EQ(main->result(), QDialog::Rejected);
  EXPECT_EQ(boxes.Shown().size(), 3u);
}

TEST_F(MainWindowTest, ClosingWithoutAnUpdateAsksNothing) {
  CDovalinkDlg main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  main.close();
  EXPECT_FALSE(main.isVisible());
  // With no update running, closing shows no box at all.
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(MainWindowTest, AChangedToolCarriesItsMake) {
  StartServer();
  auto main = OpenSignedIn();
  main->ProductSoftwareChanged(test_support::kDemoMx31Serial, "BMW");
  // The same make twice: the label carries it once, and the tool's flag is 0.
  main->ProductSoftwareChanged(test_support::kDemoMx31Serial, "BMW");
  EXPECT_EQ(main->Context().changeSoftware.at(test_support::kDemoMx31Serial), 0);
  EXPECT_EQ(main->Context().products[0].label, QString(test_support::kDemoMx31Serial) + "( MX31 ) - BMW");
}

}  // namespace
