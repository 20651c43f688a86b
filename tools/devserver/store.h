#pragma once
// The devserver's SQLite database: accounts, mailed codes, tools, the catalogue, feedback.
// One connection shared by the server's threads; every call holds the store's lock, and
// Transaction holds it for a whole operation.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace devserver {

using Value = std::variant<std::nullptr_t, std::int64_t, std::string>;

struct Row {
  std::map<std::string, Value> columns;
  std::string Text(const std::string& column) const;     // NULL and missing give ""
  std::int64_t Int(const std::string& column) const;     // NULL and missing give 0
};

class Store {
 public:
  explicit Store(const std::filesystem::path& file);  // throws std::runtime_error
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::vector<Row> Query(const std::string& sql, const std::vector<Value>& params = {});
  std::optional<Row> QueryOne(const std::string& sql, const std::vector<Value>& params = {});
  // Returns the number of changed rows.
  int Execute(const std::string& sql, const std::vector<Value>& params = {});
  std::int64_t LastInsertId();
  // Several statements without parameters (schema scripts).
  void ExecuteScript(const std::string& sql);

  // Serialises whole operations across threads; recursive so the calls above work inside.
  std::recursive_mutex& Lock() { return mutex_; }

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex mutex_;
};

// BEGIN/COMMIT around one operation, rolled back when not committed.
class Transaction {
 public:
  explicit Transaction(Store& store);
  ~Transaction();
  void Commit();

 private:
  Store& store_;
  std::lock_guard<std::recursive_mutex> guard_;
  bool done_ = false;
};

// Creates the tables when they are missing.
void CreateSchema(Store& store);

}  // namespace devserver
