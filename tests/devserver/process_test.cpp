// The devserver as a process: what it prints, its data folder across restarts, --reset and
// --seed-only, and how a program folder is pointed at it.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "devserver_fixture.h"
#include "platform/ini_file.h"

namespace devserver_test {
namespace {

// Returns an empty array when the file cannot be opened, so a missing archive compares as empty
// instead of stopping the test.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DevserverProcess, PointsAProgramFolderAtItself) {
  test_support::DevserverProcess server;
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  const QString base = "http://127.0.0.1:" + QString::number(server.Port());
  EXPECT_EQ(server.Endpoint(), base + "/webs/WebService.asmx");
  EXPECT_EQ(server.MirrorBase(), base + "/mirror/");
  EXPECT_EQ(server.DownloadLink(), base + "/Update/download/");

  QTemporaryDir program;
  // Settings already there are kept.
  ASSERT_TRUE(platform::WritePrivateProfileString("Setting", "Language", "3",
                                                  program.path() + "/Dovalink.cfg"));
  ASSERT_TRUE(server.ConfigureProgramFolder(program.path()));
  // Missing keys read as "?", so an absent key can be told apart from one that is present and
  // empty, as accelerate must be.
  auto read = [&](const char* file, const char* section, const char* key) {
    return platform::GetPrivateProfileString(section, key, "?", program.path() + "/" + file);
  };
  EXPECT_EQ(read("Dovalink.cfg", "Service", "Endpoint"), server.Endpoint());
  EXPECT_EQ(read("Dovalink.cfg", "Setting", "Language"), "3");
  EXPECT_EQ(read("link.cfg", "download", "accelerate"), "");
  EXPECT_EQ(read("link.cfg", "download", "Server"), server.MirrorBase());
  EXPECT_EQ(read("upload.cfg", "Setting", "DownloadLink"), server.DownloadLink());
}

// One server, restarted twice: a plain restart keeps the data folder, and a restart with --reset
// seeds it again from nothing.
TEST(DevserverProcess, DataSurvivesARestartAndResetSeedsAnew) {
  test_support::DevserverProcess server;
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  const int tool = server.AddTool("demo", "MX808", "MX80800000777");
  ASSERT_GT(tool, 0);
  // The archive's bytes are taken before any restart so they can be compared with the copy
  // regenerated after --reset.
  const QByteArray archive =
      ReadFile(server.MirrorFolder() + "/Make/EOBD/EOBD_V10.20_20240301_EN.zip");
  // The port is kept because a restart may bind a different one, and the link file must then name
  // the new one.
  const int firstPort = server.Port();

  server.Stop();
  EXPECT_FALSE(server.IsRunning());
  ASSERT_TRUE(server.Start()) << server.Error().toStdString();
  const Json products =
      Call(server.Port(), "UserProductInfo", Json{{"user_name", "demo"}}).json["PRODUCT_INFO"];
  // Three is the demo account's two seeded tools plus the one added before the restart.
  EXPECT_EQ(products.size(), 3u);
  // The link file follows the new address.
  EXPECT_EQ(ReadFile(server.DownloadFolder() + "/kestrin.bin"),
            "[download]\r\naccelerate=\r\nServer=" + server.MirrorBase().toUtf8() + "\r\n");
  if (server.Port() != firstPort) {
    EXPECT_FALSE(ReadFile(server.DownloadFolder() + "/kestrin.bin").contains(QByteArray::number(firstPort)));
  }
  // Archives are generated the same way every time.
  QFile::remove(server.MirrorFolder() + "/Make/EOBD/EOBD_V10.20_20240301_EN.zip");
  server.Stop();
  // The archive was removed just before this restart; the checks below need --reset to drop the
  // added tool (back to two) and to write the archive again byte for byte.
  ASSERT_TRUE(server.Start({"--reset"})) << server.Error().toStdString();
  EXPECT_EQ(Call(server.Port(), "UserProductInfo", Json{{"user_name", "demo"}}).json["PRODUCT_INFO"].size(), 2u);
  EXPECT_EQ(ReadFile(server.MirrorFolder() + "/Make/EOBD/EOBD_V10.20_20240301_EN.zip"), archive);
}

// With --data and --seed-only the process writes the database, the mirror archives and the outbox,
// prints only "data=<folder>" and exits with code 0.
TEST(DevserverProcess, SeedOnlyPreparesTheFolderAndEnds) {
  QTemporaryDir dir;
  QProcess process;
  process.start(test_support::DevserverBinary(), {"--data", dir.path() + "/d", "--seed-only"});
  ASSERT_TRUE(process.waitForFinished(120000));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.readAllStandardOutput().trimmed(), "data=" + (dir.path() + "/d").toUtf8());
  EXPECT_TRUE(QFile::exists(dir.path() + "/d/devserver.sqlite3"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/d/mirror/Make/TOYOTA/TOYOTA_V9.30_20240220_EN.zip"));
  EXPECT_EQ(QDir(dir.path() + "/d/outbox").entryList({"*.eml"}).size(), 1);  // pending's code
}

TEST(DevserverProcess, BadOptionsEndWithAMessage) {
  // Port 70000 is beyond the 65535 a TCP port can hold; the fault spec carries a key named bogus.
  // Each must give a non-zero exit and some text on standard error.
  for (const QStringList& arguments :
       {QStringList{"--port", "70000"}, QStringList{"--fault", "path=/x,bogus=1"}}) {
    QProcess process;
    process.start(test_support::DevserverBinary(), arguments);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0) << arguments.join(' ').toStdString();
    EXPECT_FALSE(process.readAllStandardError().isEmpty());
  }
}

// An IPv4 address of this machine that is not loopback, empty when there is none.
std::string OutsideAddress() {
  ifaddrs* list = nullptr;
  // A failed getifaddrs returns empty, which the caller treats as "no outside address".
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  // The loop stops at the first match, so the first non-loopback IPv4 address in the interface
  // list wins; entries with no address or another family are skipped.
  for (auto* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    // rfind with position 0 only tests the prefix, so any 127.x.x.x address counts as loopback.
    if (std::string(text).rfind("127.", 0) != 0) found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(DevserverProcess, AdminAnswersLoopbackOnly) {
  const std::string outside = OutsideAddress();
  if (outside.empty()) GTEST_SKIP() << "no address besides loopback";
  test_support::DevserverProcess server;
  ASSERT_TRUE(server.Start({"--host", "0.0.0.0"})) << server.Error().toStdString();
  httplib::Client remote(outside, server.Port());
  auto refused = remote.Get("/admin/faults");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto mirror = remote.Get("/mirror/Make/EOBD/EOBD_V10.20_20240301_EN.zip");
  ASSERT_TRUE(mirror);
  EXPECT_EQ(mirror->status, 200);
  httplib::Client local("127.0.0.1", server.Port());
  EXPECT_EQ(local.Get("/admin/faults")->status, 200);
}

}  // namespace
}  // namespace devserver_test
