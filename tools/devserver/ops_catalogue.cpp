// Product operations: the account's tools, the software of a product, the update catalogue of a
// tool, the change of a single-make tool's software, and the client's own newest version.
#include <algorithm>
#include <cctype>

#include "operations_internal.h"

namespace devserver::ops {
namespace {

// Make names compare without case, blanks and underscores ("LAND_ROVER" is "LANDROVER").
std::string MakeKey(const std::string& s) {
  std::string out;
  for (unsigned char ch : s) {
    if (ch != '_' && ch != ' ') out += static_cast<char>(std::toupper(ch));
  }
  return out;
}

std::string LastComponent(const std::string& path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsSystemEntry(const std::string& software) {
  std::string upper = software;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  return upper == "OS-SOFTWARE" || upper.find("UPDATETOOLS") != std::string::npos;
}

std::optional<Row> UsersTool(const ServiceContext& c, const Row& user, std::int64_t serialId) {
  return c.store.QueryOne("SELECT * FROM tools WHERE serial_id = ? AND user_id = ?",
                          {serialId, user.Int("id")});
}

std::string ProductInfo(const ServiceContext& c, const Request& r) {
  auto user = FindUser(c.store, r.Text("user_name"));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  auto tools = c.store.Query(
      "SELECT t.serial_id, t.serial_number, t.change_software, m.id AS model_id, m.name "
      "FROM tools t JOIN models m ON m.id = t.model_id WHERE t.user_id = ? ORDER BY t.serial_id",
      {user->Int("id")});
  if (tools.empty()) return Reply(2, "PRODUCT_EMPTY");
  Json list = Json::array();
  for (const auto& t : tools) {
    Json item;
    item["product_name"] = t.Text("name");
    item["serial_number"] = t.Text("serial_number");
    item["serial_id"] = t.Int("serial_id");
    // Beyond the three members every reader needs: the product's id for SoftwareInfo and
    // whether the tool may still choose its make.
    item["product_id"] = t.Int("model_id");
    item["change_software"] = t.Int("change_software");
    list.push_back(std::move(item));
  }
  return Data("PRODUCT_INFO", list);
}

std::string SoftwareInfo(const ServiceContext& c, const Request& r) {
  const std::int64_t id = r.Int("product_id");
  std::optional<Row> model = c.store.QueryOne("SELECT id FROM models WHERE id = ?", {id});
  if (!model) model = c.store.QueryOne("SELECT model_id AS id FROM tools WHERE serial_id = ?", {id});
  if (!model) return Failure("PRODUCT_NOT_FOUND");
  auto rows = c.store.Query(
      "SELECT s.id, s.name FROM software s WHERE s.name IN "
      "(SELECT software FROM catalogue WHERE model_id IS NULL OR model_id = ?) ORDER BY s.id",
      {model->Int("id")});
  if (rows.empty()) return Failure("UPDATE_INFO_EMPTY");
  Json list = Json::array();
  for (const auto& s : rows) {
    Json item;
    item["software_name"] = s.Text("name");
    item["software_id"] = s.Int("id");
    list.push_back(std::move(item));
  }
  return Data("SOFTWARE_INFO", list);
}

std::string UpdateInfo(const ServiceContext& c, const Request& r) {
  auto user = FindUser(c.store, r.Text("login_name"));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  auto tool = UsersTool(c, *user, r.Int("serialid"));
  if (!tool) return Failure("PRODUCT_NOT_FOUND");
  auto rows = c.store.Query(
      "SELECT * FROM catalogue WHERE (model_id IS NULL OR model_id = ?) "
      "AND (serial_id IS NULL OR serial_id = ?) ORDER BY id",
      {tool->Int("model_id"), tool->Int("serial_id")});
  // A single-make tool that has chosen its make is offered that make and the system only.
  const std::string make = MakeKey(tool->Text("software"));
  Json list = Json::array();
  for (const auto& e : rows) {
    if (!make.empty() && !IsSystemEntry(e.Text("software")) &&
        MakeKey(e.Text("software")) != make && MakeKey(LastComponent(e.Text("sd_path"))) != make) {
      continue;
    }
    Json item;
    item["version"] = e.Text("version");
    item["is_update"] = e.Int("is_update") != 0;
    item["file_path"] = e.Text("file_path");
    item["sd_path"] = e.Text("sd_path");
    item["update_info"] = e.Text("update_info");
    item["language"] = e.Text("language");
    item["software"] = e.Text("software");
    item["release"] = e.Text("release");
    list.push_back(std::move(item));
  }
  if (list.empty()) return Failure("UPGRADE_EMPTY");
  return Data("UPGRADE", list);
}

std::string ChangeSoftware(const ServiceContext& c, const Request& r) {
  auto user = FindUser(c.store, r.Text("login_name"));
  if (!user) return Failure("USER_DOES_NOT_EXIST");
  auto tool = UsersTool(c, *user, r.Int("serialid"));
  if (!tool) return Failure("PRODUCT_NOT_FOUND");
  const std::string software = r.Text("software");
  if (software.empty()) return Failure("CHANGE_FAILED");
  if (tool->Int("change_software") == 0) return Failure("CHANGE_NOT_ALLOWED");
  c.store.Execute("UPDATE tools SET software = ?, change_software = 0 WHERE serial_id = ?",
                  {software, tool->Int("serial_id")});
  // On success the text after MSG_INFO is the answer itself.
  return Reply(1, "CHANGE_SUCCESS");
}

std::string ClientVersion(const ServiceContext& c, const Request& r) {
  auto release = c.store.QueryOne("SELECT * FROM client_release WHERE tool_name = ?",
                                  {r.Text("tool_name")});
  if (!release) return Failure("UPDATE_INFO_EMPTY");
  std::string address = release->Text("address");
  const std::string placeholder = "{download}";
  if (auto at = address.find(placeholder); at != std::string::npos) {
    address.replace(at, placeholder.size(), c.downloadBase);
  }
  // The client cuts this reply by position: the address runs from the character after the
  // quote that opens the VERSION_INFO value to the first comma, and the version is the last
  // member's text. So the address comes as VERSION_INFO's string and the version follows it.
  Json reply;
  reply["MSG_CODE"] = 1;
  reply["MSG_INFO"] = "";
  reply["VERSION_INFO"] = address;
  reply["version"] = release->Text("version");
  return Dump(reply);
}

}  // namespace

std::string CatalogueOperation(const ServiceContext& c, std::string_view op, const Request& r) {
  if (op == "UserProductInfo") return ProductInfo(c, r);
  if (op == "SoftwareInfo") return SoftwareInfo(c, r);
  if (op == "ProductUpdateInfro") return UpdateInfo(c, r);
  if (op == "PostBackServer") return ChangeSoftware(c, r);
  if (op == "AutoUpdate") return ClientVersion(c, r);
  return {};
}

}  // namespace devserver::ops
