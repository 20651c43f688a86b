// The catalogue talking to a SOAP service on loopback through the real service client.
#include <gtest/gtest.h>

#include "catalogue_test_support.h"
#include "support/fake_clock.h"
#include "support/program_folder.h"
#include "support/soap_stub_server.h"
#include "update_fakes.h"

namespace update_test {
namespace {

// Points a real service client at a loopback stub server through the program folder's
// configuration file, so each refresh sends a real SOAP request and parses the stub's reply.
class CatalogueOverSoap : public ::testing::Test {
 protected:
  void SetUp() override {
    // Refreshes and boxes take their texts from the text library, so the fixture stops here when
    // the library file is not in the program folder.
    ASSERT_TRUE(program.InstallTextLibrary()) << "build the language_files target";
    // The client takes its address from the Endpoint key in the [Service] section, so this file
    // must exist before any refresh.
    program.Write("Dovalink.cfg", ("[Service]\r\nEndpoint=" + server.Endpoint() + "\r\n").c_str());
    catalogue.Products().models = {"MX808"};
    // The serial has spaces around it, but the first test expects serialid 7 in the request, so
    // the serial is trimmed before its id is looked up.
    catalogue.Products().serials = {" SN-7 "};
    catalogue.Products().serialIds = {{"SN-7", 7}};
    // A change flag of 1 for this serial is what lets RequestSoftwareChange send a request at all.
    catalogue.Products().changeSoftware = {{"SN-7", 1}};
  }

  test_support::TempProgramFolder program;
  test_support::SoapStubServer server;
  test_support::FakeClock clock;
  FakeUpdateList list;
  FakePage page;
  RecordingBoxes boxes;
  // No service is passed, so the catalogue uses the real service client instead of a canned one.
  Catalogue catalogue{page, list};  // the service client
};

TEST_F(CatalogueOverSoap, BuildsRowsFromTheServicesReply) {
  // The version " v10.2 " should come back as "V10.2" (trimmed and upper-cased), and the info
  // "a\nb" should come back with every line ended by CRLF.
  const QString items = UpgradeData({{"BMW", " v10.2 ", "EN", "Scan/Make/BMW", "bmw.zip", "r", "a\nb"},
                                     {"OS-SOFTWARE", "V3.5", "EN", "", "os.zip", "r", ""}});
  server.AnswerResult(("{\"MSG_CODE\":1,\"MSG_INFO\":\"\",\"UPGRADE\":" + items + "}").toStdString());

  // The login "duz" is passed here and should appear in the request body.
  ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, "duz"));

  const auto request = server.LastRequest();
  EXPECT_EQ(request.operation, "ProductUpdateInfro");
  // The login and the serial id go into the body as one compact JSON object, with no spaces
  // between keys and values.
  EXPECT_NE(request.body.find("{\"login_name\":\"duz\",\"serialid\":7}"), std::string::npos);
  ASSERT_EQ(list.RowCount(), 2);
  // The reply lists the OS-SOFTWARE item second, but its row comes first.
  EXPECT_EQ(list.ItemText(0, kColumnName), "OS-SOFTWARE");
  EXPECT_EQ(list.ItemText(1, kColumnVersion), "V10.2");
  EXPECT_EQ(catalogue.BuildUpdateInfoText(1), "a\r\nb\r\n");
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(CatalogueOverSoap, AnEmptyCatalogueShowsTheServicesText) {
  // MSG_CODE 0 is a refusal, and the reply carries no UPGRADE list.
  server.AnswerResult("{\"MSG_CODE\":0,\"MSG_INFO\":\"UPGRADE_EMPTY\"}");
  EXPECT_FALSE(catalogue.RefreshCatalogue(0, true, "duz"));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // The box shows a text from the text library rather than the reply's MSG_INFO string.
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF0400000B"));
}

TEST_F(CatalogueOverSoap, AnUnreachableServiceShowsTheConnectionText) {
  // This overwrites the endpoint with a loopback port that has no listener, so the call fails
  // while connecting.
  program.Write("Dovalink.cfg",
                QString("[Service]\r\nEndpoint=http://127.0.0.1:%1/webs/WebService.asmx\r\n")
                    .arg(test_support::UnusedLoopbackPort())
                    .toUtf8());
  // A failed connection returns false and shows exactly one box, whose text is different from the
  // one shown for a refusal.
  EXPECT_FALSE(catalogue.RefreshCatalogue(0, true, "duz"));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, Tx("FFFF04000003"));
}

TEST_F(CatalogueOverSoap, TheChangeRequestGoesOutAsPostBackServer) {
  // The stub answers each call with the last result it was given, so the catalogue is filled first
  // and the change answer is set afterwards.
  server.AnswerResult("{\"MSG_CODE\":1,\"MSG_INFO\":\"\",\"UPGRADE\":" +
                      UpgradeData({{"FIAT", "V2", "EN", "Scan/Make/Fiat"}}).toStdString() + "}");
  ASSERT_TRUE(catalogue.RefreshCatalogue(0, true, "duz"));
  server.AnswerResult("{\"MSG_CODE\":1,\"MSG_INFO\":\"CHANGE_SUCCESS\"}");
  page.login = "duz";
  std::vector<int> ticked = {0};
  // Only one row is ticked, and the request names that row's software.
  catalogue.RequestSoftwareChange("SN-7", ticked);

  const auto request = server.LastRequest();
  EXPECT_EQ(request.operation, "PostBackServer");
  EXPECT_NE(request.body.find("{\"login_name\":\"duz\",\"serialid\":7,\"software\":\"FIAT\"}"),
            std::string::npos);
  // The MSG_INFO "CHANGE_SUCCESS" in a code-1 answer is what sets the changed flag.
  EXPECT_TRUE(catalogue.SoftwareChanged());
}

}  // namespace
}  // namespace update_test
