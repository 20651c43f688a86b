// Admin endpoints for tests and people: fault rules, the request log, mailed codes, stored
// feedback, and additions to the catalogue, the tools and the client release. Answered only
// to loopback clients, whatever address the server listens on.
#include <nlohmann/json.hpp>

#include "server.h"

namespace devserver {
namespace {

using nlohmann::json;
using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

bool FromLoopback(const httplib::Request& req) {
  const auto& a = req.remote_addr;
  return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

// The body is pretty-printed with two-space indentation and ends with a newline.
void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(2) + "\n", "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
  Reply(res, status, json{{"error", message}});
}

// Loopback check and error mapping around every admin handler.
Handler Guarded(Handler handler) {
  // The loopback check runs before the handler, so a refused request changes nothing. JSON errors
  // and std::invalid_argument become 400, and any other std::exception becomes 500; the JSON catch
  // must stay ahead of the generic one.
  return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Error(res, 403, "admin endpoints answer loopback clients only");
    try {
      handler(req, res);
    } catch (const json::exception& e) {
      Error(res, 400, std::string("bad JSON: ") + e.what());
    } catch (const std::invalid_argument& e) {
      Error(res, 400, e.what());
    } catch (const std::exception& e) {
      Error(res, 500, e.what());
    }
  };
}

// Each column becomes a JSON field: strings and 64-bit integers keep their value, and any other
// alternative of the variant becomes null.
json RowJson(const Row& row) {
  json j;
  for (const auto& [name, value] : row.columns) {
    if (auto* s = std::get_if<std::string>(&value)) j[name] = *s;
    else if (auto* i = std::get_if<std::int64_t>(&value)) j[name] = *i;
    else j[name] = nullptr;
  }
  return j;
}

// A missing key yields the fallback, which is empty by default. A present but non-string value
// throws a JSON exception, which Guarded answers with 400.
std::string Text(const json& body, const char* key, const std::string& fallback = {}) {
  if (!body.contains(key)) return fallback;
  return body.at(key).get<std::string>();
}

}  // namespace

void AddAdminRoutes(httplib::Server& http, Store& store, Faults& faults, Outbox& outbox,
                    RequestLog& log) {
  http.Get("/admin/faults", Guarded([&faults](const httplib::Request&, httplib::Response& res) {
    json rules = json::array();
    for (const auto& r : faults.Rules()) rules.push_back(ToJson(r));
    Reply(res, 200, rules);
  }));
  // Body: a rule object, a list of them, or the --fault text form.
  http.Post("/admin/faults", Guarded([&faults](const httplib::Request& req, httplib::Response& res) {
    std::vector<FaultRule> rules;
    // Matched as a prefix, so "application/json; charset=utf-8" still counts as JSON. Any other or
    // missing type parses the body as the text form.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) == 0) {
      const auto body = json::parse(req.body);
      if (body.is_array()) {
        for (const auto& r : body) rules.push_back(FaultRuleFromJson(r));
      } else {
        rules.push_back(FaultRuleFromJson(body));
      }
    } else {
      rules.push_back(ParseFaultRule(req.body));
    }
    // Every rule is parsed before any is set, so one bad entry in a list throws and leaves the
    // fault rules untouched. Each rule is echoed before it is moved into faults.
    json set = json::array();
    for (auto& r : rules) {
      set.push_back(ToJson(r));
      faults.Set(std::move(r));
    }
    Reply(res, 200, set);
  }));
  http.Delete("/admin/faults", Guarded([&faults](const httplib::Request& req, httplib::Response& res) {
    // With a path, only Remove's result for that path is reported. Without one, every rule is
    // cleared.
    if (req.has_param("path")) {
      Reply(res, 200, json{{"removed", faults.Remove(req.get_param_value("path"))}});
    } else {
      faults.Clear();
      Reply(res, 200, json{{"removed", "all"}});
    }
  }));

  http.Get("/admin/requests", Guarded([&log](const httplib::Request& req, httplib::Response& res) {
    // An absent path parameter reaches Snapshot as an empty string.
    Reply(res, 200, log.Snapshot(req.get_param_value("path")));
  }));
  http.Delete("/admin/requests", Guarded([&log](const httplib::Request&, httplib::Response& res) {
    log.Clear();
    Reply(res, 200, json{{"cleared", true}});
  }));

  http.Get("/admin/mail", Guarded([&outbox](const httplib::Request& req, httplib::Response& res) {
    // An absent login parameter is passed as an empty string. The reply is 404 when Latest has
    // nothing for it.
    auto mail = outbox.Latest(req.get_param_value("login"));
    if (!mail) return Error(res, 404, "no mail to that account");
    Reply(res, 200, json{{"file", mail->file.string()}, {"to", mail->to}, {"login", mail->login},
                         {"purpose", mail->purpose}, {"code", mail->code},
                         {"subject", mail->subject}, {"body", mail->body}});
  }));

  http.Get("/admin/feedback", Guarded([&store](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (const auto& row : store.Query("SELECT * FROM feedback ORDER BY id")) {
      list.push_back(RowJson(row));
    }
    Reply(res, 200, list);
  }));

  http.Get("/admin/catalogue", Guarded([&store](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (const auto& row : store.Query("SELECT * FROM catalogue ORDER BY id")) {
      list.push_back(RowJson(row));
    }
    Reply(res, 200, list);
  }));
  // {"software","version","language","file_path", optional "release","sd_path","update_info",
  //  "model" (name), "serial_id"}: one more archive in the catalogue.
  http.Post("/admin/catalogue", Guarded([&store](const httplib::Request& req, httplib::Response& res) {
    const auto body = json::parse(req.body);
    // The four required keys are checked before the transaction opens, so a missing key touches no
    // table.
    for (const char* key : {"software", "version", "language", "file_path"}) {
      if (!body.contains(key)) throw std::invalid_argument(std::string("missing ") + key);
    }
    // Commit is reached only after both inserts and the id read. An exception from the model
    // lookup or an insert skips it.
    Transaction transaction(store);
    // Model and serial stay null unless given. The model is looked up by name, and an unknown name
    // is answered with 400.
    Value model = nullptr, serial = nullptr;
    if (body.contains("model")) {
      auto row = store.QueryOne("SELECT id FROM models WHERE name = ?", {Text(body, "model")});
      if (!row) throw std::invalid_argument("unknown model " + Text(body, "model"));
      model = row->Int("id");
    }
    if (body.contains("serial_id")) serial = body.at("serial_id").get<std::int64_t>();
    // INSERT OR IGNORE makes sure the software name exists without failing when it is already
    // present.
    store.Execute("INSERT OR IGNORE INTO software(name) VALUES(?)", {Text(body, "software")});
    // is_update is fixed at 1. Omitted release, sd_path and update_info are stored as empty
    // strings, not nulls.
    store.Execute(
        "INSERT INTO catalogue(software, version, language, release, file_path, sd_path, "
        "update_info, is_update, model_id, serial_id) VALUES(?,?,?,?,?,?,?,1,?,?)",
        {Text(body, "software"), Text(body, "version"), Text(body, "language"),
         Text(body, "release"), Text(body, "file_path"), Text(body, "sd_path"),
         Text(body, "update_info"), model, serial});
    const auto id = store.LastInsertId();
    transaction.Commit();
    Reply(res, 200, json{{"id", id}});
  }));
  http.Delete("/admin/catalogue", Guarded([&store](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("id")) throw std::invalid_argument("missing id");
    // A non-numeric id makes std::stoll throw std::invalid_argument, which becomes 400. Execute's
    // result is returned as the removed count.
    const int n = store.Execute("DELETE FROM catalogue WHERE id = ?",
                                {std::int64_t{std::stoll(req.get_param_value("id"))}});
    Reply(res, 200, json{{"removed", n}});
  }));

  // {"login_name","product_name","serial_number", optional "change_software", "software"}: a
  // tool for an account, for instance the serial of a card a test built; "software" is the make
  // a single-make tool has already chosen.
  http.Post("/admin/tool", Guarded([&store](const httplib::Request& req, httplib::Response& res) {
    const auto body = json::parse(req.body);
    Transaction transaction(store);
    // The account must already exist. The model row is created by product name on first use and
    // then read back for its id.
    auto user = store.QueryOne("SELECT id FROM users WHERE login_name = ?", {Text(body, "login_name")});
    if (!user) throw std::invalid_argument("unknown account " + Text(body, "login_name"));
    store.Execute("INSERT OR IGNORE INTO models(name) VALUES(?)", {Text(body, "product_name")});
    auto model = store.QueryOne("SELECT id FROM models WHERE name = ?", {Text(body, "product_name")});
    // change_software defaults to 0 when absent.
    const std::int64_t change = body.value("change_software", 0);
    store.Execute(
        "INSERT INTO tools(user_id, model_id, serial_number, change_software, software) "
        "VALUES(?,?,?,?,?)",
        {user->Int("id"), model->Int("id"), Text(body, "serial_number"), change,
         Text(body, "software", "")});
    const auto id = store.LastInsertId();
    transaction.Commit();
    // serial_id is the new tool row's id, which tests pair with a card's serial. product_id is the
    // model id.
    Reply(res, 200, json{{"serial_id", id}, {"product_id", model->Int("id")}});
  }));

  // {"version", optional "address" ("{download}" is the download folder), "tool_name"}.
  http.Post("/admin/client-release", Guarded([&store](const httplib::Request& req, httplib::Response& res) {
    const auto body = json::parse(req.body);
    // An upsert keyed on tool_name keeps one row per tool, so repeated posts overwrite the version
    // and address. A missing version is stored as an empty string.
    store.Execute(
        "INSERT INTO client_release(tool_name, version, address) VALUES(?,?,?) "
        "ON CONFLICT(tool_name) DO UPDATE SET version = excluded.version, address = excluded.address",
        {Text(body, "tool_name", "Torvane"), Text(body, "version"),
         Text(body, "address", "{download}Installer.exe")});
    Reply(res, 200, json{{"ok", true}});
  }));
}

}  // namespace devserver
