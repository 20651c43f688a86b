// The update page and the card in the chosen drive: the tool selector follows the card, a card
// of a tool that is not the account's offers nothing, a run never starts on another tool's
// card, and a card that goes away takes its lists with it while a failed run stays in view.
#include <QComboBox>

#include "text/text_keys.h"
#include "ui/controls/static_ex.h"
#include "update_pages_fixture.h"

namespace update_pages_test {
namespace {

class UpdatePageCardTest : public UpdatePagesTest {
 protected:
  // A second simulated drive: a plain USB stick without any Scan folder.
  QString AddStick(QChar letter) {
    const QString stick = scratch_.filePath(QString("stick%1").arg(letter));
    EXPECT_TRUE(QDir().mkpath(stick));
    EXPECT_TRUE(cardbuilder::AddSimulatedCard(cardsFile_, letter, stick));
    return stick;
  }
  void OnlyDrives(const QList<QPair<QChar, QString>>& drives) {
    QFile cards(cardsFile_);
    ASSERT_TRUE(cards.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cards.write("[Cards]\n");
    cards.close();
    for (const auto& [letter, folder] : drives) {
      ASSERT_TRUE(cardbuilder::AddSimulatedCard(cardsFile_, letter, folder));
    }
  }
  // Waits until the page has taken a new drive list and read what it chose.
  bool WaitForReads(int reads) {
    const bool read = QTest::qWaitFor([&] { return host_->CardReads() > reads; }, 20000);
    QApplication::processEvents();
    return read;
  }
  int InstalledRowCount() const { return host_->Installed()->List()->RowCount(); }
};

// The demo account with a second tool; the card that arrives after start-up is the second
// tool's, while the selector offered the account's tools in their order.
TEST_F(UpdatePageCardTest, TheToolSelectorFollowsACardInsertedAfterStartUp) {
  ASSERT_GT(server_.AddTool(test_support::kDemoLogin, "MX808", "MX80866666666"), 0);
  host_ = std::make_unique<HostWindow>(SignedIn());
  host_->Open();
  QApplication::processEvents();
  ASSERT_EQ(Page()->DriveSelector()->count(), 0);

  const int reads = host_->CardReads();
  BuildCard("device MX80866666666 MX808\nsystem V9.00 EN\nlanguage EN\n");
  host_->ScanDrives();
  ASSERT_TRUE(WaitForReads(reads));

  EXPECT_EQ(Page()->ProductSelector()->currentText().trimmed(), "MX80866666666");
  EXPECT_EQ(Page()->Cat().LastIndex(), Page()->ProductSelector()->currentIndex());
}

// A card whose serial is none of the account's tools: a message, no catalogue, no update.
TEST_F(UpdatePageCardTest, ACardOfAToolOutsideTheAccountOffersNothing) {
  BuildCard("device XX12345678901 MX808\nsystem V9.00 EN\nlanguage EN\nmake Make\\EOBD V1.00 EN\n");
  host_ = std::make_unique<HostWindow>(SignedIn());
  host_->Open();
  ASSERT_TRUE(QTest::qWaitFor([this] { return host_->CardReads() > 0; }, 20000));
  QApplication::processEvents();

  EXPECT_EQ(Page()->Status()->text(),
            Tx(text_keys::kCardOfUnknownTool).arg("T:", "XX12345678901"));
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(Page()->Button()->isEnabled());
  EXPECT_EQ(CountRequests("ProductUpdateInfro"), 0);
}

// The card is swapped for another tool's behind the page's back: the run does not start.
TEST_F(UpdatePageCardTest, ARunNeverStartsOnAnotherToolsCard) {
  BuildCard(kMx808Card);
  OpenHost();
  ASSERT_GT(List()->RowCount(), 0);
  QFile device(card_ + "/Scan/" + kDeviceFileName);
  ASSERT_TRUE(device.open(QIODevice::WriteOnly | QIODevice::Truncate));
  device.write("[Device]\nSerial=MX80899999999\nModel=MX808\n");
  device.close();
  server_.ClearRequests();

  Page()->Button()->click();

  EXPECT_FALSE(Page()->IsRunning());
  EXPECT_EQ(Page()->Status()->text(),
            Tx(text_keys::kCardOfOtherTool).arg("T:", "MX80899999999", "MX80800654321"));
  EXPECT_EQ(Page()->Button()->Caption(), Tx("FF0400000013"));
  EXPECT_TRUE(MirrorPaths().isEmpty());
  EXPECT_EQ(CountRequests("PostBackServer"), 0);
}

// The card is pulled during a download while a USB stick stays: the run ends with the card's
// removal, and nothing of the stick replaces what the user must see.
TEST_F(UpdatePageCardTest, ACardPulledWhileAnotherDriveStaysEndsWithTheRemoval) {
  BuildCard(kMx808Card);
  const QString stick = AddStick('U');
  OpenHost();
  ASSERT_EQ(Page()->DriveSelector()->count(), 2);
  ASSERT_EQ(Page()->CardRoot(), "T:\\");
  ASSERT_GT(InstalledRowCount(), 0);
  TickOnly({"EOBD"});
  SlowMirror();

  QSignalSpy ended(Page(), &CUpdateDlg::RunEnded);
  ASSERT_TRUE(StartAndWaitForDownload("EOBD"));
  OnlyDrives({{'U', stick}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60000));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();

  EXPECT_EQ(Page()->Status()->text(), Tx("FFFF04000009"));
  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(Page()->Button()->isEnabled());
  EXPECT_EQ(InstalledRowCount(), 0);
  EXPECT_FALSE(host_->Installed()->DeleteButton()->isEnabled());
  EXPECT_FALSE(QFileInfo::exists(stick + "/Scan")) << "the stick was not picked";
}

// The chosen card goes away without a run: its update list and installed page go with it.
TEST_F(UpdatePageCardTest, AChosenCardThatGoesTakesItsListsAlong) {
  BuildCard(kMx808Card);
  OpenHost();
  ASSERT_GT(List()->RowCount(), 0);
  ASSERT_GT(InstalledRowCount(), 0);

  OnlyDrives({});
  host_->ScanDrives();
  QApplication::processEvents();

  EXPECT_EQ(List()->RowCount(), 0);
  EXPECT_FALSE(Page()->Button()->isEnabled());
  EXPECT_EQ(InstalledRowCount(), 0);
  EXPECT_FALSE(host_->Installed()->DeleteButton()->isEnabled());
}

// A stopped run's statuses do not stay in the rows of the next run.
TEST_F(UpdatePageCardTest, ANewRunStartsWithoutTheStatusesOfTheLastOne) {
  BuildCard(kMx808Card);
  OpenHost();
  TickOnly({"OS-SOFTWARE", "BENZ"});
  SlowMirror("/mirror/Make/BENZ/");
  QSignalSpy ended(Page(), &CUpdateDlg::RunEnded);
  ASSERT_TRUE(StartAndWaitForDownload("BENZ"));
  Page()->Button()->click();  // stop
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60000));
  const int benz = RowOf("BENZ");
  ASSERT_EQ(List()->ItemText(benz, kColumnStatus), Tx("FF0400000018"));
  ASSERT_FALSE(List()->ItemText(benz, kColumnSize).isEmpty());

  // The next run takes EOBD; BENZ's row shows no failure of the run before.
  TickOnly({"EOBD"});
  Page()->Button()->click();
  ASSERT_TRUE(Page()->IsRunning());
  EXPECT_TRUE(QTest::qWaitFor([&] { return List()->ItemText(benz, kColumnStatus) == Tx("FF0400000015"); }, 5000))
      << List()->ItemText(benz, kColumnStatus).toStdString();
  EXPECT_TRUE(List()->ItemText(benz, kColumnSize).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 1; }, 60000));
}

}  // namespace
}  // namespace update_pages_test
