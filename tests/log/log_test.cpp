/*
 * Tests the logging functions against a fake clock set to 6 December 2026 and a fresh temporary
 * program folder whose Dovalink.cfg switches logging. They check daily file names, that the switch
 * is read at each call, the "[E]: " prefix and CRLF endings, the 2043-character cut, emptying of
 * files over 1 MiB, and that lines from concurrent threads stay whole.
 */
#include "log/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/fake_clock.h"
#include "support/program_folder.h"

namespace {

using test_support::FakeClock;
using test_support::TempProgramFolder;

class LogTest : public ::testing::Test {
 protected:
  FakeClock clock_;  // 6 December 2026
  TempProgramFolder folder_;
};

TEST_F(LogTest, FileNamesHaveSpacePaddedDates) {
  // Month and day are padded with a space to two places, so day 6 reads " 6"; unknown types such
  // as 7 and -1 get the plain Log_ prefix.
  EXPECT_EQ(LogFileName(LOG_DOWNLOAD), "Log_Download_2026-12- 6.txt");
  EXPECT_EQ(LogFileName(LOG_NORMAL), "Log_Normal_2026-12- 6.txt");
  EXPECT_EQ(LogFileName(LOG_UNZIP), "Log_Unzip_2026-12- 6.txt");
  EXPECT_EQ(LogFileName(LOG_CONTROL), "Log_Control_2026-12- 6.txt");
  EXPECT_EQ(LogFileName(7), "Log_2026-12- 6.txt");
  EXPECT_EQ(LogFileName(-1), "Log_2026-12- 6.txt");
  clock_.SetNow(QDateTime(QDate(2027, 1, 15), QTime(0, 0)));
  // The month is padded the same way: January gives "- 1".
  EXPECT_EQ(LogFileName(LOG_NORMAL), "Log_Normal_2027- 1-15.txt");
}

TEST_F(LogTest, OffWritesNothingAnywhere) {
  testing::internal::CaptureStdout();
  // With no Dovalink.cfg logging is off; its second value 0 keeps it off and 1 turns it on, as the
  // later tests show. Both functions return 0 either way.
  EXPECT_EQ(WriteLog(LOG_NORMAL, "hello %d", 1), 0);  // no Dovalink.cfg
  folder_.WriteDovalink(0, 0);
  EXPECT_EQ(WriteDownloadLog(QStringLiteral("hello")), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(QDir(folder_.Path()).entryList({QStringLiteral("Log_*")}, QDir::Files).size(), 0);
}

TEST_F(LogTest, LinesGoToTheDailyFileAndStandardOutput) {
  folder_.WriteDovalink(0, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteLog(LOG_UNZIP, "entry %s of %d", "a.txt", 3), 0);
  EXPECT_EQ(WriteLog(LOG_UNZIP, "second"), 0);
  // Standard output gets the bare line and the file gets it behind "[E]: "; both end with CRLF.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "entry a.txt of 3\r\nsecond\r\n");
  EXPECT_EQ(folder_.Read(QStringLiteral("Log_Unzip_2026-12- 6.txt")),
            "[E]: entry a.txt of 3\r\n[E]: second\r\n");
}

TEST_F(LogTest, SwitchedOnWhileRunning) {
  folder_.WriteDovalink(0, 0);
  EXPECT_EQ(WriteLog(LOG_NORMAL, "not written"), 0);
  // The switch is read again at each call, so turning it on takes effect without a restart.
  folder_.WriteDovalink(0, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(WriteLog(LOG_NORMAL, "written"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(folder_.Read(QStringLiteral("Log_Normal_2026-12- 6.txt")), "[E]: written\r\n");
}

TEST_F(LogTest, DownloadLogTextIsWrittenLiterally) {
  folder_.WriteDovalink(0, 1);
  testing::internal::CaptureStdout();
  // The text is not used as a format, so %s, %d and %n are written as they stand.
  EXPECT_EQ(WriteDownloadLog(QStringLiteral("100% done %s %d %n")), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(folder_.Read(QStringLiteral("Log_Download_2026-12- 6.txt")),
            "[E]: 100% done %s %d %n\r\n");
}

TEST_F(LogTest, LongLinesAreCutAt2043Characters) {
  folder_.WriteDovalink(0, 1);
  const std::string text(3000, 'x');
  testing::internal::CaptureStdout();
  WriteLog(LOG_NORMAL, "%s", text.c_str());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(folder_.Read(QStringLiteral("Log_Normal_2026-12- 6.txt")),
            QByteArray("[E]: ") + QByteArray(2043, 'x') + "\r\n");
}

TEST_F(LogTest, FileOverOneMebibyteIsEmptiedFirst) {
  folder_.WriteDovalink(0, 1);
  const QString name = QStringLiteral("Log_Normal_2026-12- 6.txt");
  testing::internal::CaptureStdout();
  // Exactly 1048576 bytes is kept: "[E]: kept\r\n" adds 5 + 4 + 2 = 11 bytes.
  folder_.Write(name, QByteArray(1048576, 'o'));  // exactly the limit: kept
  WriteLog(LOG_NORMAL, "kept");
  EXPECT_EQ(QFileInfo(folder_.File(name)).size(), 1048576 + 11);
  folder_.Write(name, QByteArray(1048577, 'o'));  // over the limit: emptied
  // One byte over the limit empties the file before the new line is appended.
  WriteLog(LOG_NORMAL, "fresh");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(folder_.Read(name), "[E]: fresh\r\n");
}

TEST_F(LogTest, UnwritableFileIsSkippedSilently) {
  folder_.WriteDovalink(0, 1);
  // A folder where the file should be: it cannot be opened for appending.
  QDir(folder_.Path()).mkpath(QStringLiteral("Log_Normal_2026-12- 6.txt"));
  testing::internal::CaptureStdout();
  // A failed open still returns 0 and writes nothing.
  EXPECT_EQ(WriteLog(LOG_NORMAL, "lost"), 0);
  testing::internal::GetCapturedStdout();
}

// Six threads each write 150 lines into the download file, odd threads through WriteLog and even
// ones through WriteDownloadLog.
TEST_F(LogTest, LinesOfManyThreadsNeverMix) {
  folder_.WriteDovalink(0, 1);
  constexpr int kThreads = 6;
  constexpr int kLines = 150;
  testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread writes its own letter and length (200 + 50t), so any interleaving breaks the
      // expected content of some line.
      const std::string body(200 + t * 50, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        if (t % 2) WriteLog(LOG_DOWNLOAD, "%d:%s", t, body.c_str());
        else WriteDownloadLog(QString::number(t) + QLatin1Char(':') + QString::fromStdString(body));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  testing::internal::GetCapturedStdout();

  const QList<QByteArray> lines =
      folder_.Read(QStringLiteral("Log_Download_2026-12- 6.txt")).split('\n');
  // 6 × 150 = 900 lines, plus the empty piece that split leaves after the last newline.
  ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // last is empty after the final line end
  EXPECT_TRUE(lines.last().isEmpty());
  std::vector<int> counts(kThreads, 0);
  for (int i = 0; i + 1 < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    ASSERT_TRUE(line.startsWith("[E]: ")) << i;
    ASSERT_TRUE(line.endsWith('\r')) << i;
    // Byte 5 is the thread digit just after the "[E]: " prefix.
    const int t = line[5] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << i;
    const QByteArray expected = QByteArray("[E]: ") + QByteArray::number(t) + ':' +
                                QByteArray(200 + t * 50, static_cast<char>('a' + t)) + '\r';
    ASSERT_EQ(line, expected) << i;
    ++counts[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[t], kLines);
}

}  // namespace
