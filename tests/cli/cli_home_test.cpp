// A program folder that is not there: one message, a non-zero exit, and nothing written into
// the folder the program was started from.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Runs torvane-cli with a --home that cannot be used, once for each bad path and each command, and
// checks that the refusal leaves no trace.
TEST(CliHomeTest, AMissingOrClosedProgramFolderIsRefusedAndNothingIsWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString start = dir.path() + "/start";  // the current folder of the run
  ASSERT_TRUE(QDir().mkpath(start));
  const QString closed = dir.path() + "/closed";
  ASSERT_TRUE(QDir().mkpath(closed));
  // Read and write but no execute bit, so the folder exists but cannot be entered; it joins the
  // cases only for a non-root user.
  ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  QFile file(dir.path() + "/a-file");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  // A missing folder, a folder below a missing one, a relative name resolved from the start
  // folder, and a path that names a regular file.
  QStringList cases = {dir.path() + "/missing", dir.path() + "/missing/deeper", "missing",
                       file.fileName()};
  if (::geteuid() != 0) cases << closed;  // root enters any folder
  for (const QString& home : cases) {
    SCOPED_TRACE(home.toStdString());
    for (const QStringList& command : {QStringList{"drives"}, QStringList{"login", "demo"}}) {
      QProcess process;
      process.setWorkingDirectory(start);
      process.start(QStringLiteral(TORVANE_PROGRAM_DIR "/torvane-cli"),
                    QStringList{"--home", home} + command);
      ASSERT_TRUE(process.waitForStarted());
      // The login command reads a password from standard input, and closing the channel ends that
      // input, so no run waits for more.
      process.write("secret\n");
      process.closeWriteChannel();
      ASSERT_TRUE(process.waitForFinished(60000));
      EXPECT_EQ(process.exitCode(), 2);
      const QStringList lines =
          QString::fromUtf8(process.readAllStandardError()).trimmed().split('\n');
      EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
      // The message names the last part of the path, so "missing/deeper" must show "deeper".
      EXPECT_TRUE(lines.front().contains(QFileInfo(home).fileName())) << lines.front().toStdString();
      EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
      EXPECT_TRUE(QDir(start).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
  }
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
  // Gives the execute bit back before the folder's contents are listed.
  QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
  EXPECT_TRUE(QDir(closed).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

}  // namespace
