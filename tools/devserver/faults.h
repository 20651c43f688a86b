#pragma once
// Fault injection for the tests: rules keyed by a path prefix, set at start-up with --fault or
// later through the admin endpoint. The rule with the longest matching prefix applies to a
// request; its counters are consumed as requests arrive.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct FaultRule {
  std::string path = "/";     // prefix of the request path
  int refuse = 0;             // close the connection without an answer, for the next N requests
  int status = 0;             // answer this HTTP status instead ...
  int statusTimes = -1;       // ... for the next N requests (-1: every request)
  std::int64_t rate = 0;      // bytes per second of a body, 0 = unlimited
  std::int64_t cutAfter = -1; // close the connection after K bytes of a body ...
  int cutTimes = -1;          // ... for the next N answers (-1: every answer)
  bool ignoreRange = false;   // answer 200 with the whole file to a Range request
  bool gzip = false;          // send bodies with Content-Encoding: gzip
  std::string soapFault;      // "1.1" or "1.2": the SOAP endpoint answers with such a fault
  std::optional<std::string> reply;  // the SOAP endpoint answers with this result text
  bool omitResult = false;    // the SOAP answer has no result element
  std::string operation;      // soap_fault, reply and omit_result only for this operation
};

// What one request gets.
struct FaultDecision {
  bool refuse = false;
  int status = 0;
  std::int64_t rate = 0;
  std::int64_t cutAfter = -1;
  bool ignoreRange = false;
  bool gzip = false;
  std::string soapFault;
  std::optional<std::string> reply;
  bool omitResult = false;
  std::string operation;
};

// "path=/mirror/,refuse=3,status=503,status_times=2,rate=20000,cut=1000,cut_times=1,
//  ignore_range=1,gzip=1,soap_fault=1.2,omit_result=1,operation=UserLogin" (the keys of the
//  JSON form).
// Throws std::invalid_argument.
FaultRule ParseFaultRule(const std::string& item);
FaultRule FaultRuleFromJson(const nlohmann::json& json);  // throws std::invalid_argument
nlohmann::json ToJson(const FaultRule& rule);

class Faults {
 public:
  void Set(FaultRule rule);  // replaces a rule with the same path
  bool Remove(const std::string& path);
  void Clear();
  std::vector<FaultRule> Rules() const;
  FaultDecision Decide(const std::string& path);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace devserver
