// The install queue and the version read from archive names.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "update/update_job.h"
#include "update_fakes.h"

namespace update_test {
namespace {

// The numerically largest version across all names wins: V10.1 beats V9.5 and V2, so a lowercase v
// comes back upper-case, and names without a version part, or with only V0, yield the bare "V".
TEST(VersionFromArchiveNames, TakesTheLargestVersionPartOfTheNames) {
  struct Case {
    QStringList archives;
    const char* version;
  } cases[] = {
      {{"Update\\BMW_V10.20_20260101_EN.zip"}, "V10.20"},
      {{"Update\\BMW_V10.20_20260101.zip"}, "V10.20"},
      {{"Update\\BMW_V9.5_1_EN.zip", "Update\\BMW_V10.1_1_DE.zip", "Update\\BMW_V2_1_FR.zip"},
       "V10.1"},
      {{"Update\\LAND_ROVER_v6.00_20260101_EN.zip"}, "V6.00"},
      {{"Update\\OS_SYS_SOFTWARE_V6.0_20260101_EN.zip"}, "V6.0"},
      {{"Update\\BMW_V0_1_EN.zip"}, "V"},
      {{"Update\\BMW.zip"}, "V"},
      {{"Update\\BMW_20260101.zip"}, "V"},
      {{"Update\\BMW_VX_1_EN.zip", "x"}, "V"},
      {{}, "V"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionFromArchiveNames(c.archives), c.version) << c.archives.join(",").toStdString();
}

TEST(InstallQueue, PendingCopiesAndStoredResultsBelongToTheirOwnItems) {
  FakeUpdateList list;
  FakePage page;
  CannedService service;
  Catalogue catalogue(page, list, service);
  UpdateJob job(page, list, catalogue);

  // The last field is the list row that each pending item reports back.
  job.EnqueueInstall({{"Update\\A_V1_1.zip"}, "J:\\SCAN\\MAKE\\A", 0, 0});
  job.EnqueueInstall({{"Update\\B_V1_1.zip"}, "J:\\SCAN\\MAKE\\B", 0, 1});
  job.EnqueueInstall({{"Update\\C_V1_1.zip"}, "J:\\SCAN\\MAKE\\C", 0, 2});

  std::vector<InstallItem> copy = job.PendingInstalls();
  ASSERT_EQ(copy.size(), 3u);
  copy[1].done = 1;
  copy[1].destFolder = "j:\\scan\\make\\b";
  // Storing row 1's finished copy drops only that item, although its folder now differs in case
  // from the queued one.
  job.StoreInstalls({copy[1]});

  std::vector<InstallItem> pending = job.PendingInstalls();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].row, 0);
  EXPECT_EQ(pending[1].row, 2);

  // A second item for a folder already queued (another language, a related package): its
  // result is its own, not the first item's.
  job.EnqueueInstall({{"Update\\A_V1_1_DE.zip"}, "J:\\SCAN\\MAKE\\A", 0, 3});
  pending = job.PendingInstalls();
  ASSERT_EQ(pending.size(), 3u);
  // Index 2 is row 3, the German A item; marking it done must leave row 0's English item for the
  // same folder pending.
  pending[2].done = 1;
  job.StoreInstalls({pending[2]});
  pending = job.PendingInstalls();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].row, 0);
  EXPECT_EQ(pending[0].archives, QStringList{"Update\\A_V1_1.zip"});
  EXPECT_EQ(pending[1].row, 2);
}

}  // namespace
}  // namespace update_test
