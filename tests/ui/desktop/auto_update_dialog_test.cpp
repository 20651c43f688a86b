// The installer download of the self-update: the file lands in the program folder and the
// installer is started hidden with the program folder; a failed download starts nothing.
#include <QFile>
#include <QTest>

#include "support/fake_clock.h"
#include "support/zip_builder.h"
#include "ui/auto_update_dlg.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/static_ex.h"
#include "desktop_fixture.h"

using namespace desktop_test;

namespace {

// Starts the devserver in every test's set-up, so the dialog can download from
// server.DownloadLink(). shell records the launch requests that the tests read through Calls().
class AutoUpdateDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    StartServer();
  }
  RecordingShell shell;
};

TEST_F(AutoUpdateDialogTest, OpensSmallWithItsTitleAndStatus) {
  CAutoUpdateDlg dialog(server.DownloadLink() + "Installer.exe");
  // Read right after construction, without show(): the size and status geometry are fixed, and
  // IsBusy is already true.
  EXPECT_EQ(dialog.size(), QSize(300, 150));
  EXPECT_EQ(dialog.TitleText(), Tx("FF0400000013"));
  EXPECT_EQ(dialog.StatusText(), Tx("FF0400000016"));
  EXPECT_EQ(dialog.Status()->geometry(), QRect(5, 45, 290, 100));
  EXPECT_TRUE(dialog.IsBusy());
}

TEST_F(AutoUpdateDialogTest, DownloadsTheInstallerAndStartsItHidden) {
  CAutoUpdateDlg dialog(server.DownloadLink() + "Installer.exe");
  dialog.show();  // opening starts the download
  // The dialog signals success by closing with Accepted. WaitUntil gives the download up to its
  // default 30 seconds.
  ASSERT_TRUE(WaitUntil([&] { return dialog.result() == QDialog::Accepted; }));
  EXPECT_FALSE(dialog.IsBusy());
  EXPECT_FALSE(dialog.isVisible());

  QFile served(server.DownloadFolder() + "/Installer.exe");
  ASSERT_TRUE(served.open(QIODevice::ReadOnly));
  // The bytes saved in the program folder must match the served file exactly.
  EXPECT_EQ(program.Read("Installer.exe"), served.readAll());

  ASSERT_EQ(shell.Calls().size(), 1u);
  EXPECT_EQ(shell.Calls()[0].verb, "open");
  EXPECT_EQ(shell.Calls()[0].file, "Installer.exe");
  // The program folder goes in as one quoted parameter, so a path with blanks stays one argument.
  EXPECT_EQ(shell.Calls()[0].parameters, "\"" + program.Path() + "\"");
  EXPECT_TRUE(shell.Calls()[0].directory.isEmpty());
  EXPECT_EQ(shell.Calls()[0].show, platform::SW_HIDE);
}

TEST_F(AutoUpdateDialogTest, AFailedDownloadSaysSoAndStartsNothing) {
  // Created before the dialog so that the retry waits of the failed download are recorded on it.
  test_support::FakeClock clock;
  CAutoUpdateDlg dialog(server.DownloadLink() + "Missing.exe");
  // StartDownload is called directly, without showing the window.
  dialog.StartDownload();
  ASSERT_TRUE(WaitUntil([&] { return !dialog.IsBusy(); }));
  // Missing.exe is not in the server's download folder, so every attempt fails.
  EXPECT_EQ(dialog.StatusText(), Tx("FFFF04000006"));
  EXPECT_TRUE(shell.Calls().empty());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // Ten attempts one second apart, waited on the fake clock.
  EXPECT_FALSE(clock.Waits().empty());

  // Now the window may be closed.
  dialog.show();
  dialog.CloseButton()->click();
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(AutoUpdateDialogTest, AnInstallerThatCannotBeStartedIsReported) {
  // The first shell launch reports failure, so the downloaded installer cannot be started.
  shell.SetAnswers({false});
  CAutoUpdateDlg dialog(server.DownloadLink() + "Installer.exe");
  dialog.StartDownload();
  ASSERT_TRUE(WaitUntil([&] { return !dialog.IsBusy(); }));
  QCoreApplication::processEvents();
  // The text's %s placeholder is replaced by the installer's file name.
  EXPECT_EQ(dialog.StatusText(), Tx("FFEE0A000001").replace("%s", "Installer.exe"));
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(AutoUpdateDialogTest, AnInstallerForAnotherSystemIsNotStartedAndTheClientGoesOn) {
  // Writes this file into the server's download folder so the dialog downloads it. The dialog must
  // then refuse to launch it and show its own text.
  ASSERT_TRUE(test_zip::WriteFile(server.DownloadFolder() + "/Setup.exe", "MZ\x90\x00 windows"));
  CAutoUpdateDlg dialog(server.DownloadLink() + "Setup.exe");
  dialog.StartDownload();
  ASSERT_TRUE(WaitUntil([&] { return !dialog.IsBusy(); }));
  QCoreApplication::processEvents();
  // Uses a different text key from the failed launch above, and no shell call is made at all.
  EXPECT_EQ(dialog.StatusText(), Tx("FFEE0A000011").replace("%s", "Setup.exe"));
  EXPECT_TRUE(shell.Calls().empty());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

}  // namespace
