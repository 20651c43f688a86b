// The single-file downloader of the self-update (CInternet), the download-base check
// (RefreshDownloadBase) and the figures every transfer shows.
#include <QFile>

#include "config/config.h"
#include "download_fixture.h"
#include "support/recording_boxes.h"
#include "platform/http.h"
#include "text/text_library.h"
#include "update/download_base.h"
#include "update/internet.h"
#include "update/transfer_speed.h"

namespace download_test {
namespace {

using test_support::MirrorFaults;

// Keeps every status the downloader reports, in order, so tests can check the last one and count
// the reports of each code.
class RecordingSink : public IInternetUpgrade {
 public:
  void OnInternetStatus(int code, const QString& text) override { reports.push_back({code, text}); }
  struct Report {
    int code;
    QString text;
  };
  std::vector<Report> reports;
  int Count(int code) const {
    int n = 0;
    for (const auto& r : reports) n += r.code == code;
    return n;
  }
};

class InternetTest : public DownloadTest {
 protected:
  // A fresh CInternet for each call, reporting to the recording sink; LocalPath is read after Run,
  // so tests see where the file went.
  int Run(const QString& url) {
    CInternet internet(url);
    internet.sink = &sink;
    const int result = internet.Run();
    localPath = internet.LocalPath();
    return result;
  }
  RecordingSink sink;
  QString localPath;
};

TEST_F(InternetTest, RunFetchesTheFileIntoTheCurrentFolderAndReportsProgress) {
  const std::string content = test_support::PatternBytes(1048576, 21);
  const QString url = Serve("Installer.exe", content);
  ASSERT_EQ(Run(url), 0);
  EXPECT_EQ(localPath, QStringLiteral("Installer.exe"));
  EXPECT_EQ(ReadAll(folder.File(QStringLiteral("Installer.exe"))), Bytes(content));
  // 1048576 bytes in 65536-byte blocks give 16 progress reports.
  ASSERT_EQ(sink.Count(CInternet::kStatusProgress), 16);
  // First block: 64 KB of 1 MB. Its speed of 6400 KB/s appears as 100.00KB/s, the same mapping
  // ShownSpeed gives below.
  EXPECT_EQ(sink.reports.front().text, QStringLiteral("64.00KB/1.00MB  100.00KB/s"));
  EXPECT_EQ(sink.reports.back().code, CInternet::kStatusComplete);
  EXPECT_EQ(sink.reports.back().text, Tx("FFFF04000004"));
  // A successful run still waits 2000 ms once.
  EXPECT_EQ(clock.Waits(), std::vector<milliseconds>{milliseconds(2000)});
}

TEST_F(InternetTest, ASlowLineRestartsTheWholeFileWithANewRequest) {
  const std::string content = test_support::PatternBytes(1048576, 22);
  const QString url = Serve("Installer.exe", content);
  // With the clock advanced like this the blocks measure too slow, so the transfer is dropped and
  // started again.
  clock.Advance(7, std::chrono::seconds(100));
  ASSERT_EQ(Run(url), 0);
  EXPECT_EQ(ReadAll(folder.File(QStringLiteral("Installer.exe"))), Bytes(content));
  const auto requests = mirror.RequestsFor("/mirror/Installer.exe");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "");  // the partial file was deleted, not resumed
  // One 2000 ms wait for each of the two attempts.
  EXPECT_EQ(clock.Waits(), (std::vector<milliseconds>{milliseconds(2000), milliseconds(2000)}));
}

struct InternetFailure {
  const char* name;
  MirrorFaults faults;
  std::vector<milliseconds> waits;
};

class InternetFailureTest : public InternetTest,
                            public ::testing::WithParamInterface<InternetFailure> {};

TEST_P(InternetFailureTest, ReportsFailureAndNeverCompletion) {
  const QString url = Serve("Installer.exe", test_support::PatternBytes(300000, 23));
  mirror.SetFaults("/mirror/Installer.exe", GetParam().faults);
  // Every fault makes Run return 2 and end on the failed status with its text.
  EXPECT_EQ(Run(url), 2);
  ASSERT_FALSE(sink.reports.empty());
  EXPECT_EQ(sink.reports.back().code, CInternet::kStatusFailed);
  EXPECT_EQ(sink.reports.back().text, Tx("FFFF04000006"));
  EXPECT_EQ(sink.Count(CInternet::kStatusComplete), 0);
  EXPECT_EQ(clock.Waits(), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, InternetFailureTest,
    ::testing::Values(
        // an error page is no file: ten attempts one second apart
        InternetFailure{"NotFound", {.status = 404}, Seconds(10)},
        // no length: ten size queries one second apart
        InternetFailure{"NoLength", {.noLength = true}, Seconds(10)},
        // a body cut short is a failed transfer, not a complete file
        InternetFailure{"Cut", {.cutAfter = 100000}, {milliseconds(2000)}}),
    [](const auto& info) { return std::string(info.param.name); });

class DownloadBaseTest : public DownloadTest {
 protected:
  DownloadBaseTest() {
    // The mirror base is shared state read through DownloadMirrorBase, so it is cleared both
    // before and after each test.
    SetDownloadMirrorBase(QString());
    base = mirror.Url(QStringLiteral("/Update/download/"));
    // DownloadLink in upload.cfg points at the loopback mirror; RefreshDownloadBase returns this
    // base in every test, whether the link file could be fetched or not.
    folder.Write(QStringLiteral("upload.cfg"),
                 ("[Setting]\r\nDownloadLink=" + base + "\r\n").toUtf8());
  }
  ~DownloadBaseTest() override {
    // The forced connection state is reset, so it cannot leak into later tests.
    platform::SetInternetConnectedStateForTests(std::nullopt);
    SetDownloadMirrorBase(QString());
  }
  QString base;
  test_support::RecordingBoxes boxes;
  // The accelerate entry wins over Server: the mirror base is taken from it, with a trailing slash
  // added.
  const QByteArray linkFile =
      "[download]\r\naccelerate=http://fast.example/mirror\r\nServer=https://slow.example/\r\n";
  const QByteArray oldLinkCfg = "[download]\r\nServer=http://old.example/\r\n";
};

TEST_F(DownloadBaseTest, StoresTheLinkFileAndTakesTheMirrorFromIt) {
  mirror.AddFile("/Update/download/kestrin.bin", linkFile.toStdString());
  EXPECT_EQ(RefreshDownloadBase(), base);
  EXPECT_EQ(folder.Read(QStringLiteral("link.cfg")), linkFile);
  EXPECT_EQ(DownloadMirrorBase(), QStringLiteral("http://fast.example/mirror/"));
  EXPECT_TRUE(boxes.Shown().empty());

  // The request for the link file carries exactly these headers and no Accept-Encoding.
  const auto sent = mirror.Requests().at(0);
  EXPECT_EQ(sent.headers.at("Accept"), "*/*");
  EXPECT_EQ(sent.headers.at("Pragma"), "no-cache");
  EXPECT_EQ(sent.headers.at("User-Agent").rfind("Agent", 0), 0u);
  EXPECT_EQ(sent.headers.count("Accept-Encoding"), 0u);
  EXPECT_TRUE(clock.Waits().empty());
}

TEST_F(DownloadBaseTest, OfflineShowsTheConnectionBoxAndFetchesNothing) {
  platform::SetInternetConnectedStateForTests(platform::kConnectionOffline);
  folder.Write(QStringLiteral("link.cfg"), oldLinkCfg);
  EXPECT_EQ(RefreshDownloadBase(), base);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF01000000"));
  EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Torvane"));
  EXPECT_TRUE(boxes.Shown()[0].flags & platform::MB_ICONERROR);
  EXPECT_TRUE(mirror.Requests().empty());
  EXPECT_EQ(folder.Read(QStringLiteral("link.cfg")), oldLinkCfg);
}

struct LinkFileFault {
  const char* name;
  std::string content;
  MirrorFaults faults;
  // Requests expected for each fault: three attempts for an error page or a body cut every time,
  // one when the length is missing or exceeds the buffer.
  size_t requests;
};

class DownloadBaseFaultTest : public DownloadBaseTest,
                              public ::testing::WithParamInterface<LinkFileFault> {};

TEST_P(DownloadBaseFaultTest, KeepsTheOldLinkCfgAndShowsTheConnectionBox) {
  folder.Write(QStringLiteral("link.cfg"), oldLinkCfg);
  mirror.AddFile("/Update/download/kestrin.bin", GetParam().content);
  mirror.SetFaults("/Update/download/kestrin.bin", GetParam().faults);
  EXPECT_EQ(RefreshDownloadBase(), base);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF01000000"));
  EXPECT_EQ(folder.Read(QStringLiteral("link.cfg")), oldLinkCfg);
  // A failed fetch also leaves no mirror base set.
  EXPECT_EQ(DownloadMirrorBase(), QString());
  EXPECT_EQ(mirror.Requests().size(), GetParam().requests);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadBaseFaultTest,
    ::testing::Values(
        LinkFileFault{"ErrorPage", "[download]\r\nServer=x\r\n", {.status = 404}, 3},
        LinkFileFault{"NoLength", "[download]\r\nServer=x\r\n", {.noLength = true}, 1},
        LinkFileFault{"LargerThanTheBuffer", std::string(81921, ';'), {}, 1},
        LinkFileFault{"CutEveryTime", std::string(50000, ';'), {.cutAfter = 1000}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadBaseTest, AnEmptyLinkFileLeavesLinkCfgAlone) {
  folder.Write(QStringLiteral("link.cfg"), oldLinkCfg);
  // An empty body is no fault: no box is shown and link.cfg is kept.
  mirror.AddFile("/Update/download/kestrin.bin", "");
  EXPECT_EQ(RefreshDownloadBase(), base);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(folder.Read(QStringLiteral("link.cfg")), oldLinkCfg);
}

TEST(TransferFigures, SizesSpeedsAndProgressCells) {
  // Sizes step by 1024 and stop at MB: 1048575 bytes is 1023.999 KB, rounded to 1024.00KB, and 3
  // GB is shown as 3072.00MB.
  EXPECT_EQ(FormatTransferSize(0), QStringLiteral("0.00B"));
  EXPECT_EQ(FormatTransferSize(1023), QStringLiteral("1023.00B"));
  EXPECT_EQ(FormatTransferSize(1024), QStringLiteral("1.00KB"));
  EXPECT_EQ(FormatTransferSize(1048575), QStringLiteral("1024.00KB"));
  EXPECT_EQ(FormatTransferSize(1048576), QStringLiteral("1.00MB"));
  EXPECT_EQ(FormatTransferSize(3LL << 30), QStringLiteral("3072.00MB"));

  // Speeds above 1024 KB/s switch to M/s, as 2048 gives 2.0 M/s. 6400 appears as 100.0 KB/s, as
  // ShownSpeed maps it below, and the fraction is shown as a percent.
  EXPECT_EQ(DownloadSpeedCell(6400.0, 0.5), QStringLiteral("100.0 KB/s  50.0%"));
  EXPECT_EQ(DownloadSpeedCell(1024.0, 1.0), QStringLiteral("1024.0 KB/s  100.0%"));
  EXPECT_EQ(DownloadSpeedCell(2048.0, 0.25), QStringLiteral("2.0 M/s  25.0%"));
  EXPECT_EQ(DownloadSpeedCell(12.34, 0.0), QStringLiteral("12.3 KB/s  0.0%"));
  EXPECT_EQ(InternetProgressLine(512, 2048, 6400.0), QStringLiteral("512.00B/2.00KB  100.00KB/s"));
}

TEST(TransferMeter, FiveSlowBlocksInARowAndAFastOneInBetweenResets) {
  test_support::FakeClock clock;
  TransferMeter meter;
  meter.Start();
  // Every block takes one second; the speed of block k is its attempt bytes over the time
  // measured after block k-1 (10 ms for the first). Bytes are chosen for the wanted speed.
  const struct {
    double speed;  // KB/s
    bool tooSlowAfter;
  } blocks[] = {{6400, false}, {10, false}, {10, false}, {10, false}, {10, false},
                {50, false},   {10, false}, {10, false}, {10, false}, {10, false},
                {29.9, true}};
  // Bytes are speed times the previous interval: block 0 at 6400 KB/s over 10 ms is 65536 bytes,
  // block 1 at 10 KB/s over 1000 ms is 10240, and block 2 over 2000 ms is 20480.
  qint64 intervalMs = 10;
  int k = 0;
  // Four slow blocks, then a 50 KB/s block that resets the count, then four more slow ones. The
  // fifth in a row, at 29.9 KB/s, is what finally makes TooSlow true.
  for (const auto& b : blocks) {
    const qint64 bytes = static_cast<qint64>(b.speed * 1024.0 * intervalMs / 1000.0 + 0.5);
    clock.Advance(1, milliseconds(1000));
    const double speed = meter.AddBlock(bytes);
    EXPECT_NEAR(speed, b.speed, 0.01) << "block " << k;
    EXPECT_EQ(meter.TooSlow(), b.tooSlowAfter) << "block " << k;
    intervalMs = 1000 * (++k);
  }
}

TEST(TransferMeter, NoTimePassingCountsAsTenMilliseconds) {
  test_support::FakeClock clock;
  TransferMeter meter;
  meter.Start();
  // No time passed counts as 10 ms: 65536 bytes give 6400 KB/s and 131072 bytes give 12800.
  EXPECT_EQ(meter.AddBlock(65536), 6400.0);
  EXPECT_EQ(meter.AddBlock(131072), 12800.0);
  // ShownSpeed changes only 6400 here, to 100; 12800 passes through unchanged.
  EXPECT_EQ(ShownSpeed(6400.0), 100.0);
  EXPECT_EQ(ShownSpeed(12800.0), 12800.0);
}

}  // namespace
}  // namespace download_test
