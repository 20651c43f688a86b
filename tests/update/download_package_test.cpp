// DownloadPackage against a loopback mirror: whole transfers, resumption, the faults a line
// and a server can produce, and the waits between attempts (recorded, never slept).
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "download_fixture.h"
#include "log/log.h"
#include "support/soap_stub_server.h"
#include "update/internet.h"

namespace download_test {
namespace {

using test_support::MirrorFaults;

constexpr qint64 kBlock = 65536;
const QString kArchive = QStringLiteral("EOBD_V1.00_20180101_EN.zip");

class DownloadPackageTest : public DownloadTest {
 protected:
  QString ServeArchive(const std::string& content, const MirrorFaults* faults = nullptr) {
    const QString url = Serve(kArchive.toStdString(), content);
    if (faults) mirror.SetFaults("/mirror/" + kArchive.toStdString(), *faults);
    return url;
  }
  std::vector<test_support::MirrorRequest> ArchiveRequests() const {
    return mirror.RequestsFor("/mirror/" + kArchive.toStdString());
  }
  QString LocalArchive() const { return Local(kArchive); }
  QString LocalPath() const { return QStringLiteral("Update\\") + kArchive; }
  // The archive at url downloads to the end, byte for byte the content.
  ::testing::AssertionResult DownloadsWhole(const QString& url, const std::string& content) {
    QStringList localFiles;
    const int result = Download({url}, localFiles);
    if (result != kDownloadDone) {
      return ::testing::AssertionFailure() << "the download gave " << result;
    }
    if (ReadAll(LocalArchive()) != Bytes(content)) {
      return ::testing::AssertionFailure() << "the file is not the served archive";
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DownloadPackageTest, FetchesEveryArchiveAndShowsSizesAndProgress) {
  const std::string first = test_support::PatternBytes(1048576 + 1000, 1);
  const std::string second = test_support::PatternBytes(2560, 2);
  const QString a = Serve("EOBD_V1.00_20180101_EN.zip", first);
  const QString b = Serve("EOBD_V1.00_20180101_DE.zip", second);

  QStringList localFiles;
  ASSERT_EQ(Download({a, b}, localFiles), kDownloadDone);

  EXPECT_EQ(localFiles, QStringList({QStringLiteral("Update\\EOBD_V1.00_20180101_EN.zip"),
                                     QStringLiteral("Update\\EOBD_V1.00_20180101_DE.zip")}));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("EOBD_V1.00_20180101_EN.zip"))), Bytes(first));
  EXPECT_EQ(ReadAll(Local(QStringLiteral("EOBD_V1.00_20180101_DE.zip"))), Bytes(second));
  EXPECT_EQ(list.ItemText(0, kColumnSize), QStringLiteral("1.00MB|2.50KB"));
  EXPECT_TRUE(list.ItemText(0, kColumnStatus).endsWith(QStringLiteral("100.0%")));
  EXPECT_EQ(RecordedArchiveSize(QStringLiteral("update\\eobd_v1.00_20180101_en.zip")),
            qint64(first.size()));
  EXPECT_TRUE(clock.Waits().empty());

  // The plain header block goes out line by line, and nothing asks for a range.
  for (const auto& request : mirror.Requests()) {
    EXPECT_EQ(request.range, "");
    EXPECT_EQ(request.headers.at("Accept"), "*/*");
    EXPECT_EQ(request.headers.at("Accept-Language"), "zh-cn");
    EXPECT_EQ(request.headers.at("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(request.headers.at("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)");
  }
}

TEST_F(DownloadPackageTest, FirstBlockWithinOneTickShowsOneHundredKilobytesPerSecond) {
  const QString url = ServeArchive(test_support::PatternBytes(1048576));
  std::vector<QString> cells;
  list.onSetText = [&cells](int, int column, const QString& text) {
    if (column == kColumnStatus) cells.push_back(text);
  };
  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  ASSERT_EQ(cells.size(), 16u);  // one cell per 64 KiB block
  EXPECT_EQ(cells[0], QStringLiteral("100.0 KB/s  6.2%"));
  EXPECT_EQ(cells[1], QStringLiteral("12.5 M/s  12.5%"));
  EXPECT_EQ(cells[15], QStringLiteral("100.0 M/s  100.0%"));
}

TEST_F(DownloadPackageTest, TenRefusedConnectionsGiveTwoAfterTenOneSecondWaits) {
  const int port = test_support::UnusedLoopbackPort();
  const QString url = QStringLiteral("http://127.0.0.1:%1/mirror/%2").arg(port).arg(kArchive);

  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadUnreachable);
  EXPECT_EQ(clock.Waits(), Seconds(10));
  EXPECT_TRUE(localFiles.isEmpty());
}

TEST_F(DownloadPackageTest, AServerThatComesUpAfterThreeRefusalsIsUsed) {
  const int port = test_support::UnusedLoopbackPort();
  const std::string content = test_support::PatternBytes(200000, 3);
  std::unique_ptr<test_support::MirrorStub> late;
  clock.onWait = [&](int n) {
    if (n == 3) {
      late = std::make_unique<test_support::MirrorStub>(port);
      late->AddFile("/mirror/" + kArchive.toStdString(), content);
    }
  };
  const QString url = QStringLiteral("http://127.0.0.1:%1/mirror/%2").arg(port).arg(kArchive);
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(clock.Waits(), Seconds(3));
  EXPECT_EQ(ReadAll(LocalArchive()), Bytes(content));
}

struct AnswerCase {
  const char* name;
  MirrorFaults faults;
  const char* logged;  // a text the download log holds ten times
};

class DownloadAnswerTest : public DownloadPackageTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DownloadAnswerTest, NoUsableAnswerGivesTwoWithTenLoggedQueries) {
  folder.WriteDovalink(0, 1);  // logging on
  const MirrorFaults faults = GetParam().faults;
  const QString url = ServeArchive(test_support::PatternBytes(5000), &faults);
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadUnreachable);
  EXPECT_TRUE(clock.Waits().empty());  // the answer is queried ten times, not fetched again
  EXPECT_EQ(ArchiveRequests().size(), 1u);
  EXPECT_FALSE(QFile::exists(LocalArchive()));
  const QByteArray log = ReadAll(folder.File(QString::fromStdString(LogFileName(LOG_DOWNLOAD))));
  EXPECT_EQ(log.count(GetParam().logged), 10) << log.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadAnswerTest,
    ::testing::Values(AnswerCase{"ServiceUnavailable", {.status = 503}, "503\r\n"},
                      AnswerCase{"NotFound", {.status = 404}, "404\r\n"},
                      AnswerCase{"NoLength", {.noLength = true},
                                 "pHttpFile->QueryInfo error!error code"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadPackageTest, ACutTransferResumesWithARangeToAByteIdenticalFile) {
  const std::string content = test_support::PatternBytes(1000000, 4);
  const MirrorFaults faults{.cutAfter = 300000, .cutTimes = 1};
  const QString url = ServeArchive(content, &faults);

  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(ReadAll(LocalArchive()), Bytes(content));
  const auto requests = ArchiveRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  EXPECT_EQ(requests[1].range, "bytes=300000-");
  EXPECT_EQ(requests[1].status, 206);
  EXPECT_EQ(clock.Waits(), Seconds(1));
  EXPECT_EQ(localFiles, QStringList{LocalPath()});
}

TEST_F(DownloadPackageTest, AServerIgnoringTheRangeStartsTheFileOverToAByteIdenticalFile) {
  const std::string content = test_support::PatternBytes(1000000, 5);
  const MirrorFaults faults{.cutAfter = 300000, .cutTimes = 1, .ignoreRange = true};
  const QString url = ServeArchive(content, &faults);

  ASSERT_TRUE(DownloadsWhole(url, content));  // not 300000 bytes twice
  const auto requests = ArchiveRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "bytes=300000-");
  EXPECT_EQ(requests[1].status, 200);
}

TEST_F(DownloadPackageTest, AServerThatAlwaysDropsAtTheSamePlaceNeverHandsOverTheArchive) {
  const std::string content = test_support::PatternBytes(1000000, 6);
  const MirrorFaults faults{.cutAtOffset = 300000};
  const QString url = ServeArchive(content, &faults);

  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadUnreachable);
  // One wait after the first cut, then ten attempts that add nothing, the last not waited on.
  EXPECT_EQ(clock.Waits(), Seconds(10));
  EXPECT_EQ(ArchiveRequests().size(), 11u);
  EXPECT_EQ(QFileInfo(LocalArchive()).size(), 300000);  // kept for a later run to resume
  EXPECT_EQ(RecordedArchiveSize(LocalPath()), qint64(content.size()));
}

TEST_F(DownloadPackageTest, RepeatedCutsResumeUntilTheArchiveIsWhole) {
  const std::string content = test_support::PatternBytes(400000, 7);
  const MirrorFaults faults{.cutAfter = 65536 * 2, .cutTimes = 3};
  const QString url = ServeArchive(content, &faults);
  ASSERT_TRUE(DownloadsWhole(url, content));
  EXPECT_EQ(ArchiveRequests().size(), 4u);
  EXPECT_EQ(clock.Waits(), Seconds(3));
}

struct EarlierRunCase {
  const char* name;
  qint64 onDisk;                  // bytes of the archive left in Update
  std::optional<qint64> recorded; // size on record for it; nullopt: none
  const char* expectedRange;      // of the request that fetches the body; "" none
  size_t requests;
};

class DownloadEarlierRunTest : public DownloadPackageTest,
                               public ::testing::WithParamInterface<EarlierRunCase> {};

TEST_P(DownloadEarlierRunTest, PicksUpWhatAnEarlierRunLeft) {
  const EarlierRunCase& c = GetParam();
  const std::string content = test_support::PatternBytes(700000, 8);
  const QString url = ServeArchive(content);
  folder.Write(QStringLiteral("Update/") + kArchive,
               Bytes(content.substr(0, static_cast<size_t>(c.onDisk))));
  if (c.recorded) RecordArchiveSize(LocalPath(), *c.recorded);
  const QDateTime before = QFileInfo(LocalArchive()).lastModified();

  QStringList localFiles;
  ASSERT_EQ(Download({url}, localFiles), kDownloadDone);
  EXPECT_EQ(localFiles, QStringList{LocalPath()});  // handed to the installer in every case
  EXPECT_EQ(ReadAll(LocalArchive()), Bytes(content));
  const auto requests = ArchiveRequests();
  ASSERT_EQ(requests.size(), c.requests);
  EXPECT_EQ(requests.back().range, c.expectedRange);
  if (c.onDisk == qint64(content.size()) && c.recorded == qint64(content.size())) {
    EXPECT_EQ(QFileInfo(LocalArchive()).lastModified(), before);
  }
  EXPECT_EQ(RecordedArchiveSize(LocalPath()), qint64(content.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DownloadEarlierRunTest,
    ::testing::Values(
        // complete and on record: not fetched again (only the first, size-asking request)
        EarlierRunCase{"CompleteOnRecord", 700000, 700000, "", 1},
        // partial and on record: resumed at its length
        EarlierRunCase{"PartialOnRecord", 250000, 700000, "bytes=250000-", 2},
        EarlierRunCase{"EmptyOnRecord", 0, 700000, "bytes=0-", 2},
        // partial without a record, or recorded for another size: fetched from the start
        EarlierRunCase{"PartialWithoutRecord", 250000, std::nullopt, "", 1},
        EarlierRunCase{"PartialOfAnotherSize", 250000, 800000, "", 1},
        // complete but of another recorded size: the server's file changed, fetched again
        EarlierRunCase{"CompleteOfAnotherSize", 700000, 123, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadPackageTest, FiveSlowBlocksReconnectAndResumeAtTheCurrentLength) {
  const std::string content = test_support::PatternBytes(1048576, 9);
  const QString url = ServeArchive(content);
  // The start and the first six blocks each see 100 s pass: blocks 2 to 6 measure far below
  // 30 KB/s (block 1 is measured over the first 10 ms). Afterwards the clock stands still.
  clock.Advance(7, std::chrono::seconds(100));

  ASSERT_TRUE(DownloadsWhole(url, content));
  const auto requests = ArchiveRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(6 * kBlock) + "-");
  EXPECT_TRUE(clock.Waits().empty());  // a slow line is no failure: no wait
}

TEST_F(DownloadPackageTest, ASecondPackageNeedingAnArchiveFetchedInThisRunGivesFive) {
  const QString url = ServeArchive(test_support::PatternBytes(3000, 10));
  const QString card = QStringLiteral("Scan\\LAND_ROVER");
  QStringList first;
  ASSERT_EQ(Download({url}, first, card), kDownloadDone);
  for (const QString& path : first) AddToFetchedList(card + path);  // as the job does

  QStringList second;
  EXPECT_EQ(Download({url}, second, card), kDownloadAllFetched);
  EXPECT_TRUE(second.isEmpty());
  // The address is still asked for its size, and the size shown.
  EXPECT_EQ(list.ItemText(0, kColumnSize), QStringLiteral("2.93KB"));

  // Another version of the same archive counts as fetched; another card folder does not.
  const QString newer = Serve("EOBD_V1.10_20190101_EN.zip", test_support::PatternBytes(10, 11));
  QStringList third;
  EXPECT_EQ(Download({newer}, third, card), kDownloadAllFetched);
  QStringList fourth;
  EXPECT_EQ(Download({url}, fourth, QStringLiteral("Scan\\LAND")), kDownloadDone);
  // Mixed: one archive already fetched, one not.
  const QString other = Serve("EOBD_V1.00_20180101_DE.zip", test_support::PatternBytes(10, 12));
  QStringList fifth;
  EXPECT_EQ(Download({url, other}, fifth, card), kDownloadDone);
  EXPECT_EQ(fifth, QStringList{QStringLiteral("Update\\EOBD_V1.00_20180101_DE.zip")});
}

TEST_F(DownloadPackageTest, AFailedWriteOfTheLocalFileGivesThree) {
  // The archive is being resumed into a file whose writes fail (a full disk).
  const QString url = ServeArchive(test_support::PatternBytes(300000, 13));
  QDir().mkpath(folder.File(QStringLiteral("Update")));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), LocalArchive()));
  RecordArchiveSize(LocalPath(), 300000);
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadFileError);
  EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(DownloadPackageTest, ALocalFileThatCannotBeCreatedGivesThree) {
  const QString url = ServeArchive(test_support::PatternBytes(3000, 14));
  QDir().mkpath(LocalArchive() + QStringLiteral("/inside"));  // a folder holds the name
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), kDownloadFileError);
}

TEST_F(DownloadPackageTest, AnAddressWithoutAFileNameGivesThree) {
  mirror.AddFile("/mirror/", "x");
  QStringList localFiles;
  EXPECT_EQ(Download({mirror.Url(QStringLiteral("/mirror/"))}, localFiles), kDownloadFileError);
  EXPECT_TRUE(localFiles.isEmpty());
}

TEST_F(DownloadPackageTest, AGzipContentEncodingIsDecodedBeforeTheFile) {
  const std::string content(300000, 'z');  // compresses well, so sizes differ a lot
  const MirrorFaults faults{.gzip = true};
  const QString url = ServeArchive(content, &faults);
  ASSERT_TRUE(DownloadsWhole(url, content));
  EXPECT_TRUE(list.ItemText(0, kColumnStatus).endsWith(QStringLiteral("100.0%")));
}

TEST_F(DownloadPackageTest, AnEncodedBodyCutShortStartsOverWithoutARange) {
  const std::string content = test_support::PatternBytes(500000, 15);
  const MirrorFaults faults{.cutAfter = 200000, .cutTimes = 1, .gzip = true};
  const QString url = ServeArchive(content, &faults);
  ASSERT_TRUE(DownloadsWhole(url, content));
  const auto requests = ArchiveRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "");  // an encoded body cannot be continued by range
}

struct InterruptCase {
  const char* name;
  std::atomic<int>* flag;
  int result;
};

class DownloadInterruptTest : public DownloadPackageTest,
                              public ::testing::WithParamInterface<InterruptCase> {};

TEST_P(DownloadInterruptTest, StopsBetweenBlocksAndKeepsWhatWasWritten) {
  const std::string content = test_support::PatternBytes(1048576, 16);
  const QString url = ServeArchive(content);
  std::atomic<int>* flag = GetParam().flag;
  list.onSetText = [flag](int, int column, const QString&) {
    if (column == kColumnStatus) flag->store(1);  // after the first block
  };
  QStringList localFiles;
  EXPECT_EQ(Download({url}, localFiles), GetParam().result);
  EXPECT_EQ(QFileInfo(LocalArchive()).size(), kBlock);

  // The next run resumes where this one stopped.
  list.onSetText = nullptr;
  ResetRunFlags();
  QStringList again;
  ASSERT_EQ(Download({url}, again), kDownloadDone);
  EXPECT_EQ(ReadAll(LocalArchive()), Bytes(content));
  EXPECT_EQ(ArchiveRequests().back().range, "bytes=65536-");
}

INSTANTIATE_TEST_SUITE_P(Flags, DownloadInterruptTest,
                         ::testing::Values(InterruptCase{"Stop", &StopRequested, kDownloadStopped},
                                           InterruptCase{"CardRemoved", &CardRemoved,
                                                         kDownloadCardRemoved}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveBaseName, DropsVersionStampAndKeepsTheLanguage) {
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"NAME_V1.00_20180101_EN.zip", "NAMEEN"},
      {"NAME_V1.00_20180101.zip", "NAME"},
      {"LAND_ROVER_V2.10_20200101_DE.zip", "LAND_ROVERDE"},
      {"PLAIN.zip", "PLAIN"},
      {"A.z", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArchiveBaseName(QString::fromLatin1(c.name)), QString::fromLatin1(c.base)) << c.name;
}

TEST(ResumeRequestHeaders, AppendTheRangeToThePlainBlock) {
  EXPECT_EQ(ResumeRequestHeaders(300000), PlainRequestHeaders() + "Range: bytes=300000-\r\n");
  // Past 2 GiB the offset is still written in full.
  EXPECT_EQ(ResumeRequestHeaders(3000000000LL),
            PlainRequestHeaders() + "Range: bytes=3000000000-\r\n");
}

}  // namespace
}  // namespace download_test
