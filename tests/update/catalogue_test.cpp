// The catalogue: reply items become entries, what the card holds is dropped, rows are built,
// and the tick mode follows the tool's model.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "config/config.h"
#include "text/text_library.h"
#include "update/catalogue.h"
#include "update_fakes.h"

namespace update_test {
namespace {

// Sets up four tools, at positions 0 to 3, each with a model, a serial and a serial id; each test
// picks a tool by its position.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue.Products().models = {"MX808", "MX31", "MX90PRO", "VUR_AVARURI_7868VED"};
    catalogue.Products().serials = {"SN-A", "SN-B", "SN-C", "SN0000020000"};
    catalogue.Products().serialIds = {{"SN-A", 11}, {"SN-B", 12}, {"SN-C", 13}, {"SN0000020000", 14}};
  }

  // Refreshes for the tool at position index with the given reply.
  bool Refresh(const std::vector<ItemSpec>& items, int index = 0, bool force = true) {
    // Code 1 means the catalogue call succeeded, and the items go in as the reply's UPGRADE data.
    service.catalogue = {1, UpgradeData(items)};
    // The login is left empty here.
    return catalogue.RefreshCatalogue(index, force, QString());
  }

  // Gives the name column in row order.
  QStringList Names() const {
    QStringList names;
    for (int r = 0; r < list.RowCount(); ++r) names << list.ItemText(r, kColumnName);
    return names;
  }

  FakeUpdateList list;
  FakePage page;
  CannedService service;
  RecordingBoxes boxes;
  Catalogue catalogue{page, list, service};
};

// There is one row per card folder, rows are sorted by upper-cased folder, and the OS item, which
// has no folder, comes first.
TEST_F(CatalogueTest, RowsGroupEntriesByCardFolderWithTheOperatingSoftwareFirst) {
  ASSERT_TRUE(Refresh({{"BMW", "V10.2", "EN", "Scan/Make/BMW", "bmw_en.zip", "2026-01", ""},
                       {"OS-SOFTWARE", "V3.5", "EN", "", "os.zip", "r1", ""},
                       {"BMW", "V10.2", "DE", "Scan/Make/BMW", "bmw_de.zip", "2026-02", ""},
                       {"AUDI", "V4.0", "EN", "Scan/Make/AUDI", "audi.zip", "x", ""}}));

  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(Names(), (QStringList{"OS-SOFTWARE", "AUDI", "BMW"}));
  const FakeRow bmw = list.Row(2);
  // The number column is the row number counting from 1, padded to three digits.
  EXPECT_EQ(bmw.cells[kColumnNumber], "003");
  EXPECT_EQ(bmw.cells[kColumnVersion], "V10.2");
  // The folder's languages are sorted and joined with '|'.
  EXPECT_EQ(bmw.cells[kColumnLanguages], "DE|EN");
  // The release comes from the language that sorts last, not from the item that came last in the
  // reply.
  EXPECT_EQ(bmw.cells[kColumnRelease], "2026-01") << "release of the last language, EN";
  EXPECT_EQ(bmw.cells[kColumnStatus], Tx("FF0400000015"));
  // Row folders are stored upper-cased with backslashes, and the OS row's folder is empty.
  EXPECT_EQ(catalogue.RowFolder(0), "");
  EXPECT_EQ(catalogue.RowFolder(2), "SCAN\\MAKE\\BMW");
  EXPECT_EQ(catalogue.FindEntry("SCAN\\MAKE\\BMW", "V10.2", "DE").file_path, "bmw_de.zip");
  EXPECT_EQ(catalogue.FindEntry("", "V3.5", "EN").software, "OS-SOFTWARE");
  // FolderNames keeps the reply's case but turns slashes into backslashes.
  EXPECT_EQ(catalogue.FolderNames().at("Scan\\Make\\BMW"), "BMW");
  ASSERT_EQ(service.catalogueCalls.size(), 1u);
  // The service call carries the login "tester" and id 11, which is the id of the tool at position
  // 0.
  EXPECT_EQ(service.catalogueCalls[0], std::make_pair(QString("tester"), 11));
}

// The two folders differ only in case, so they share one row, and the row's name is both makes
// upper-cased, sorted and joined with '/'.
TEST_F(CatalogueTest, OneFolderServingTwoMakesIsOneRowNamedByBoth) {
  ASSERT_TRUE(Refresh({{"Jeep", "V2.0", "EN", "Scan\\Make\\USA", "", "", ""},
                       {"Chrysler", "V2.0", "EN", "scan\\make\\usa", "", "", ""}}));
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnName), "CHRYSLER/JEEP");
}

// "V2.10" and "2.1" both read as 2.1; the row shows the first one met, and its languages come only
// from items with that exact version text, so DE is left out.
TEST_F(CatalogueTest, EqualVersionNumbersShowTheFirstMetAndOfferBoth) {
  ASSERT_TRUE(Refresh({{"EOBD", "V2.10", "EN", "Scan\\EOBD", "", "", ""},
                       {"EOBD", "2.1", "DE", "Scan\\EOBD", "", "", ""},
                       {"EOBD", "V1.0", "FR", "Scan\\EOBD", "", "", ""}}));
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnVersion), "V2.10");
  EXPECT_EQ(list.ItemText(0, kColumnLanguages), "EN");
  // The version choices are every version text in reply order, including the older one.
  EXPECT_EQ(list.Row(0).versionChoices, (QStringList{"V2.10", "2.1", "V1.0"}));
}

// The row is still built, but a version that reads as 0 leaves both the version and the language
// cells empty.
TEST_F(CatalogueTest, VersionsThatReadAsZeroLeaveTheVersionColumnEmpty) {
  ASSERT_TRUE(Refresh({{"EOBD", "BETA", "EN", "Scan\\EOBD", "", "", ""}}));
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.ItemText(0, kColumnVersion), "");
  EXPECT_EQ(list.ItemText(0, kColumnLanguages), "");
}

// Installed folders carry a drive and are matched from the right without regard to case; an item
// is dropped when an installed version is at least as high and its language appears in that
// package's list, and the OS item is matched by name whatever its language.
TEST_F(CatalogueTest, InstalledPackagesAreDroppedByVersionAndLanguage) {
  catalogue.Installed().Assign({Pkg("OS-SOFTWARE", "V3.5", "EN"),
                                Pkg("E:\\SCAN\\MAKE\\BMW", "V3.0", "EN|DE"),
                                Pkg("E:\\Scan\\EOBD", "V7.00", "EN")});
  struct Case {
    ItemSpec item;
    bool kept;
  } cases[] = {
      {{"BMW", "V3.0", "DE", "Scan\\Make\\BMW"}, false},
      {{"BMW", "V3.1", "DE", "Scan\\Make\\BMW"}, true},
      {{"BMW", "V3.0", "FR", "Scan\\Make\\BMW"}, true},
      {{"BMW", "v2.9", "EN", "Scan\\Make\\BMW"}, false},
      {{"EOBD", "7.0", "EN", "Scan\\EOBD"}, false},   // right-hand match, upper-cased
      {{"OS-SOFTWARE", "V3.5", "FR", ""}, false},     // the OS ignores the language
      {{"OS-SOFTWARE", "V3.6", "EN", ""}, true},
      {{"VW", "V1.0", "EN", "Scan\\Make\\VW"}, true},
  };
  // Every case refreshes with a forced call, so each list holds only that case's rows.
  for (const Case& c : cases) {
    SCOPED_TRACE((c.item.software + " " + c.item.version + " " + c.item.language).toStdString());
    ASSERT_TRUE(Refresh({c.item}));
    EXPECT_EQ(list.RowCount(), c.kept ? 1 : 0);
  }
}

// IsInstalled matches any package whose folder ends with the asked folder, and it keeps looking
// when an earlier match is older.
TEST_F(CatalogueTest, IsInstalledGoesOnPastANewerListedVersion) {
  // The first match is older than the listed version; the second holds it.
  catalogue.Installed().Assign({Pkg("E:\\Scan\\Make\\BMW", "V1.0", "EN"),
                                Pkg("E:\\Backup\\Scan\\Make\\BMW", "V9.0", "EN")});
  EXPECT_TRUE(catalogue.IsInstalled("Scan\\Make\\BMW", "V5.0", "EN"));
  EXPECT_FALSE(catalogue.IsInstalled("Scan\\Make\\BMW", "V9.5", "EN"));
  EXPECT_FALSE(catalogue.IsInstalled("Scan\\Make\\BMW", "V5.0", "PT"));
  // Here the asked folder is longer than both installed paths, so neither ends with it.
  EXPECT_FALSE(catalogue.IsInstalled("Very\\Long\\Scan\\Make\\BMW", "V1.0", "EN"));
}

// Items after the newer UPDATETOOLS item are ignored; the last item in the reply gets no row.
TEST_F(CatalogueTest, ANewerClientUpdateEndsTheReplyAndTicksEveryRow) {
  ASSERT_TRUE(Refresh({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"},
                       {"UPDATETOOLS", "V8.50", "EN", "UPDATETOOLS"},   // older: skipped
                       {"OS-SOFTWARE", "V3.0", "EN", ""},
                       {"UPDATETOOLS", "V10.1", "EN", "UPDATETOOLS", "tools_V10.1_1.zip"},
                       {"BMW", "V4.0", "EN", "Scan\\Make\\BMW"}},
                      /*index=*/1));  // an MX31 would be single-tick otherwise
  EXPECT_TRUE(catalogue.ClientUpdateListed());
  EXPECT_EQ(Names(), (QStringList{"OS-SOFTWARE", "AUDI", "UPDATETOOLS"}));
  // With a client update listed, every row is ticked even for a model that would normally tick
  // nothing.
  for (int r = 0; r < list.RowCount(); ++r) EXPECT_TRUE(list.IsChecked(r)) << r;
  // Only the OS row is locked in its ticked state.
  EXPECT_TRUE(list.Row(0).locked);
  EXPECT_FALSE(list.Row(1).locked);
  EXPECT_FALSE(list.Single());
  EXPECT_TRUE(boxes.Shown().empty());
  // A row's address is the download mirror base followed by the item's file path.
  EXPECT_EQ(catalogue.RowAddresses(2), QStringList{DownloadMirrorBase() + "tools_V10.1_1.zip"});
}

// The tick mode depends on the tool at the chosen position: position 0 ticks every row and locks
// the OS row; position 1 ticks nothing, allows only one tick, asks for confirmation and shows an
// info box; position 2 ticks nothing and shows a different info box.
TEST_F(CatalogueTest, TickModeFollowsTheModel) {
  const std::vector<ItemSpec> reply = {{"OS-SOFTWARE", "V3.0", "EN", ""},
                                       {"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"}};
  struct Case {
    int index;
    bool ticked, single, confirm;
    const char* boxKey;
  } cases[] = {
      {0, true, false, false, nullptr},
      {1, false, true, true, "FFFF0D000000"},
      {2, false, false, false, "FFFF0D000002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const size_t before = boxes.Shown().size();
    // The list keeps its single-tick setting from one refresh to the next, so it is reset before
    // each case.
    list.SetSingleCheck(false);
    ASSERT_TRUE(Refresh(reply, c.index));
    EXPECT_EQ(list.IsChecked(0), c.ticked);
    EXPECT_EQ(list.IsChecked(1), c.ticked);
    EXPECT_EQ(list.Row(0).locked, c.ticked);
    EXPECT_EQ(list.Single(), c.single);
    EXPECT_EQ(catalogue.ConfirmBeforeUpdate(), c.confirm);
    const auto all = boxes.Shown();
    if (c.boxKey) {
      ASSERT_EQ(all.size(), before + 1);
      EXPECT_EQ(all.back().text, Tx(c.boxKey));
      // Only the information-icon bit of the box flags is checked.
      EXPECT_EQ(all.back().flags & platform::MB_ICONINFORMATION, platform::MB_ICONINFORMATION);
    } else {
      EXPECT_EQ(all.size(), before);
    }
  }
}

// For the tool at position 3, serial SN0000020000 hides the first three makes and leaves only
// ROVER, while serial SN0000020001 shows all four.
TEST_F(CatalogueTest, TheMakeRuleHidesThreeMakesFromEarlyToolsOfOneModel) {
  const std::vector<ItemSpec> reply = {{"Chrysler", "V1", "EN", "Scan\\Make\\Chrysler"},
                                       {"FIAT", "V1", "EN", "Scan\\Make\\Fiat"},
                                       {"Land Rover", "V1", "EN", "Scan\\Make\\LandRover"},
                                       {"Rover", "V1", "EN", "Scan\\Make\\Rover"}};
  ASSERT_TRUE(Refresh(reply, 3));
  EXPECT_EQ(Names(), QStringList{"ROVER"});

  // The id is set together with the new serial, because the refresh looks up the id by serial.
  catalogue.Products().serials[3] = "SN0000020001";
  catalogue.Products().serialIds["SN0000020001"] = 15;
  ASSERT_TRUE(Refresh(reply, 3));
  EXPECT_EQ(list.RowCount(), 4);
}

TEST_F(CatalogueTest, TheSameToolTwiceAsksTheServiceOnceAndAForcedRefreshAgain) {
  service.catalogue = {1, UpgradeData({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"}})};
  // Without force, asking again for the same tool position reuses the last reply instead of
  // calling the service.
  EXPECT_TRUE(catalogue.RefreshCatalogue(0, false, QString()));
  EXPECT_TRUE(catalogue.RefreshCatalogue(0, false, QString()));
  EXPECT_EQ(service.catalogueCalls.size(), 1u);
  EXPECT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));
  EXPECT_EQ(service.catalogueCalls.size(), 2u);
  // A forced refresh replaces the rows instead of adding to them: there is still one row.
  EXPECT_EQ(list.RowCount(), 1) << "a refresh replaces the rows";
}

TEST_F(CatalogueTest, NoSelectionDisablesTheButton) {
  page.SetUpdateButtonEnabled(true);
  // Position -1 calls no service, turns the update button off, stores -1 as the last position,
  // marks the catalogue as refreshed and still returns true.
  EXPECT_TRUE(catalogue.RefreshCatalogue(-1, false, QString()));
  EXPECT_FALSE(page.ButtonEnabled());
  EXPECT_EQ(catalogue.LastIndex(), -1);
  EXPECT_TRUE(catalogue.Refreshed());
  EXPECT_TRUE(service.catalogueCalls.empty());
}

TEST_F(CatalogueTest, ServiceFailuresShowABoxAndLeaveTheListEmpty) {
  ASSERT_TRUE(Refresh({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"}}));
  // Code -1 is a failure: the refresh returns false, empties the list filled by the earlier
  // refresh, and shows a library text with the program's caption.
  service.catalogue = {-1, QString()};
  EXPECT_FALSE(catalogue.RefreshCatalogue(0, true, QString()));
  EXPECT_EQ(list.RowCount(), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF04000003"));
  EXPECT_EQ(boxes.Shown()[0].caption, "Torvane");

  // With code 0 the box shows the reply's own text unchanged.
  service.catalogue = {0, QStringLiteral("no such tool")};
  EXPECT_FALSE(catalogue.RefreshCatalogue(0, true, QString()));
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text, "no such tool");
}

TEST_F(CatalogueTest, NothingToOfferShowsTheNoUpdateText) {
  catalogue.Installed().Assign({Pkg("E:\\Scan\\Make\\AUDI", "V4.0", "EN")});
  // Every item is already installed, so there are no rows and the status line shows a library
  // text.
  ASSERT_TRUE(Refresh({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"}}));
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_EQ(page.Status(), Tx("FFFF0400000C"));

  // A code-1 reply that cannot be read as a list still returns true and gives the same empty-list
  // status.
  service.catalogue = {1, QStringLiteral("not a list")};
  EXPECT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));
  EXPECT_EQ(page.Status(), Tx("FFFF0400000C"));
}

// For a row with several languages, each language with info gets a "LANG : " prefix in language
// order, every line ends with CRLF, and languages with empty info are left out.
TEST_F(CatalogueTest, DescriptionJoinsTheInfoOfEveryLanguage) {
  ASSERT_TRUE(Refresh({{"BMW", "V2.0", "EN", "Scan\\Make\\BMW", "", "", "fixes\nmore"},
                       {"BMW", "V2.0", "DE", "Scan\\Make\\BMW", "", "", "Fehler"},
                       {"BMW", "V2.0", "FR", "Scan\\Make\\BMW", "", "", ""},
                       {"AUDI", "V1.0", "EN", "Scan\\Make\\AUDI", "", "", "only one"},
                       {"VW", "V1.0", "EN", "Scan\\Make\\VW", "", "", ""}}));
  ASSERT_EQ(Names(), (QStringList{"AUDI", "BMW", "VW"}));
  EXPECT_EQ(catalogue.BuildUpdateInfoText(1), "DE : Fehler\r\nEN : fixes\r\nmore\r\n");
  // A row with a single language gets its info with no prefix.
  EXPECT_EQ(catalogue.BuildUpdateInfoText(0), "only one\r\n");
  EXPECT_EQ(catalogue.BuildUpdateInfoText(2), "");
  // The text is built from the row's language cell, so a language with no entry gives an empty
  // description.
  list.SetItemText(0, kColumnLanguages, "E");
  EXPECT_EQ(catalogue.BuildUpdateInfoText(0), "");
}

// OnVersionChosen reads the version cell again and rebuilds the languages, the release of the
// language that sorts last, the page description and one address per language in language order.
TEST_F(CatalogueTest, ChoosingAnotherVersionRecomputesLanguagesReleaseAndAddresses) {
  ASSERT_TRUE(Refresh({{"BMW", "V2.0", "EN", "Scan\\Make\\BMW", "b2en.zip", "new", "two"},
                       {"BMW", "V1.0", "EN", "Scan\\Make\\BMW", "b1en.zip", "old-en", ""},
                       {"BMW", "V1.0", "PT", "Scan\\Make\\BMW", "b1pt.zip", "old-pt", "um"}}));
  EXPECT_EQ(catalogue.RowAddresses(0), QStringList{DownloadMirrorBase() + "b2en.zip"});
  list.SetItemText(0, kColumnVersion, "V1.0");
  catalogue.OnVersionChosen(0);
  EXPECT_EQ(list.ItemText(0, kColumnLanguages), "EN|PT");
  EXPECT_EQ(list.ItemText(0, kColumnRelease), "old-pt");
  EXPECT_EQ(page.Description(), "PT : um\r\n");
  EXPECT_EQ(catalogue.RowAddresses(0),
            (QStringList{DownloadMirrorBase() + "b1en.zip", DownloadMirrorBase() + "b1pt.zip"}));
}

TEST_F(CatalogueTest, RemovingARowShiftsTheRowFolders) {
  ASSERT_TRUE(Refresh({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"},
                       {"BMW", "V4.0", "EN", "Scan\\Make\\BMW"},
                       {"VW", "V4.0", "EN", "Scan\\Make\\VW"}}));
  // Removing a row moves every later row's folder up by one.
  catalogue.RemoveRow(0);
  EXPECT_EQ(catalogue.RowFolder(0), "SCAN\\MAKE\\BMW");
  EXPECT_EQ(catalogue.RowFolder(1), "SCAN\\MAKE\\VW");
  // A row beyond the remaining rows has an empty folder.
  EXPECT_EQ(catalogue.RowFolder(2), "");
}

}  // namespace
}  // namespace update_test
