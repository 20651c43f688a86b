// The desktop client as a process: it runs in its program folder from any current directory,
// makes its Update folder, and a second start on the same program folder ends at once without
// a window and without touching a file.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "support/soap_stub_server.h"

namespace {

QString TorvaneBinary() { return QStringLiteral(TORVANE_PROGRAM_DIR "/torvane"); }

class DesktopStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFileInfo::exists(TorvaneBinary())) << "build the torvane target first";
    home = QFileInfo(homeDir.path()).canonicalFilePath();
    QDir().mkpath(home + "/language");
    QFile::copy(QStringLiteral(TORVANE_PROGRAM_DIR "/language/en_text.cbf"), home + "/language/en_text.cbf");
    // A service nobody answers: the first instance stops at the message about it and waits.
    QFile cfg(home + "/Dovalink.cfg");
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(QString("[Service]\r\nEndpoint=http://127.0.0.1:%1/webs/WebService.asmx\r\n")
                  .arg(test_support::UnusedLoopbackPort())
                  .toUtf8());
  }

  void Start(QProcess& process, const QString& workingFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TORVANE_HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(TorvaneBinary(), {});
    ASSERT_TRUE(process.waitForStarted());
  }

  static bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QThread::msleep(20);
    }
    return true;
  }

  QTemporaryDir homeDir;
  QTemporaryDir elsewhere;
  QString home;
};

TEST_F(DesktopStartupTest, ASecondProcessEndsAtOnceAndTheFirstKeepsRunning) {
  QProcess first;
  Start(first, elsewhere.path());
  // The first instance has started when it has made its Update folder.
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(home + "/Update").isDir(); }, 60000));
  EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + "/Update"));
  QThread::msleep(300);
  ASSERT_EQ(first.state(), QProcess::Running) << first.readAll().toStdString();

  // The second start finds the folder taken: it ends at once and leaves the files alone.
  ASSERT_TRUE(QDir(home + "/Update").removeRecursively());
  QProcess second;
  Start(second, home);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_FALSE(QFileInfo::exists(home + "/Update"));
  EXPECT_EQ(first.state(), QProcess::Running);

  first.kill();
  first.waitForFinished();
}

TEST_F(DesktopStartupTest, AMissingProgramFolderEndsWithOneMessageAndWritesNothing) {
  home = homeDir.path() + "/missing";
  QProcess process;
  Start(process, elsewhere.path());
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 2);
  const QString output = QString::fromUtf8(process.readAll()).trimmed();
  EXPECT_EQ(output.count(home), 1) << output.toStdString();
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_FALSE(QFileInfo::exists(home));
}

}  // namespace
