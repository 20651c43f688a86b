// The undo flag on a real folder tree, and the installed version the verification pass reads.
#include "card/undo_flag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "support/temp_card.h"

namespace {

class UndoFlagTest : public ::testing::Test {
 protected:
  void Write(const QString& relative, const QByteArray& content) { card_.Write(relative, content); }
  bool Exists(const QString& relative) { return card_.Exists(relative); }

  // The card starts empty, with no description, and is reached through drive U:.
  test_support::TempCard card_{QString(), 'U'};
};

TEST_F(UndoFlagTest, SetClearAndTest) {
  Write("Scan/Make/BMW/version.txt", "V10.5\r\n");
  const QString folder = "U:\\Scan\\Make\\BMW";
  EXPECT_FALSE(IsUndoFlagSet(folder));
  SetUndoFlag(folder);
  EXPECT_TRUE(Exists("Scan/Make/BMW/ks_undo_flag.txt"));
  // The flag is an empty file; setting it again truncates it and it stays in place.
  EXPECT_EQ(QFileInfo(card_.Native("Scan/Make/BMW/ks_undo_flag.txt")).size(), 0);
  EXPECT_TRUE(IsUndoFlagSet(folder));
  SetUndoFlag(folder);  // again: truncated, still there
  EXPECT_TRUE(IsUndoFlagSet(folder));
  ClearUndoFlag(folder);
  EXPECT_FALSE(IsUndoFlagSet(folder));
  // Clearing an absent flag is ignored and raises no error.
  ClearUndoFlag(folder);  // nothing to delete: ignored
  EXPECT_FALSE(Exists("Scan/Make/BMW/ks_undo_flag.txt"));
}

TEST_F(UndoFlagTest, FlagWrittenInAnotherCaseIsFoundAndCleared) {
  // The flag's folder and file name are matched regardless of letter case, both when testing and
  // when clearing.
  Write("scan/MAKE/BMW/KS_UNDO_FLAG.TXT", "");
  EXPECT_TRUE(IsUndoFlagSet("U:\\Scan\\Make\\BMW"));
  ClearUndoFlag("U:\\Scan\\Make\\BMW");
  EXPECT_FALSE(Exists("scan/MAKE/BMW/KS_UNDO_FLAG.TXT"));
}

// A missing folder or drive makes every call do nothing, and a folder named like the flag file is
// not taken as the flag.
TEST_F(UndoFlagTest, FailuresAreIgnored) {
  SetUndoFlag("U:\\Scan\\Missing\\Folder");  // the folder does not exist
  EXPECT_FALSE(IsUndoFlagSet("U:\\Scan\\Missing\\Folder"));
  SetUndoFlag("Q:\\Scan");  // no such drive
  ClearUndoFlag("Q:\\Scan");
  EXPECT_FALSE(IsUndoFlagSet("Q:\\Scan"));
  Write("Scan/Dir/ks_undo_flag.txt/inner", "");  // a folder of that name is no flag
  EXPECT_FALSE(IsUndoFlagSet("U:\\Scan\\Dir"));
}

TEST_F(UndoFlagTest, ReadInstalledVersion) {
  struct Case {
    QByteArray versionFile;  // empty: no version.txt
    double version;
  };
  // Values below 5 and unreadable lines give 5.0, while no version file or no non-empty line gives
  // 0.0; "V5" is 5.0 and "VVV7.25" is 7.25.
  const Case cases[] = {
      {"V10.5\r\n", 10.5},        {"V1.2\r\n", 5.0},        {"10.5 beta\r\n", 5.0},
      {"\r\n\r\nv12\r\n", 12.0},  {"VVV7.25", 7.25},        {"V5", 5.0},
      {"V10.5x", 5.0},            {"\r\n\r\n", 0.0},        {"", 0.0},
  };
  for (const Case& c : cases) {
    // Each case rebuilds the package folder from nothing with a car.bmp, so a version file from an
    // earlier case cannot remain.
    QDir(card_.Native("Scan/Make/BMW")).removeRecursively();
    Write("Scan/Make/BMW/car.bmp", "BM");
    if (!c.versionFile.isEmpty()) Write("Scan/Make/BMW/version.txt", c.versionFile);
    EXPECT_DOUBLE_EQ(ReadInstalledVersion("U:\\Scan\\Make\\BMW", false), c.version)
        << c.versionFile.toStdString();
  }
}

TEST_F(UndoFlagTest, MarkedPackageReadsAsNotInstalled) {
  Write("Scan/Make/BMW/version.txt", "V10.5\r\n");
  Write("Scan/Make/BMW/ks_undo_flag.txt", "");
  EXPECT_EQ(ReadInstalledVersion("U:\\Scan\\Make\\BMW", false), 0.0);
}

TEST_F(UndoFlagTest, LinkRedirectsTheVersionAndTheFlag) {
  Write("Scan/Make/BMW/version.txt", "V10.5\r\n");
  // The first non-empty line of link.txt names the target below Scan, and the target's version
  // replaces the link folder's own version.txt.
  Write("Scan/Make/MINI/link.txt", "\r\nMake\\BMW\r\nMake\\OTHER\r\n");
  Write("Scan/Make/MINI/version.txt", "V6.0\r\n");
  EXPECT_DOUBLE_EQ(ReadInstalledVersion("U:\\Scan\\Make\\MINI", false), 10.5);
  Write("Scan/Make/ROVER/link.txt", "make/bmw\n");
  EXPECT_DOUBLE_EQ(ReadInstalledVersion("U:\\Scan\\Make\\ROVER", false), 10.5);

  // The linked folder is marked: not installed, though the link's own folder is clean.
  Write("Scan/Make/BMW/ks_undo_flag.txt", "");
  EXPECT_EQ(ReadInstalledVersion("U:\\Scan\\Make\\MINI", false), 0.0);
  EXPECT_EQ(ReadInstalledVersion("U:\\Scan\\Make\\ROVER", false), 0.0);

  // A first component that is not in the path: no redirection.
  Write("Scan/Make/DACIA/link.txt", "Other\\RENAULT\r\n");
  Write("Scan/Make/DACIA/version.txt", "V8.0\r\n");
  EXPECT_DOUBLE_EQ(ReadInstalledVersion("U:\\Scan\\Make\\DACIA", false), 8.0);
}

TEST_F(UndoFlagTest, OperatingSoftware) {
  Write("Scan/version.txt", "V10.20\r\n");
  // With the second argument true, the version comes from Scan\version.txt under the root and the
  // flag is the one at the root; V10.20 reads as 10.2.
  EXPECT_DOUBLE_EQ(ReadInstalledVersion("U:\\", true), 10.2);
  Write("ks_undo_flag.txt", "");
  EXPECT_EQ(ReadInstalledVersion("U:\\", true), 0.0);
  QFile::remove(card_.Native("ks_undo_flag.txt"));
  QFile::remove(card_.Native("Scan/version.txt"));
  // With the version file gone the result is 0.0, the same as for a flagged root.
  EXPECT_EQ(ReadInstalledVersion("U:\\", true), 0.0);
}

}  // namespace
