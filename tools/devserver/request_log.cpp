/*
 * Records requests in a mutex-guarded deque, numbers them upward from one, drops the oldest beyond
 * 10000 and serves filtered JSON copies.
 */
#include "request_log.h"

namespace devserver {

void RequestLog::Add(LoggedRequest entry) {
  std::lock_guard lock(mutex_);
  // Clear does not reset next_, so numbers keep rising and gaps show dropped entries.
  entry.sequence = next_++;
  entries_.push_back(std::move(entry));
  while (entries_.size() > 10000) entries_.pop_front();
}

nlohmann::json RequestLog::Snapshot(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& e : entries_) {
    // An empty prefix matches every path.
    if (e.path.compare(0, prefix.size(), prefix) != 0) continue;
    nlohmann::json j;
    j["sequence"] = e.sequence;
    j["method"] = e.method;
    j["path"] = e.path;
    j["soap_action"] = e.soapAction;
    j["range"] = e.range;
    j["status"] = e.status;
    j["fault"] = e.fault;
    if (!e.body.empty()) j["body"] = e.body;
    if (!e.reply.empty()) j["reply"] = e.reply;
    list.push_back(std::move(j));
  }
  return list;
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace devserver
