// The product operations over real HTTP: the account's tools, the software of a product, the
// update catalogue per tool, the change of a single-make tool, the client's newest version.
#include <QFileInfo>
#include <QRegularExpression>

#include <set>

#include "devserver_fixture.h"

namespace devserver_test {
namespace {

// Helpers over the fixture's Call: Upgrade asks ProductUpdateInfro for a tool's catalogue,
// ChangeSoftware posts PostBackServer, and Softwares reduces a catalogue reply to its software
// names.
class ProductOperations : public DevserverTest {
 protected:
  static Json Upgrade(const std::string& login, std::int64_t serialId) {
    return Call(Port(), "ProductUpdateInfro", Json{{"login_name", login}, {"serialid", serialId}}).json;
  }
  static Json ChangeSoftware(const std::string& login, std::int64_t serialId,
                             const std::string& software) {
    return Call(Port(), "PostBackServer",
                Json{{"login_name", login}, {"serialid", serialId}, {"software", software}})
        .json;
  }
  // A set collapses repeated names, so BENZ offered as V12.00 in three languages and as V11.50
  // counts once.
  static std::set<std::string> Softwares(const Json& reply) {
    std::set<std::string> names;
    for (const auto& item : reply["UPGRADE"]) names.insert(item["software"].get<std::string>());
    return names;
  }
};

// The demo account holds MX31 then MX808 in this order; pending has an account but no tools, and
// nobody has no account.
TEST_F(ProductOperations, ToolsOfTheAccount) {
  const auto answer = Call(Port(), "UserProductInfo", Json{{"user_name", "demo"}});
  ASSERT_EQ(answer.json["MSG_CODE"], 1);
  const auto& tools = answer.json["PRODUCT_INFO"];
  ASSERT_EQ(tools.size(), 2u);
  // The three members every reader needs come first, in this order.
  const std::vector<std::string> firstKeys = {"product_name", "serial_number", "serial_id"};
  std::vector<std::string> keys;
  // The check only holds if Json walks members in the order the reply text gave them; it stops
  // after the first three keys.
  for (auto it = tools[0].begin(); it != tools[0].end() && keys.size() < 3; ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, firstKeys);
  EXPECT_EQ(tools[0]["product_name"], "MX31");
  EXPECT_EQ(tools[0]["serial_number"], test_support::kDemoMx31Serial);
  EXPECT_EQ(tools[0]["serial_id"], test_support::kDemoMx31SerialId);
  EXPECT_EQ(tools[0]["change_software"], 1);
  EXPECT_EQ(tools[1]["product_name"], "MX808");
  EXPECT_EQ(tools[1]["serial_id"], test_support::kDemoMx808SerialId);
  // The list reader splits on "},{", "," and ":": no value may hold them.
  const std::string data = answer.result.substr(answer.result.find("\"PRODUCT_INFO\":") + 15);
  EXPECT_EQ(data.front(), '[');
  EXPECT_EQ(data.substr(data.size() - 3), "}]}");

  // Compared as exact text, since the reader works on the raw reply and not on parsed JSON.
  EXPECT_EQ(Call(Port(), "UserProductInfo", Json{{"user_name", "pending"}}).result,
            R"({"MSG_CODE":2,"MSG_INFO":"PRODUCT_EMPTY"})");
  EXPECT_EQ(Call(Port(), "UserProductInfo", Json{{"user_name", "nobody"}}).json["MSG_INFO"],
            "USER_DOES_NOT_EXIST");
}

// Each software record has exactly two members, an integer software_id and a software_name;
// product 2 offers six names, and 999 names no product.
TEST_F(ProductOperations, SoftwareOfAProduct) {
  const auto byProduct = Call(Port(), "SoftwareInfo", Json{{"product_id", 2}});
  ASSERT_EQ(byProduct.json["MSG_CODE"], 1);
  std::set<std::string> names;
  for (const auto& s : byProduct.json["SOFTWARE_INFO"]) {
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(s["software_id"].is_number_integer());
    names.insert(s["software_name"].get<std::string>());
  }
  EXPECT_EQ(names, (std::set<std::string>{"OS-SOFTWARE", "EOBD", "BENZ", "TOYOTA", "SAS_HONDA", "TPMS"}));
  // A tool's serial id names its product too.
  EXPECT_EQ(Call(Port(), "SoftwareInfo", Json{{"product_id", test_support::kDemoMx808SerialId}}).json,
            byProduct.json);
  EXPECT_EQ(Call(Port(), "SoftwareInfo", Json{{"product_id", 999}}).json["MSG_INFO"],
            "PRODUCT_NOT_FOUND");
}

TEST_F(ProductOperations, CatalogueOfATool) {
  const auto reply = Upgrade("demo", test_support::kDemoMx808SerialId);
  ASSERT_EQ(reply["MSG_CODE"], 1);
  ASSERT_TRUE(reply["UPGRADE"].is_array());
  // For EOBD_V10.20_20240301_EN.zip the pattern matches and captured(1) is "EN", which must equal
  // the item's language member.
  const QRegularExpression archiveName(R"(^[A-Z0-9_]+_V[0-9]+\.[0-9]+_[0-9]{8}_([A-Z]{2})\.zip$)");
  const std::vector<std::string> order = {"version",     "is_update", "file_path", "sd_path",
                                          "update_info", "language",  "software",  "release"};
  std::map<std::string, std::set<std::string>> languages;
  for (const auto& item : reply["UPGRADE"]) {
    std::vector<std::string> keys;
    for (auto it = item.begin(); it != item.end(); ++it) keys.push_back(it.key());
    // All eight members, and only they, appear in every catalogue item, in this order.
    EXPECT_EQ(keys, order);
    const auto path = QString::fromStdString(item["file_path"].get<std::string>());
    const auto match = archiveName.match(QFileInfo(path).fileName());
    ASSERT_TRUE(match.hasMatch()) << path.toStdString();
    EXPECT_EQ(match.captured(1).toStdString(), item["language"].get<std::string>());
    // file_path is relative to the mirror folder, and the archive it names must exist there.
    EXPECT_TRUE(QFileInfo::exists(Server().MirrorFolder() + "/" + path)) << path.toStdString();
    const auto software = item["software"].get<std::string>();
    // Grouped by software and version, so "BENZ V12.00" gathers DE, EN and FR while "BENZ V11.50"
    // has only EN.
    languages[software + " " + item["version"].get<std::string>()].insert(item["language"]);
    if (software == "OS-SOFTWARE") {
      EXPECT_EQ(item["sd_path"], "");
      EXPECT_TRUE(path.contains("_SYS_SOFTWARE_"));
      EXPECT_TRUE(path.contains("MX808"));  // the system of this tool's model only
    }
  }
  EXPECT_EQ(languages["OS-SOFTWARE V10.20"], (std::set<std::string>{"EN", "DE"}));
  EXPECT_EQ(languages["EOBD V10.20"], (std::set<std::string>{"EN", "DE"}));
  EXPECT_EQ(languages["BENZ V12.00"], (std::set<std::string>{"DE", "EN", "FR"}));
  EXPECT_EQ(languages["BENZ V11.50"], (std::set<std::string>{"EN"}));
  EXPECT_EQ(Softwares(reply), (std::set<std::string>{"OS-SOFTWARE", "EOBD", "BENZ", "TOYOTA",
                                                     "SAS_HONDA", "TPMS"}));

  EXPECT_EQ(Upgrade("nobody", test_support::kDemoMx808SerialId)["MSG_INFO"], "USER_DOES_NOT_EXIST");
  // pending exists but owns no tool with MX808's serial id, so the answer is PRODUCT_NOT_FOUND,
  // not USER_DOES_NOT_EXIST.
  EXPECT_EQ(Upgrade("pending", test_support::kDemoMx808SerialId)["MSG_INFO"], "PRODUCT_NOT_FOUND");
}

TEST_F(ProductOperations, SingleMakeToolChoosesItsMakeOnce) {
  // The last argument to AddTool makes a single-make tool: before a make is chosen it is offered
  // all six softwares.
  const int serialId = Server().AddTool("demo", "MX31", "MX31TEST00001", true);
  ASSERT_GT(serialId, 0) << Server().Error().toStdString();
  EXPECT_EQ(Softwares(Upgrade("demo", serialId)).size(), 6u);

  const auto answer = Call(Port(), "PostBackServer",
                           Json{{"login_name", "demo"}, {"serialid", serialId}, {"software", "EOBD"}});
  EXPECT_EQ(answer.result, R"({"MSG_CODE":1,"MSG_INFO":"CHANGE_SUCCESS"})");
  // After the choice the catalogue holds only the tool's system and the chosen make.
  EXPECT_EQ(Softwares(Upgrade("demo", serialId)), (std::set<std::string>{"OS-SOFTWARE", "EOBD"}));
  // A second change on the same tool is refused even though BENZ has packages.
  EXPECT_EQ(ChangeSoftware("demo", serialId, "BENZ")["MSG_INFO"], "CHANGE_NOT_ALLOWED");
  EXPECT_EQ(ChangeSoftware("demo", 4242, "BENZ")["MSG_INFO"], "PRODUCT_NOT_FOUND");
  EXPECT_EQ(ChangeSoftware("nobody", serialId, "BENZ")["MSG_INFO"], "USER_DOES_NOT_EXIST");

  // A tool whose make has no package and whose model has no system: nothing to offer.
  const int bare = Server().AddTool("demo", "MX99", "MX99TEST00001", true);
  // The change succeeds although LAND_ROVER has no package; the emptiness shows up only in the
  // catalogue that follows.
  ASSERT_EQ(ChangeSoftware("demo", bare, "LAND_ROVER")["MSG_CODE"], 1);
  EXPECT_EQ(Call(Port(), "ProductUpdateInfro", Json{{"login_name", "demo"}, {"serialid", bare}}).result,
            R"({"MSG_CODE":0,"MSG_INFO":"UPGRADE_EMPTY"})");
}

// An entry bound to MX808's serial id appears in that tool's catalogue and not in MX31's; deleting
// it through the admin path removes it again.
TEST_F(ProductOperations, CatalogueEntriesAddedForATest) {
  const int id = Server().AddCatalogueEntry(
      QJsonObject{{"software", "UPDATETOOLS"}, {"version", "V9.10"}, {"language", "EN"},
                  {"file_path", "Client/UPDATETOOLS_V9.10_20240501_EN.zip"},
                  {"serial_id", test_support::kDemoMx808SerialId}});
  ASSERT_GT(id, 0) << Server().Error().toStdString();
  EXPECT_TRUE(Softwares(Upgrade("demo", test_support::kDemoMx808SerialId)).count("UPDATETOOLS"));
  EXPECT_FALSE(Softwares(Upgrade("demo", test_support::kDemoMx31SerialId)).count("UPDATETOOLS"));
  int status = 0;
  // The admin call hands back the HTTP status through the last argument.
  Server().Admin("DELETE", "catalogue?id=" + QString::number(id), {}, &status);
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(Softwares(Upgrade("demo", test_support::kDemoMx808SerialId)).count("UPDATETOOLS"));
}

// The client cuts the AutoUpdate reply by position: the data text starts after
// "VERSION_INFO": and loses the reply's last character; the address runs from its second
// character to two before the first comma, the version follows the next colon and quote.
TEST_F(ProductOperations, ClientVersionCutsIntoAddressAndVersion) {
  // Worked case for the address and version steps: with r = "ab",x:"V9" the comma is at 4, so
  // address is r.substr(1, 2) = ab, rest is b",x:"V9" with its colon at 4, and the version is
  // rest.substr(6, 2) = V9.
  auto cut = [](const std::string& reply) {
    const auto k = reply.find("VERSION_INFO");
    // The 14 skips VERSION_INFO (12 characters) plus its closing quote and colon; the length drops
    // the reply's last character.
    const std::string r = reply.substr(k + 14, reply.size() - k - 15);
    const auto comma = r.find(',');
    const std::string address = r.substr(1, comma - 2);
    const std::string rest = r.substr(comma - 2);
    const auto e = rest.find(':');
    return std::make_pair(address, rest.substr(e + 2, rest.size() - e - 3));
  };
  const Json request{{"tool_name", "Torvane"}, {"tool_version", "V8.72"}};
  const auto answer = Call(Port(), "AutoUpdate", request);
  ASSERT_EQ(answer.json["MSG_CODE"], 1);
  const auto [address, version] = cut(answer.result);
  EXPECT_EQ(address, Server().DownloadLink().toStdString() + "Installer.exe");
  EXPECT_EQ(version, "V8.72");

  // SetClientRelease changes the version AutoUpdate reports for this tool name; any other tool
  // name gets UPDATE_INFO_EMPTY.
  ASSERT_TRUE(Server().SetClientRelease("V9.0"));
  EXPECT_EQ(cut(Call(Port(), "AutoUpdate", request).result).second, "V9.0");
  EXPECT_EQ(Call(Port(), "AutoUpdate", Json{{"tool_name", "Other"}, {"tool_version", "V1"}}).result,
            R"({"MSG_CODE":0,"MSG_INFO":"UPDATE_INFO_EMPTY"})");
  // Puts back the V8.72 release the first check saw; without it the server keeps V9.0 for whatever
  // asks next.
  ASSERT_TRUE(Server().SetClientRelease("V8.72"));
}

}  // namespace
}  // namespace devserver_test
