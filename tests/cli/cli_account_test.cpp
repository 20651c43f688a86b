// The account flows from the command line against the devserver: registration with the mailed
// code, sign-in kept between invocations, details, password reset, feedback, self-update check.
#include <sys/stat.h>

#include "cli_fixture.h"
#include "update/client_swap.h"

namespace cli_test {
namespace {

// Runs the built command line program against the shared devserver to check the account commands
// end to end: registration refused or accepted, verification with the code the server mails,
// sign-in kept in a session file, account details and their change, password reset, feedback and
// the self-update check. Each test feeds passwords on standard input, checks exit codes and the
// printed texts looked up by library key, and inspects the files left in the program folder. The
// server lives for the whole suite, so accounts and reports made by one test stay visible to later
// ones.
class CliAccountTest : public CliTest {};

// Personal drafts must not be readable by anyone but their owner.
const QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther;

TEST_F(CliAccountTest, RequiredFieldsOfBlanksAreRefusedBeforeAnythingIsSent) {
  // A registration that would pass as it stands; each case below blanks exactly one part of it.
  const QStringList complete = {"register", "--login", "blanks", "--first", "Ada", "--last",
                                "Walker", "--email", "ada@blanks.example", "--phone", "+44 1",
                                "--country", "UK"};
  // One refused input per case: the option whose value is replaced, the replacement, the two
  // password lines fed on standard input (entry and confirmation), and the library key of the
  // expected error text.
  const struct {
    const char* option;
    const char* value;
    QByteArray passwords;
    const char* key;
  } cases[] = {
      {"--login", "   ", "s3cret!\ns3cret!\n", "FF0200000017"},
      {"--phone", " ", "s3cret!\ns3cret!\n", "FF020000001A"},
      {"--first", "\t ", "s3cret!\ns3cret!\n", "FFFF02000000"},
      {"--country", "  ", "s3cret!\ns3cret!\n", "FFFF02000000"},
      {"--last", "Walker", "      \n      \n", "FF0200000018"},
  };
  // Cleared first so that the check after the loop sees only requests made by these refused runs.
  server_->ClearRequests();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    QStringList args = complete;
    // The value sits right after its option, so for "--phone" at index 9 the entry at index 10
    // becomes " "; the "--last" case keeps its value and blanks the passwords instead.
    args[args.indexOf(c.option) + 1] = c.value;
    const CliRun run = Run(args, c.passwords);
    EXPECT_EQ(run.exitCode, 2);
    // The error line is the program name followed by the library text, which Text fetches once
    // through the "text" command and then caches.
    EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text(c.key));
  }
  // No request reached the server, and no pending registration file was left behind.
  EXPECT_TRUE(server_->Requests("/webs").isEmpty());
  // A successful registration creates this file, as the next test shows, so its absence means each
  // refusal stopped before that point.
  EXPECT_FALSE(QFileInfo::exists(home_ + "/register.tmp"));
}

TEST_F(CliAccountTest, RegisterVerifySignInAndChangeTheDetails) {
  CliRun run = Run({"register", "--login", "walker", "--first", "Ada", "--last", "Walker",
                    "--email", "ada@walker.example", "--phone", "+44 1", "--country", "UK",
                    "--state", "Kent", "--city", "Dover", "--address", "1 Cliff Road"},
                   "s3cret!\ns3cret!\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The pending registration file stays until verification and must carry no group or other read
  // or write bit.
  EXPECT_TRUE(run.out.contains(Text("FF020000001B")));
  EXPECT_TRUE(QFileInfo::exists(home_ + "/register.tmp"));
  EXPECT_EQ(QFile::permissions(home_ + "/register.tmp") & kOthers, QFileDevice::Permissions());

  const QString code = server_->LatestMailCode("walker");
  ASSERT_FALSE(code.isEmpty());
  // A code other than the mailed one is refused with exit code 5 and leaves the registration
  // pending.
  run = Run({"verify", "walker", "000000"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF02000009"));
  run = Run({"verify", "walker", code});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Text("FFFF0200000B"));
  // A successful verification removes the pending registration file.
  EXPECT_FALSE(QFileInfo::exists(home_ + "/register.tmp"));

  run = Run({"login", "walker"}, "s3cret!\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The sign-in is kept for the owner only, and never holds the password.
  QFile session(home_ + "/torvane-cli.session");
  ASSERT_TRUE(session.open(QIODevice::ReadOnly));
  // Only the password bytes are searched for; the session may hold anything else.
  EXPECT_FALSE(session.readAll().contains("s3cret"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(session.fileName()).constData(), &st), 0);
  // Stricter than the kOthers check: exactly owner read and write, no execute bit and nothing for
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  run = Run({"account", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  QJsonObject details = Json(run).object();
  EXPECT_EQ(details["first"].toString(), "Ada");
  EXPECT_EQ(details["email"].toString(), "ada@walker.example");
  EXPECT_EQ(details["city"].toString(), "Dover");
  // The printed customer block holds the same personal details: owner-only too.
  EXPECT_TRUE(QFileInfo::exists(home_ + "/info4print.tmp"));
  EXPECT_EQ(QFile::permissions(home_ + "/info4print.tmp") & kOthers, QFileDevice::Permissions());

  // A required field emptied is refused before anything is sent; a change needs the password.
  run = Run({"account-update", "--state", ""}, "s3cret!\n");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF05000002"));
  // A wrong password ends with 5, the same code as a wrong mailed code.
  run = Run({"account-update", "--city", "Deal"}, "wrong\n");
  EXPECT_EQ(run.exitCode, 5);
  // A value of blanks is trimmed to empty and refused with the same key as an empty one.
  run = Run({"account-update", "--state", "   "}, "s3cret!\n");  // blanks are empty too
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF05000002"));
  // Double quotes in the new city test that the value travels to the server and back without
  // escapes added or lost.
  run = Run({"account-update", "--city", "Deal \"East\""}, "s3cret!\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Text("FFFF05000000"));
  // The printed customer block follows the change at once.
  QFile printed(home_ + "/info4print.tmp");
  ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = printed.readAll().split('\n');
  // The block splits into nine parts on newlines; the e-mail is the fifth and the city the sixth.
  ASSERT_EQ(lines.size(), 9);
  EXPECT_EQ(lines[4], "ada@walker.example");
  // The quotes are stored as typed, not escaped.
  EXPECT_EQ(lines[5], "Deal \"East\"");
  details = Json(Run({"account", "--json"})).object();
  EXPECT_EQ(details["city"].toString(), "Deal \"East\"");
  EXPECT_EQ(details["first"].toString(), "Ada");

  run = Run({"logout"});
  EXPECT_EQ(run.exitCode, 0);
  // Once signed out, the account command ends with 10.
  EXPECT_EQ(Run({"account"}).exitCode, 10);
}

// The service answers the display name JSON-escaped; kept escaped, every later call would name
// a user that does not exist.
TEST_F(CliAccountTest, AQuotedLoginNameWorksForEveryLaterCall) {
  // A raw string, so the name holds a real double quote and a real backslash followed by x.
  const QString login = R"(o"neil\x)";
  CliRun run = Run({"register", "--login", login, "--first", "Pat", "--last", "O'Neil",
                    "--email", "pat@oneil.example", "--phone", "1", "--country", "IE",
                    "--state", "Cork", "--city", "Cork", "--address", "2 Quay"},
                   "pa55word\npa55word\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The hint can be pasted into a shell as it stands.
  EXPECT_TRUE(run.out.contains(R"(torvane-cli verify 'o"neil\x' CODE)")) << run.out.toStdString();
  run = Run({"verify", login, server_->LatestMailCode(login)});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // A tool registered on the server for this account, so that the tools list and the feedback
  // below run under the quoted name; a result above zero counts as success.
  ASSERT_GT(server_->AddTool(login, "MX808", "MX80800777777"), 0) << server_->Error().toStdString();

  run = Run({"login", login}, "pa55word\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(login)) << run.out.toStdString();

  run = Run({"tools"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("MX80800777777"));

  run = Run({"account", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The stored account name equals the raw login, not its JSON-escaped form.
  EXPECT_EQ(Json(run).object()["account"].toString(), login);
  EXPECT_EQ(Json(run).object()["first"].toString(), "Pat");

  run = Run({"feedback", "MX80800777777", "--software", "BENZ", "--title", "t", "--version", "1",
             "--vin", "WDB12345678901234", "--year", "2020", "--engine", "e", "--problem", "p"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QJsonArray reports = server_->Feedback();
  ASSERT_FALSE(reports.isEmpty());
  // The report is filed under the raw login, so the name sent with feedback was unescaped too.
  EXPECT_EQ(reports.last()["user_name"].toString(), login);
}

// Registration and reset send the password as UTF-8; the sign-in digest must be taken over the
// same bytes in every language, not over the language's code page.
TEST_F(CliAccountTest, NonAsciiPasswordSignsInUnderGerman) {
  QFile cfg(home_ + "/Dovalink.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
  QByteArray settings = cfg.readAll();
  cfg.close();
  // The default settings must hold Language=0 for the replacement to take effect; 11 is the
  // language the test names German.
  ASSERT_TRUE(settings.contains("Language=0"));
  settings.replace("Language=0", "Language=11");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
  cfg.write(settings);
  cfg.close();

  const QByteArray password = "Gr\xc3\xbc\xc3\x9f" "e99\n";  // "Grüße99"
  CliRun run = Run({"register", "--login", "mueller", "--first", "Jörg", "--last", "Müller",
                    "--email", "joerg@mueller.example", "--phone", "1", "--country", "DE",
                    "--state", "Bayern", "--city", "München", "--address", "Straße 1"},
                   password + password);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  ASSERT_EQ(Run({"verify", "mueller", server_->LatestMailCode("mueller")}).exitCode, 0);
  run = Run({"login", "mueller"}, password);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // An ASCII spelling of the same word gives a different digest and is refused with 5.
  EXPECT_EQ(Run({"login", "mueller"}, "Grusse99\n").exitCode, 5);

  // A new password set by reset signs in the same way.
  ASSERT_EQ(Run({"forgot-password", "mueller"}).exitCode, 0);
  const QByteArray next = "\xc3\x84rger\xc3\xa9" "12\n";  // "Ärgeré12"
  ASSERT_EQ(Run({"reset-password", "mueller", server_->LatestMailCode("mueller")}, next).exitCode, 0);
  run = Run({"login", "mueller"}, next);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

// Registration and password reset trim what was typed; the sign-in takes the name and password
// the same way, or blanks typed around them would lock the account out.
TEST_F(CliAccountTest, BlanksAroundTheNameAndPasswordSignInAsAtRegistration) {
  // Typed with blanks inside and around; trimmed, it is "open sesame".
  const QByteArray password = "  open sesame \n";
  CliRun run = Run({"register", "--login", " blanks ", "--first", "Bo", "--last", "Blank",
                    "--email", "bo@blank.example", "--phone", "1", "--country", "NL",
                    "--state", "Utrecht", "--city", "Utrecht", "--address", "Oudegracht 1"},
                   password + password);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains("torvane-cli verify blanks CODE")) << run.out.toStdString();
  ASSERT_EQ(Run({"verify", "blanks", server_->LatestMailCode("blanks")}).exitCode, 0);
  // All four pairings of padded or bare name with padded or bare password sign in.
  for (const QString& name : {QString(" blanks "), QString("blanks")}) {
    for (const QByteArray& typed : {password, QByteArray("open sesame\n")}) {
      SCOPED_TRACE((name + "/" + typed.trimmed()).toStdString());
      run = Run({"login", name}, typed);
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    }
  }
  // Only the outer blanks are trimmed; removing the inner one makes a different password.
  EXPECT_EQ(Run({"login", "blanks"}, "opensesame\n").exitCode, 5);

  run = Run({"forgot-password", " blanks"});
  ASSERT_EQ(run.exitCode, 0);
  // The hint names the trimmed login, without the leading blank passed in.
  EXPECT_TRUE(run.out.contains("torvane-cli reset-password blanks CODE")) << run.out.toStdString();
  // A leading blank and a trailing tab, both trimmed when the password is set and when it is
  // typed.
  const QByteArray next = " n3w pass\t\n";
  ASSERT_EQ(Run({"reset-password", "blanks", server_->LatestMailCode("blanks")}, next).exitCode, 0);
  run = Run({"login", "blanks"}, next);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // A change of details asks for the password again, and the reset one, typed with its blanks, is
  // accepted there too.
  run = Run({"account-update", "--city", "Amsterdam"}, next);
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(CliAccountTest, ForgottenPasswordIsResetWithTheMailedCode) {
  // An unknown login is refused with 5 before any code is mailed.
  CliRun run = Run({"forgot-password", "nobody-here"});
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF09000005"));

  run = Run({"forgot-password", "demo"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QString code = server_->LatestMailCode("demo");
  ASSERT_FALSE(code.isEmpty());
  run = Run({"reset-password", "demo", code}, "n3wpass\n");
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Text("FFFF0200000C"));
  // The old password no longer signs in once the reset has taken effect.
  EXPECT_EQ(Run({"login", "demo"}, "demo123\n").exitCode, 5);
  EXPECT_EQ(Run({"login", "demo"}, "n3wpass\n").exitCode, 0);

  // The shared server's demo account gets its password back.
  ASSERT_EQ(Run({"forgot-password", "demo"}).exitCode, 0);
  // The suite shares one server, so later tests that sign in as demo with demo123 rely on this.
  ASSERT_EQ(Run({"reset-password", "demo", server_->LatestMailCode("demo")}, "demo123\n").exitCode, 0);
}

TEST_F(CliAccountTest, ToolsFeedbackAndSelfUpdateCheck) {
  Login();
  CliRun run = Run({"tools"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.contains(test_support::kDemoMx31Serial));
  EXPECT_TRUE(run.out.contains(kDemoSerial));

  // Lists the software names that feedback accepts for the demo tool, one per line.
  run = Run({"feedback", kDemoSerial, "--list-software"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.split('\n').contains("BENZ")) << run.out.toStdString();
  // FORD is not in that list, so the report is refused with 2.
  run = Run({"feedback", kDemoSerial, "--software", "FORD", "--title", "t", "--version", "1",
             "--vin", "WDB12345678901234", "--year", "2020", "--engine", "e", "--problem", "p"});
  EXPECT_EQ(run.exitCode, 2);
  // Taken before the refused reports so that the count can show nothing was stored.
  const qsizetype stored = server_->Feedback().size();
  // Lower-case "benz" is accepted as a name; only the blank title is refused here.
  run = Run({"feedback", kDemoSerial, "--software", "benz", "--title", "  ", "--version", "1",
             "--vin", "WDB12345678901234", "--year", "2020", "--engine", "e", "--problem", "p"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF06000000"));
  EXPECT_EQ(server_->Feedback().size(), stored);  // nothing was sent
  run = Run({"feedback", kDemoSerial, "--software", "benz", "--title", "ABS", "--version", "V12.00",
             "--vin", "WDB12345678901234", "--year", "2020", "--engine", "M276",
             "--problem", "No \"bleed\" function"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), Text("FFFF06000002"));
  // The shared server also holds other tests' accounts' reports.
  QJsonArray demoReports;
  for (const QJsonValue& report : server_->Feedback()) {
    if (report["user_name"].toString() == "demo") demoReports.append(report);
  }
  const QJsonArray& reports = demoReports;
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0]["product_name"].toString(), "MX808 (MX80800654321) ");
  // The lower-case name given is stored in the listed spelling.
  EXPECT_EQ(reports[0]["software_name"].toString(), "BENZ");
  EXPECT_EQ(reports[0]["problem"].toString(), "No \"bleed\" function");

  run = Run({"self-update-check", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_FALSE(Json(run).object()["newer"].toBool());
  // Compared as version numbers: V10.1 is newer than V8.72.
  ASSERT_TRUE(server_->SetClientRelease("V10.1"));
  run = Run({"self-update-check", "--json"});
  const QJsonObject offer = Json(run).object();
  EXPECT_TRUE(offer["newer"].toBool()) << run.out.toStdString();
  EXPECT_EQ(offer["offered"].toString(), "V10.1");
  EXPECT_TRUE(offer["address"].toString().endsWith("Installer.exe"));
}

// A client update the updater could not apply leaves a note behind; the command line tells it
// once, on standard error, beside its usual answer.
TEST_F(CliAccountTest, TheSelfUpdateCheckTellsOnceOfAnUpdateThatWasNotApplied) {
  ASSERT_TRUE(QDir().mkpath(home_ + "/versions"));
  // Creates the note the updater would leave after failing to apply the client release V8.73.
  WriteUpdaterFailureNote(home_, "V8.73", "the archive is damaged");
  CliRun run = Run({"self-update-check", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("V8.73")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("the archive is damaged")) << run.err.toStdString();
  EXPECT_TRUE(Json(run).isObject());  // standard output stays the answer alone
  run = Run({"self-update-check"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The note was told by the first run and is not repeated by the second.
  EXPECT_FALSE(run.err.contains("V8.73")) << run.err.toStdString();
}

}  // namespace
}  // namespace cli_test
