// The inventory on real card trees written by the card builder.
#include "card/inventory.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

#include "card_test_util.h"
#include "config/config.h"
#include "platform/paths.h"

namespace {

using test_support::TempCard;

// Sorting first makes the element-by-element comparisons against the expected lists independent of
// the order in which the walk finds the folders.
CardInventory Read(const TempCard& card) {
  CardInventory inventory = ReadInventory(card.Root());
  cardbuilder::SortInventory(inventory);
  return inventory;
}

// Returns the first package with that exact name, or nullptr; the pointer points into the
// inventory and is valid only while it lives.
const CardPackage* Find(const CardInventory& inventory, const QString& name) {
  for (const CardPackage& p : inventory.packages) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

TEST(InventoryTest, BuiltCardMatchesItsDescriptionExactly) {
  const TempCard card(R"(
device TVN100000001
system V10.20 EN DE
language EN DE CN
make Make\BMW V10.23 EN DE
make Make\AUDI\A4 V6.10 CN
make Make\VW V4.90 EN
make Make\OPEL "" FR
make SAS\BOSCH V6.00 EN
special TPMS V7.10 EN
special EPB -
link Make\MINI Make\BMW EN
link Make\SEAT Make/VW
savefile Make\BMW 0001.cbf notes.txt sub\0002.CBF
savefile Make\AUDI\A4 a4.cbf
)");
  // The expected inventory is derived from the same description the card was built from, so the
  // comparison covers every record.
  const CardInventory expected = card.Expected();
  const CardInventory actual = Read(card);
  EXPECT_EQ(actual.packages, expected.packages);
  EXPECT_EQ(actual.backups, expected.backups);

  // Spot checks that the expectation itself says what the card holds.
  ASSERT_EQ(actual.packages.size(), 10u);
  EXPECT_EQ(actual.packages[0],
            (CardPackage{"OS-SOFTWARE", "OS-SOFTWARE", "OS-SOFTWARE", "V10.20", "EN|DE"}));
  const CardPackage* mini = Find(actual, "MINI");
  ASSERT_NE(mini, nullptr);
  // A linked package keeps its own folder as path and the link text as link, while the version
  // comes from the folder it links to.
  EXPECT_EQ(*mini, (CardPackage{"E:\\Scan\\Make\\MINI", "MINI", "Make\\BMW", "V10.23", "EN"}));
  // The forward slash in the link still leads to the linked folder, and a version below 5 there is
  // raised to the default.
  EXPECT_EQ(Find(actual, "SEAT")->version, "V5.00");  // VW's V4.90, normalised
  // A package folder nested under the SAS folder is named by joining the two folder names with an
  // underscore.
  EXPECT_EQ(Find(actual, "SAS_BOSCH")->path, "E:\\Scan\\SAS\\BOSCH");
  // A special folder written without a version file is still a package, with the default version.
  EXPECT_EQ(Find(actual, "EPB")->version, "V5.00");
  // Three backups: the two .cbf files under the first package, one in a subfolder and one with an
  // upper-case extension, plus the nested package's file; notes.txt is not a backup.
  ASSERT_EQ(actual.backups.size(), 3u);
  // A record holds the folder, that folder's parent and the file name; after sorting, the first
  // package's top-level file is second.
  EXPECT_EQ(actual.backups[1], (BackupRecord{"E:\\Scan\\Make\\BMW\\savefile",
                                             "E:\\Scan\\Make\\BMW", "0001.cbf"}));
  EXPECT_EQ(actual.backups[2], (BackupRecord{"E:\\Scan\\Make\\BMW\\savefile\\sub",
                                             "E:\\Scan\\Make\\BMW\\savefile", "0002.CBF"}));
}

TEST(InventoryTest, GeneratedCardMatchesItsDescription) {
  const TempCard card("device TVN1\nsystem V9.00 EN\nlanguage EN\ngenerate 250 GN\n");
  const CardInventory expected = card.Expected();
  const CardInventory actual = Read(card);
  // The 250 generated packages plus the system record make 251.
  EXPECT_EQ(actual.packages.size(), 251u);
  EXPECT_EQ(actual.backups.size(), 25u);
  EXPECT_EQ(actual.packages, expected.packages);
  EXPECT_EQ(actual.backups, expected.backups);
}

// Values below 5, trailing text or spaces, an empty line and strings that are not plain numbers
// all become "V5.00"; accepted values come back exactly as given, so "V5" stays "V5" and "V1e3"
// stays "V1e3". Note that "vV10" is accepted while "Vv10" is not.
TEST(InventoryTest, NormaliseVersion) {
  struct Case {
    const char* line;
    const char* version;
  };
  const Case cases[] = {
      {"V4.90", "V5.00"},     {"v10.23", "v10.23"},   {"V10.23beta", "V5.00"},
      {"", "V5.00"},          {"V5", "V5"},           {"V5.00", "V5.00"},
      {"V10.23", "V10.23"},   {"vV10", "vV10"},       {"Vv10", "V5.00"},
      {"10.5", "10.5"},       {"10.5 beta", "V5.00"}, {"V10.5 ", "V5.00"},
      {"V4.999", "V5.00"},    {"V1e3", "V1e3"},       {"VVV12", "VVV12"},
      {"Vinf", "V5.00"},      {"V0x10", "V5.00"},     {"V.", "V5.00"},
      {"V-7", "V5.00"},       {"V", "V5.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseVersion(c.line), c.version) << c.line;
  }
}

TEST(InventoryTest, VersionIsTheFirstNonEmptyLine) {
  const TempCard card("make Make\\BMW V10.00\nmake Make\\AUDI V10.00\n");
  // Leading blank CRLF lines are skipped and only the first non-empty line is read, so "V99" below
  // it is ignored.
  card.Write("Scan/Make/BMW/version.txt", "\r\n\r\nV12.5\r\nV99\r\n");
  card.Write("Scan/Make/AUDI/version.txt", "");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(Find(inventory, "BMW")->version, "V12.5");
  // An empty version file yields the default version, as a missing value does.
  EXPECT_EQ(Find(inventory, "AUDI")->version, "V5.00");
}

TEST(InventoryTest, SystemSoftwareVersion) {
  {
    const TempCard card("system - EN\nmake Make\\BMW V10.00\n");
    // Unlike a package, the system record falls back to V0.90 rather than V5.00.
    EXPECT_EQ(Read(card).packages[0].version, "V0.90");  // no Scan\version.txt
  }
  {
    const TempCard card("system V4.00\n");
    EXPECT_EQ(Read(card).packages[0].version, "V4.00");  // read as is, not normalised
  }
  {
    const TempCard card("system V10.00\nundo /\n");
    EXPECT_EQ(Read(card).packages[0].version, "V0.90");  // interrupted system update
  }
  {
    const TempCard card("system \"\"\n");
    EXPECT_EQ(Read(card).packages[0].version, "V0.90");
  }
}

// Languages are listed in the language table's order, not in the order the description gives them.
TEST(InventoryTest, LanguagesFollowTheLanguageTableOrder) {
  const TempCard card("system V10.00 AR DE EN\nmake Make\\BMW V10.00 FR HU EN\n");
  // Extra cfg files whose names are not in the language table add no language.
  card.Write("Scan/Make/BMW/XX.cfg", "");
  card.Write("Scan/Make/BMW/ENG.cfg", "");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages[0].languages, "EN|DE|AR");
  EXPECT_EQ(Find(inventory, "BMW")->languages, "EN|HU|FR");
}

TEST(InventoryTest, WhatCountsAsAPackage) {
  const TempCard card(R"(
special TPMS V7.10 EN
make Make\BMW V10.00
make Make\Europe\AUDI V10.00
make Make\OPEL -
)");
  // Below a special folder nothing is walked, even a marked package.
  card.Write("Scan/TPMS/X/car.bmp", "");
  card.Write("Scan/TPMS/X/version.txt", "V9.00\n");
  // A package folder is not walked either.
  card.Write("Scan/Make/BMW/M3/car.bmp", "");
  card.Write("Scan/Make/BMW/M3/version.txt", "V9.00\n");
  // car.bmp without version.txt or link.txt: neither a package nor searched further.
  card.Write("Scan/Make/OPEL/CORSA/car.bmp", "");
  card.Write("Scan/Make/OPEL/CORSA/version.txt", "V9.00\n");
  // version.txt without car.bmp is no package.
  card.Write("Scan/Make/FORD/version.txt", "V9.00\n");

  QStringList names;
  for (const CardPackage& p : Read(card).packages) names << p.name;
  // The nested package two folders down is found, so the walk goes on through folders that are not
  // packages.
  EXPECT_EQ(names, (QStringList{"OS-SOFTWARE", "BMW", "AUDI", "TPMS"}));
}

TEST(InventoryTest, SpecialFolders) {
  const TempCard card(R"(
special EPB V6.00
special OILRESET -
special TPMS V7.10 EN
special TPS V6.50
special BRT V8.00
special DPF V9.00 DE
special TPMSPRO V6.00
)");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
  EXPECT_EQ(inventory.packages.size(), 8u);
  // A special folder with no version file reads as the default version.
  EXPECT_EQ(Find(inventory, "OILRESET")->version, "V5.00");
  EXPECT_EQ(Find(inventory, "DPF")->languages, "DE");
}

TEST(InventoryTest, SasPackageNames) {
  const TempCard card(R"(
make SAS\BOSCH V6.00
make SASPRO\DELPHI V6.00
make Make\SAS\VALEO V6.00
)");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
  EXPECT_NE(Find(inventory, "SAS_BOSCH"), nullptr);
  EXPECT_NE(Find(inventory, "SAS_DELPHI"), nullptr);  // "SCAN\SAS" is in "SCAN\SASPRO"
  EXPECT_NE(Find(inventory, "VALEO"), nullptr);       // "SCAN\MAKE\SAS" is not
}

// A flagged package is left out of the packages but not out of the backups.
TEST(InventoryTest, UndoFlaggedPackagesAreMissing) {
  const TempCard card(R"(
make Make\BMW V10.00
make Make\AUDI V10.00
special TPMS V7.00
undo Make\AUDI
undo TPMS
savefile Make\AUDI a.cbf
)");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
  EXPECT_EQ(Find(inventory, "AUDI"), nullptr);
  EXPECT_EQ(Find(inventory, "TPMS"), nullptr);
  EXPECT_NE(Find(inventory, "BMW"), nullptr);
  // The reports of an interrupted package are still the user's reports.
  EXPECT_EQ(inventory.backups, card.Expected().backups);
  EXPECT_EQ(inventory.backups.size(), 1u);
}

TEST(InventoryTest, LinkRedirection) {
  const TempCard card(R"(
make Make\BMW V10.00
make Make\AUDI V11.00
make Make\VW -
folder Scan\Make\EMPTY
link Make\MINI Make\BMW EN
link Make\ROVER Make\AUDI
link Make\SEAT Make/VW
link Make\SKODA Make\EMPTY
link Make\LADA Make\GONE
link Make\DACIA Other\RENAULT
undo Make\AUDI
)");
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
  EXPECT_EQ(Find(inventory, "MINI")->version, "V10.00");
  // The linked folder is marked: the package counts as not installed, though its own folder
  // is clean.
  EXPECT_EQ(Find(inventory, "ROVER"), nullptr);
  // VW has car.bmp but no version.txt: not a package itself, but the folder exists.
  EXPECT_EQ(Find(inventory, "SEAT")->version, "V5.00");
  // The linked folder exists but holds no version file, so the default version applies.
  EXPECT_EQ(Find(inventory, "SKODA")->version, "V5.00");
  EXPECT_EQ(Find(inventory, "LADA"), nullptr);  // linked folder missing
  // "OTHER\" is not in the path: no redirection, the package's own folder counts.
  EXPECT_EQ(Find(inventory, "DACIA")->version, "V5.00");
  // The link field keeps the link text as written, even when it is not followed.
  EXPECT_EQ(Find(inventory, "DACIA")->link, "Other\\RENAULT");
}

// Folder names on disk are written in other letter cases; every match is made regardless of case.
TEST(InventoryTest, NamesInOtherLetterCases) {
  const TempCard card(R"(
scan scan
names upper
device TVN100000001
system V10.00 EN
language EN
make MAKE\BMW V10.00 EN DE
make MAKE\Audi V11.00
link MAKE\MINI Make\BMW
special tpms V7.00
savefile MAKE\BMW r1.cbf
undo MAKE\Audi
)");
  ASSERT_TRUE(card.Exists("scan/MAKE/BMW/CAR.BMP"));
  ASSERT_TRUE(card.Exists("scan/MAKE/BMW/SAVEFILE/r1.cbf"));
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
  EXPECT_EQ(inventory.backups, card.Expected().backups);
  EXPECT_EQ(inventory.packages[0].version, "V10.00");
  EXPECT_EQ(inventory.packages[0].languages, "EN");
  const CardPackage* bmw = Find(inventory, "BMW");
  ASSERT_NE(bmw, nullptr);
  // The Scan component is written in its usual case, while the rest of the path and the package
  // names keep the case found on disk.
  EXPECT_EQ(bmw->path, "E:\\Scan\\MAKE\\BMW");
  EXPECT_EQ(bmw->languages, "EN|DE");
  EXPECT_EQ(Find(inventory, "MINI")->version, "V10.00");
  EXPECT_EQ(Find(inventory, "Audi"), nullptr);
  EXPECT_NE(Find(inventory, "tpms"), nullptr);
}

TEST(InventoryTest, HandsTheListsToTheObserver) {
  struct Observer : IInventoryObserver {
    int calls = 0;
    PackageList packages;
    BackupList backups;
    void OnInventory(const PackageList& p, const BackupList& b) override {
      ++calls;
      packages = p;
      backups = b;
    }
  } observer;
  const TempCard card("make Make\\BMW V10.00\nsavefile Make\\BMW x.cbf\n");
  CardInventory lists;
  // A stale record placed in the lists beforehand must be replaced, not kept: afterwards they hold
  // only the system record and the one package.
  lists.packages.push_back({"stale", "stale", "", "V1", ""});
  ReadInventory(card.Root(), lists, &observer);
  // The observer is called exactly once and receives the same lists that were filled in.
  EXPECT_EQ(observer.calls, 1);
  EXPECT_EQ(observer.packages, lists.packages);
  EXPECT_EQ(observer.backups, lists.backups);
  EXPECT_EQ(lists.packages.size(), 2u);

  // No card chosen: nothing happens at all.
  ReadInventory(QString(), lists, &observer);
  EXPECT_EQ(observer.calls, 1);
  EXPECT_EQ(lists.packages.size(), 2u);
}

TEST(InventoryTest, MissingCardGivesOnlyTheSystemRecord) {
  // A drive that is not mapped to any card still yields the system record, with the fallback
  // version.
  const CardInventory inventory = ReadInventory(QStringLiteral("Q:\\"));
  ASSERT_EQ(inventory.packages.size(), 1u);
  EXPECT_EQ(inventory.packages[0].version, "V0.90");
}

TEST(InventoryTest, LinkedFolderLoopsDoNotHangTheWalk) {
  const TempCard card("make Make\\BMW V10.00\n");
  // The link points from inside Make back up to Scan, so a walk that followed it would descend
  // without end.
  ASSERT_EQ(::symlink(QFile::encodeName(card.Native("Scan")).constData(),
                      QFile::encodeName(card.Native("Scan/Make/loop")).constData()),
            0);
  const CardInventory inventory = Read(card);
  EXPECT_EQ(inventory.packages, card.Expected().packages);
}

// Each test gets a card, a program folder beside it that holds the deletion list, and a second
// built card beside it that the list must never change.
class PendingDeletionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp points the program folder at a folder beside the card and TearDown restores the
    // previous one, so no other test sees this list.
    ASSERT_TRUE(QDir().mkpath(card_.Beside("program")));
    previousProgram_ = ProgramFolder();
    SetProgramFolder(card_.Beside("program"));
    // Package markers outside the card that a hostile list must not reach.
    QString error;
    ASSERT_TRUE(cardbuilder::BuildCard(QStringLiteral("make Make\\FIAT V10.00\n"),
                                       card_.Beside("outside"), &error));
  }
  void TearDown() override { SetProgramFolder(previousProgram_); }
  QString Card() const { return card_.Native(); }
  void WriteList(const QByteArray& text) {
    QFile file(card_.Beside("program/DeleteFiles.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QStringList Packages() {
    QStringList names;
    for (const CardPackage& p : ReadInventory("E:\\").packages) names << p.name;
    names.sort();
    return names;
  }
  bool OutsideIntact() const {
    return QFile::exists(card_.Beside("outside/Scan/Make/FIAT/car.bmp")) &&
           QFile::exists(card_.Beside("outside/Scan/Make/FIAT/version.txt"));
  }

  const TempCard card_{QStringLiteral(R"(
make Make\BMW V10.00
make Make\AUDI\A4 V10.00
make Make\AUDI\A6 V10.00
make Make\VW V10.00
names upper
)")};
  QString previousProgram_;
};

TEST_F(PendingDeletionsTest, RemovesMarkersBelowListedFolders) {
  // Making a marker read-only checks that the deletion still removes it.
  QFile::setPermissions(Card() + "/Scan/Make/BMW/CAR.BMP", QFileDevice::ReadOwner);
  QFile data(Card() + "/Scan/Make/BMW/DATA.BIN");
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  data.close();
  // The list mixes CRLF lines, a blank line, both separators, a lower-case spelling and a missing
  // folder; listing the parent folder removes the markers of both packages below it.
  WriteList("Scan\\Make\\BMW\r\n\r\nscan/make/audi\r\nScan\\Make\\NOTHERE\r\n");
  ApplyPendingDeletions("E:\\");
  EXPECT_EQ(Packages(), (QStringList{"OS-SOFTWARE", "VW"}));
  EXPECT_FALSE(QFile::exists(Card() + "/Scan/Make/BMW/CAR.BMP"));  // read-only one too
  EXPECT_FALSE(QFile::exists(Card() + "/Scan/Make/AUDI/A6/VERSION.TXT"));
  EXPECT_TRUE(QFile::exists(Card() + "/Scan/Make/BMW/DATA.BIN"));  // other files stay
  EXPECT_TRUE(QFile::exists(card_.Beside("program/DeleteFiles.txt")));  // left in place
}

TEST_F(PendingDeletionsTest, LinesThatLeaveTheCardAreIgnored) {
  const QByteArray outside = QFile::encodeName(card_.Beside("outside"));
  // Parent steps that climb out, an absolute path, a rooted path and drive-qualified lines are all
  // ignored, even the one naming a folder on the card's own E: drive.
  WriteList("..\\outside\n"
            "Scan\\..\\..\\outside\n"
            "Scan/Make/../../../outside/Scan\n" +
            outside + "\n" +
            "\\outside\n"
            "E:\\Scan\\Make\\BMW\n"
            "C:outside\n"
            "Scan\\Make\\escape\n");
  // The link is made after the list is written and before it is applied; deleting through it would
  // empty the outside card.
  ASSERT_EQ(::symlink(outside.constData(),
                      QFile::encodeName(Card() + "/Scan/Make/escape").constData()),
            0);
  ApplyPendingDeletions("E:\\");
  EXPECT_TRUE(OutsideIntact());
  EXPECT_EQ(Packages(), (QStringList{"A4", "A6", "BMW", "OS-SOFTWARE", "VW"}));
}

TEST_F(PendingDeletionsTest, OnlyFoldersStrictlyBelowScanCount) {
  // Each of these names the card root, Scan itself or nothing: every package stays.
  WriteList("\r\n"
            "   \n"
            ".\n"
            ".\\\n"
            "Scan\n"
            "scan\\\n"
            "Scan\\.\n"
            "Scan\\Make\\..\n"
            "Scan\\..\\Scan\n"
            "..\n");
  ApplyPendingDeletions("E:\\");
  EXPECT_EQ(Packages(), (QStringList{"A4", "A6", "BMW", "OS-SOFTWARE", "VW"}));
  for (const char* package : {"BMW", "AUDI/A4", "AUDI/A6", "VW"}) {
    EXPECT_TRUE(QFile::exists(Card() + "/Scan/Make/" + package + "/CAR.BMP")) << package;
    EXPECT_TRUE(QFile::exists(Card() + "/Scan/Make/" + package + "/VERSION.TXT")) << package;
  }
}

TEST_F(PendingDeletionsTest, LinksInsideAListedFolderAreNotFollowed) {
  ASSERT_EQ(::symlink(QFile::encodeName(card_.Beside("outside")).constData(),
                      QFile::encodeName(Card() + "/Scan/Make/VW/escape").constData()),
            0);
  // The link inside the listed folder is left alone, while a parent step that stays inside the
  // card resolves and its target package is removed.
  WriteList("Scan\\Make\\VW\nScan\\Make\\AUDI\\..\\BMW\n");
  ApplyPendingDeletions("E:\\");
  EXPECT_TRUE(OutsideIntact());
  EXPECT_EQ(Packages(), (QStringList{"A4", "A6", "OS-SOFTWARE"}));
}

TEST_F(PendingDeletionsTest, NoListNoChange) {
  // Without a deletion list in the program folder, every package stays.
  ApplyPendingDeletions("E:\\");
  EXPECT_EQ(Packages(), (QStringList{"A4", "A6", "BMW", "OS-SOFTWARE", "VW"}));
}

}  // namespace
