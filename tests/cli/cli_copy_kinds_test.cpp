// torvane-cli from the three kinds of copy: installed (bin + share/torvane, the program folder
// in the user's data folder), versioned portable, and with --home.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Lays out a copy of the built command line program in three shapes inside a temporary folder and
// runs its help command, to check where each shape puts the user's program folder and its Update
// folder. Lay copies the binary and the data files, Cli runs the copied binary with HOME moved
// into the temporary folder and the variables that could choose another place removed, and each
// test then checks which folders were created and which were not.
struct CliResult {
  int exitCode = -1;
  QString out;
};

class CliCopyKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Resolved through any symbolic links, so every path built below names one canonical location.
    root_ = QFileInfo(dir_.path()).canonicalFilePath();
  }

  // Copies the built program's binary, texts and default settings into `data`, the binary
  // into `bin`.
  void Lay(const QString& bin, const QString& data) const {
    // The build's program folder, given at compile time.
    const QString program = QStringLiteral(TORVANE_PROGRAM_DIR);
    ASSERT_TRUE(QDir().mkpath(root_ + "/" + bin));
    ASSERT_TRUE(QDir().mkpath(root_ + "/" + data + "/language"));
    ASSERT_TRUE(QFile::copy(program + "/torvane-cli", root_ + "/" + bin + "/torvane-cli"));
    // Only the .cbf text files are copied into the language folder.
    for (const QString& name : QDir(program + "/language").entryList({"*.cbf"}, QDir::Files)) {
      ASSERT_TRUE(QFile::copy(program + "/language/" + name,
                              root_ + "/" + data + "/language/" + name));
    }
    for (const char* cfg : {"Dovalink.cfg", "link.cfg", "upload.cfg"}) {
      ASSERT_TRUE(QFile::copy(program + "/" + cfg, root_ + "/" + data + "/" + cfg));
    }
  }

  CliResult Cli(const QString& binary, const QStringList& args) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME inside the temporary folder, and the two variables that could choose another place
    // removed, so an installed copy's user folder can only land under root_/user.
    env.insert("HOME", root_ + "/user");
    env.remove("XDG_DATA_HOME");
    env.remove("TORVANE_HOME");
    // Leak reports from an address-sanitized build would otherwise clutter the run.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root_);
    process.start(root_ + "/" + binary, args);
    CliResult run;
    // After sixty seconds without an end, the result keeps exit code -1 and no output.
    if (!process.waitForFinished(60000)) return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
  }

  QTemporaryDir dir_;
  QString root_;
};

TEST_F(CliCopyKindsTest, AnInstalledCopyKeepsItsProgramFolderInTheUsersHome) {
  Lay("usr/bin", "usr/share/torvane");
  const QString user = root_ + "/user/.local/share/torvane";

  const CliResult help = Cli("usr/bin/torvane-cli", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("torvane-cli")) << help.out.toStdString();  // texts found
  EXPECT_TRUE(QFileInfo(user + "/Dovalink.cfg").isFile());
  EXPECT_TRUE(QFileInfo(user + "/Update").isDir());
  // The texts are read from the package, not copied into the user folder.
  EXPECT_FALSE(QFileInfo::exists(user + "/language"));
  // No Update folder appears beside the installed binary or in the working folder.
  EXPECT_FALSE(QFileInfo::exists(root_ + "/usr/bin/Update"));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/Update"));

  // The user's own settings survive later starts; German texts then come from the package.
  QFile cfg(user + "/Dovalink.cfg");
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
  cfg.write("[Setting]\r\nLanguage=11\r\n");
  cfg.close();
  const CliResult german = Cli("usr/bin/torvane-cli", {"--help"});
  EXPECT_EQ(german.exitCode, 0);
  // German texts make the help differ from the first run.
  EXPECT_NE(german.out, help.out);
  QFile again(user + "/Dovalink.cfg");
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // The later start left the user's settings exactly as written.
  EXPECT_EQ(again.readAll(), "[Setting]\r\nLanguage=11\r\n");
}

TEST_F(CliCopyKindsTest, AVersionedCopyKeepsItsSettingsAboveTheVersions) {
  // Binary and data sit in one version folder; the settings are moved up into copy, and links
  // copy/current and copy/torvane-cli lead to the version folder and its binary.
  Lay("copy/versions/V8.72", "copy/versions/V8.72");
  ASSERT_TRUE(QFile::rename(root_ + "/copy/versions/V8.72/Dovalink.cfg", root_ + "/copy/Dovalink.cfg"));
  ASSERT_TRUE(QFile::link("versions/V8.72", root_ + "/copy/current"));
  ASSERT_TRUE(QFile::link("current/torvane-cli", root_ + "/copy/torvane-cli"));

  const CliResult help = Cli("copy/torvane-cli", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("torvane-cli")) << help.out.toStdString();
  // Update is created at the copy's top level, beside the settings, not inside the version folder.
  EXPECT_TRUE(QFileInfo(root_ + "/copy/Update").isDir());
  EXPECT_FALSE(QFileInfo::exists(root_ + "/copy/versions/V8.72/Update"));
  EXPECT_FALSE(QFileInfo::exists(root_ + "/user/.local/share/torvane"));
}

TEST_F(CliCopyKindsTest, HomeOverridesAnInstalledCopysUserFolder) {
  Lay("usr/bin", "usr/share/torvane");
  ASSERT_TRUE(QDir().mkpath(root_ + "/chosen"));
  // The chosen folder takes the place of the user folder, which is then never created.
  const CliResult help = Cli("usr/bin/torvane-cli", {"--home", root_ + "/chosen", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("torvane-cli")) << help.out.toStdString();
  EXPECT_TRUE(QFileInfo(root_ + "/chosen/Update").isDir());
  EXPECT_FALSE(QFileInfo::exists(root_ + "/user/.local/share/torvane"));
}

}  // namespace
