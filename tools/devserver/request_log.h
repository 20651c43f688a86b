#pragma once
// What the server was asked, newest last, so tests can count calls and read what a client sent.
// Keeps the last 10000 requests; SOAP requests keep their envelope and the reply text.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace devserver {

struct LoggedRequest {
  std::uint64_t sequence = 0;
  std::string method;
  std::string path;
  std::string soapAction;
  std::string range;
  int status = 0;
  std::string fault;    // "refused", "status", or empty
  std::string body;     // SOAP requests only
  std::string reply;    // SOAP requests only: the response envelope
};

class RequestLog {
 public:
  void Add(LoggedRequest entry);
  // Entries whose path starts with prefix.
  nlohmann::json Snapshot(const std::string& prefix) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<LoggedRequest> entries_;
  std::uint64_t next_ = 1;
};

}  // namespace devserver
