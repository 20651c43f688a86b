#pragma once
// Shared pieces of the operation handlers: the checked request and the reply builders.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "operations.h"
#include "store.h"

namespace devserver::ops {

using Json = nlohmann::ordered_json;

// A request whose members were checked against the operation's list.
class Request {
 public:
  explicit Request(Json json) : json_(std::move(json)) {}
  std::string Text(const char* key) const { return json_.at(key).get<std::string>(); }
  std::int64_t Int(const char* key) const { return json_.at(key).get<std::int64_t>(); }
  bool Flag(const char* key) const { return json_.at(key).get<bool>(); }
  const Json& Raw() const { return json_; }

 private:
  Json json_;
};

// Compact UTF-8, non-ASCII kept as it is (the client reads replies by position).
std::string Dump(const Json& json);
// {"MSG_CODE":<code>,"MSG_INFO":"<info>"}
std::string Reply(int code, std::string_view info);
inline std::string Failure(std::string_view info) { return Reply(0, info); }
// {"MSG_CODE":1,"MSG_INFO":"","<key>":<data>}
std::string Data(std::string_view key, const Json& data);

// An account found by login name, or by the display name the login reply gave out.
std::optional<Row> FindUser(Store& store, const std::string& name);

std::string AccountOperation(const ServiceContext& c, std::string_view op, const Request& r);
std::string CatalogueOperation(const ServiceContext& c, std::string_view op, const Request& r);

}  // namespace devserver::ops
