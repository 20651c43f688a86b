/*
 * Tests of ProgramSession::Start on a program folder: it takes the canonical folder as program
 * folder and current directory, reads its config and link file, makes Update when it is missing,
 * and a second start on the same folder ends without touching any file. The single-instance case
 * runs this binary again with ProgramSetupChild.Start, which starts a session on the folder passed
 * through the environment and reports the outcome as an exit code. Start changes process-wide
 * state, so ProgramSetupTest restores the current directory, the program folder and the language
 * after each test.
 */
#include "startup/program_setup.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/config.h"
#include "support/child_process.h"
#include "support/program_folder.h"
#include "text/language.h"

namespace {

// The child's exit codes; any result other than Ready is reported as kChildAlreadyRunning.
constexpr int kChildReady = 20;
constexpr int kChildAlreadyRunning = 21;

// Child side of the single-instance test: the start-up spine on the given folder.
TEST(ProgramSetupChild, Start) {
  const QString home = test_support::ChildValue("HOME");
  // Skipped in a normal run, where TORVANE_CHILD_HOME is unset.
  if (home.isEmpty()) GTEST_SKIP() << "runs only as a child process";
  ProgramSession session;
  StartupOptions options;
  options.home = home;
  // std::_Exit ends the process at once, without destructors or gtest's reporting, so the exit
  // code carries only the outcome and the session is never shut down.
  std::_Exit(session.Start(options) == StartupResult::Ready ? kChildReady
                                                            : kChildAlreadyRunning);
}

// Every entry of a folder tree with its size and modification time.
QStringList Snapshot(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    // Size and modification time in milliseconds catch any rewrite, not only added or removed
    // entries.
    entries << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                   QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
  }
  // Sorted, so the comparison does not depend on the order in which the iterator walks the tree.
  entries.sort();
  return entries;
}

class ProgramSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved here because Start changes both the current directory and the program folder.
    previous_ = QDir::currentPath();
    previousFolder_ = ProgramFolder();
  }
  void TearDown() override {
    QDir::setCurrent(previous_);
    SetProgramFolder(previousFolder_);
    ResetLanguageForTests();
  }
  QString previous_;
  QString previousFolder_;
};

TEST_F(ProgramSetupTest, PreparesTheProgramFolderFromAnyCurrentDirectory) {
  QTemporaryDir home, elsewhere;
  // canonicalFilePath resolves symlinks and dot parts; this is the value the program folder must
  // equal.
  const QString canonical = QFileInfo(home.path()).canonicalFilePath();
  QFile cfg(home.path() + QStringLiteral("/Dovalink.cfg"));
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  cfg.write("[Setting]\r\nLanguage=8\r\n");
  cfg.close();
  QFile link(home.path() + QStringLiteral("/link.cfg"));
  ASSERT_TRUE(link.open(QIODevice::WriteOnly));
  link.write("[download]\r\naccelerate=http://fast.example/x\r\n");
  link.close();

  QDir::setCurrent(elsewhere.path());
  ProgramSession session;
  StartupOptions options;
  // A trailing "/./" checks that Start stores the normalised path, not the one it was given.
  options.home = home.path() + QStringLiteral("/./");
  ASSERT_EQ(session.Start(options), StartupResult::Ready);
  EXPECT_EQ(ProgramFolder(), canonical);
  EXPECT_EQ(QDir::currentPath(), canonical);
  EXPECT_TRUE(QFileInfo(canonical + QStringLiteral("/Update")).isDir());
  EXPECT_EQ(Language().index, 8);
  EXPECT_EQ(Language().codePage, 936u);
  EXPECT_EQ(DownloadMirrorBase(), QStringLiteral("http://fast.example/x/"));
  // The directory the program was started from stays empty: nothing is written there.
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST_F(ProgramSetupTest, RecreatesADeletedUpdateFolderAndKeepsAnExistingOne) {
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("Update"));
  QFile partial(home.path() + QStringLiteral("/Update/part.zip"));
  ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
  partial.write("1234");
  partial.close();
  {
    ProgramSession session;
    ASSERT_EQ(session.Start({home.path(), true}), StartupResult::Ready);
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/Update/part.zip")));
  }
  QDir(home.path() + QStringLiteral("/Update")).removeRecursively();
  ProgramSession session;
  ASSERT_EQ(session.Start({home.path(), true}), StartupResult::Ready);
  EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Update")).isDir());
}

TEST_F(ProgramSetupTest, SecondInstanceEndsAtOnceTouchingNoFile) {
  QTemporaryDir home;
  QDir(home.path()).mkpath(QStringLiteral("Update"));
  ProgramSession first;
  ASSERT_EQ(first.Start({home.path(), true}), StartupResult::Ready);
  // Removed so that a start that got through would create it again and change the snapshot.
  QDir(home.path() + QStringLiteral("/Update")).removeRecursively();  // would be made again
  const QStringList before = Snapshot(home.path());

  QProcessEnvironment env;
  env.insert(QStringLiteral("TORVANE_CHILD_HOME"), home.path());
  auto child = test_support::RunTestInChild(QStringLiteral("ProgramSetupChild.Start"), env);
  EXPECT_EQ(child.exitCode, kChildAlreadyRunning) << child.output.constData();
  EXPECT_EQ(Snapshot(home.path()), before);

  // Shutdown releases the lock: the next start goes through.
  first.Shutdown();
  // After Shutdown the same child start succeeds and makes Update again.
  child = test_support::RunTestInChild(QStringLiteral("ProgramSetupChild.Start"), env);
  EXPECT_EQ(child.exitCode, kChildReady) << child.output.constData();
  EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Update")).isDir());
}

TEST_F(ProgramSetupTest, OtherProgramFoldersAreOtherInstances) {
  QTemporaryDir a, b;
  ProgramSession first, second;
  // Two sessions live at once on different folders and both are Ready.
  EXPECT_EQ(first.Start({a.path(), true}), StartupResult::Ready);
  EXPECT_EQ(second.Start({b.path(), true}), StartupResult::Ready);
}

}  // namespace
