// The registration form against the devserver: the checks in their order, the service's
// refusals, the draft file across closing and reopening and its end after verification, the
// reset, and the terms of use.
#include <QFile>
#include <QTest>

#include "text/text_keys.h"
#include "ui/controls/clr_button.h"
#include "ui/controls/skin_edit.h"
#include "ui/controls/static_ex.h"
#include "ui/register_dlg.h"
#include "ui/verification_dlg.h"
#include "desktop_fixture.h"

using namespace desktop_test;

namespace {

using F = CRegisterDlg::Field;

class RegisterDialogTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    StartServer();
  }

  // Sets each field's text in the map's order of field values.
  static void Fill(CRegisterDlg& dialog, const std::map<F, QString>& values) {
    for (const auto& [field, value] : values) dialog.Edit(field)->setText(value);
  }

  // A form that passes every check; login and e-mail are parameters so the refusal cases can reuse
  // a name or address the devserver already knows.
  static std::map<F, QString> Complete(const QString& login = "newuser",
                                       const QString& email = "new.user@example.com") {
    return {{F::kLoginName, login},       {F::kPassword, "secret99"},
            {F::kPasswordAgain, "secret99"}, {F::kFirstName, "Ada"},
            {F::kMiddleName, "B."},        {F::kLastName, "Byron"},
            {F::kEmail, email},            {F::kTelephone, "+44 20 7946 0000"},
            {F::kAddress, "1 Analytical Row"}, {F::kCountry, "United Kingdom"},
            {F::kState, "London"},         {F::kCity, "London"},
            {F::kZip, "EC1"}};
  }
};

TEST_F(RegisterDialogTest, TheChecksRunInTheirOrderAndSendNothingUntilAllPass) {
  // Each row mends the fault the row before it was refused for; the next check in the order
  // reports the next fault. Focus moves to the field concerned for the first four.
  struct Step {
    std::map<F, QString> change;
    const char* key;
    std::optional<F> focus;
  };
  // The local order traced by these rows: login, password, repeated password, telephone, then
  // first name, last name, e-mail and country together, login length (101 characters is refused),
  // matching passwords, password length (5 and 17 are refused), then the e-mail form. Middle name,
  // address, state, city and zip are never filled in, and the form still registers, so they are
  // optional.
  const Step steps[] = {
      {{}, "FF0200000017", F::kLoginName},  // everything shows its hint or is empty
      {{{F::kLoginName, "newuser"}}, "FF0200000018", F::kPassword},
      {{{F::kPassword, "secret99"}}, "FF0200000019", F::kPasswordAgain},
      {{{F::kPasswordAgain, "other-one"}}, "FF020000001A", F::kTelephone},
      {{{F::kTelephone, "12345"}}, "FFFF02000000", std::nullopt},
      {{{F::kFirstName, "Ada"}, {F::kLastName, "Byron"}, {F::kEmail, "ada"}}, "FFFF02000000",
       std::nullopt},  // country still empty
      {{{F::kCountry, "UK"}, {F::kLoginName, QString(101, u'n')}}, "FFFF02000004", std::nullopt},
      {{{F::kLoginName, "newuser"}}, "FFFF02000003", std::nullopt},  // passwords differ
      {{{F::kPassword, "short"}, {F::kPasswordAgain, "short"}}, "FFFF02000005", std::nullopt},
      {{{F::kPassword, "seventeen-chars-x"}, {F::kPasswordAgain, "seventeen-chars-x"}},
       "FFFF02000005", std::nullopt},
      {{{F::kPassword, "secret99"}, {F::kPasswordAgain, "secret99"}}, "FFFF02000001",
       std::nullopt},  // e-mail without @ and .
      {{{F::kEmail, "ada@example"}}, "FFFF02000001", std::nullopt},  // @ but no dot
  };
  CRegisterDlg dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    Fill(dialog, step.change);
    dialog.OnRegister();
    // Each check shows exactly one box.
    EXPECT_EQ(boxes.Take(), QStringList{Tx(step.key)});
    if (step.focus) {
      EXPECT_EQ(QApplication::focusWidget(), dialog.Edit(*step.focus));
    }
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  // No local refusal reached the service.
  EXPECT_TRUE(ServiceOperations().isEmpty());

  // A dot before the at sign passes the check: the service is asked now (and cannot mail to
  // an address without a dot after the at sign).
  Fill(dialog, {{F::kEmail, "ada.byron@example"}});
  dialog.OnRegister();
  EXPECT_EQ(ServiceOperations(), QStringList{"OEM_UserReg"});
  // This box comes after the service was asked, so it is the service's refusal, not the local
  // check's.
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FFFF02000001")});

  Fill(dialog, {{F::kEmail, "ada@example.org"}});
  dialog.OnRegister();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FF020000001B")});
  // The form closes as accepted after the success box, and it gives back the login name.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.RegisteredLoginName(), "newuser");
}

TEST_F(RegisterDialogTest, AFieldShowingItsHintCountsAsEmpty) {
  CRegisterDlg dialog;
  Fill(dialog, Complete());
  // Text equal to the hint counts as empty, even when typed.
  dialog.Edit(F::kLoginName)->setText(Tx(text_keys::kRegisterNameHint));  // typed as the hint
  dialog.OnRegister();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FF0200000017")});
  Fill(dialog, Complete());
  dialog.Edit(F::kTelephone)->ShowHint();
  // A hint shown on the telephone field counts as empty too.
  dialog.OnRegister();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FF020000001A")});
  EXPECT_TRUE(ServiceOperations().isEmpty());
}

TEST_F(RegisterDialogTest, AFieldHoldingOnlyBlanksCountsAsEmpty) {
  const struct {
    std::map<F, QString> change;
    const char* key;
  } cases[] = {
      {{{F::kLoginName, "   "}}, "FF0200000017"},
      {{{F::kPassword, "      "}, {F::kPasswordAgain, "      "}}, "FF0200000018"},
      {{{F::kPasswordAgain, " \t "}}, "FF0200000019"},
      {{{F::kTelephone, "  "}}, "FF020000001A"},
      {{{F::kFirstName, " "}}, "FFFF02000000"},
      {{{F::kLastName, "\t"}}, "FFFF02000000"},
      {{{F::kEmail, "   "}}, "FFFF02000000"},
      {{{F::kCountry, "  "}}, "FFFF02000000"},
  };
  // Each case starts from a fresh dialog with a complete form and blanks out a single field;
  // spaces and tabs alike count as empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    CRegisterDlg dialog;
    Fill(dialog, Complete());
    Fill(dialog, c.change);
    dialog.OnRegister();
    EXPECT_EQ(boxes.Take(), QStringList{Tx(c.key)});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(ServiceOperations().isEmpty());
}

TEST_F(RegisterDialogTest, SixteenCharactersAndAMatchingConfirmationAreAccepted) {
  CRegisterDlg dialog;
  auto values = Complete();
  // 16 characters is the longest accepted password, since 17 is refused in the order test.
  values[F::kPassword] = values[F::kPasswordAgain] = "sixteen-chars-ok";
  Fill(dialog, values);
  dialog.OnRegister();
  EXPECT_EQ(boxes.Take(), QStringList{Tx("FF020000001B")});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(RegisterDialogTest, TheRequestCarriesTheTrimmedFieldsAndTheDialogTheNameAsTyped) {
  CRegisterDlg dialog;
  auto values = Complete(" spaced ", " spaced@example.com ");
  values[F::kFirstName] = "  Ada \"Quote\" ";
  Fill(dialog, values);
  dialog.OnRegister();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The service receives the trimmed login name, but the dialog returns it exactly as typed,
  // spaces included.
  EXPECT_EQ(dialog.RegisteredLoginName(), " spaced ");
  const QJsonArray requests = server.Requests(QStringLiteral("/webs"));
  ASSERT_EQ(requests.size(), 1);
  const QString body = requests[0].toObject().value("body").toString();
  // Either form of the JSON is accepted, raw or with its quotes written as entities, so the check
  // holds either way the request body carries it.
  EXPECT_TRUE(body.contains("&quot;login_name&quot;:&quot;spaced&quot;") ||
              body.contains("\"login_name\":\"spaced\""))
      << body.toStdString();
  // The quote inside the first name reaches the request escaped with a backslash.
  EXPECT_TRUE(body.contains("Ada \\&quot;Quote\\&quot;") || body.contains("Ada \\\"Quote\\\""))
      << body.toStdString();
}

TEST_F(RegisterDialogTest, TheServiceRefusalsAreShown) {
  struct Case {
    QString login, email;
    const char* key;
  };
  const Case cases[] = {
      {"demo", "other@example.com", "FFFF02000007"},          // name taken
      {"fresh", "demo@example.com", "FFFF02000008"},          // address taken
      {"fresh", "x@undeliverable.invalid", "FFFF02000001"},   // no mail can be sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    CRegisterDlg dialog;
    Fill(dialog, Complete(c.login, c.email));
    dialog.OnRegister();
    EXPECT_EQ(boxes.Take(), QStringList{Tx(c.key)});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
}

TEST_F(RegisterDialogTest, TheDraftSurvivesCancelWithoutPasswordsAndEndsWithVerification) {
  {
    CRegisterDlg dialog;
    auto values = Complete();
    // The telephone is set to its hint text, so it is saved as an empty value.
    values[F::kTelephone] = Tx(text_keys::kRegisterTelephoneHint);  // the hint is no value
    values[F::kMiddleName] = "";
    Fill(dialog, values);
    dialog.CancelButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  const QByteArray draft = program.Read("register.tmp");
  // One value per line, eleven lines: login, first, middle (empty), last, e-mail, telephone
  // (empty), address, two London lines, country and zip. The passwords are not written.
  EXPECT_EQ(draft,
            "newuser\nAda\n\nByron\nnew.user@example.com\n\n1 Analytical Row\nLondon\nLondon\n"
            "United Kingdom\nEC1\n");
  EXPECT_FALSE(draft.contains("secret99"));
  // Names, address, e-mail and telephone: readable by their owner only.
  EXPECT_EQ(QFile::permissions(program.File("register.tmp")) &
                (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                 QFileDevice::WriteOther),
            QFileDevice::Permissions());

  // Reopened: the values are back, the passwords and the telephone show their hints.
  {
    CRegisterDlg dialog;
    EXPECT_EQ(dialog.Edit(F::kLoginName)->text(), "newuser");
    EXPECT_EQ(dialog.Edit(F::kEmail)->text(), "new.user@example.com");
    EXPECT_EQ(dialog.Edit(F::kZip)->text(), "EC1");
    // Passwords are never restored from the draft.
    EXPECT_TRUE(dialog.Edit(F::kPassword)->TypedText().isEmpty());
    EXPECT_TRUE(dialog.Edit(F::kPasswordAgain)->TypedText().isEmpty());
    // The telephone was saved empty, so it shows its hint again.
    EXPECT_TRUE(dialog.Edit(F::kTelephone)->IsShowingHint());

    // Registering writes the draft as well.
    Fill(dialog, {{F::kPassword, "secret99"}, {F::kPasswordAgain, "secret99"},
                  {F::kTelephone, "555 0199"}});
    dialog.OnRegister();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
  }
  // Registering rewrote the draft with the new telephone number.
  EXPECT_TRUE(program.Read("register.tmp").contains("555 0199"));

  // A wrong code keeps it; the mailed code deletes it.
  CSubmitVerificationDlg verify;
  verify.SetLoginName("newuser");
  verify.CodeEdit()->setText("");
  verify.OnSubmit();
  // Only the last box is checked on each submit.
  EXPECT_EQ(boxes.Take().last(), Tx("FF0200000020"));
  verify.CodeEdit()->setText("000000");
  verify.OnSubmit();
  EXPECT_EQ(boxes.Take().last(), Tx("FFFF02000009"));
  // A wrong code leaves the draft in place.
  EXPECT_TRUE(QFile::exists(program.File("register.tmp")));
  // The mailed code is surrounded by spaces and still accepted, so the code is trimmed before it
  // is checked; that success deletes the draft.
  verify.CodeEdit()->setText(" " + server.LatestMailCode("newuser") + " ");
  verify.OnSubmit();
  EXPECT_EQ(boxes.Take().last(), Tx("FFFF0200000B"));
  EXPECT_EQ(verify.result(), QDialog::Accepted);
  EXPECT_FALSE(QFile::exists(program.File("register.tmp")));
}

TEST_F(RegisterDialogTest, EscapeAndTheCloseButtonKeepTheDraft) {
  for (int way = 0; way < 2; ++way) {
    // The draft is removed first, so the check below proves this dialog wrote it.
    QFile::remove(program.File("register.tmp"));
    CRegisterDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Fill(dialog, {{F::kFirstName, way ? "ByClose" : "ByEscape"}});
    if (way == 0) {
      QTest::keyClick(&dialog, Qt::Key_Escape);
    } else {
      dialog.CloseButton()->click();
    }
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(program.Read("register.tmp").contains(way ? "ByClose" : "ByEscape"));
  }
}

TEST_F(RegisterDialogTest, ResetPutsTheHintsBackAndEmptiesTheRest) {
  CRegisterDlg dialog;
  Fill(dialog, Complete());
  dialog.ResetButton()->click();
  for (F hinted : {F::kLoginName, F::kPassword, F::kPasswordAgain, F::kTelephone}) {
    // A hinted field that has the focus may show no hint, so either state is accepted; typed text
    // must be empty in both.
    EXPECT_TRUE(dialog.Edit(hinted)->IsShowingHint() || dialog.Edit(hinted)->hasFocus());
    EXPECT_TRUE(dialog.Edit(hinted)->TypedText().isEmpty());
  }
  for (F plain : {F::kFirstName, F::kMiddleName, F::kLastName, F::kEmail, F::kAddress,
                  F::kCountry, F::kState, F::kCity, F::kZip}) {
    EXPECT_TRUE(dialog.Edit(plain)->text().isEmpty());
  }
}

TEST_F(RegisterDialogTest, TheTermsOpenWithTheDesktopOrTheBundledReader) {
  RecordingShell shell;
  CRegisterDlg dialog;
  emit dialog.TermsLink()->Clicked();
  ASSERT_EQ(shell.Calls().size(), 1u);
  EXPECT_EQ(shell.Calls()[0].verb, "open");
  EXPECT_EQ(shell.Calls()[0].file, "License\\License.pdf");
  EXPECT_EQ(shell.Calls()[0].show, platform::SW_SHOWNORMAL);

  shell.ClearCalls();
  // The first open call fails, so the dialog starts the bundled reader with the document's path in
  // quotes as its parameter.
  shell.SetAnswers({false, true});  // no program handles PDF documents
  emit dialog.TermsLink()->Clicked();
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[1].file, "License\\PDF Reader.exe");
  EXPECT_EQ(shell.Calls()[1].parameters, "\"License\\License.pdf\"");
  EXPECT_EQ(shell.Calls()[1].show, platform::SW_SHOWNORMAL);
}

TEST(LicenseDocumentTest, TheProgramFolderShipsTheTermsAsPdf) {
  QFile pdf(QStringLiteral(TORVANE_PROGRAM_DIR "/License/License.pdf"));
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "build the license_pdf target first";
  const QByteArray bytes = pdf.readAll();
  // The file must start with the PDF header and be larger than 2000 bytes.
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  EXPECT_GT(bytes.size(), 2000);
}

}  // namespace
