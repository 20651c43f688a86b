/*
 * Turns fault rules, given as "key=value,..." text or as a JSON object, into FaultRule values, and
 * turns a rule back into JSON. Both input forms pass through one key handler, so they accept the
 * same keys and run the same checks. Faults keeps the rules in a vector guarded by one mutex, with
 * at most one rule per path because Set replaces a rule rather than adding a second. Decide picks
 * the rule with the longest prefix that matches a request path and uses up its counters in a fixed
 * order: refusals first, then a forced status, and only after both run out, the body shaping.
 */
#include "faults.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace devserver {
namespace {

// Only a whole signed decimal integer is accepted, because from_chars must both succeed and stop
// at the end: "12x", " 5" and "" all throw, so a bare "refuse" with no value throws here.
std::int64_t Number(const std::string& key, const std::string& text) {
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    throw std::invalid_argument("fault " + key + ": not a number: " + text);
  }
  return value;
}

// An empty value counts as true, so a bare key such as "gzip" in the comma form, which
// ParseFaultRule hands over with an empty value, switches the flag on.
bool Truth(const std::string& key, const std::string& text) {
  if (text == "1" || text == "true" || text == "yes" || text.empty()) return true;
  if (text == "0" || text == "false" || text == "no") return false;
  throw std::invalid_argument("fault " + key + ": expected true or false, got " + text);
}

// Keeps counters between -1 (every request) and one billion, so the cast to int cannot wrap; for
// example refuse=-2 throws.
int SmallInt(const std::string& key, std::int64_t v) {
  if (v < -1 || v > 1000000000) throw std::invalid_argument("fault " + key + ": out of range");
  return static_cast<int>(v);
}

// Every key of both input forms arrives here, so a new FaultRule field needs a branch here and an
// entry in ToJson. A key repeated within one rule overwrites its earlier value.
void Apply(FaultRule& rule, const std::string& key, const std::string& value) {
  if (key == "path") {
    if (value.empty() || value.front() != '/') {
      throw std::invalid_argument("fault path must start with /");
    }
    rule.path = value;
  } else if (key == "refuse") {
    rule.refuse = SmallInt(key, Number(key, value));
  } else if (key == "status") {
    const auto status = Number(key, value);
    // Zero is accepted and means no forced status, because Decide skips the status step while it
    // is 0.
    if (status != 0 && (status < 100 || status > 599)) {
      throw std::invalid_argument("fault status must be an HTTP status");
    }
    rule.status = static_cast<int>(status);
  } else if (key == "status_times") {
    rule.statusTimes = SmallInt(key, Number(key, value));
  } else if (key == "rate") {
    rule.rate = Number(key, value);
  } else if (key == "cut") {
    rule.cutAfter = Number(key, value);
  } else if (key == "cut_times") {
    rule.cutTimes = SmallInt(key, Number(key, value));
  } else if (key == "ignore_range") {
    rule.ignoreRange = Truth(key, value);
  } else if (key == "gzip") {
    rule.gzip = Truth(key, value);
  } else if (key == "soap_fault") {
    // An empty value clears the SOAP fault again.
    if (!value.empty() && value != "1.1" && value != "1.2") {
      throw std::invalid_argument("fault soap_fault must be 1.1 or 1.2");
    }
    rule.soapFault = value;
  } else if (key == "reply") {
    rule.reply = value;
  } else if (key == "omit_result") {
    rule.omitResult = Truth(key, value);
  } else if (key == "operation") {
    rule.operation = value;
  } else {
    throw std::invalid_argument("unknown fault key: " + key);
  }
}

}  // namespace

// Parts are split on commas, so a value such as reply text cannot hold a comma in this form. Empty
// parts from ",," or a trailing comma are skipped. A part without "=" becomes a key with an empty
// value. Keys are not trimmed, so " gzip" is an unknown key.
FaultRule ParseFaultRule(const std::string& item) {
  FaultRule rule;
  std::stringstream parts(item);
  std::string part;
  while (std::getline(parts, part, ',')) {
    if (part.empty()) continue;
    const auto eq = part.find('=');
    Apply(rule, part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
  }
  return rule;
}

// Booleans become "1"/"0" and integers their decimal text, so Apply sees the same strings as on
// the command line. Floats, null, arrays and objects throw. Keys that are absent keep the
// FaultRule defaults.
FaultRule FaultRuleFromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("a fault rule is a JSON object");
  FaultRule rule;
  for (auto it = json.begin(); it != json.end(); ++it) {
    const auto& v = it.value();
    std::string text;
    if (v.is_string()) text = v.get<std::string>();
    else if (v.is_boolean()) text = v.get<bool>() ? "1" : "0";
    else if (v.is_number_integer()) text = std::to_string(v.get<std::int64_t>());
    else throw std::invalid_argument("fault " + it.key() + ": unsupported value");
    Apply(rule, it.key(), text);
  }
  return rule;
}

// reply and operation are written only when set, so an unset reply stays distinct from an empty
// reply text; every other field is always written, defaults included.
nlohmann::json ToJson(const FaultRule& rule) {
  nlohmann::json j;
  j["path"] = rule.path;
  j["refuse"] = rule.refuse;
  j["status"] = rule.status;
  j["status_times"] = rule.statusTimes;
  j["rate"] = rule.rate;
  j["cut"] = rule.cutAfter;
  j["cut_times"] = rule.cutTimes;
  j["ignore_range"] = rule.ignoreRange;
  j["gzip"] = rule.gzip;
  j["soap_fault"] = rule.soapFault;
  if (rule.reply) j["reply"] = *rule.reply;
  j["omit_result"] = rule.omitResult;
  if (!rule.operation.empty()) j["operation"] = rule.operation;
  return j;
}

// Paths are matched as exact strings, so "/mirror" and "/mirror/" are separate rules.
void Faults::Set(FaultRule rule) {
  std::lock_guard lock(mutex_);
  for (auto& r : rules_) {
    if (r.path == rule.path) {
      r = std::move(rule);
      return;
    }
  }
  rules_.push_back(std::move(rule));
}

bool Faults::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  const auto before = rules_.size();
  // Because Set keeps paths unique, this erases at most one rule.
  std::erase_if(rules_, [&](const FaultRule& r) { return r.path == path; });
  return rules_.size() != before;
}

void Faults::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> Faults::Rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

// The prefix test is on the raw string, so a rule for "/mirror" also matches "/mirrors/x". With
// rules "/" and "/mirror/", a request for "/mirror/a.zip" takes "/mirror/" (length 8 beats 1).
// Counters are decremented under the lock, so concurrent requests each use up one count.
FaultDecision Faults::Decide(const std::string& path) {
  std::lock_guard lock(mutex_);
  FaultRule* rule = nullptr;
  for (auto& r : rules_) {
    if (path.compare(0, r.path.size(), r.path) == 0 &&
        (!rule || r.path.size() > rule->path.size())) {
      rule = &r;
    }
  }
  FaultDecision d;
  if (!rule) return d;
  // Example: refuse=3,status=503,status_times=2 refuses requests 1 to 3, answers 503 to requests 4
  // and 5, and from request 6 on applies only the body settings.
  if (rule->refuse > 0) {
    --rule->refuse;
    d.refuse = true;
    return d;
  }
  // A statusTimes of -1 is never decremented, so that status answers every request; once a
  // positive count reaches 0, this step is skipped.
  if (rule->status != 0 && rule->statusTimes != 0) {
    if (rule->statusTimes > 0) --rule->statusTimes;
    d.status = rule->status;
    return d;
  }
  d.rate = rule->rate;
  // cutAfter -1 means no cut. rate and the remaining settings apply whether or not the cut count
  // is used up.
  if (rule->cutAfter >= 0 && rule->cutTimes != 0) {
    if (rule->cutTimes > 0) --rule->cutTimes;
    d.cutAfter = rule->cutAfter;
  }
  d.ignoreRange = rule->ignoreRange;
  d.gzip = rule->gzip;
  d.soapFault = rule->soapFault;
  d.reply = rule->reply;
  d.omitResult = rule->omitResult;
  d.operation = rule->operation;
  return d;
}

}  // namespace devserver
