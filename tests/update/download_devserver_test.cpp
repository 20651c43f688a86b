// DownloadPackage against the real devserver and its fault injection: refusals, cut
// transfers, ignored ranges, gzip, slow lines, archives shared between packages and archives
// left complete by an earlier run.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "download_fixture.h"
#include "platform/ini_file.h"
#include "support/devserver_process.h"

namespace download_test {
namespace {

using test_support::DevserverFault;

// A file below the server's mirror under a name of the test's own; answers its address.
QString Publish(const test_support::DevserverProcess& server, const QString& name,
                const std::string& content) {
  // Files go under the mirror's Test/ folder, the path that every Fault and MirrorRequests call in
  // this suite is bound to.
  const QString path = server.MirrorFolder() + QStringLiteral("/Test/") + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content.data(), static_cast<qint64>(content.size()));
  return server.MirrorBase() + QStringLiteral("Test/") + name;
}

class DevserverDownloadTest : public DownloadTest {
 protected:
  // One devserver serves the whole suite. If it cannot start, server stays null and each test
  // fails in SetUp, showing the reason kept in startError.
  static void SetUpTestSuite() { server = test_support::StartSharedDevserver({}, &startError); }
  static void TearDownTestSuite() { server.reset(); }

  void SetUp() override {
    ASSERT_NE(server, nullptr) << startError.toStdString();
    // Faults and the request log are cleared for each test, since the server outlives every test.
    ASSERT_TRUE(server->ClearFaults());
    ASSERT_TRUE(server->ClearRequests());
  }

  QString Publish(const QString& name, const std::string& content) {
    return download_test::Publish(*server, name, content);
  }
  bool Fault(DevserverFault fault) {
    // Every fault is bound to /mirror/Test/, so it affects only the files published through
    // Publish.
    fault.path = QStringLiteral("/mirror/Test/");
    return server->SetFault(fault);
  }
  std::vector<QJsonObject> MirrorRequests() const {
    std::vector<QJsonObject> out;
    for (const auto& value : server->Requests(QStringLiteral("/mirror/Test/")))
      out.push_back(value.toObject());
    return out;
  }

  static inline std::unique_ptr<test_support::DevserverProcess> server;
  static inline QString startError;
};

// Every test uses this name, so each Publish overwrites the same mirror file and each download
// lands at Update/ under this name.
const QString kName = QStringLiteral("BENZ_V2.00_20240101_EN.zip");

TEST_F(DevserverDownloadTest, TenRefusalsEndWithTwo) {
  const QString url = Publish(kName, test_support::PatternBytes(100000, 31));
  // Ten refusals use up every attempt: ten requests, one one-second wait after each, then
  // kDownloadUnreachable.
  ASSERT_TRUE(Fault({.refuse = 10}));
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadUnreachable);
  EXPECT_EQ(clock.Waits(), Seconds(10));
  EXPECT_EQ(MirrorRequests().size(), 10u);
}

TEST_F(DevserverDownloadTest, RefusalsBelowTenAreRetriedOneSecondApart) {
  const std::string content = test_support::PatternBytes(100000, 32);
  const QString url = Publish(kName, content);
  // Nine refusals leave the tenth attempt to succeed, after nine one-second waits.
  ASSERT_TRUE(Fault({.refuse = 9}));
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(clock.Waits(), Seconds(9));
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
}

TEST_F(DevserverDownloadTest, ACutTransferResumesToAByteIdenticalFile) {
  const std::string content = test_support::PatternBytes(2000000, 33);
  const QString url = Publish(kName, content);
  // Two cuts after 700000 bytes each: the retries ask for the rest from where the file stopped,
  // 700000 and then 1400000. The third request brings the last 600000 bytes of the 2000000, after
  // two one-second waits.
  ASSERT_TRUE(Fault({.cutAfter = 700000, .cutTimes = 2}));
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
  const auto requests = MirrorRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1]["range"].toString(), QStringLiteral("bytes=700000-"));
  EXPECT_EQ(requests[2]["range"].toString(), QStringLiteral("bytes=1400000-"));
  EXPECT_EQ(clock.Waits(), Seconds(2));
}

TEST_F(DevserverDownloadTest, AServerIgnoringRangeGivesAByteIdenticalFile) {
  const std::string content = test_support::PatternBytes(1500000, 34);
  const QString url = Publish(kName, content);
  // The resumed request is answered with 200 and the whole file. Appending that body to the 500000
  // bytes already held would repeat them, and the byte comparison shows that did not happen.
  ASSERT_TRUE(Fault({.cutAfter = 500000, .cutTimes = 1, .ignoreRange = true}));
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
  const auto requests = MirrorRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["range"].toString(), QStringLiteral("bytes=500000-"));
  EXPECT_EQ(requests[1]["status"].toInt(), 200);
}

TEST_F(DevserverDownloadTest, FiveSlowBlocksReconnectAndResume) {
  const std::string content = test_support::PatternBytes(1048576, 35);
  const QString url = Publish(kName, content);
  clock.Advance(7, std::chrono::seconds(100));  // blocks 2 to 6 measure below 30 KB/s
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
  const auto requests = MirrorRequests();
  ASSERT_EQ(requests.size(), 2u);
  // 393216 is six blocks of 65536 bytes. After the fifth slow block the line is dropped, and the
  // new request resumes from what was written, with no wait in between.
  EXPECT_EQ(requests[1]["range"].toString(), QStringLiteral("bytes=393216-"));
  EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(DevserverDownloadTest, TwoPackagesSharingAnArchiveGiveFive) {
  const QString url = Publish(kName, test_support::PatternBytes(50000, 36));
  const QString card = QStringLiteral("Scan\\BENZ");
  QStringList first;
  ASSERT_EQ(Download({url}, first, card), kDownloadDone);
  // Recording the first package's files as fetched makes the second package, which needs the same
  // archive, find nothing left to download.
  for (const QString& path : first) AddToFetchedList(card + path);
  QStringList second;
  EXPECT_EQ(Download({url}, second, card), kDownloadAllFetched);
  EXPECT_TRUE(second.isEmpty());
}

TEST_F(DevserverDownloadTest, ACompleteArchiveFromAnEarlierRunIsNotFetchedAgain) {
  const std::string content = test_support::PatternBytes(800000, 37);
  const QString url = Publish(kName, content);
  QStringList first;
  ASSERT_EQ(Download({url}, first), kDownloadDone);
  ASSERT_TRUE(SaveArchiveSizes());  // as the job does when its download phase ends
  const QDateTime written = QFileInfo(Local(kName)).lastModified();

  // The next run loads the record again.
  ClearArchiveSizesForTests();
  ClearFetchedList();
  LoadArchiveSizes();
  ASSERT_TRUE(server->ClearRequests());
  QStringList second;
  ASSERT_EQ(Download({url}, second), kDownloadDone);
  EXPECT_EQ(second, QStringList{QStringLiteral("Update\\") + kName});
  // An unchanged modification time shows that the file was not written again.
  EXPECT_EQ(QFileInfo(Local(kName)).lastModified(), written);
  const auto requests = MirrorRequests();
  ASSERT_EQ(requests.size(), 1u);  // the size question only
  EXPECT_EQ(requests[0]["range"].toString(), QString());
}

TEST_F(DevserverDownloadTest, AGzipEncodedArchiveIsDecoded) {
  // A long run of one byte compresses well, so the gzip body is much shorter than the file; the
  // byte comparison shows it was decoded and not saved as sent.
  const std::string content = std::string(400000, 'k') + test_support::PatternBytes(1000, 38);
  const QString url = Publish(kName, content);
  ASSERT_TRUE(Fault({.gzip = true}));
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
}

// The mirror over https with the devserver's self-signed certificate: trusted only through
// the CA file named in Dovalink.cfg [Service], which serves the downloads as it serves the service.
class TlsDownloadTest : public DownloadTest {
 protected:
  static void SetUpTestSuite() {
    server = test_support::StartSharedDevserver({"--tls"}, &startError);
  }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    ASSERT_NE(server, nullptr) << startError.toStdString();
    ASSERT_TRUE(server->ClearFaults());
    // The fixture makes a new program folder for each test, so the server writes its setup into
    // each one again.
    ASSERT_TRUE(server->ConfigureProgramFolder(folder.Path()));
    ASSERT_TRUE(server->MirrorBase().startsWith(QStringLiteral("https://")));
  }

  static inline std::unique_ptr<test_support::DevserverProcess> server;
  static inline QString startError;
};

TEST_F(TlsDownloadTest, ACutTransferResumesOverTlsToAByteIdenticalFile) {
  const std::string content = test_support::PatternBytes(900000, 39);
  const QString url = Publish(*server, kName, content);
  // One cut after 400000 bytes; the second request must resume at that byte over TLS as well.
  ASSERT_TRUE(server->SetFault({.path = QStringLiteral("/mirror/Test/"), .cutAfter = 400000,
                                .cutTimes = 1}));
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone)
      << QJsonDocument(server->Requests(QStringLiteral("/mirror/Test/"))).toJson().toStdString();
  EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
  const auto requests = server->Requests(QStringLiteral("/mirror/Test/"));
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1].toObject()["range"].toString(), QStringLiteral("bytes=400000-"));
}

TEST_F(TlsDownloadTest, WithoutTheCaFileTheMirrorIsNotTrusted) {
  // Blanking CAFile in Dovalink.cfg leaves the self-signed certificate untrusted. Each attempt
  // then fails like a refusal: ten one-second waits and no local file.
  ASSERT_TRUE(platform::WritePrivateProfileString(QStringLiteral("Service"),
                                                  QStringLiteral("CAFile"), QString(),
                                                  folder.File(QStringLiteral("Dovalink.cfg"))));
  const QString url = Publish(*server, kName, test_support::PatternBytes(50000, 40));
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadUnreachable);
  EXPECT_EQ(clock.Waits(), Seconds(10));
  EXPECT_FALSE(QFile::exists(Local(kName)));
}

// A compressing server announces the length as sent, never the size that reaches the file: a
// finished archive is known by the size recorded when it was written, whether the server
// compresses it again on the next run or not.
TEST_F(DevserverDownloadTest, ACompressedArchiveFromAnEarlierRunIsNotFetchedAgain) {
  const std::string content = std::string(400000, 'k') + test_support::PatternBytes(1000, 39);
  const QString url = Publish(kName, content);
  // Both passes download the first time with gzip. The second run either compresses again or sends
  // plain, and neither may cause a new transfer.
  for (const bool compressedAgain : {true, false}) {
    SCOPED_TRACE(compressedAgain ? "compressed again" : "sent plain");
    // Each pass starts with no local file, no recorded sizes and an empty fetched list, so the
    // first download is a real transfer.
    QFile::remove(Local(kName));
    ClearArchiveSizesForTests();
    ClearFetchedList();
    ASSERT_TRUE(Fault({.gzip = true}));
    QStringList first;
    ASSERT_EQ(Download({url}, first), kDownloadDone);
    ASSERT_EQ(ReadAll(Local(kName)), Bytes(content));
    ASSERT_TRUE(SaveArchiveSizes());
    const QDateTime written = QFileInfo(Local(kName)).lastModified();

    ClearArchiveSizesForTests();
    ClearFetchedList();
    LoadArchiveSizes();
    // The gzip fault is dropped and set again only for the compressed pass.
    ASSERT_TRUE(server->ClearFaults());
    if (compressedAgain) {
      ASSERT_TRUE(Fault({.gzip = true}));
    }
    ASSERT_TRUE(server->ClearRequests());
    QStringList second;
    ASSERT_EQ(Download({url}, second), kDownloadDone);
    EXPECT_EQ(second, QStringList{QStringLiteral("Update\\") + kName});
    EXPECT_EQ(QFileInfo(Local(kName)).lastModified(), written);
    EXPECT_EQ(MirrorRequests().size(), 1u);  // the size question only
    EXPECT_EQ(ReadAll(Local(kName)), Bytes(content));
  }
}

}  // namespace
}  // namespace download_test
