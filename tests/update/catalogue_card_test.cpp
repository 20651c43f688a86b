// The catalogue against the inventory of a real card tree.
#include <gtest/gtest.h>

#include "card/inventory.h"
#include "support/temp_card.h"
#include "catalogue_test_support.h"
#include "update_fakes.h"

namespace update_test {
namespace {

using test_support::TempCard;

TEST(CatalogueOnCard, OffersWhatTheCardLacksInVersionOrLanguage) {
  TempCard card(test_support::kBareCard, 'L');
  card.Os("V3.5");
  card.Package("Scan/Make/BMW", "V6.0", {"EN", "DE"});
  card.Package("Scan/Make/AUDI", "V9.0");
  card.Write("Scan/Make/AUDI/ks_undo_flag.txt", "");  // an installation that did not finish
  card.Package("Scan/EOBD", "V7.00");

  FakeUpdateList list;
  FakePage page;
  CannedService service;
  RecordingBoxes boxes;
  Catalogue catalogue(page, list, service);
  catalogue.Products().models = {"MX808"};
  catalogue.Products().serials = {"SN-A"};
  catalogue.Installed().Assign(ReadInventory(card.Root()).packages);

  service.catalogue = {1, UpgradeData({
                              {"OS-SOFTWARE", "V3.5", "EN", ""},          // held
                              {"BMW", "V6.0", "DE", "Scan/Make/BMW"},      // held
                              {"BMW", "V6.0", "FR", "Scan/Make/BMW"},      // language missing
                              {"AUDI", "V9.0", "EN", "Scan/Make/AUDI"},    // marked unfinished
                              {"EOBD", "V7.0", "EN", "Scan\\EOBD"},        // held, any case
                              {"EOBD", "V7.1", "EN", "Scan\\EOBD"},        // newer
                          })};
  ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));

  ASSERT_EQ(list.RowCount(), 3);
  // Rows follow the card folders: SCAN\EOBD, SCAN\MAKE\AUDI, SCAN\MAKE\BMW.
  EXPECT_EQ(list.ItemText(0, kColumnName), "EOBD");
  EXPECT_EQ(list.ItemText(0, kColumnVersion), "V7.1");
  EXPECT_EQ(list.ItemText(1, kColumnName), "AUDI");
  EXPECT_EQ(list.ItemText(2, kColumnName), "BMW");
  EXPECT_EQ(list.ItemText(2, kColumnLanguages), "FR");
}

}  // namespace
}  // namespace update_test
