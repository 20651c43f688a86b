// The change-software request sent when a job starts for a tool that carries one make.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "support/fake_clock.h"
#include "text/text_library.h"
#include "update_fakes.h"

namespace update_test {
namespace {

using Answer = ICatalogueService::Answer;

// Gives serial SN-A the id 42 and a change flag of 1, fills the catalogue with two makes from the
// canned service, and uses a login that contains a double quote.
class SoftwareChange : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue.Products().models = {"MX808"};
    catalogue.Products().serials = {"SN-A"};
    catalogue.Products().serialIds = {{"SN-A", 42}};
    catalogue.Products().changeSoftware = {{"SN-A", 1}};
    // One folder uses backslashes and the other uses slashes, so both forms must be accepted.
    service.catalogue = {1, UpgradeData({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"},
                                         {"LandRover", "V4.0", "EN", "Scan/Make/LandRover"}})};
    ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));
    // The quote must reach the request body escaped as \" inside the JSON string.
    page.login = "o\"neil";
  }

  FakeUpdateList list;
  FakePage page;
  CannedService service;
  RecordingBoxes boxes;
  test_support::FakeClock clock;
  Catalogue catalogue{page, list, service};
};

TEST_F(SoftwareChange, AcceptedChangeKeepsTheFirstTickedRowOnly) {
  // The canned service gives out one answer per post-back, in the order listed.
  service.postBackAnswers = {{1, "CHANGE_SUCCESS"}};
  // Row 1 is listed before row 0; the request uses the first entry in the list, not the lowest row
  // number.
  std::vector<int> ticked = {1, 0};
  catalogue.RequestSoftwareChange("SN-A", ticked);

  ASSERT_EQ(service.postBackRequests.size(), 1u);
  // The software name sent is a canonical form with an underscore and upper case, not the spelling
  // used in the reply.
  EXPECT_EQ(service.postBackRequests[0],
            "{\"login_name\":\"o\\\"neil\",\"serialid\":42,\"software\":\"LAND_ROVER\"}");
  // On success the ticked list is cut down to the one row that was sent.
  EXPECT_EQ(ticked, std::vector<int>{1});
  EXPECT_TRUE(catalogue.SoftwareChanged());
  // A success clears the tool's change flag, so later job starts send nothing.
  EXPECT_EQ(catalogue.Products().changeSoftware["SN-A"], 0);
  const auto events = page.Events();
  // The page is told about the change with the serial and the canonical name, joined by colons.
  EXPECT_NE(std::find(events.begin(), events.end(), "software-changed:SN-A:LAND_ROVER"), events.end());
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SoftwareChange, ThreeRefusalsShowABoxAndRestoreTheButton) {
  // The three answers are a refusal (code 0), an accepted call with an info other than success,
  // and a failed call (-1); none counts as success, so three attempts are made.
  service.postBackAnswers = {{0, "busy"}, {1, "CHANGE_PENDING"}, {-1, ""}};
  std::vector<int> ticked = {0, 1};
  catalogue.RequestSoftwareChange("SN-A", ticked);

  EXPECT_EQ(service.postBackRequests.size(), 3u);
  EXPECT_EQ(service.postBackRequests[0],
            "{\"login_name\":\"o\\\"neil\",\"serialid\":42,\"software\":\"AUDI\"}");
  // A refused call waits five seconds; an accepted call with another reply retries at once.
  EXPECT_EQ(clock.Waits(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});
  // After a failure the ticked list is left exactly as the caller passed it.
  EXPECT_EQ(ticked, (std::vector<int>{0, 1}));
  EXPECT_FALSE(catalogue.SoftwareChanged());
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // One box is shown, only after the third failed attempt.
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF07000006"));
  const auto events = page.Events();
  // The page gets a "start-caption" event, and the tool's change flag stays at 1, so the next
  // start tries again.
  EXPECT_NE(std::find(events.begin(), events.end(), "start-caption"), events.end());
  EXPECT_EQ(catalogue.Products().changeSoftware["SN-A"], 1);
}

// The first start succeeds and clears the flag, which sets up the checks that follow.
TEST_F(SoftwareChange, NothingIsSentWithoutTheToolsPermission) {
  service.postBackAnswers = {{1, "CHANGE_SUCCESS"}};
  std::vector<int> ticked = {0};
  catalogue.RequestSoftwareChange("SN-A", ticked);
  ASSERT_TRUE(catalogue.SoftwareChanged());

  // The flag is now zero: a second start sends nothing and clears the changed flag.
  catalogue.RequestSoftwareChange("SN-A", ticked);
  // Still one request: with the flag at zero, nothing is sent.
  EXPECT_EQ(service.postBackRequests.size(), 1u);
  // A start that sends nothing also clears the changed flag left by the previous success.
  EXPECT_FALSE(catalogue.SoftwareChanged());

  // A serial with no entry in changeSoftware sends nothing either.
  catalogue.RequestSoftwareChange("SN-UNKNOWN", ticked);
  EXPECT_EQ(service.postBackRequests.size(), 1u);
}

TEST_F(SoftwareChange, NothingIsSentWhileTheClientUpdateIsListed) {
  // A forced refresh replaces the fixture's reply with one that lists an UPDATETOOLS item.
  service.catalogue = {1, UpgradeData({{"AUDI", "V4.0", "EN", "Scan\\Make\\AUDI"},
                                       {"UPDATETOOLS", "V99", "EN", "UPDATETOOLS"}})};
  ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, QString()));
  std::vector<int> ticked = {0};
  catalogue.RequestSoftwareChange("SN-A", ticked);
  // While a client update is listed, the change request is held back even though the flag is still
  // 1.
  EXPECT_TRUE(service.postBackRequests.empty());
}

}  // namespace
}  // namespace update_test
