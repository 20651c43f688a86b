/*
 * Checks each operation's request JSON against a fixed table of member names, order and kinds. It
 * then passes the checked request to the account handlers and, if they do not claim the operation,
 * to the catalogue handlers, all inside one store transaction. A handler returns an empty string
 * for an operation that is not its own. The ops helpers build replies in the service's member
 * order, because ordered_json keeps insertion order, and look up accounts by login or display
 * name.
 */
#include "operations.h"

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "operations_internal.h"

namespace devserver {
namespace ops {

// An indent of -1 gives compact output, ensure_ascii false keeps non-ASCII as raw UTF-8, and the
// replace handler substitutes U+FFFD for invalid UTF-8 instead of throwing.
std::string Dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Reply(int code, std::string_view info) {
  Json reply;
  reply["MSG_CODE"] = code;
  reply["MSG_INFO"] = std::string(info);
  return Dump(reply);
}

// The data member is inserted last, so Data("X", 5) gives {"MSG_CODE":1,"MSG_INFO":"","X":5}.
std::string Data(std::string_view key, const Json& data) {
  Json reply;
  reply["MSG_CODE"] = 1;
  reply["MSG_INFO"] = "";
  reply[std::string(key)] = data;
  return Dump(reply);
}

// A login-name match always wins. The display name is tried only when no login matches, and among
// accounts sharing it the lowest id is taken.
std::optional<Row> FindUser(Store& store, const std::string& name) {
  if (auto row = store.QueryOne("SELECT * FROM users WHERE login_name = ?", {name})) return row;
  return store.QueryOne("SELECT * FROM users WHERE display_name = ? ORDER BY id LIMIT 1", {name});
}

}  // namespace ops

namespace {

// Text must be a JSON string, Flag a bare true or false (not "1" or 1), and Int a JSON integer
// (not 3.0 or "3").
enum class Kind { Text, Flag, Int };
using Members = std::vector<std::pair<const char*, Kind>>;

Members Texts(std::initializer_list<const char*> names) {
  Members out;
  for (auto n : names) out.emplace_back(n, Kind::Text);
  return out;
}

// a is taken by value, so the result lists a's members and then b's, without changing the caller's
// lists.
Members Join(Members a, const Members& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Members kFlags = {{"is_receive_email", Kind::Flag},
                        {"is_notified_update", Kind::Flag},
                        {"is_receive_catalog", Kind::Flag}};

// The members of every request, in the order the client writes them.
const std::map<std::string_view, Members>& RequestMembers() {
  // Built once, on the first call, by a function-local static, whose initialisation C++ makes
  // thread-safe. The keys view string literals, so they stay valid for the whole program.
  static const std::map<std::string_view, Members> members = {
      {"UserLogin", Texts({"KesUserLoginName", "KesUserPassWods"})},
      {"OEM_UserReg",
       Join(Texts({"OEM_serial", "first_name", "middle_name", "last_name", "login_name", "pwd",
                   "email", "nick_name", "telphone", "address", "address_two", "city",
                   "country", "state", "zip", "reg_ip"}),
            kFlags)},
      {"OEM_UserVerification", Texts({"OEM_serial", "user_name", "code"})},
      {"OEM_UserFindPassword", Texts({"user_name", "OEM_serial"})},
      {"OEM_UserResetPassword", Texts({"OEM_serial", "user_name", "password", "code"})},
      {"GetUserInfor", Texts({"login_name"})},
      {"UpdateUserInfo",
       Join(Texts({"first_name", "middle_name", "last_name", "login_name", "login_pwd",
                   "nick_name", "telphone", "address", "address_two", "city", "country", "state",
                   "zip"}),
            kFlags)},
      {"UserComplaint",
       Texts({"user_name", "title", "product_name", "software_name", "version", "vin", "vech",
              "car_m", "years", "engine", "part_number", "problem"})},
      {"SoftwareInfo", {{"product_id", Kind::Int}}},
      {"UserProductInfo", Texts({"user_name"})},
      {"ProductUpdateInfro", {{"login_name", Kind::Text}, {"serialid", Kind::Int}}},
      {"PostBackServer",
       {{"login_name", Kind::Text}, {"serialid", Kind::Int}, {"software", Kind::Text}}},
      {"AutoUpdate", Texts({"tool_name", "tool_version"})},
  };
  return members;
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Text: return "a string";
    case Kind::Flag: return "true or false";
    case Kind::Int: return "an integer";
  }
  return "";
}

bool HasKind(const ops::Json& value, Kind kind) {
  switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Flag: return value.is_boolean();
    case Kind::Int: return value.is_number_integer();
  }
  return false;
}

std::string ExpectedList(const Members& members) {
  std::string out;
  for (const auto& [name, kind] : members) out += (out.empty() ? "" : ",") + std::string(name);
  return out;
}

// The callback counts top-level keys as the parser meets them, because the parsed object keeps
// only one of two repeated keys: {"a":1,"a":2} counts 2 but holds one key. Depth 1 is the outer
// object, so keys of nested objects are not counted.
ops::Request Check(std::string_view operation, const std::string& text) {
  const auto found = RequestMembers().find(operation);
  if (found == RequestMembers().end()) {
    throw RequestError("unknown operation " + std::string(operation));
  }
  const Members& members = found->second;
  ops::Json json;
  size_t memberCount = 0;  // the parser folds a repeated member into one; count them here
  try {
    json = ops::Json::parse(text, [&](int depth, ops::Json::parse_event_t event, ops::Json&) {
      if (depth == 1 && event == ops::Json::parse_event_t::key) ++memberCount;
      return true;
    });
  } catch (const ops::Json::parse_error& e) {
    throw RequestError(std::string(operation) + ": the request is not valid JSON: " + e.what());
  }
  if (!json.is_object()) throw RequestError(std::string(operation) + ": the request is not a JSON object");
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // Example: UserLogin accepts only KesUserLoginName followed by KesUserPassWods. Swapping them
  // fails the name-by-position test, and a third member or a repeated key fails the count.
  // ordered_json keeps the keys in text order, so keys reflects the order the client wrote.
  bool sameOrder = keys.size() == members.size() && memberCount == members.size();
  for (size_t i = 0; sameOrder && i < keys.size(); ++i) sameOrder = keys[i] == members[i].first;
  if (!sameOrder) {
    throw RequestError(std::string(operation) + ": expected the members " +
                       ExpectedList(members) + " in this order");
  }
  // Kinds are checked only after names and order match, so json.at cannot throw here, and a wrong
  // kind gets its own message.
  for (const auto& [name, kind] : members) {
    if (!HasKind(json.at(name), kind)) {
      throw RequestError(std::string(operation) + ": member " + name + " must be " +
                         KindName(kind));
    }
  }
  return ops::Request(std::move(json));
}

}  // namespace

// The transaction spans the handler call, so an operation's store changes are committed together.
// Any exception, including a RequestError from a handler or for an operation that neither handler
// claims, skips Commit.
std::string RunOperation(const ServiceContext& context, std::string_view operation,
                         const std::string& requestJson) {
  const ops::Request request = Check(operation, requestJson);
  Transaction transaction(context.store);
  std::string reply = ops::AccountOperation(context, operation, request);
  if (reply.empty()) reply = ops::CatalogueOperation(context, operation, request);
  if (reply.empty()) throw RequestError("unknown operation " + std::string(operation));
  transaction.Commit();
  return reply;
}

}  // namespace devserver
