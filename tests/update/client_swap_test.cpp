// The client's own update applied to a versioned portable copy: one switch of `current`,
// settings, logs and Update untouched, and a damaged archive leaving the old version in place.
#include "update/client_swap.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include "startup/program_setup.h"
#include "platform/single_instance.h"
#include "support/program_folder.h"
#include "support/zip_builder.h"
#include "text/text_library.h"
#include "update/self_update.h"

namespace {

// A program that runs here and reports a version, as torvane-cli --version does.
QByteArray Cli(const QByteArray& version) {
  // The script prints "torvane-cli <version>", so a release reports whatever text is passed here,
  // including the malformed versions the damaged-archive cases use.
  return "#!/bin/sh\necho \"torvane-cli " + version + "\"\n";
}

test_zip::Entry Program(const QByteArray& name, const QByteArray& data) {
  // 0100755 is a regular file with rwxr-xr-x, so the entry unpacks as an executable program.
  return test_zip::Unix(name, data, 0100755);
}

// Five entries with torvane-cli at index 0 and torvane at index 1, which tests replace or erase to
// damage a release. A non-empty top such as "Torvane/" nests every entry under one folder.
std::vector<test_zip::Entry> Release(const QByteArray& version, const QByteArray& top = {}) {
  return {Program(top + "torvane-cli", Cli(version)),
          Program(top + "torvane", "#!/bin/sh\nexit 0\n"),
          Program(top + "torvane-updater", "#!/bin/sh\nexit 0\n"),
          test_zip::File(top + "language/en_text.cbf", "texts of " + version),
          test_zip::File(top + "License/License.pdf", "%PDF-1.4 " + version)};
}

class ClientSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The canonical path resolves any symlink in the temporary folder's path, so the symLinkTarget
    // comparison later matches the absolute path the swap produces.
    copy_ = QFileInfo(dir_.path()).canonicalFilePath() + "/copy";
    Write("Dovalink.cfg", "[Setting]\r\nLanguage=11\r\n");
    Write("link.cfg", "[download]\r\n");
    Write("Update/Update.db", "downloads");
    Write("log/2026-12-13.log", "a log line");
    Write("versions/V8.72/torvane-cli", Cli("V8.72"));
    Write("versions/V8.72/language/en_text.cbf", "texts of V8.72");
    // Owner read, write and execute, so the installed V8.72 cli can be run when it is probed.
    QFile::setPermissions(copy_ + "/versions/V8.72/torvane-cli",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // current points at versions/V8.72 by a relative target, and each program link goes through
    // current/, so changing current alone moves every program to the new version.
    ASSERT_TRUE(QFile::link("versions/V8.72", copy_ + "/current"));
    for (const char* program : kClientPrograms) {
      ASSERT_TRUE(QFile::link(QStringLiteral("current/") + program, copy_ + "/" + program));
    }
    // A snapshot of everything outside the versions and the program links, compared after each
    // swap.
    before_ = Settings();
  }

  void Write(const QString& relative, const QByteArray& bytes) const {
    ASSERT_TRUE(test_zip::WriteFile(copy_ + "/" + relative, bytes));
  }
  QString Archive(const std::vector<test_zip::Entry>& entries, const QString& name = "UPDATETOOLS_V9.00_20261213_EN.zip") {
    const QString path = copy_ + "/Update/" + name;
    EXPECT_TRUE(test_zip::WriteZip(path, entries, "client-secret"));  // for encrypted entries
    return path;
  }
  // Everything outside versions/ and the program links: what an update must never touch.
  std::map<QString, QByteArray> Settings() const {
    std::map<QString, QByteArray> files;
    // Hidden files are included, so a leftover dot file such as .current.new at the top would show
    // up as a difference from before_.
    QDirIterator it(copy_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString relative = QDir(copy_).relativeFilePath(path);
      // The "torvane" prefix skips the three program links. Archive writes its zip into Update/,
      // so only UPDATETOOLS names are skipped there, and Update/Update.db is still compared.
      if (relative.startsWith("versions/") || relative.startsWith("current") ||
          relative.startsWith("torvane") || relative.startsWith("Update/UPDATETOOLS")) {
        continue;
      }
      files[relative] = test_zip::ReadFile(path);
    }
    return files;
  }
  QStringList Versions() const {
    // QDir's default sort by name gives a fixed order for the list comparisons in the tests.
    return QDir(copy_ + "/versions").entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QTemporaryDir dir_;
  QString copy_;
  std::map<QString, QByteArray> before_;
};

TEST_F(ClientSwapTest, AnArchiveBecomesTheCurrentVersionWithOneSwitch) {
  ASSERT_TRUE(IsVersionedCopy(copy_));
  const SwapResult result = ApplyClientArchive(copy_, Archive(Release("V9.00")));
  ASSERT_TRUE(result.applied) << result.error.toStdString();
  EXPECT_EQ(result.version, "V9.00");
  EXPECT_EQ(result.previous, "V8.72");
  EXPECT_EQ(CurrentVersion(copy_), "V9.00");
  EXPECT_EQ(QFile::symLinkTarget(copy_ + "/current"), copy_ + "/versions/V9.00");
  EXPECT_EQ(test_zip::ReadFile(copy_ + "/current/language/en_text.cbf"), "texts of V9.00");
  EXPECT_TRUE(QFileInfo(copy_ + "/torvane-cli").isExecutable());
  // Asking the cli reached through current for its version must give V9.00, the text the new
  // release's script echoes.
  EXPECT_EQ(ProbeStagedVersion(copy_ + "/current"), "V9.00");
  // The previous version stays for a way back; settings, logs and Update are as they were.
  EXPECT_EQ(Versions(), (QStringList{"V8.72", "V9.00"}));
  EXPECT_EQ(Settings(), before_);
}

TEST_F(ClientSwapTest, AnArchiveWithOneTopFolderIsTakenFromInside) {
  // With every entry under Torvane/, the version folder still receives torvane-cli directly, not
  // inside a Torvane folder.
  const SwapResult result = ApplyClientArchive(copy_, Archive(Release("V9.00", "Torvane/")));
  ASSERT_TRUE(result.applied) << result.error.toStdString();
  EXPECT_TRUE(QFileInfo::exists(copy_ + "/versions/V9.00/torvane-cli"));
  EXPECT_EQ(Versions(), (QStringList{"V8.72", "V9.00"}));
}

TEST_F(ClientSwapTest, ADamagedOrForeignArchiveLeavesTheOldVersionInPlace) {
  // Each case starts from a good V9.00 release and changes one thing, so a failure points at that
  // one change.
  auto release = [](auto change) {
    std::vector<test_zip::Entry> entries = Release("V9.00");
    change(entries);
    return entries;
  };
  // The cases are: entries that escape the target by a relative climb or an absolute path, a
  // missing cli, a cli that exits with 1, a cli that is not a runnable script, a cli reporting the
  // version already current or an unsafe version name, an encrypted entry, and an archive with no
  // entries.
  const struct {
    const char* what;
    std::vector<test_zip::Entry> entries;
  } cases[] = {
      {"climbing entry", release([](auto& e) { e.push_back(test_zip::File("../../evil", "x")); })},
      {"absolute entry", release([](auto& e) { e.push_back(test_zip::File("/tmp/evil", "x")); })},
      {"no torvane-cli", release([](auto& e) { e.erase(e.begin()); })},
      {"cli that fails", release([](auto& e) { e[0] = Program("torvane-cli", "#!/bin/sh\nexit 1\n"); })},
      {"windows program", release([](auto& e) { e[0] = Program("torvane-cli", "MZ\x90\x00 program"); })},
      {"same version", release([](auto& e) { e[0] = Program("torvane-cli", Cli("V8.72")); })},
      {"odd version", release([](auto& e) { e[0] = Program("torvane-cli", Cli("../V9")); })},
      {"encrypted", release([](auto& e) { e.push_back(test_zip::Secret("secret.txt", "x")); })},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases use Archive's default name, so each case writes over the zip of the case before
    // it.
    const QString archive = Archive(c.entries);
    const SwapResult result = ApplyClientArchive(copy_, archive);
    EXPECT_FALSE(result.applied);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(CurrentVersion(copy_), "V8.72");
    EXPECT_EQ(Versions(), QStringList{"V8.72"}) << "no half-made version is left";
    EXPECT_EQ(Settings(), before_);
    // Looks in the temporary root, outside the copy, for a file the climbing entry could have
    // written there.
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/evil"));
  }
}

TEST_F(ClientSwapTest, ACorruptedEntryIsFoundAndNothingChanges) {
  std::vector<test_zip::Entry> entries = Release("V9.00");
  // Stored rather than compressed, so the 100000 'd' bytes appear literally in the zip and can be
  // found and overwritten in place.
  test_zip::Entry big = test_zip::File("language/de_text.cbf", QByteArray(100000, 'd'));
  big.stored = true;
  entries.push_back(big);
  const QString archive = Archive(entries);
  // 64 'd' bytes find the start of the stored body, and patching 5000 bytes past that point lands
  // inside it. The entry's data then no longer matches what the archive records for it, while its
  // headers stay intact.
  const int64_t at = test_zip::FindInFile(archive, QByteArray(64, 'd'));
  ASSERT_GT(at, 0);
  ASSERT_TRUE(test_zip::PatchFile(archive, at + 5000, "CORRUPTED"));

  const SwapResult result = ApplyClientArchive(copy_, archive);
  EXPECT_FALSE(result.applied);
  EXPECT_TRUE(result.error.contains("damaged")) << result.error.toStdString();
  EXPECT_EQ(CurrentVersion(copy_), "V8.72");
  EXPECT_EQ(Versions(), QStringList{"V8.72"});

  // A file that is no zip at all, and a path with no file behind it, must both be refused without
  // touching current.
  const QString notZip = copy_ + "/Update/UPDATETOOLS_V9.00_1_EN.zip";
  ASSERT_TRUE(test_zip::WriteFile(notZip, "not an archive at all"));
  EXPECT_FALSE(ApplyClientArchive(copy_, notZip).applied);
  EXPECT_FALSE(ApplyClientArchive(copy_, copy_ + "/Update/missing.zip").applied);
  EXPECT_EQ(CurrentVersion(copy_), "V8.72");
}

TEST_F(ClientSwapTest, APlainCopyIsNotSwitched) {
  // Without current the copy is a plain one; the program links still point through the missing
  // link.
  QFile::remove(copy_ + "/current");
  EXPECT_FALSE(IsVersionedCopy(copy_));
  const SwapResult result = ApplyClientArchive(copy_, Archive(Release("V9.00")));
  EXPECT_FALSE(result.applied);
  EXPECT_EQ(Versions(), QStringList{"V8.72"});
}

TEST_F(ClientSwapTest, SwitchingBackAndPruningKeepTwoVersions) {
  ASSERT_TRUE(ApplyClientArchive(copy_, Archive(Release("V9.00"))).applied);
  ASSERT_TRUE(ApplyClientArchive(copy_, Archive(Release("V9.10"), "UPDATETOOLS_V9.10_1_EN.zip")).applied);
  EXPECT_EQ(Versions(), (QStringList{"V8.72", "V9.00", "V9.10"}));
  ASSERT_TRUE(SwitchCurrentVersion(copy_, "V9.00"));
  EXPECT_EQ(CurrentVersion(copy_), "V9.00");
  EXPECT_FALSE(QFileInfo::exists(copy_ + "/.current.new"));
  // With V9.00 current and V9.10 named as the other one to keep, only V8.72 is removed.
  PruneVersions(copy_, "V9.00", "V9.10");
  EXPECT_EQ(Versions(), (QStringList{"V9.00", "V9.10"}));
  EXPECT_EQ(Settings(), before_);
}

// torvane-updater as the client starts it: in the program folder, after the client ended.
class UpdaterProgramTest : public ClientSwapTest {
 protected:
  // Runs the built updater with the copy as working folder, so the relative archive paths in args
  // resolve inside the copy.
  int Updater(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Leak detection is off for the child, so a sanitizer build's leak report cannot change the
    // exit code the tests compare.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(copy_);
    process.start(QStringLiteral(TORVANE_PROGRAM_DIR "/torvane-updater"), args);
    // No end within 120 seconds gives -1 and an abnormal end gives -2, values the tests never
    // expect from the updater.
    if (!process.waitForFinished(120000)) return -1;
    // Only standard error is kept; the tests look for the updater's messages there.
    output_ = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  }
  QString output_;
};

TEST_F(UpdaterProgramTest, AppliesTheArchiveAndStartsTheNewClient) {
  ASSERT_TRUE(QFileInfo::exists(TORVANE_PROGRAM_DIR "/torvane-updater")) << "build torvane-updater";
  std::vector<test_zip::Entry> entries = Release("V9.00");
  // The restarted client leaves a trace of which version runs.
  entries[1] = Program("torvane", "#!/bin/sh\necho \"$0 V9.00\" > started.txt\n");
  Archive(entries);
  // The archive path uses a backslash as the client passes it; the updater must accept it here
  // too, while the running-client test uses a forward slash.
  EXPECT_EQ(Updater({"KS_helpwith", "Update\\UPDATETOOLS_V9.00_20261213_EN.zip", "--restart",
                     "torvane", "--wait", "5"}),
            0)
      << output_.toStdString();
  EXPECT_EQ(CurrentVersion(copy_), "V9.00");
  // The restarted client runs on its own, so the test polls up to 100 times 50 ms, five seconds in
  // all, for its trace.
  for (int i = 0; i < 100 && !QFileInfo::exists(copy_ + "/started.txt"); ++i) QThread::msleep(50);
  EXPECT_TRUE(test_zip::ReadFile(copy_ + "/started.txt").contains("V9.00"));
}

TEST_F(UpdaterProgramTest, ADamagedArchiveLeavesTheOldVersionAndTheClientSaysSo) {
  std::vector<test_zip::Entry> entries = Release("V9.00");
  entries[0] = Program("torvane-cli", "#!/bin/sh\nexit 1\n");
  Archive(entries);
  // A cli that exits with 1 makes the updater end with 1 and leave V8.72 current.
  EXPECT_EQ(Updater({"KS_helpwith", "Update\\UPDATETOOLS_V9.00_20261213_EN.zip", "--wait", "5"}), 1);
  EXPECT_TRUE(output_.contains("not applied")) << output_.toStdString();
  EXPECT_EQ(CurrentVersion(copy_), "V8.72");
  EXPECT_EQ(Versions(), QStringList{"V8.72"});

  // The client, at its next start, tells the user once.
  test_support::TempProgramFolder program;
  // The note the updater left in versions/update-failed.txt is copied into a fresh program folder
  // with the text library installed, where TakeClientUpdateFailure reads it.
  ASSERT_TRUE(program.InstallTextLibrary());
  QDir().mkpath(program.File("versions"));
  ASSERT_TRUE(QFile::copy(copy_ + "/versions/update-failed.txt", program.File("versions/update-failed.txt")));
  const QString text = TakeClientUpdateFailure();
  EXPECT_TRUE(text.contains("V9.00")) << text.toStdString();
  EXPECT_TRUE(text.contains("does not run")) << text.toStdString();
  // Taking the note consumes it, so a second call gives an empty text.
  EXPECT_TRUE(TakeClientUpdateFailure().isEmpty());
}

TEST_F(UpdaterProgramTest, ARunningClientIsWaitedForAndNeverSwappedUnderIt) {
  Archive(Release("V9.00"));
  platform::SingleInstance client;
  // Holding the single-instance name of the copy makes the updater see a running client; with
  // --wait 1 it gives up with 3 and leaves current alone until the name is released.
  ASSERT_TRUE(client.TryAcquire(SingleInstanceName(copy_)));
  EXPECT_EQ(Updater({"KS_helpwith", "Update/UPDATETOOLS_V9.00_20261213_EN.zip", "--wait", "1"}), 3);
  EXPECT_EQ(CurrentVersion(copy_), "V8.72");
  client.Release();
  EXPECT_EQ(Updater({"KS_helpwith", "Update/UPDATETOOLS_V9.00_20261213_EN.zip", "--wait", "5"}), 0);
  EXPECT_EQ(CurrentVersion(copy_), "V9.00");
}

}  // namespace
