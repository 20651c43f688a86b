// The version-number rule, the make aliases of "car_ini.txt" and the archive-size record.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "config/config.h"
#include "support/program_folder.h"
#include "update/archive_sizes.h"
#include "update/make_aliases.h"
#include "update/version_number.h"

namespace {

// Leading V or v characters are skipped, however many there are ("VV3.1"), and then the leading
// decimal is read and stops at the first character that cannot continue it: "V1.2.3" gives 1.2 and
// "V10beta" gives 10.
TEST(VersionNumber, ReadsTheLeadingDecimalAfterTheVs) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"V10.2", 10.2}, {"10.20", 10.2}, {"v9.9", 9.9},  {"VV3.1", 3.1}, {"V1.2.3", 1.2},
      {"V8.72", 8.72}, {"V10beta", 10}, {"", 0},         {"V", 0},       {"BETA", 0},
      {"V.5", 0.5},    {"V0x10", 0},    {"Vinf", 0},     {"V 7", 7},     {"V-1", -1},
  };
  // Text with no number reads as 0, and so do hex and infinity spellings ("V0x10", "Vinf"), while
  // a space or a minus sign after the V is accepted ("V 7" gives 7, "V-1" gives -1).
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(VersionNumber(c.text), c.value) << c.text;
  // The comparison is numeric: "V9.9" is lower than "V10.0", although a text comparison would put
  // it after.
  EXPECT_LT(VersionNumber("V9.9"), VersionNumber("V10.0"));
  EXPECT_GT(VersionNumber("V10.1"), VersionNumber("V8.72"));
}

// Runs each test in a fresh program folder that is also the current directory.
class ProgramFolderTest : public ::testing::Test {
 protected:
  // The alias and size tables live for the whole process, so both are emptied before and after
  // each test; otherwise one test's data would leak into the next.
  void SetUp() override {
    ResetMakeAliasesForTests();
    ClearArchiveSizesForTests();
  }
  void TearDown() override {
    ResetMakeAliasesForTests();
    ClearArchiveSizesForTests();
  }
  // Paths are relative to the program folder, which is where the loaders read from.
  void Write(const QString& relative, const QByteArray& content) { folder.Write(relative, content); }
  test_support::TempProgramFolder folder;
};

using MakeAliases = ProgramFolderTest;

// Each line is split on tabs; the first field, upper-cased, becomes the canonical name, and each
// later field, upper-cased, becomes an alias of it.
TEST_F(MakeAliases, EveryFieldAfterTheFirstIsAnAliasOfIt) {
  Write("car_ini.txt",
        "land_rover\tLANDROVER\tRange Rover\r\n"
        "NO TAB HERE\n"
        "OPEL\tVAUXHALL\t\n"
        "GM\tVAUXHALL\n");
  LoadMakeAliases();
  // Lookups are upper-cased as well, so "land_rover" in the file comes back as "LAND_ROVER", and
  // the \r at the end of the line is not kept.
  EXPECT_EQ(CanonicalMakeName("LANDROVER"), "LAND_ROVER");
  EXPECT_EQ(CanonicalMakeName("RANGE ROVER"), "LAND_ROVER");
  // The second line to name this alias replaces the first line's mapping.
  EXPECT_EQ(CanonicalMakeName("VAUXHALL"), "GM") << "a later line overrides";
  // A line with no tab adds nothing, not even its own text as an alias.
  EXPECT_EQ(CanonicalMakeName("NO TAB HERE"), "");
  // A canonical name is not an alias of itself, so looking it up gives "".
  EXPECT_EQ(CanonicalMakeName("LAND_ROVER"), "");
  EXPECT_EQ(CanonicalMakeName(""), "") << "a trailing tab names no alias";
}

// The file is read only while the table is empty, so once something is loaded, later changes to
// the file are ignored for the rest of the run.
TEST_F(MakeAliases, LoadedOncePerRunAndMissingFileIsEmpty) {
  LoadMakeAliases();
  // A missing file leaves the table empty and is not an error.
  EXPECT_EQ(CanonicalMakeName("LANDROVER"), "");
  Write("car_ini.txt", "LAND_ROVER\tLANDROVER\n");
  LoadMakeAliases();  // the table was empty: read now
  EXPECT_EQ(CanonicalMakeName("LANDROVER"), "LAND_ROVER");
  Write("car_ini.txt", "OTHER\tLANDROVER\n");
  LoadMakeAliases();  // holds something: kept
  EXPECT_EQ(CanonicalMakeName("LANDROVER"), "LAND_ROVER");
}

using ArchiveSizes = ProgramFolderTest;

// Each line of Update/Update.db is "path TAB size"; the path is stored upper-cased, a fractional
// size is truncated (12.9 becomes 12), a size that is not a number is stored as 0, and a line with
// no tab is skipped.
TEST_F(ArchiveSizes, LinesAreUpperCasedAndSizesTruncated) {
  Write("Update/Update.db",
        "Update\\a.zip\t1048576\n"
        "UPDATE\\B.ZIP\t12.9\n"
        "no tab\n"
        "UPDATE\\C.ZIP\tjunk\n");
  // This entry is recorded before the load, to show that loading empties the table first.
  RecordArchiveSize("Update\\stale.zip", 5);
  LoadArchiveSizes();
  EXPECT_EQ(RecordedArchiveSize("UPDATE\\A.ZIP"), 1048576);
  // Lookups are upper-cased too, so any case finds the entry.
  EXPECT_EQ(RecordedArchiveSize("update\\a.zip"), 1048576);
  EXPECT_EQ(RecordedArchiveSize("Update\\B.zip"), 12);
  EXPECT_EQ(RecordedArchiveSize("Update\\C.zip"), 0);
  EXPECT_FALSE(RecordedArchiveSize("Update\\stale.zip")) << "loading empties the table first";
}

TEST_F(ArchiveSizes, SavedTableReadsBackAndReplacesTheFile) {
  Write("Update/Update.db", "UPDATE\\OLD.ZIP\t1\nUPDATE\\OLDER.ZIP\t2\n");
  LoadArchiveSizes();
  // 3 GiB does not fit in 32 bits, so this checks that sizes are kept as 64-bit values.
  RecordArchiveSize("Update\\big.zip", 3LL * 1024 * 1024 * 1024);
  RecordArchiveSize("Update\\OLD.zip", 77);
  // Saving writes the whole table: the entries read from the file, merged with the new ones, one
  // line per path, with OLD's size replaced by 77.
  ASSERT_TRUE(SaveArchiveSizes());

  QFile f(folder.File("Update/Update.db"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The lines are sorted by upper-cased path, whatever order they were recorded in.
  EXPECT_EQ(f.readAll(),
            "UPDATE\\BIG.ZIP\t3221225472\nUPDATE\\OLD.ZIP\t77\nUPDATE\\OLDER.ZIP\t2\n");

  // Clearing and loading again shows that the 64-bit value survives a save and a load.
  ClearArchiveSizesForTests();
  LoadArchiveSizes();
  EXPECT_EQ(RecordedArchiveSize("Update\\big.zip"), 3LL * 1024 * 1024 * 1024);
}

// A missing file gives an empty table, and saving does not create the Update folder, so it fails
// until that folder exists.
TEST_F(ArchiveSizes, MissingFileGivesAnEmptyTableAndAnUnwritableOneFailsTheSave) {
  LoadArchiveSizes();
  EXPECT_FALSE(RecordedArchiveSize("Update\\a.zip"));
  RecordArchiveSize("Update\\a.zip", 10);
  // No Update folder in the program folder: the file cannot be created.
  EXPECT_FALSE(SaveArchiveSizes());
  QDir(folder.Path()).mkdir("Update");
  EXPECT_TRUE(SaveArchiveSizes());
}

}  // namespace
