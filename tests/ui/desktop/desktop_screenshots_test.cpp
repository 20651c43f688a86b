// Renders every desktop window into build/screenshots/desktop_*.png, so the sign-in,
// registration, recovery, self-update and main windows can be looked at side by side.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "desktop_fixture.h"
#include "platform/drives.h"
#include "ui/auto_update_dlg.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/forget_dlg.h"
#include "ui/login_dlg.h"
#include "ui/main_window.h"
#include "ui/register_dlg.h"
#include "ui/screenshot.h"
#include "ui/verification_dlg.h"

using namespace desktop_test;

namespace {

// Writes the widget to a desktop_ file. An empty returned path or a zero-byte file both fail the
// test.
class DesktopScreenshots : public DesktopTest {
 protected:
  void Save(QWidget* widget, const QString& name) {
    const QString file = SaveScreenshot(widget, "desktop_" + name);
    EXPECT_FALSE(file.isEmpty()) << name.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 0);
  }
};

// Each dialog lives in its own scope, so it is destroyed before the next one opens.
TEST_F(DesktopScreenshots, SignInAndAccountWindows) {
  StartServer();
  {
    CLoginDlg login;
    Save(&login, "login");
    // Fields are filled with setText rather than typed, so the sample values are not cut by the
    // edits' length limits or input filters.
    login.NameEdit()->setText("demo");
    login.PasswordEdit()->setText("demo123");
    login.RememberBox()->setChecked(true);
    Save(&login, "login_filled");
  }
  {
    CForgetDlg forget;
    Save(&forget, "forget_step0");
    forget.NameEdit()->setText("demo");
    // Switches to the second step directly instead of through OnSend.
    forget.ShowStep(1);
    forget.CodeEdit()->setText("482913");
    Save(&forget, "forget_step1");
  }
  {
    CRegisterDlg registration;
    Save(&registration, "register");
    registration.Edit(CRegisterDlg::kLoginName)->setText("ada.byron");
    registration.Edit(CRegisterDlg::kPassword)->setText("secret99");
    registration.Edit(CRegisterDlg::kPasswordAgain)->setText("secret99");
    registration.Edit(CRegisterDlg::kFirstName)->setText("Ada");
    registration.Edit(CRegisterDlg::kLastName)->setText("Byron");
    registration.Edit(CRegisterDlg::kEmail)->setText("ada@example.org");
    registration.Edit(CRegisterDlg::kTelephone)->setText("+44 20 7946 0000");
    registration.Edit(CRegisterDlg::kCountry)->setText("United Kingdom");
    registration.Edit(CRegisterDlg::kCity)->setText("London");
    Save(&registration, "register_filled");
    registration.done(QDialog::Rejected);  // no draft from a screenshot
  }
  {
    CSubmitVerificationDlg verify;
    verify.SetLoginName("ada.byron");
    verify.CodeEdit()->setText("482913");
    Save(&verify, "verification");
  }
  {
    // Declared before the dialog, so it still records if the dialog starts the installer before
    // the scope ends.
    RecordingShell shell;  // the installer is never started from here
    CAutoUpdateDlg download(server.DownloadLink() + "Installer.exe");
    Save(&download, "self_update");  // showing it starts the download
    // Waits until the download stops before the scope ends and the dialog is destroyed. Whether it
    // finished in time is not checked.
    WaitUntil([&] { return !download.IsBusy(); });
  }
}

TEST_F(DesktopScreenshots, MainWindowAndItsTabs) {
  StartServer();
  // The demo's MX808 on a simulated card with two packages.
  const TempCard card(ToolCard(test_support::kDemoMx808Serial), TempCard::kNoDrive);
  // The empty mountinfo and the cards.cfg entry for E make the simulated card show up as a drive
  // once SetDriveSources points the drive lookup at these files.
  program.Write("mountinfo", "");
  program.Write("cards.cfg", "[Cards]\nE=" + card.Native().toUtf8() + "\n");
  platform::SetDriveSources({program.File("mountinfo"), program.File("sys"), program.File("cards.cfg")});

  {
    CDovalinkDlg main;
    main.SetSignIn("demo", "demo123", "demo");
    // Taken before RunFirstScan, while the status line still shows the scan about to start.
    Save(&main, "main_scanning");  // the status line before the first scan
    main.RunFirstScan();
    // WaitForCardRead runs inside the predicate, so it is called again on every poll until
    // packages have been read from the card.
    WaitUntil([&] {
      main.WaitForCardRead();
      return !main.Context().packages.empty();
    });
    QCoreApplication::processEvents();
    Save(&main, "main_update");
    main.ShowInstalledSubTab();
    Save(&main, "main_installed");
    main.ShowUpdateSubTab();
    // Slot 0 stays unused because the loop starts at tab 1; tab 0 was already saved as main_update
    // and main_installed.
    const char* names[] = {"", "main_userinfo", "main_feedback", "main_print"};
    for (int tab = 1; tab < 4; ++tab) {
      main.SelectTab(tab);
      QCoreApplication::processEvents();
      Save(&main, names[tab]);
    }
  }
  {
    CDovalinkDlg signedOut;
    // Empty sign-in values give the window as seen without a signed-in account.
    signedOut.SetSignIn({}, {});
    Save(&signedOut, "main_not_signed_in");
  }
  // Clears the drive sources set above so they do not carry over to later tests in the same
  // process.
  platform::SetDriveSources({});
}

}  // namespace
