/*
 * Checks that platform path resolution maps Windows-style drive paths, native absolute paths and
 * relative paths onto real entries of a temporary card, matching existing components regardless of
 * case. Components that do not exist keep their typed spelling. Each expectation is built from the
 * card's native root, so the tests do not depend on where the temporary directory lives. The
 * drive-table test also shows that lookups go through a table that can be changed while the
 * program runs.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "support/temp_card.h"

namespace {

class PathsTest : public ::testing::Test {
 protected:
  // The card text lists one folder chain and one file, and the card is bound to letter E.
  // DriveRoot('e') returning root_ below shows that the E paths resolve inside this card.
  const test_support::TempCard card_{
      QStringLiteral("folder Scan\\VEHICLE\\Benz\nfile Scan\\version.txt\n"), QLatin1Char('E')};
  // Every expected path is root_ plus a suffix, so a resolved path that escaped the card would not
  // compare equal.
  const QString root_ = card_.Native();
};

TEST_F(PathsTest, DrivePathsResolveWithoutRegardToCase) {
  struct Case {
    const char* windows;
    const char* native;  // relative to the drive root
  } cases[] = {
      {"E:\\Scan\\version.txt", "/Scan/version.txt"},
      {"E:\\SCAN\\VERSION.TXT", "/Scan/version.txt"},
      {"e:/scan/vehicle/BENZ", "/Scan/VEHICLE/Benz"},
      {"E:\\Scan\\VEHICLE\\Benz\\", "/Scan/VEHICLE/Benz/"},
      {"E:\\", "/"},
      {"E:\\scan\\.\\vehicle\\..\\Version.txt", "/Scan/version.txt"},
      // Missing components keep their spelling, so new files can be made through them.
      {"E:\\scan\\NewFolder\\Sub\\file.TXT", "/Scan/NewFolder/Sub/file.TXT"},
      {"E:\\Scan\\\\VEHICLE//Benz", "/Scan/VEHICLE/Benz"},
  };
  for (const auto& c : cases) {
    QString expected = root_ + QString::fromLatin1(c.native);
    // The root case expects the card root followed by exactly one slash, the same form the
    // trailing-slash case keeps for a folder.
    if (QString::fromLatin1(c.native) == QLatin1String("/")) expected = root_ + QLatin1Char('/');
    // All cases share one assertion, so the Windows path is streamed to name the case that failed.
    EXPECT_EQ(platform::NativePath(QString::fromLatin1(c.windows)), expected) << c.windows;
  }
}

TEST_F(PathsTest, DriveTable) {
  // Lookup ignores the letter's case: lowercase e finds the root of the card made with E.
  EXPECT_EQ(platform::DriveRoot(QLatin1Char('e')).value_or(QString()), root_);
  EXPECT_FALSE(platform::DriveRoot(QLatin1Char('Q')).has_value());
  // A path on an unmapped drive resolves to an empty string, not to some fallback location.
  EXPECT_EQ(platform::NativePath(QStringLiteral("Q:\\Scan")), QString());
  EXPECT_EQ(platform::DriveRoots().count(QLatin1Char('E')), 1u);
  platform::RemoveDriveRoot(QLatin1Char('E'));
  // Once E is removed, the same kind of path resolves to empty. This shows that NativePath reads
  // the current table on every call.
  EXPECT_EQ(platform::NativePath(QStringLiteral("E:\\Scan")), QString());
}

TEST_F(PathsTest, NativeAndRelativePaths) {
  const QString upper = root_ + QStringLiteral("/SCAN/Version.TXT");
  EXPECT_EQ(platform::NativePath(upper), root_ + QStringLiteral("/Scan/version.txt"));

  const QString previous = QDir::currentPath();
  // ASSERT rather than EXPECT: if the directory change failed, the relative expectations below
  // would be checked against the wrong base.
  ASSERT_TRUE(QDir::setCurrent(root_));
  EXPECT_EQ(platform::NativePath(QStringLiteral("scan\\VERSION.txt")),
            QDir::currentPath() + QStringLiteral("/Scan/version.txt"));
  // Update does not exist on the card, so both of its components keep their typed case under the
  // current directory.
  EXPECT_EQ(platform::NativePath(QStringLiteral("Update\\Update.db")),
            QDir::currentPath() + QStringLiteral("/Update/Update.db"));
  // Restores the working directory so later tests in the same process resolve relative paths as
  // before.
  QDir::setCurrent(previous);
  EXPECT_EQ(platform::NativePath(QString()), QString());
}

TEST_F(PathsTest, ExactNameWinsOverOtherCase) {
  // After this there are two sibling folders whose names differ only in case, so case-blind
  // matching alone cannot choose one.
  QDir(root_).mkpath(QStringLiteral("scan"));  // now both "Scan" and "scan" exist
  // When one entry matches the typed spelling exactly, that entry is chosen.
  EXPECT_EQ(platform::NativePath(QStringLiteral("E:\\scan")), root_ + QStringLiteral("/scan"));
  EXPECT_EQ(platform::NativePath(QStringLiteral("E:\\Scan")), root_ + QStringLiteral("/Scan"));
  // Neither spelling exact: the first in byte order, whatever the directory order.
  EXPECT_EQ(platform::NativePath(QStringLiteral("E:\\SCAN")), root_ + QStringLiteral("/Scan"));
}

}  // namespace
