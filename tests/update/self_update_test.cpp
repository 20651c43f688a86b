// The start-up check for a newer client: the reply cut by position, the comparison by version
// number, and the check against the devserver.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/message_box.h"
#include "support/devserver_process.h"
#include "support/program_folder.h"
#include "support/soap_stub_server.h"
#include "text/text_library.h"
#include "update/self_update.h"
#include "support/recording_boxes.h"
#include "support/recording_shell.h"
#include "config/config.h"
#include "config/program_location.h"
#include "support/zip_builder.h"

namespace {

using test_support::RecordingBoxes;

// The comparison is by number, not by text. "V8.720" equals V8.72, "V10.0" beats it although it
// sorts lower as text, and "v9.0" and "VV9" count as newer. Empty, "beta", "V" and the bare "8.72"
// are never newer.
TEST(SelfUpdateVersionTest, NewerMeansAGreaterVersionNumber) {
  struct Case {
    const char* offered;
    bool newer;
  };
  const Case cases[] = {
      {"V8.72", false},  {"V8.720", false}, {"8.72", false},   {"V8.71", false},
      {"V8.7", false},   {"V8.80", true},   {"V8.73", true},   {"V9.0", true},
      {"V10.1", true},   {"V10.0", true},   {"v9.0", true},    {"VV9", true},
      {"", false},       {"beta", false},   {"V", false},      {"V7.99", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    EXPECT_EQ(IsNewerClientVersion(c.offered, "V8.72"), c.newer);
  }
  // V8.72 is the baseline for every check below; the devserver test also expects it in the request
  // body.
  EXPECT_EQ(OwnClientVersion(), "V8.72");
  EXPECT_EQ(SelfUpdateToolName(), "Torvane");
}

TEST(SelfUpdateReplyTest, TheReplyIsCutByPosition) {
  struct Case {
    QString reply;
    bool valid;
    QString address, version;
  };
  // Valid only when text comes before a comma and something follows it. The address is the quoted
  // text ahead of the first comma, and the version is the value after "version":. A comma in the
  // first position is too early, so that reply fails even though a version follows.
  const Case cases[] = {
      {R"("http://h/Update/download/Installer.exe","version":"V9.0")", true,
       "http://h/Update/download/Installer.exe", "V9.0"},
      {R"("a","version":"V10.1")", true, "a", "V10.1"},
      {R"("x",)", false, "x", ""},   // nothing after the comma
      {R"(no comma at all)", false, "", ""},
      {R"(,"version":"V9")", false, "", ""},  // comma too early for the cut
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.toStdString());
    const AutoUpdateOffer offer = CutAutoUpdateReply(c.reply);
    EXPECT_EQ(offer.valid, c.valid);
    // For invalid replies the address and version are not compared.
    if (c.valid) {
      EXPECT_EQ(offer.address, c.address);
      EXPECT_EQ(offer.version, c.version);
    }
  }
}


class SelfUpdateCheckTest : public ::testing::Test {
 protected:
  // Each test gets a fresh program folder with the text library and a running devserver set up for
  // that folder. The message-box texts are collected in boxes.
  void SetUp() override {
    ASSERT_TRUE(program.InstallTextLibrary());
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    ASSERT_TRUE(server.ConfigureProgramFolder(program.Path()));
  }

  // Runs the check; the address handed to the download dialog, if it was shown.
  std::pair<bool, QStringList> Check() {
    QStringList shown;
    // Records each address the check hands to the dialog and answers with started, so a test can
    // make the installer fail to start.
    const bool ends = CheckForSelfUpdate([&](const QString& address) {
      shown << address;
      return started;
    });
    return {ends, shown};
  }

  test_support::TempProgramFolder program;
  test_support::DevserverProcess server;
  RecordingBoxes boxes;
  // Tests set this to false to make the dialog report that the installer did not start.
  bool started = true;  // what the download dialog reports
};

// The server's default release equals the own version, so nothing is shown and exactly one request
// reaches /webs.
TEST_F(SelfUpdateCheckTest, TheSameVersionGoesOnToTheLogin) {
  const auto [ends, shown] = Check();
  EXPECT_FALSE(ends);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(boxes.Texts().isEmpty());
  const QJsonArray requests = server.Requests("/webs");
  ASSERT_EQ(requests.size(), 1);
  EXPECT_TRUE(requests[0].toObject().value("body").toString().contains("V8.72"));
}

TEST_F(SelfUpdateCheckTest, ANewerVersionOpensTheDownloadAndEndsTheProgram) {
  // Each pass uses a fresh list of shown addresses. The address handed over is the server's
  // download link followed by Installer.exe.
  for (const char* version : {"V9.0", "V10.1", "V8.80"}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(server.SetClientRelease(version));
    const auto [ends, shown] = Check();
    EXPECT_TRUE(ends);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], server.DownloadLink() + "Installer.exe");
  }
}

// The dialog is still shown once, but since the installer did not start the program does not end.
TEST_F(SelfUpdateCheckTest, AnInstallerThatDidNotStartGoesOnToTheLogin) {
  ASSERT_TRUE(server.SetClientRelease("V9.0"));
  started = false;
  const auto [ends, shown] = Check();
  EXPECT_EQ(shown.size(), 1);
  EXPECT_FALSE(ends);
}

// An older release, a reply with MSG_CODE 0 and one with garbled version info all let the login
// follow, and none of them shows a box.
TEST_F(SelfUpdateCheckTest, AnOlderVersionOrAServiceErrorGoesOnSilently) {
  ASSERT_TRUE(server.SetClientRelease("V8.5"));
  EXPECT_FALSE(Check().first);
  ASSERT_TRUE(server.SetFault({.path = "/webs/", .reply = QString(R"({"MSG_CODE":0,"MSG_INFO":"UPDATE_INFO_EMPTY"})")}));
  EXPECT_FALSE(Check().first);
  ASSERT_TRUE(server.SetFault({.path = "/webs/", .reply = QString(R"({"MSG_CODE":1,"MSG_INFO":"","VERSION_INFO":"garbled"})")}));
  EXPECT_FALSE(Check().first);
  EXPECT_TRUE(boxes.Texts().isEmpty());
}

TEST_F(SelfUpdateCheckTest, AnUnreachableServiceIsReportedAndTheLoginFollows) {
  // With the server stopped, the check shows exactly one box and still lets the login follow.
  server.Stop();
  const auto [ends, shown] = Check();
  EXPECT_FALSE(ends);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(boxes.Texts(), QStringList{Tx("FFFF04000003")});
}

// What a downloaded update is, from its first bytes.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.InstallTextLibrary());
  }
  // The first 4096 bytes of the running test binary, read through /proc/self/exe, give a real
  // program header for this machine.
  QByteArray OwnProgram() const { return test_zip::ReadFile("/proc/self/exe").left(4096); }

  test_support::TempProgramFolder program;
  RecordingBoxes boxes;
};

TEST_F(HandOverTest, ThePayloadIsJudgedByItsBytes) {
  QByteArray otherMachine = OwnProgram();
  // Offset 18 is the machine field of the ELF header, so flipping its bits makes the program
  // belong to another machine.
  otherMachine[18] = static_cast<char>(otherMachine[18] ^ 0x7f);
  QByteArray object = OwnProgram();
  object[16] = 1;  // a relocatable object, not a program
  const struct {
    const char* name;
    QByteArray bytes;
    UpdatePayload expected;
  } cases[] = {
      {"program", OwnProgram(), UpdatePayload::Program},
      {"other-machine", otherMachine, UpdatePayload::Foreign},
      {"object.o", object, UpdatePayload::Foreign},
      {"install.sh", "#!/bin/sh\nexit 0\n", UpdatePayload::Script},
      {"env.sh", "#! /usr/bin/env sh\nexit 0\n", UpdatePayload::Script},
      {"missing.sh", "#!/no/such/shell\n", UpdatePayload::Foreign},
      {"torvane.deb", "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n",
       UpdatePayload::DebianPackage},
      {"Installer.exe", "MZ\x90\x00\x03 windows program", UpdatePayload::Foreign},
      {"notes.txt", "Just text.\n", UpdatePayload::Foreign},
      {"empty", "", UpdatePayload::Foreign},
  };
  // Each payload is written under its name and judged by its bytes. The two #! scripts count as
  // scripts, while one whose interpreter does not exist counts as foreign.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program.Write(c.name, c.bytes);
    EXPECT_EQ(ClassifyUpdatePayload(program.File(c.name)), c.expected);
  }
}

TEST_F(HandOverTest, AnInstallerIsMadeExecutableAndStartedWithTheProgramFolder) {
  // A script is made executable and started hidden, with the quoted program folder as its only
  // parameter.
  test_support::RecordingShell shell;
  program.Write("torvane-install.sh", "#!/bin/sh\nexit 0\n");
  const HandOver handOver = StartDownloadedInstaller("torvane-install.sh");
  EXPECT_EQ(handOver.result, HandOverResult::Started);
  EXPECT_TRUE(QFileInfo(program.File("torvane-install.sh")).isExecutable());
  ASSERT_EQ(shell.Calls().size(), 1u);
  EXPECT_EQ(shell.Calls()[0].file, "torvane-install.sh");
  EXPECT_EQ(shell.Calls()[0].parameters, "\"" + program.Path() + "\"");
  EXPECT_EQ(shell.Calls()[0].show, platform::SW_HIDE);

  // Only the ar header and the first member name are written, which is enough for the package to
  // be started, with no parameters.
  program.Write("torvane_9.00_amd64.deb", "!<arch>\ndebian-binary   ");
  EXPECT_EQ(StartDownloadedInstaller("torvane_9.00_amd64.deb").result, HandOverResult::Started);
  ASSERT_EQ(shell.Calls().size(), 2u);
  EXPECT_EQ(shell.Calls()[1].file, "torvane_9.00_amd64.deb");
  EXPECT_TRUE(shell.Calls()[1].parameters.isEmpty());
}

TEST_F(HandOverTest, AnUpdateForAnotherSystemStartsNothing) {
  test_support::RecordingShell shell;
  // A foreign payload gives NotForThisSystem with its file name in the message, calls no shell,
  // and is not made executable.
  program.Write("Installer.exe", "MZ\x90\x00 windows program");
  const HandOver handOver = StartDownloadedInstaller("Installer.exe");
  EXPECT_EQ(handOver.result, HandOverResult::NotForThisSystem);
  EXPECT_EQ(handOver.message, Tx("FFEE0A000011").replace("%s", "Installer.exe"));
  EXPECT_TRUE(shell.Calls().empty());
  EXPECT_FALSE(QFileInfo(program.File("Installer.exe")).isExecutable());
}

TEST_F(HandOverTest, AStartThatFailsIsNeverReportedAsStarted) {
  // The system's own shell: a program whose header is right but whose body is cut off.
  program.Write("torvane-install", OwnProgram().left(64));
  const HandOver cut = StartDownloadedInstaller("torvane-install");
  EXPECT_EQ(cut.result, HandOverResult::StartFailed);
  EXPECT_EQ(cut.message, Tx("FFEE0A000001").replace("%s", "torvane-install"));

  test_support::RecordingShell shell;
  // The recording shell reports a failed start, and the result must be StartFailed even for a
  // valid script.
  shell.SetAnswers({false});
  program.Write("install.sh", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(StartDownloadedInstaller("install.sh").result, HandOverResult::StartFailed);
}

TEST_F(HandOverTest, TheClientArchiveGoesToTheUpdaterOnlyInAVersionedCopy) {
  const QString archive = "Update\\UPDATETOOLS_V9.00_20250101_EN.zip";
  {
    test_support::RecordingShell shell;
    // Without a current link the copy is not versioned, so nothing starts and the message names
    // the offered version.
    const HandOver plain = HandOverClientArchive(archive, "V9.00");
    EXPECT_EQ(plain.result, HandOverResult::NotInPlace);
    EXPECT_TRUE(plain.message.contains("V9.00")) << plain.message.toStdString();
    EXPECT_TRUE(shell.Calls().empty());
  }

  // A versions/V8.72 folder with current linked to it makes the copy versioned, and the updater is
  // then started hidden with KS_helpwith and the quoted archive.
  QDir().mkpath(program.File("versions/V8.72"));
  ASSERT_TRUE(QFile::link("versions/V8.72", program.File("current")));
  {
    test_support::RecordingShell shell;
    EXPECT_EQ(HandOverClientArchive(archive, "V9.00").result, HandOverResult::Started);
    ASSERT_EQ(shell.Calls().size(), 1u);
    EXPECT_EQ(shell.Calls()[0].file, "torvane-updater");
    EXPECT_EQ(shell.Calls()[0].parameters, "KS_helpwith \"" + archive + "\"");
    EXPECT_EQ(shell.Calls()[0].show, platform::SW_HIDE);
  }
  // The system's shell, without an updater in the folder: a failure, not a success.
  const HandOver missing = HandOverClientArchive(archive, "V9.00");
  EXPECT_EQ(missing.result, HandOverResult::StartFailed);
  EXPECT_EQ(missing.message, Tx("FFEE0A000001").replace("%s", "torvane-updater"));
}

// Points the current location at an installed copy and puts it back at the end. No ASSERT comes
// before the restore, so it always runs.
TEST_F(HandOverTest, AnInstalledCopyLeavesItsUpdateToThePackageManager) {
  const ProgramLocation before = CurrentLocation();
  SetCurrentLocation({ProgramFolder(), "/usr/share/torvane", true, false});
  test_support::RecordingShell shell;
  EXPECT_EQ(RouteClientArchives(), ClientArchiveRoute::PackageManager);
  const HandOver handOver = HandOverClientArchive("Update\\UPDATETOOLS_V9.00_1_EN.zip", "V9.00");
  EXPECT_EQ(handOver.result, HandOverResult::NotInPlace);
  EXPECT_EQ(handOver.message, Tx("FFEE0A000013").replace("%s", "V9.00"));
  EXPECT_TRUE(shell.Calls().empty());
  SetCurrentLocation(before);
}

}  // namespace
