// The crash report of an update run: a crash after the writer is installed leaves the report
// in its fixed file and ends the process at once, without a core dump.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>

#include "config/config.h"
#include "platform/crash_report.h"
#include "support/program_folder.h"
#include "version/client_version.h"

namespace {

class CrashReportDeathTest : public ::testing::TestWithParam<int> {
 protected:
  // The child is forked, so it writes where the parent looks: the parent's program folder.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_P(CrashReportDeathTest, WritesTheReportAndEndsWithTheSignal) {
  const int signal = GetParam();
  test_support::TempProgramFolder program;
  const QString report = platform::CrashReportPath();
  EXPECT_EQ(report, QDir(ProgramFolder()).absoluteFilePath("Test.dmp"));
  // An old report is replaced, never appended to.
  QFile old(report);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write(QByteArray(100000, 'o'));
  old.close();

  EXPECT_EXIT(
      {
        platform::InstallCrashReportWriter();
        std::raise(signal);
      },
      ::testing::ExitedWithCode(128 + signal), "");

  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Torvane %1 crash report\n").arg(ClientVersionText()).toUtf8()))
      << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("signal: " + QByteArray::number(signal))) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("stack:\n"));
  EXPECT_FALSE(text.contains("ooo")) << text.left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(FatalSignals, CrashReportDeathTest,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT));

}  // namespace
