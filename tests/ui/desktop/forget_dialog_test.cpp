// The forgotten-password window against the devserver: the name check, the mailed code, every
// check of the second step in its order, and the reset.
#include <QFile>
#include <QTest>

#include "config/config.h"
#include "platform/ini_file.h"
#include "service/my_soap.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/forget_dlg.h"
#include "desktop_fixture.h"

using namespace desktop_test;

namespace {

// Each test gets a running devserver; the no-answer test stops it before opening the dialog.
class ForgetDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    StartServer();
  }
};

TEST_F(ForgetDialogTest, TheFirstStepChecksTheNameAndAsksForACode) {
  CForgetDlg forget;
  EXPECT_EQ(forget.Step(), 0);
  EXPECT_FALSE(forget.PasswordEdit()->isVisibleTo(&forget));
  EXPECT_FALSE(forget.CodeEdit()->isVisibleTo(&forget));

  // A name of blanks counts as empty. The check fails locally, and the service gets no request.
  forget.NameEdit()->setText("   ");
  forget.OnSend();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FF0200000017")});
  EXPECT_TRUE(ServiceOperations().isEmpty());

  forget.NameEdit()->setText("nobody");
  forget.OnSend();
  // An unknown name is refused by the service, and the dialog stays on step 0.
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF09000005")});
  EXPECT_EQ(forget.Step(), 0);

  // The blanks around the name are trimmed, so the request goes through, a code is mailed and step
  // 1 shows the password and code fields.
  forget.NameEdit()->setText(" demo ");
  forget.OnSend();
  EXPECT_TRUE(boxes.Take().isEmpty());
  EXPECT_EQ(forget.Step(), 1);
  EXPECT_TRUE(forget.PasswordEdit()->isVisibleTo(&forget));
  EXPECT_TRUE(forget.CodeEdit()->isVisibleTo(&forget));
  EXPECT_TRUE(forget.ConfirmButton()->isVisibleTo(&forget));
  EXPECT_FALSE(forget.SendButton()->isVisibleTo(&forget));
  EXPECT_FALSE(server.LatestMailCode("demo").isEmpty());
}

TEST_F(ForgetDialogTest, TheSecondStepChecksInOrderBeforeSendingAnything) {
  CForgetDlg forget;
  forget.NameEdit()->setText("demo");
  forget.OnSend();
  ASSERT_EQ(forget.Step(), 1);
  // Clears the step-1 request so that only requests made by the checks below are counted.
  server.ClearRequests();

  struct Case {
    const char* password;  // nullptr: the hint stays
    const char* code;
    const char* key;
  };
  // Each case expects exactly one message, the first check that fails. With both fields empty, the
  // password message proves the password is checked first.
  const Case cases[] = {
      {nullptr, "123456", "FF0200000018"},            // the hint counts as empty
      {"   ", "123456", "FF0200000018"},              // blanks are trimmed away
      {"secret9", "  ", "FF020000001E"},              // code empty
      {"", "", "FF0200000018"},                       // the password is checked first
      {"five5", "123456", "FFFF02000005"},            // 5 characters
      {"seventeen-chars-x", "123456", "FFFF02000005"},  // 17 characters (set, not typed)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.password) {
      forget.PasswordEdit()->setText(c.password);
    } else {
      // Puts the hint text into the password field; it must be treated as an empty password.
      forget.PasswordEdit()->ShowHint();
    }
    forget.CodeEdit()->setText(c.code);
    forget.OnConfirm();
    EXPECT_EQ(boxes.Take(), QStringList{Tx(c.key)});
    // Result 0 means the dialog was neither accepted nor rejected, so it stays open for another
    // try.
    EXPECT_EQ(forget.result(), 0);
  }
  // None of the six cases got as far as the service.
  EXPECT_TRUE(ServiceOperations().isEmpty());

  forget.PasswordEdit()->setText("new-secret");
  // A well-formed but wrong code passes the local checks, and the service refuses it.
  forget.CodeEdit()->setText("000000");
  forget.OnConfirm();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF02000009")});
  EXPECT_EQ(forget.result(), 0);
}

TEST_F(ForgetDialogTest, TheMailedCodeSetsTheNewPassword) {
  CForgetDlg forget;
  forget.NameEdit()->setText("demo");
  forget.OnSend();
  ASSERT_EQ(forget.Step(), 1);
  // The blanks around the new password are trimmed, so the sign-in below with "new-secret"
  // succeeds.
  forget.PasswordEdit()->setText(" new-secret ");
  forget.CodeEdit()->setText(server.LatestMailCode("demo"));
  forget.OnConfirm();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF0200000C"));
  EXPECT_EQ(boxes.Shown()[0].caption, "Torvane");
  // Masks the icon bits out of the message box flags and compares them with the information icon.
  EXPECT_EQ(boxes.Shown()[0].flags & 0xF0u, unsigned(platform::MB_ICONINFORMATION));
  EXPECT_EQ(forget.result(), QDialog::Accepted);
  // After a successful reset, Existed in the Verification section of the config reads 0; the
  // default of -1 would show the key is missing.
  EXPECT_EQ(platform::GetPrivateProfileInt("Verification", "Existed", -1, DovalinkCfgPath()), 0);

  CMySoap soap;
  soap.UserLogin("demo", "new-secret");
  // A msgCode of 1 means the service accepted the new password.
  EXPECT_EQ(soap.msgCode, 1);
}

TEST_F(ForgetDialogTest, NoAnswerShowsTheConnectionText) {
  server.Stop();
  CForgetDlg forget;
  forget.NameEdit()->setText("demo");
  forget.OnSend();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF00000000")});
  EXPECT_EQ(forget.Step(), 0);
}

}  // namespace
