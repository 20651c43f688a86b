#pragma once
// The thirteen operations of the service: request JSON in, reply JSON out.
//
// Requests are parsed with a JSON parser and must carry exactly the members of their operation,
// in order and of the right kind (text, bare true/false, integer); anything else is a malformed
// request, answered with a SOAP fault by the caller. Replies have the service's shape:
// "MSG_CODE" first, then "MSG_INFO", and on success the operation's data member last.
#include <stdexcept>
#include <string>
#include <string_view>

namespace devserver {

class Store;
class Outbox;

struct ServiceContext {
  Store& store;
  Outbox& outbox;
  std::string downloadBase;  // the download folder's address, ends in "/"
};

class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RequestError for a malformed request; other exceptions are server faults.
std::string RunOperation(const ServiceContext& context, std::string_view operation,
                         const std::string& requestJson);

}  // namespace devserver
