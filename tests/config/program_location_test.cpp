/*
 * Exercises LocateProgram's choice between portable, installed and versioned layouts, and
 * PrepareProgramFolder's seeding of a per-user folder. The fixture builds each layout inside a
 * QTemporaryDir and calls LocateProgram with a home override, the binary's folder, an XDG data
 * value and a user home under the same root. A ProgramLocation carries programFolder, where the
 * settings live, and dataFolder, where shared files such as the language folder are read in place.
 * The last test swaps the process-wide folder and location and restores both before it ends.
 */
#include "config/program_location.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "config/config.h"
#include "startup/program_setup.h"
#include "support/program_folder.h"

namespace {

class ProgramLocationTest : public ::testing::Test {
 protected:
  // canonicalFilePath resolves links and redundant separators in the temporary path; every
  // expected path is built from this form.
  QString Root() const { return QFileInfo(dir_.path()).canonicalFilePath(); }
  void Write(const QString& relative, const QByteArray& bytes) const {
    const QString full = Root() + QLatin1Char('/') + relative;
    // Parent folders are created first, because QFile does not create missing directories.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray Read(const QString& relative) const {
    QFile file(Root() + QLatin1Char('/') + relative);
    // A missing or unreadable file reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void MakeFolder(const QString& relative) const { QDir().mkpath(Root() + QLatin1Char('/') + relative); }
  ProgramLocation Locate(const QString& binary, const QString& home = QString(),
                         const QString& xdg = QString()) const {
    return LocateProgram({home, Root() + QLatin1Char('/') + binary, xdg, Root() + "/user"});
  }

  QTemporaryDir dir_;
};

TEST_F(ProgramLocationTest, APortableCopyKeepsEverythingInTheBinarysFolder) {
  // A Dovalink.cfg beside the binary marks a portable copy, so both folders are the binary's own.
  Write("portable/Dovalink.cfg", "[Setting]\r\n");
  MakeFolder("portable/language");
  const ProgramLocation location = Locate("portable");
  EXPECT_FALSE(location.installed);
  EXPECT_FALSE(location.versioned);
  EXPECT_EQ(location.programFolder, Root() + "/portable");
  EXPECT_EQ(location.dataFolder, Root() + "/portable");
}

TEST_F(ProgramLocationTest, AnInstalledCopyKeepsItsFolderPerUserAndReadsTheSharedData) {
  // A bin folder whose sibling share folder holds the settings is treated as an installation.
  MakeFolder("usr/bin");
  Write("usr/share/torvane/Dovalink.cfg", "[Setting]\r\nLanguage=0\r\n");
  // An unset XDG value, or a relative one, falls back to <home>/.local/share plus the program's
  // subfolder; an absolute value gets only the subfolder appended. The data folder stays on the
  // shared folder whatever the XDG value.
  const struct {
    QString xdg;
    QString expected;
  } cases[] = {
      {QString(), Root() + "/user/.local/share/torvane"},
      {Root() + "/xdg", Root() + "/xdg/torvane"},
      {"relative/xdg", Root() + "/user/.local/share/torvane"},  // invalid: ignored
  };
  for (const auto& c : cases) {
    const ProgramLocation location = Locate("usr/bin", QString(), c.xdg);
    EXPECT_TRUE(location.installed) << c.xdg.toStdString();
    EXPECT_EQ(location.programFolder, c.expected) << c.xdg.toStdString();
    EXPECT_EQ(location.dataFolder, Root() + "/usr/share/torvane");
  }
}

TEST_F(ProgramLocationTest, AVersionedCopyKeepsSettingsAboveItsVersions) {
  Write("copy/Dovalink.cfg", "[Setting]\r\n");
  // The binary sits in versions/<name> below a folder that holds Dovalink.cfg. Settings go two
  // levels up, while the version folder itself stays the data folder.
  MakeFolder("copy/versions/V8.72/language");
  const ProgramLocation location = Locate("copy/versions/V8.72");
  EXPECT_TRUE(location.versioned);
  EXPECT_FALSE(location.installed);
  EXPECT_EQ(location.programFolder, Root() + "/copy");
  EXPECT_EQ(location.dataFolder, Root() + "/copy/versions/V8.72");
}

TEST_F(ProgramLocationTest, HomeReplacesTheProgramFolderOfEveryKind) {
  MakeFolder("usr/bin");
  MakeFolder("usr/share/torvane/language");
  MakeFolder("plain");
  MakeFolder("withtexts/language");
  // An empty Dovalink.cfg is enough to make this copy portable.
  Write("portable/Dovalink.cfg", "");
  // Installed: the shared texts stay unless the chosen folder brings its own.
  EXPECT_EQ(Locate("usr/bin", Root() + "/plain").programFolder, Root() + "/plain");
  EXPECT_EQ(Locate("usr/bin", Root() + "/plain").dataFolder, Root() + "/usr/share/torvane");
  EXPECT_EQ(Locate("usr/bin", Root() + "/withtexts").dataFolder, Root() + "/withtexts");
  // Portable: everything in the chosen folder, as always.
  EXPECT_EQ(Locate("portable", Root() + "/plain").dataFolder, Root() + "/plain");
}

TEST_F(ProgramLocationTest, AFolderWithoutSettingsOrSharedDataStaysWhereTheBinaryIs) {
  // There is no settings file beside the binary and no bin/share pair, so the binary's own folder
  // is used and the copy is not flagged installed.
  MakeFolder("build/program");
  MakeFolder("build/share/torvane");  // not a bin folder: not an installation
  const ProgramLocation location = Locate("build/program");
  EXPECT_FALSE(location.installed);
  EXPECT_EQ(location.programFolder, Root() + "/build/program");
}

TEST_F(ProgramLocationTest, TheUserFolderIsSeededOnceAndNeverOverwritten) {
  MakeFolder("usr/bin");
  Write("usr/share/torvane/Dovalink.cfg", "[Setting]\r\nLanguage=0\r\n");
  Write("usr/share/torvane/link.cfg", "[download]\r\n");
  Write("usr/share/torvane/upload.cfg", "[Setting]\r\n");
  // The shared settings file is made read-only; the seeded copy is still expected to be writable
  // by its owner.
  QFile::setPermissions(Root() + "/usr/share/torvane/Dovalink.cfg",
                        QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  const ProgramLocation location = Locate("usr/bin", QString(), Root() + "/xdg");
  ASSERT_TRUE(PrepareProgramFolder(location));
  EXPECT_EQ(Read("xdg/torvane/Dovalink.cfg"), "[Setting]\r\nLanguage=0\r\n");
  EXPECT_EQ(Read("xdg/torvane/link.cfg"), "[download]\r\n");
  EXPECT_TRUE(QFileInfo(Root() + "/xdg/torvane/Dovalink.cfg").permissions() & QFile::WriteOwner);
  EXPECT_FALSE(QFileInfo::exists(Root() + "/xdg/torvane/language"));  // read in place

  // After a user edit and a deleted file, a second PrepareProgramFolder keeps the edit and
  // restores only the missing file.
  Write("xdg/torvane/Dovalink.cfg", "[Setting]\r\nLanguage=11\r\n");
  QFile::remove(Root() + "/xdg/torvane/upload.cfg");
  ASSERT_TRUE(PrepareProgramFolder(location));
  EXPECT_EQ(Read("xdg/torvane/Dovalink.cfg"), "[Setting]\r\nLanguage=11\r\n");
  EXPECT_EQ(Read("xdg/torvane/upload.cfg"), "[Setting]\r\n");  // a missing one comes back
}

TEST_F(ProgramLocationTest, AUserFolderThatCannotBeMadeIsReported) {
  MakeFolder("usr/bin");
  MakeFolder("usr/share/torvane");
  // A plain file at the XDG path makes the program's subfolder impossible to create, so
  // PrepareProgramFolder returns false.
  Write("blocked", "a file where the folder should be");
  EXPECT_FALSE(PrepareProgramFolder(Locate("usr/bin", QString(), Root() + "/blocked")));
}

TEST_F(ProgramLocationTest, TheDataFolderFollowsTheProgramFolderItBelongsTo) {
  // The global folder and location are saved first so they can be restored for the tests that
  // follow.
  const QString previous = ProgramFolder();
  const ProgramLocation before = CurrentLocation();
  SetProgramFolder(Root() + "/user");
  SetCurrentLocation({Root() + "/user", Root() + "/usr/share/torvane", true, false});
  EXPECT_EQ(DataFolder(), Root() + "/usr/share/torvane");
  {
    // A test's temporary program folder is a portable copy of its own.
    test_support::TempProgramFolder other;
    EXPECT_EQ(DataFolder(), other.Path());
  }
  SetCurrentLocation(before);
  SetProgramFolder(previous);
}

}  // namespace
