/*
 * Wraps one SQLite connection for the server. Query and Execute each take the store mutex, prepare
 * a Statement, bind values by position and step it. Rows come back as maps from column name to
 * integer, text or null, which Row reads leniently. Transaction holds the guard from Store::Lock
 * and brackets work between BEGIN IMMEDIATE and COMMIT, rolling back when it is never committed.
 * CreateSchema can run on every start without touching existing tables.
 */
#include "store.h"

#include <sqlite3.h>

#include <stdexcept>

namespace devserver {

// A missing or NULL column reads as empty; an integer is rendered in decimal.
std::string Row::Text(const std::string& column) const {
  auto it = columns.find(column);
  if (it == columns.end()) return {};
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return std::to_string(*i);
  return {};
}

// A missing or NULL column reads as 0; text goes through atoll, so "42abc" gives 42 and "abc"
// gives 0.
std::int64_t Row::Int(const std::string& column) const {
  auto it = columns.find(column);
  if (it == columns.end()) return 0;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  if (auto* s = std::get_if<std::string>(&it->second)) return std::atoll(s->c_str());
  return 0;
}

namespace {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    // The SQL length is passed explicitly, and the error message includes the SQL text.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db) + ": " + sql);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }

  void Bind(const std::vector<Value>& params) {
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite parameters are 1-based: params[0] binds ?1.
      const int index = static_cast<int>(i + 1);
      int rc = SQLITE_OK;
      if (auto* s = std::get_if<std::string>(&params[i])) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the vector may go away before stepping.
        rc = sqlite3_bind_text(stmt_, index, s->data(), static_cast<int>(s->size()),
                               SQLITE_TRANSIENT);
      } else if (auto* n = std::get_if<std::int64_t>(&params[i])) {
        rc = sqlite3_bind_int64(stmt_, index, *n);
      } else {
        // The remaining alternative, a null, binds NULL.
        rc = sqlite3_bind_null(stmt_, index);
      }
      if (rc != SQLITE_OK) throw std::runtime_error(std::string("sqlite bind: ") + sqlite3_errmsg(db_));
    }
  }

  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any other result, such as SQLITE_BUSY after the timeout or a constraint failure, throws.
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
  }

  Row Current() const {
    Row row;
    const int n = sqlite3_column_count(stmt_);
    for (int c = 0; c < n; ++c) {
      Value v = nullptr;
      switch (sqlite3_column_type(stmt_, c)) {
        case SQLITE_INTEGER: v = static_cast<std::int64_t>(sqlite3_column_int64(stmt_, c)); break;
        case SQLITE_NULL: break;
        // REAL and BLOB columns land here and are read as bytes via sqlite3_column_text; a REAL
        // like 1.5 becomes the string "1.5".
        default: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
          v = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
        }
      }
      // Columns are keyed by name, so a later column with the same name replaces an earlier one.
      row.columns[sqlite3_column_name(stmt_, c)] = std::move(v);
    }
    return row;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

Store::Store(const std::filesystem::path& file) {
  // FULLMUTEX opens the connection in serialized mode, and the file is created when missing.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                              SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // sqlite3_close accepts a null handle, so this is harmless when the open failed for lack of
    // memory.
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + file.string() + ": " + message);
  }
  // A locked database is retried for up to 5000 ms before a statement fails with SQLITE_BUSY.
  sqlite3_busy_timeout(db_, 5000);
  // SQLite leaves foreign keys off per connection, so the REFERENCES and ON DELETE CASCADE clauses
  // only apply after this; WAL lets readers run during a write.
  ExecuteScript("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
}

Store::~Store() { sqlite3_close(db_); }

std::vector<Row> Store::Query(const std::string& sql, const std::vector<Value>& params) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, sql);
  stmt.Bind(params);
  std::vector<Row> rows;
  while (stmt.Step()) rows.push_back(stmt.Current());
  return rows;
}

std::optional<Row> Store::QueryOne(const std::string& sql, const std::vector<Value>& params) {
  auto rows = Query(sql, params);
  if (rows.empty()) return std::nullopt;
  // The whole query still runs; rows after the first are dropped.
  return std::move(rows.front());
}

int Store::Execute(const std::string& sql, const std::vector<Value>& params) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, sql);
  stmt.Bind(params);
  while (stmt.Step()) {
  }
  // sqlite3_changes counts rows changed by the connection's most recent INSERT, UPDATE or DELETE.
  return sqlite3_changes(db_);
}

std::int64_t Store::LastInsertId() {
  std::lock_guard lock(mutex_);
  // The rowid of the latest successful insert on this connection, from whichever thread made it.
  return sqlite3_last_insert_rowid(db_);
}

void Store::ExecuteScript(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* error = nullptr;
  // sqlite3_exec runs several statements separated by ';' but takes no parameters; its error text
  // must be released with sqlite3_free.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

Transaction::Transaction(Store& store) : store_(store), guard_(store.Lock()) {
  // IMMEDIATE takes the write lock at once, so a competing writer waits on the busy timeout here
  // rather than failing midway.
  store_.ExecuteScript("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      // Errors are swallowed because a destructor must not throw; this runs on any exit without
      // Commit.
      store_.ExecuteScript("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::Commit() {
  store_.ExecuteScript("COMMIT");
  // done_ is set only after COMMIT succeeds, so a failed commit throws and the destructor still
  // rolls back.
  done_ = true;
}

void CreateSchema(Store& store) {
  // IF NOT EXISTS leaves existing tables and their rows alone.
  store.ExecuteScript(R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  login_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  display_name TEXT NOT NULL,
  password TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  first_name TEXT NOT NULL DEFAULT '',
  middle_name TEXT NOT NULL DEFAULT '',
  last_name TEXT NOT NULL DEFAULT '',
  nick_name TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  address_two TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  state TEXT NOT NULL DEFAULT '',
  zip TEXT NOT NULL DEFAULT '',
  reg_ip TEXT NOT NULL DEFAULT '',
  receive_email INTEGER NOT NULL DEFAULT 1,
  notified_update INTEGER NOT NULL DEFAULT 1,
  receive_catalog INTEGER NOT NULL DEFAULT 1,
  verified INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL DEFAULT (datetime('now'))
);
-- The last code mailed to an account, per purpose ('verify' or 'reset').
CREATE TABLE IF NOT EXISTS codes (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  purpose TEXT NOT NULL,
  code TEXT NOT NULL,
  created TEXT NOT NULL DEFAULT (datetime('now')),
  PRIMARY KEY (user_id, purpose)
);
CREATE TABLE IF NOT EXISTS models (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
-- A tool of an account. serial_id is what the service calls "serial_id"/"serialid".
-- software: the make a single-make tool carries once it has chosen one.
CREATE TABLE IF NOT EXISTS tools (
  serial_id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  model_id INTEGER NOT NULL REFERENCES models(id),
  serial_number TEXT NOT NULL UNIQUE,
  change_software INTEGER NOT NULL DEFAULT 0,
  software TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS software (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
-- One archive of one package version in one language. model_id/serial_id NULL: every tool.
CREATE TABLE IF NOT EXISTS catalogue (
  id INTEGER PRIMARY KEY,
  software TEXT NOT NULL,
  version TEXT NOT NULL,
  language TEXT NOT NULL,
  release TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL,
  sd_path TEXT NOT NULL DEFAULT '',
  update_info TEXT NOT NULL DEFAULT '',
  is_update INTEGER NOT NULL DEFAULT 1,
  model_id INTEGER REFERENCES models(id),
  serial_id INTEGER REFERENCES tools(serial_id)
);
CREATE TABLE IF NOT EXISTS feedback (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL DEFAULT (datetime('now')),
  user_name TEXT, title TEXT, product_name TEXT, software_name TEXT, version TEXT, vin TEXT,
  vech TEXT, car_m TEXT, years TEXT, engine TEXT, part_number TEXT, problem TEXT,
  request TEXT NOT NULL
);
-- The newest client per tool name; "{download}" in address stands for the download folder.
CREATE TABLE IF NOT EXISTS client_release (
  tool_name TEXT PRIMARY KEY,
  version TEXT NOT NULL,
  address TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql");
}

}  // namespace devserver
