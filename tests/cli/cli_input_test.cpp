// Bad input gets one clear message and changes nothing; every outcome has its exit code.
#include <QRegularExpression>

#include "cli_fixture.h"
#include "platform/ini_file.h"
#include "support/zip_builder.h"

namespace cli_test {
namespace {

class CliInputTest : public CliTest {
 protected:
  // True when the devserver lists the operation among the service operations it has received.
  bool SentOperation(const QString& operation) {
    return server_->ServiceOperations().contains(operation);
  }
};

// One refused command: its arguments, what goes to standard input, the expected message built from
// the fixture's texts, and optionally a service operation that must never go out.
struct BadInputCase {
  const char* what;
  QStringList args;
  QByteArray input;
  std::function<QString(CliTest&)> message;  // the message expected on standard error
  const char* operationNotSent = nullptr;     // a service operation that must not go out
};

TEST_F(CliInputTest, BadInputGetsOneMessageAndChangesNothing) {
  Login();
  // The texts come from the fixture, so each expected message is built only when its case runs;
  // text(key) makes a builder for a message with no arguments.
  auto text = [](const char* key) { return [key](CliTest& t) { return t.Text(key); }; };
  // The packages the demo tool is offered, in the order in which the unknown-package message lists
  // them.
  const QString offered = "OS-SOFTWARE, BENZ, EOBD, TOYOTA, SAS_HONDA, TPMS";
  const std::vector<BadInputCase> cases = {
      {"unknown drive", {"update", kDemoSerial, "--drive", "Q"}, {},
       [](CliTest& t) { return t.Text("FFEE09000011").arg("Q"); }},
      {"drive not given", {"update", kDemoSerial}, {}, text("FFEE0900002F")},
      {"unknown tool", {"update", "NOPE0000", "--drive", "T"}, {},
       [](CliTest& t) { return t.Text("FFEE09000013").arg("NOPE0000"); }},
      {"unknown package", {"update", kDemoSerial, "--drive", "T", "FORD"}, {},
       [offered](CliTest& t) { return t.Text("FFEE09000014").arg("FORD", offered); }},
      {"version not offered", {"update", kDemoSerial, "--drive", "T", "--version", "BENZ=V99"}, {},
       [](CliTest& t) { return t.Text("FFEE09000015").arg("V99", "BENZ", "V12.00"); }},
      {"version without package", {"update", kDemoSerial, "--drive", "T", "--version", "BENZ"}, {},
       [](CliTest& t) { return t.Text("FFEE09000016").arg("BENZ"); }},
      {"unknown option", {"check", kDemoSerial, "--drive", "T", "--fast"}, {},
       [](CliTest& t) { return t.Text("FFEE0900000D").arg("check"); }},
      {"inventory of an unknown drive", {"inventory", "Z"}, {},
       [](CliTest& t) { return t.Text("FFEE09000011").arg("Z"); }},
      {"delete an unknown package", {"delete", "T", "FORD"}, {},
       [](CliTest& t) { return t.Text("FFEE09000025").arg("FORD", "T"); }},
      {"delete the operating software", {"delete", "T", "OS-SOFTWARE"}, {}, text("FFEE09000024")},
      {"empty password", {"login", "demo"}, "\n", text("FFFF01000001"), "UserLogin"},
      {"passwords differ",
       {"register", "--login", "newcomer", "--first", "N", "--last", "C", "--email", "n@c.example",
        "--phone", "1", "--country", "DE"},
       "secret1\nsecret2\n", text("FFFF02000003"), "OEM_UserReg"},
      {"short new password", {"reset-password", "demo", "123456"}, "abc\n", text("FFFF02000005"),
       "OEM_UserResetPassword"},
      {"empty verification code", {"verify", "demo", ""}, {}, text("FF0200000020"),
       "OEM_UserVerification"},
      {"another tool's card", {"update", test_support::kDemoMx31Serial, "--drive", "T", "EOBD", "--yes"}, {},
       [](CliTest& t) {
         // The card in T: belongs to the demo tool, not to the MX31 serial that was asked for, so
         // the message names the drive and both serials.
         return t.Text("FFEE09000092").arg("T:", kDemoSerial, test_support::kDemoMx31Serial);
       },
       "PostBackServer"},
      {"check against another tool's card", {"check", test_support::kDemoMx31Serial, "--drive", "T"}, {},
       [](CliTest& t) {
         return t.Text("FFEE09000092").arg("T:", kDemoSerial, test_support::kDemoMx31Serial);
       },
       "ProductUpdateInfro"},
      {"VIN of 16 characters",
       {"feedback", kDemoSerial, "--software", "BENZ", "--title", "t", "--version", "1",
        "--vin", "1234567890123456", "--year", "2020", "--engine", "e", "--problem", "p"},
       {}, text("FFFF06000001"), "UserComplaint"},
  };

  // Taken once, before all cases; the card, the Update folder and the session file are compared
  // after the loop, so a case that changed any of them fails the test.
  const TreeSnapshot card = Snapshot(card_);
  const QByteArray session = [this] {
    QFile f(home_ + "/torvane-cli.session");
    // An empty array stands for a missing session file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the mirror and operation checks see only this run's requests.
    server_->ClearRequests();
    const CliRun run = Run(c.args, c.input);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    const QStringList lines = run.err.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 1) << run.err.toStdString();
    EXPECT_TRUE(lines.value(0).startsWith("torvane-cli: ")) << run.err.toStdString();
    // One line, with the program's prefix first and the expected text last, whatever lies between
    // them.
    EXPECT_TRUE(lines.value(0).endsWith(c.message(*this))) << run.err.toStdString();
    EXPECT_TRUE(MirrorRequests().isEmpty());
    // operationNotSent defaults to nullptr, so only the cases that name an operation check it.
    if (c.operationNotSent) {
      EXPECT_FALSE(SentOperation(c.operationNotSent));
    }
  }
  EXPECT_EQ(Snapshot(card_), card);
  EXPECT_TRUE(QDir(home_ + "/Update").entryList(QDir::Files).isEmpty());
  QFile f(home_ + "/torvane-cli.session");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), session);
}

// An MX31 card with one make: naming two packages is refused at once, and a single package still
// needs a confirmation that the run cannot get.
TEST_F(CliInputTest, SingleMakeToolTakesOnePackageAndAsksBeforeChangingItsMake) {
  Login();
  ReplaceCard("device MX31000123456 MX31\nsystem V8.10 EN\nlanguage EN\nmake Make\\EOBD V10.00 EN\n");
  const TreeSnapshot card = Snapshot(card_);
  server_->ClearRequests();
  const QString tool = test_support::kDemoMx31Serial;
  CliRun run = Run({"update", tool, "--drive", "T", "EOBD", "BENZ"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.err.trimmed().endsWith(Text("FFFF0D000000"))) << run.err.toStdString();
  // Without a terminal the question needs --yes; nothing is sent to the service.
  run = Run({"update", tool, "--drive", "T", "EOBD"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.err.contains(Text("FFFF0D000001"))) << run.err.toStdString();
  // The question is printed first, and the refusal that asks for --yes closes standard error.
  EXPECT_TRUE(run.err.trimmed().endsWith(Text("FFEE09000017"))) << run.err.toStdString();
  EXPECT_FALSE(SentOperation("PostBackServer"));
  EXPECT_TRUE(MirrorRequests().isEmpty());
  EXPECT_EQ(Snapshot(card_), card);
}

// Each outcome has its own exit code: 10 when nobody is signed in, 5 for a refused password, 0 for
// help, and 4 when the service gives no answer.
TEST_F(CliInputTest, ExitCodesNameTheOutcome) {
  // Nobody signed in.
  CliRun run = Run({"tools"});
  EXPECT_EQ(run.exitCode, 10);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFEE09000010"));

  // The service refuses a wrong password; the sign-in is not kept.
  run = Run({"login", "demo"}, "wrong-password\n");
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF01000002"));
  EXPECT_FALSE(QFileInfo::exists(home_ + "/torvane-cli.session"));

  // Help is not an error, and lists the exit codes.
  run = Run({"update", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.contains(Text("FFEE0900000B"))) << run.out.toStdString();

  // A service that cannot be reached.
  Login();
  QFile cfg(home_ + "/Dovalink.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
  QString settings = QString::fromUtf8(cfg.readAll());
  cfg.close();
  // Points the service at a local port where nothing answers and keeps the rest of the settings
  // file.
  settings.replace(QRegularExpression("Endpoint=[^\r\n]*"),
                   "Endpoint=http://127.0.0.1:9/webs/WebService.asmx");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
  cfg.write(settings.toUtf8());
  cfg.close();
  run = Run({"login", "demo"}, "demo123\n");
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF00000000"));
  // The session from Login is still kept, so check gets past sign-in and fails on the service with
  // a different text.
  run = Run({"check", kDemoSerial, "--drive", "T"});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.err.trimmed(), "torvane-cli: " + Text("FFFF04000001"));
}

// One injected service trouble: the fault, the command that meets it, and the two lines it must
// produce.
struct ServiceTroubleCase {
  const char* what;
  test_support::DevserverFault fault;
  QStringList args;
  QByteArray input;
  const char* noAnswerKey;  // the user's first line
  const char* trace;        // the second line starts so
};

// A service that answers with a fault or an empty result still gives the user the no-answer
// text; what it answered follows on a second line, and goes to the log when logging is on.
TEST_F(CliInputTest, AFailingServiceLeavesATraceBesideTheNoAnswerText) {
  Login();
  // Builds a fault under /webs/: operation limits it to one call, version picks a SOAP 1.1 or 1.2
  // fault, and omit sends an empty result; with an empty operation, as in the first case, the
  // tools command meets it at UserProductInfo.
  auto fault = [](const char* operation, const char* version, bool omit) {
    test_support::DevserverFault f;
    f.path = "/webs/";
    f.operation = operation;
    f.soapFault = version;
    f.omitResult = omit;
    return f;
  };
  // Only a status, with no SOAP fault and no omitted result, which gives the "no SOAP fault"
  // trace.
  test_support::DevserverFault plain500;
  plain500.path = "/webs/";
  plain500.status = 500;
  // The fault string the devserver sends; only the cases with a SOAP version expect it at the end
  // of the trace.
  const QString injected = "faultstring fault set by fault injection";
  const std::vector<ServiceTroubleCase> cases = {
      {"SOAP 1.1 fault", fault("", "1.1", false), {"tools"}, {}, "FFFF04000001",
       "UserProductInfo: HTTP 500, faultcode "},
      {"SOAP 1.2 fault of the catalogue", fault("ProductUpdateInfro", "1.2", false),
       {"check", kDemoSerial, "--drive", "T"}, {}, "FFFF04000003", "ProductUpdateInfro: HTTP 500, faultcode "},
      {"empty result at sign-in", fault("UserLogin", "", true), {"login", "demo"}, "demo123\n",
       "FFFF00000000", "UserLogin: HTTP 200, empty result"},
      {"empty result of the self-update check", fault("AutoUpdate", "", true), {"self-update-check"}, {},
       "FFFF04000003", "AutoUpdate: HTTP 200, empty result"},
      {"HTTP 500 without a fault", plain500, {"account"}, {}, "FFFF05000003",
       "GetUserInfor: HTTP 500, no SOAP fault"},
  };
  for (const ServiceTroubleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The faults are cleared first, so each case meets only its own.
    ASSERT_TRUE(server_->ClearFaults());
    ASSERT_TRUE(server_->SetFault(c.fault)) << server_->Error().toStdString();
    const CliRun run = Run(c.args, c.input);
    EXPECT_EQ(run.exitCode, 4) << run.err.toStdString();
    const QStringList lines = run.err.trimmed().split('\n');
    // ASSERT, so lines[1] below is read only when there are exactly two lines.
    ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
    EXPECT_EQ(lines[0], "torvane-cli: " + Text(c.noAnswerKey));
    EXPECT_TRUE(lines[1].startsWith(QString("torvane-cli: ") + c.trace)) << lines[1].toStdString();
    if (!c.fault.soapFault.isEmpty()) {
      EXPECT_TRUE(lines[1].endsWith(injected)) << lines[1].toStdString();
    }
  }

  // With logging on, the same line is in the day's log.
  ASSERT_TRUE(server_->ClearFaults());
  ASSERT_TRUE(server_->SetFault(fault("UserProductInfo", "1.1", false)));
  // CurrentSet=1 under [LogFile] in Dovalink.cfg turns logging on for the next run.
  ASSERT_TRUE(platform::WritePrivateProfileString("LogFile", "CurrentSet", "1", home_ + "/Dovalink.cfg"));
  const CliRun run = Run({"tools"});
  EXPECT_EQ(run.exitCode, 4);
  // Exactly one Log_Normal_ file is expected in the home folder: the day's log.
  const QStringList logs = QDir(home_).entryList({"Log_Normal_*"}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  QFile log(home_ + "/" + logs.front());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString logged = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(logged.contains("[E]: UserProductInfo: HTTP 500, faultcode ")) << logged.toStdString();
  EXPECT_TRUE(logged.contains(injected)) << logged.toStdString();
  // Logging does not take the trace off standard error.
  EXPECT_TRUE(run.err.contains("torvane-cli: UserProductInfo: HTTP 500")) << run.err.toStdString();
}

// A program folder without its text library (or with a broken one) gets one English line
// naming the file it looked for, instead of empty lines and an empty help.
TEST_F(CliInputTest, WithoutATextLibraryOneEnglishMessageNamesWhereItLooked) {
  // The path that the message must name, below the test's home folder.
  const QString library = home_ + "/language/en_text.cbf";
  // The breaks are applied in order and never undone: the second one recreates the language folder
  // and puts bytes that are not a library where the library should be.
  const std::vector<std::pair<const char*, std::function<void()>>> breaks = {
      {"no language folder", [&] { ASSERT_TRUE(QDir(home_ + "/language").removeRecursively()); }},
      {"library of another format", [&] {
         ASSERT_TRUE(QDir().mkpath(home_ + "/language"));
         QFile file(library);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         file.write("not a text library, just some bytes of another file");
       }},
  };
  for (const auto& [what, breakIt] : breaks) {
    SCOPED_TRACE(what);
    breakIt();
    // Help, no command at all, and commands with and without arguments all end the same way, with
    // exit 1 and nothing on standard output.
    for (const QStringList& args : {QStringList{"--help"}, QStringList{}, QStringList{"drives"},
                                    QStringList{"identify", "T"}, QStringList{"update", "--help"}}) {
      SCOPED_TRACE(args.join(' ').toStdString());
      const CliRun run = Run(args);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
      const QStringList lines = run.err.trimmed().split('\n');
      EXPECT_EQ(lines.size(), 1) << run.err.toStdString();
      EXPECT_TRUE(lines[0].startsWith("torvane-cli: cannot read the text library " + library))
          << run.err.toStdString();
    }
  }
  // The version needs no texts.
  const CliRun version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.out.startsWith("torvane-cli V")) << version.out.toStdString();
}

// A 404 from the mirror fails the download: exit 6, with both the run's status and the package's
// status in the JSON.
TEST_F(CliInputTest, AFailedDownloadEndsWithItsCode) {
  Login();
  test_support::DevserverFault fault;
  fault.path = "/mirror/";
  fault.status = 404;
  ASSERT_TRUE(server_->SetFault(fault));
  const CliRun run = Run({"update", kDemoSerial, "--drive", "T", "EOBD", "--json"});
  EXPECT_EQ(run.exitCode, 6) << run.err.toStdString();
  const QJsonObject outcome = Json(run).object();
  EXPECT_EQ(outcome["status"].toString(), Text("FFFF04000006"));
  EXPECT_EQ(outcome["packages"].toArray().at(0)["status"].toString(), Text("FF0400000018"));
}

TEST_F(CliInputTest, ABrokenArchiveFailsTheInstallationWithItsCode) {
  Login();
  // A tool of the demo account with its own card in T:, so the catalogue row below can be tied to
  // it.
  const int serialId = server_->AddTool("demo", "MX808", "BRK0000000001");
  ASSERT_GT(serialId, 0) << server_->Error().toStdString();
  ReplaceCard("device BRK0000000001 MX808\nsystem V10.20 EN\nlanguage EN\n");
  const QString file = "Broken/BROKEN_V1.00_20240101_EN.zip";
  const QString native = server_->MirrorFolder() + "/" + file;
  QDir().mkpath(QFileInfo(native).path());
  // Stored without compression, so "MARK" sits as plain bytes between the two 8192-byte fillers
  // and FindInFile can find it in the archive.
  test_zip::Entry data = test_zip::File("BROKEN/Data/main.dat", QByteArray(8192, 'x') + "MARK" + QByteArray(8192, 'y'));
  data.stored = true;
  ASSERT_TRUE(test_zip::WriteZip(native, {test_zip::Folder("BROKEN/"), test_zip::File("BROKEN/car.bmp", "BM"),
                                          test_zip::File("BROKEN/version.txt", "V1.00"), data}));
  const int64_t at = test_zip::FindInFile(native, "MARK");
  ASSERT_GT(at, 0);
  ASSERT_TRUE(test_zip::PatchFile(native, at, "BAD!"));  // the CRC no longer matches
  // The row ties the archive to the new tool through serial_id and sends it to Scan/Make/BROKEN.
  ASSERT_GT(server_->AddCatalogueEntry({{"software", "BROKEN"}, {"version", "V1.00"}, {"language", "EN"},
                                        {"file_path", file}, {"sd_path", "Scan/Make/BROKEN"},
                                        {"serial_id", serialId}}),
            0);

  const CliRun run = Run({"update", "BRK0000000001", "--drive", "T", "BROKEN", "--json"});
  // Exit 7 for an installation that fails, here on the entry whose CRC no longer matches.
  EXPECT_EQ(run.exitCode, 7) << run.err.toStdString() << run.out.toStdString();
  EXPECT_EQ(Json(run).object()["status"].toString(), Text("FF040000001B"));
  // The package stays marked unfinished, so the inventory leaves it out.
  EXPECT_TRUE(QFileInfo::exists(card_ + "/Scan/Make/BROKEN/ks_undo_flag.txt"));
  EXPECT_FALSE(Run({"inventory", "T"}).out.contains("BROKEN"));
}

// A slow mirror, so that the run is still downloading when the test steps in.
void SlowMirror(test_support::DevserverProcess& server) {
  test_support::DevserverFault fault;
  fault.path = "/mirror/";
  fault.rate = 16 * 1024;
  ASSERT_TRUE(server.SetFault(fault));
}

// Interrupts an update with SIGINT once the progress shows "1/6": exit 8, the stop texts in the
// output, and the card as it was before.
TEST_F(CliInputTest, CtrlCStopsTheRunAsTheStopButtonDoes) {
  Login();
  SlowMirror(*server_);
  bool sent = false;
  int secondRun = -1;
  const CliRun run = Run({"update", kDemoSerial, "--drive", "T"}, {},
                         [&](QProcess& process, const QString& out) {
                           // The callback runs as output comes in; sent makes sure the second run
                           // and the signal happen only once.
                           if (!sent && out.contains("1/6")) {
                             // Meanwhile a deletion on the same program folder is refused
                             // at once: the update holds the single instance.
                             secondRun = Run({"delete", "T", "EOBD"}).exitCode;
                             sent = true;
                             ::kill(static_cast<pid_t>(process.processId()), SIGINT);
                           }
                         });
  ASSERT_TRUE(sent);
  EXPECT_EQ(secondRun, 3);
  // The card's EOBD folder still holds its version file after the stop.
  EXPECT_TRUE(QFileInfo::exists(card_ + "/Scan/Make/EOBD/version.txt"));
  EXPECT_EQ(run.exitCode, 8) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(Text("FFEE09000019"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.trimmed().endsWith(Text("FFFF04000005"))) << run.out.toStdString();
  // Nothing was installed: the card still holds its old software.
  const CliRun inventory = Run({"inventory", "T", "--json"});
  EXPECT_EQ(Json(inventory).array().at(0)["version"].toString(), "V9.00");
}

// Renames the card folder while the first package downloads; the run ends with exit 9 and its text
// as the last line.
TEST_F(CliInputTest, ACardRemovedDuringTheRunEndsItWithItsCode) {
  Login();
  SlowMirror(*server_);
  bool removed = false;
  const CliRun run = Run({"update", kDemoSerial, "--drive", "T"}, {},
                         [&](QProcess&, const QString& out) {
                           if (!removed && out.contains("1/6")) {
                             // removed stays false if the rename fails, and the ASSERT below then
                             // stops the test.
                             removed = QDir().rename(card_, card_ + ".pulled");
                           }
                         });
  ASSERT_TRUE(removed);
  EXPECT_EQ(run.exitCode, 9) << run.err.toStdString();
  EXPECT_TRUE(run.out.trimmed().endsWith(Text("FFFF04000009"))) << run.out.toStdString();
}

}  // namespace
}  // namespace cli_test
