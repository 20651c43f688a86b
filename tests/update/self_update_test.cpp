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

namespace {

using test_support::RecordingBoxes;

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
  EXPECT_EQ(OwnClientVersion(), "V8.72");
  EXPECT_EQ(SelfUpdateToolName(), "Torvane");
}

TEST(SelfUpdateReplyTest, TheReplyIsCutByPosition) {
  struct Case {
    QString reply;
    bool valid;
    QString address, version;
  };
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
    if (c.valid) {
      EXPECT_EQ(offer.address, c.address);
      EXPECT_EQ(offer.version, c.version);
    }
  }
}


class SelfUpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(program.File("language"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TORVANE_PROGRAM_DIR "/language/en_text.cbf"),
                            program.File("language/en_text.cbf")));
    ResetTextLibraryForTests();
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    ASSERT_TRUE(server.ConfigureProgramFolder(program.Path()));
  }

  // Runs the check; the address handed to the download dialog, if it was shown.
  std::pair<bool, QStringList> Check() {
    QStringList shown;
    const bool ends = CheckForSelfUpdate([&](const QString& address) { shown << address; });
    return {ends, shown};
  }

  test_support::TempProgramFolder program;
  test_support::DevserverProcess server;
  RecordingBoxes boxes;
};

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
  for (const char* version : {"V9.0", "V10.1", "V8.80"}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(server.SetClientRelease(version));
    const auto [ends, shown] = Check();
    EXPECT_TRUE(ends);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], server.DownloadLink() + "Installer.exe");
  }
}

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
  server.Stop();
  const auto [ends, shown] = Check();
  EXPECT_FALSE(ends);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_EQ(boxes.Texts(), QStringList{Tx("FFFF04000003")});
}

}  // namespace
