// The sign-in window against the devserver: success and every failure text, the remembered
// sign-in in user.tmp, the prompt for an unverified address, Enter and Escape.
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include "config/config.h"
#include "platform/ini_file.h"
#include "startup/program_setup.h"
#include "support/devserver_process.h"
#include "support/soap_stub_server.h"
#include "text/text_keys.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/login_dlg.h"
#include "service/remember_file.h"
#include "service/my_soap.h"
#include "service/requests.h"
#include "text/language.h"
#include "ui/main_window.h"
#include "ui/pages/userinfo_page.h"
#include "ui/verification_dlg.h"
#include "desktop_fixture.h"

using namespace desktop_test;

namespace {

// Sign-in tests against the devserver. SignIn fills the fields with setText, so the edits' typing
// limits don't apply.
class LoginDialogTest : public DesktopTest {
 protected:
  // Types name and password, presses the button and waits until the exchange is over.
  void SignIn(CLoginDlg& login, const QString& name, const QString& password) {
    login.NameEdit()->setText(name);
    login.PasswordEdit()->setText(password);
    login.StartLogin();
    // The first wait ends the network exchange. The second waits for its result to be handled:
    // either the dialog was accepted or the sign-in button is enabled again after the message.
    ASSERT_TRUE(WaitUntil([&] { return !login.IsLoggingIn(); }));
    // The result message has been handled once the controls are usable again or it closed.
    ASSERT_TRUE(WaitUntil([&] { return login.result() == QDialog::Accepted || login.LoginButton()->isEnabled(); }));
  }
};

TEST_F(LoginDialogTest, SignsInAndKeepsWhatTheMainWindowNeeds) {
  StartServer();
  CLoginDlg login;
  SignIn(login, "demo", "demo123");
  EXPECT_EQ(login.result(), QDialog::Accepted);
  EXPECT_EQ(login.LoginNameUtf8(), "demo");
  // The ASCII password has the same bytes in any code page, so the plain string can be compared.
  EXPECT_EQ(login.PasswordCodePage(), "demo123");
  EXPECT_EQ(login.DisplayNameUtf8(), "demo");
  EXPECT_TRUE(boxes.Shown().empty());
  // Exactly one service call, and no message box on success.
  EXPECT_EQ(ServiceOperations(), QStringList{"UserLogin"});
}

// Registration and password reset trim the name and password; blanks typed around them at the
// sign-in must not lock the account out, and the main window gets the account's own values.
TEST_F(LoginDialogTest, BlanksAroundTheNameAndPasswordAreNotPartOfThem) {
  StartServer();
  CLoginDlg login;
  // The blanks around both values are trimmed before the request is sent, and the trimmed values
  // are what the dialog hands on.
  SignIn(login, " demo ", "  demo123 ");
  EXPECT_EQ(login.result(), QDialog::Accepted);
  EXPECT_EQ(login.LoginNameUtf8(), "demo");
  EXPECT_EQ(login.PasswordCodePage(), "demo123");
  EXPECT_TRUE(boxes.Shown().empty());
}

// Under German the language's code page (1252) cannot hold a Polish letter. The password reaches
// the main window as typed all the same: saving the account details sends it to the service
// again, and a password turned into question marks there would be refused.
TEST_F(LoginDialogTest, APasswordOutsideTheCodePageReachesTheMainWindowWhole) {
  StartServer();
  const QString password = QString::fromUtf8("Łódź123");
  // Sets the account password through the service's find-password and reset calls, using the code
  // the devserver mailed. The dialog is bypassed, and each call must return msgCode 1.
  auto setPassword = [&](const QString& next) {
    CMySoap soap;
    soap.OEM_UserFindPassword(ToUtf8(FindPasswordRequest("demo")));
    ASSERT_EQ(soap.msgCode, 1);
    soap.OEM_UserResetPassword(
        ToUtf8(ResetPasswordRequest("demo", next, server.LatestMailCode("demo"))));
    ASSERT_EQ(soap.msgCode, 1);
  };
  setPassword(password);
  // Writes the language setting to the config and copies in its text library, so the reset
  // language can load its texts.
  ASSERT_TRUE(platform::WritePrivateProfileString("Setting", "Language", "11", DovalinkCfgPath()));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TORVANE_PROGRAM_DIR "/language/de_text.cbf"),
                          program.File("language/de_text.cbf")));
  ResetLanguageForTests();
  // Both caches are reset so the language and the texts are read again from the changed config.
  ResetTextLibraryForTests();
  ASSERT_EQ(Language().codePage, 1252u);
  // The two texts must differ, or the check on the save message below could not tell success from
  // refusal.
  ASSERT_NE(Tx(text_keys::kDetailsSaved), Tx(text_keys::kWrongLoginOrPassword));

  CLoginDlg login;
  SignIn(login, "demo", password);
  EXPECT_EQ(login.result(), QDialog::Accepted);
  CDovalinkDlg main;
  // The main window gets Password(), the password as typed, not the code-page version.
  main.SetSignIn(login.DisplayNameUtf8(), login.Password(), login.LoginNameUtf8());
  EXPECT_EQ(main.Context().accountPassword, password);

  CUserinfoDlg details(main.Context(), nullptr);
  details.Fill();
  // Drops the messages raised while filling the page and the requests made so far, so only the
  // save's effects are checked.
  boxes.Take();
  server.ClearRequests();
  details.Save();
  EXPECT_EQ(boxes.Take(), QStringList{Tx(text_keys::kDetailsSaved)});
  const QJsonArray sent = server.Requests("/webs");
  ASSERT_EQ(sent.size(), 1);
  // The body sent to the service must contain the password in UTF-8 with its Polish letters
  // intact.
  EXPECT_TRUE(sent[0].toObject().value("body").toString().contains(
      QString::fromUtf8("\"login_pwd\":\"Łódź123\"")));

  // Restores the default language and the demo123 password that the other sign-in tests use.
  ResetLanguageForTests();
  ResetTextLibraryForTests();
  setPassword("demo123");
}

TEST_F(LoginDialogTest, EachFailureShowsItsTextAndLeavesTheDialogUsable) {
  struct Case {
    const char* name;
    const char* password;
    const char* key;
    bool serviceCalled;
    bool passwordCleared;
  };
  // Empty name or empty password fail before any request. A wrong password and an unknown name
  // both reach the service, get the same text and have the password field cleared.
  const Case cases[] = {
      {"", "demo123", "FFFF01000000", false, false},
      {"demo", "", "FFFF01000001", false, false},
      {"demo", "wrong-one", "FFFF01000002", true, true},
      {"nobody", "demo123", "FFFF01000002", true, true},
  };
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    server.ClearRequests();
    CLoginDlg login;
    SignIn(login, c.name, c.password);
    EXPECT_NE(login.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Take(), QStringList{Tx(c.key)});
    EXPECT_EQ(ServiceOperations().size(), c.serviceCalled ? 1 : 0);
    // The field is empty either because the dialog cleared it or because the case left it empty
    // from the start.
    EXPECT_EQ(login.PasswordEdit()->text().isEmpty(), c.passwordCleared || !*c.password);
    // The button caption is back to its idle text after each failure.
    EXPECT_EQ(login.LoginButton()->text(), Tx("FF0100000004"));
    for (QWidget* w : std::initializer_list<QWidget*>{login.NameEdit(), login.PasswordEdit(),
                                                      login.RememberBox(), login.LoginButton(),
                                                      login.RegisterLink(), login.ForgotLink()}) {
      EXPECT_TRUE(w->isEnabled());
    }
  }
}

TEST_F(LoginDialogTest, AnUnreachableServiceShowsTheConnectionText) {
  // Points the service endpoint at an unused loopback port, so the connection fails. The devserver
  // is not started in this test.
  program.Write("Dovalink.cfg", QString("[Service]\r\nEndpoint=http://127.0.0.1:%1/webs/WebService.asmx\r\n")
                                    .arg(test_support::UnusedLoopbackPort())
                                    .toUtf8());
  CLoginDlg login;
  SignIn(login, "demo", "demo123");
  EXPECT_NE(login.result(), QDialog::Accepted);
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF00000000")});
  // Unlike a refused password, a connection failure leaves the typed password in place.
  EXPECT_EQ(login.PasswordEdit()->text(), "demo123");
}

TEST_F(LoginDialogTest, WhileSigningInTheControlsAreLockedAndTheCaptionSaysSo) {
  StartServer();
  CLoginDlg login;
  login.NameEdit()->setText("demo");
  login.PasswordEdit()->setText("demo123");
  login.StartLogin();
  // StartLogin changes the caption and locks the controls at once, before the exchange ends.
  EXPECT_EQ(login.LoginButton()->text(), Tx("FF0100000007"));
  EXPECT_FALSE(login.NameEdit()->isEnabled());
  EXPECT_FALSE(login.PasswordEdit()->isEnabled());
  EXPECT_FALSE(login.RememberBox()->isEnabled());
  EXPECT_FALSE(login.LoginButton()->isEnabled());
  EXPECT_FALSE(login.RegisterLink()->isEnabled());
  EXPECT_FALSE(login.ForgotLink()->isEnabled());
  login.StartLogin();  // a second press while one runs starts nothing
  ASSERT_TRUE(WaitUntil([&] { return login.result() == QDialog::Accepted; }));
  // The second press during the running sign-in added no request: only one UserLogin arrived.
  EXPECT_EQ(ServiceOperations().count("UserLogin"), 1);
}

TEST_F(LoginDialogTest, RememberingWritesTheMaskedFileOwnerOnlyAndReopeningShowsIt) {
  StartServer();
  {
    CLoginDlg login;
    EXPECT_FALSE(login.RememberBox()->isChecked());
    login.RememberBox()->setChecked(true);
    SignIn(login, "demo", "demo123");
    ASSERT_EQ(login.result(), QDialog::Accepted);
  }
  const QByteArray bytes = program.Read("user.tmp");
  // The file holds the 4 name bytes, a fixed 8-byte separator and the 7 password bytes.
  ASSERT_EQ(bytes.size(), 4 + 8 + 7);
  EXPECT_EQ(bytes.mid(4, 8), QByteArray::fromHex("CCCDCECFD0D1D2D3"));
  QByteArray name = bytes.left(4), password = bytes.mid(12);
  // Each byte is XORed with its mask; XOR applied twice gives the byte back, so this recovers the
  // clear text.
  for (char& c : name) c = char(uchar(c) ^ kRememberNameMask);
  for (char& c : password) c = char(uchar(c) ^ kRememberPasswordMask);
  EXPECT_EQ(name, "demo");
  EXPECT_EQ(password, "demo123");
  EXPECT_NE(bytes.left(4), "demo");  // not in clear
  // All group and other permission bits must be cleared; the owner keeps read access.
  const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(QFile::permissions(program.File("user.tmp")) & others, 0);
  EXPECT_TRUE(QFile::permissions(program.File("user.tmp")) & QFileDevice::ReadOwner);

  // A new dialog reads the file back and fills both fields and the check box.
  CLoginDlg again;
  EXPECT_EQ(again.NameEdit()->text(), "demo");
  EXPECT_EQ(again.PasswordEdit()->text(), "demo123");
  EXPECT_TRUE(again.RememberBox()->isChecked());
}

TEST_F(LoginDialogTest, AnOlderRememberFileReadableByOthersBecomesOwnerOnly) {
  StartServer();
  // An existing file with the given name and password is made readable by group and others before
  // the dialog opens.
  program.Write("user.tmp", EncodeRememberFile({"old", "old-password"}));
  QFile::setPermissions(program.File("user.tmp"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
  CLoginDlg login;
  ASSERT_TRUE(login.RememberBox()->isChecked());
  SignIn(login, "demo", "demo123");
  ASSERT_EQ(login.result(), QDialog::Accepted);
  // A successful sign-in rewrites the file without the group and other read bits.
  EXPECT_EQ(QFile::permissions(program.File("user.tmp")) &
                (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            0);
  // The rewritten file holds the account just signed in, not the old one.
  EXPECT_EQ(DecodeRememberFile(program.Read("user.tmp"))->nameUtf8, "demo");
}

TEST_F(LoginDialogTest, SigningInWithTheBoxClearedDeletesTheFile) {
  StartServer();
  // The check box is ticked on opening because the file exists.
  program.Write("user.tmp", EncodeRememberFile({"demo", "demo123"}));
  CLoginDlg login;
  ASSERT_TRUE(login.RememberBox()->isChecked());
  login.RememberBox()->setChecked(false);
  SignIn(login, "demo", "demo123");
  ASSERT_EQ(login.result(), QDialog::Accepted);
  EXPECT_FALSE(QFile::exists(program.File("user.tmp")));
}

TEST_F(LoginDialogTest, AFailedSignInLeavesTheRememberedFileAlone) {
  StartServer();
  const QByteArray remembered = EncodeRememberFile({"demo", "demo123"});
  program.Write("user.tmp", remembered);
  CLoginDlg login;
  login.RememberBox()->setChecked(false);
  SignIn(login, "demo", "wrong-one");
  // The box was cleared, but the sign-in failed, so the file keeps every byte.
  EXPECT_EQ(program.Read("user.tmp"), remembered);
}

TEST_F(LoginDialogTest, ARememberFileWithoutTheSeparatorIsIgnored) {
  // Plain text with no separator, the first seven separator bytes (one short of a full separator)
  // and an empty file: none of them fill the fields or tick the box.
  const QByteArray cases[] = {QByteArray("no separator here"), QByteArray::fromHex("CCCDCECFD0D1D2"),
                              QByteArray()};
  for (const QByteArray& bytes : cases) {
    program.Write("user.tmp", bytes);
    CLoginDlg login;
    EXPECT_TRUE(login.NameEdit()->text().isEmpty());
    EXPECT_TRUE(login.PasswordEdit()->text().isEmpty());
    EXPECT_FALSE(login.RememberBox()->isChecked());
  }
}

TEST(RememberFileTest, SplitsAtTheFirstSeparator) {
  const QByteArray separator = RememberSeparator();
  // A non-ASCII UTF-8 name and a password ending in the separator's own bytes. The split at the
  // first separator keeps the name whole.
  const auto decoded = DecodeRememberFile(EncodeRememberFile({"\xC3\xA9mile", QByteArray("pw") + separator}));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->nameUtf8, "\xC3\xA9mile");
  // The password's own bytes never form the separator once masked... but if they did, the
  // first occurrence decides, and the rest belongs to the password.
  const auto empty = DecodeRememberFile(separator);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->nameUtf8.isEmpty());
  EXPECT_TRUE(empty->password.isEmpty());
}

TEST_F(LoginDialogTest, AnUnverifiedAccountIsAskedForItsCodeAndSignedInWhateverTheAnswer) {
  StartServer();
  // Cancel: no verification dialog, signed in.
  {
    // Cancel answers the prompt for the unverified address.
    boxes.SetAnswers({platform::IDCANCEL});
    CLoginDlg login;
    SignIn(login, "pending", "pending123");
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF01000005")});
    EXPECT_TRUE(modals.opened.isEmpty());
  }
  // OK: the verification dialog for the display name; a wrong code and closing it still signs in.
  {
    boxes.SetAnswers({platform::IDOK});
    QString verifiedFor;
    // Runs in place of the verification dialog's exec. It submits a wrong code and returns
    // Rejected however the submit went.
    modals.script = [&](QDialog& dialog) {
      auto& verify = dynamic_cast<CSubmitVerificationDlg&>(dialog);
      verifiedFor = verify.LoginName();
      verify.CodeEdit()->setText("000000");
      verify.OnSubmit();
      return int(QDialog::Rejected);
    };
    CLoginDlg login;
    SignIn(login, "pending", "pending123");
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(modals.opened, QStringList{"CSubmitVerificationDlg"});
    EXPECT_EQ(verifiedFor, "pending");
    // The second message comes from the wrong code; the sign-in is still accepted.
    EXPECT_EQ(boxes.Take(), (QStringList{Tx("FFFF01000005"), Tx("FFFF02000009")}));
  }
  // OK and the mailed code: verified; the next sign-in is not asked.
  {
    boxes.SetAnswers({platform::IDOK});
    modals.script = [&](QDialog& dialog) {
      auto& verify = dynamic_cast<CSubmitVerificationDlg&>(dialog);
      verify.CodeEdit()->setText(server.LatestMailCode("pending"));
      verify.OnSubmit();
      // Returns the result that OnSubmit set on the dialog.
      return dialog.result();
    };
    CLoginDlg login;
    SignIn(login, "pending", "pending123");
    EXPECT_EQ(boxes.Take(), (QStringList{Tx("FFFF01000005"), Tx("FFFF0200000B")}));
    CLoginDlg next;
    SignIn(next, "pending", "pending123");
    EXPECT_EQ(next.result(), QDialog::Accepted);
    // The second sign-in shows no messages, because the account is verified now.
    EXPECT_TRUE(boxes.Take().isEmpty());
  }
}

TEST_F(LoginDialogTest, EnterSignsInAndEscapeLeavesTheWindowOpen) {
  StartServer();
  CLoginDlg login;
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
  // Escape leaves the window open and sends no request.
  QTest::keyClick(&login, Qt::Key_Escape);
  EXPECT_TRUE(login.isVisible());
  EXPECT_TRUE(ServiceOperations().isEmpty());

  login.NameEdit()->setText("demo");
  login.PasswordEdit()->setText("demo123");
  login.PasswordEdit()->setFocus();
  // Return in the password field starts the sign-in, and the window closes once it is accepted.
  QTest::keyClick(login.PasswordEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return login.result() == QDialog::Accepted; }));
  EXPECT_FALSE(login.isVisible());
}

TEST_F(LoginDialogTest, TheLinksOpenRegistrationThenVerificationAndTheForgottenPasswordDialog) {
  StartServer();
  CLoginDlg login;
  modals.script = [](QDialog&) { return int(QDialog::Rejected); };
  // The links' Clicked signals are emitted directly instead of clicking them with the mouse.
  emit login.RegisterLink()->Clicked();
  emit login.ForgotLink()->Clicked();
  EXPECT_EQ(modals.opened, (QStringList{"CRegisterDlg", "CForgetDlg"}));

  modals.opened.clear();
  modals.script = [](QDialog& dialog) {
    // Accepting the registration is what leads on to the verification dialog; the
    // forgotten-password link is not used in this round.
    return QString(dialog.metaObject()->className()) == "CRegisterDlg" ? int(QDialog::Accepted)
                                                                      : int(QDialog::Rejected);
  };
  emit login.RegisterLink()->Clicked();
  EXPECT_EQ(modals.opened, (QStringList{"CRegisterDlg", "CSubmitVerificationDlg"}));
}

}  // namespace
