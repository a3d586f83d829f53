/*
 * Stores key/data records in an SQLite file and reports failures as text plus a coarse result.
 * Open prepares the transaction statements and runs SetupLocked, or leaves that setup pending when
 * the file is busy; reads and units of work then pass UsableLocked and ReadyLocked before they
 * touch a table. Statement builds the SQL and caches it by kind and table, and CloseLocked
 * finalizes it before the connection goes. The helpers ending in Locked expect mutex_ to be held
 * already, and so do Exec, Statement and ErrorText; the mutex is not recursive.
 */
#include "script_api/kd_database.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "script_api/box_vfs.h"

namespace Vantor::LocalDb {
namespace {

std::mutex g_root_mutex;
std::string g_root;

// A table name as an SQL identifier: in double quotes, with its own double quotes doubled.
std::string Quote(std::string_view name) {
  std::string q = "\"";
  for (char c : name) {
    q += c;
    if (c == '"') q += '"';
  }
  q += '"';
  return q;
}

// Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff gives 5, SQLITE_BUSY.
bool IsBusy(int code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

KdResult Classify(int code) {
  switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return KdResult::Conflict;
    case SQLITE_CONSTRAINT:
      // The low byte is 19 for any constraint, so the full code has to be compared: 1555 (primary
      // key) and 2067 (unique) are duplicates, while 1299 (not null) is not. This works because
      // Open turns extended codes on.
      if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) return KdResult::Duplicate;
      return KdResult::Other;
    default:
      return KdResult::Other;
  }
}

// SQLITE_STATIC makes SQLite keep pointers into the record instead of copying, so the record must
// stay alive and unchanged until the bindings are cleared.
bool BindRecord(sqlite3_stmt* st, const KdRecord& r) {
  if (sqlite3_bind_text64(st, 1, r.key.data(), r.key.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK) return false;
  // An empty vector may have a null data pointer, which SQLite would bind as NULL; the zero-length
  // blob keeps empty data distinct from NULL in the file.
  int rc = r.data.empty() ? sqlite3_bind_zeroblob(st, 2, 0)
                          : sqlite3_bind_blob64(st, 2, r.data.data(), r.data.size(), SQLITE_STATIC);
  return rc == SQLITE_OK;
}

KdRecord ReadRecord(sqlite3_stmt* st) {
  KdRecord r;
  const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  // The length is asked for after the text, so it counts the bytes of that text; a key with a NUL
  // inside comes back whole.
  if (key) r.key.assign(key, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, 1));
  // SQLite gives a null pointer for NULL and for a zero-length blob, so both read back as empty
  // data.
  if (data) r.data.assign(data, data + sqlite3_column_bytes(st, 1));
  return r;
}

// Resets a cached statement (and lets go of its bound values) on every way out.
struct StatementUse {
  sqlite3_stmt* st;
  ~StatementUse() {
    if (st) {
      // A SELECT left at its first row, as in SelectKey, would keep its read lock on the file
      // until this reset.
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};

}  // namespace

void KdDatabase::SetRoot(std::string folder) {
  std::lock_guard lock(g_root_mutex);
  g_root = std::move(folder);
}

std::string KdDatabase::Root() {
  std::lock_guard lock(g_root_mutex);
  return g_root;
}

std::string KdDatabase::CheckTableName(std::string_view name) {
  if (name.empty()) return "the table name is empty";
  if (name.find('\0') != std::string_view::npos) return "the table name contains a NUL character";
  // The match ignores case: "SQLite_x" is refused, while "sqlite" is too short to match and
  // passes. The size test keeps the comparison inside the view, which need not end in a NUL.
  if (name.size() >= 7 && sqlite3_strnicmp(name.data(), "sqlite_", 7) == 0) {
    return "table names beginning with \"sqlite_\" are reserved by the database engine";
  }
  return {};
}

// A root that is set wins over the folder argument: id 7 with root "/data" gives "/data/db7.box".
// With neither, the path is just "db7.box", relative to the working directory.
KdDatabase::KdDatabase(std::int64_t id, const std::string& folder_without_root)
    : id_(id), path_([&] {
        std::string root = Root();
        if (root.empty()) root = folder_without_root;
        std::string file = "db" + std::to_string(id) + ".box";
        return root.empty() ? file : root + "/" + file;
      }()) {}

KdDatabase::~KdDatabase() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

// SQLite's message describes the latest call on the connection, so read it before making another
// one.
std::string KdDatabase::ErrorText() const { return db_ ? sqlite3_errmsg(db_) : "the database is not open"; }

bool KdDatabase::Exec(const char* sql, std::string& error) { return ExecCode(sql, error) == SQLITE_OK; }

int KdDatabase::ExecCode(const char* sql, std::string& error) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return rc;
  error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  const int extended = sqlite3_extended_errcode(db_);
  // The connection's extended code is taken when its low byte agrees with rc; otherwise it belongs
  // to some other error and rc stands.
  return (extended & 0xff) == (rc & 0xff) ? extended : rc;
}

// The reset makes the prepared statement ready for its next use. BEGIN, COMMIT and ROLLBACK give
// no rows, so SQLITE_DONE is their one success.
int KdDatabase::Run(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool KdDatabase::CreateTable(const std::string& name, std::string& error) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + Quote(name) + " (key TEXT PRIMARY KEY NOT NULL, data BLOB)";
  if (Exec(sql.c_str(), error)) return true;
  error = "cannot create the table \"" + name + "\": " + error;
  return false;
}

bool KdDatabase::DeclareTable(const std::string& name, std::string& error) {
  error = CheckTableName(name);
  if (!error.empty()) return false;
  std::lock_guard lock(mutex_);
  bool known = false;
  for (const auto& t : tables_) known = known || t == name;
  if (!known) tables_.push_back(name);
  // Before the file is open and set up, the name is just remembered and SetupLocked creates the
  // table later. It stays listed even if creating it fails here.
  return db_ && !setup_pending_ ? CreateTable(name, error) : true;
}

bool KdDatabase::Open(std::string& error, bool* damaged) {
  std::lock_guard lock(mutex_);
  if (damaged) *damaged = false;
  if (db_) return true;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  // The return value is false for a folder that already exists, so the error code is what tells
  // failure.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot make the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  // SQLite's own connection mutex is turned off because mutex_ already lets one thread at a time
  // use the handle.
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           BoxVfsName());
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle; its message is read first, then CloseLocked
    // releases it.
    error = "cannot open " + path_ + ": " + ErrorText();
    CloseLocked();
    closed_ = false;
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  bool ok = sqlite3_prepare_v3(db_, "BEGIN IMMEDIATE", -1, SQLITE_PREPARE_PERSISTENT, &begin_, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v3(db_, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v3(db_, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &rollback_, nullptr) == SQLITE_OK;
  if (!ok) error = ErrorText();
  // The main thread does not wait here for another connection that holds the file: the setup is
  // then left to the first unit of work or read, on the worker, which waits for it.
  sqlite3_busy_timeout(db_, 0);
  rc = ok ? SetupLocked(error) : SQLITE_ERROR;
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A busy file still counts as opened. `error` may then hold the busy text although the result is
  // true, so callers must go by the result.
  setup_pending_ = IsBusy(rc);
  if (rc != SQLITE_OK && !setup_pending_) {
    if (damaged) *damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
    error = path_ + " cannot be used: " + error;
    CloseLocked();
    closed_ = false;  // not opened, rather than closed: it may be opened again
    return false;
  }
  closed_ = false;
  return true;
}

// Each step can be repeated, because a busy file may stop the setup partway and ReadyLocked then
// starts it again from the top.
int KdDatabase::SetupLocked(std::string& error) {
  // The settings first (journal kept beside the file, every commit synced), then a look at the
  // whole file, so a file that is not a database, or is damaged or cut short, is refused here
  // rather than at some later commit.
  int rc = ExecCode("PRAGMA journal_mode=PERSIST", error);
  if (rc == SQLITE_OK) rc = ExecCode("PRAGMA synchronous=FULL", error);
  if (rc != SQLITE_OK) return rc;
  std::string check;
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      // A sound file gives the single row "ok"; otherwise the rows describe problems and are
      // joined, as in "first; second".
      if (line && std::string_view(line) != "ok") check += (check.empty() ? "" : "; ") + std::string(line);
    }
  }
  // Reached when preparing or stepping failed. Text and code are taken before the statement is
  // finalized, and a failure is not allowed to return SQLITE_OK.
  if (rc != SQLITE_DONE) {
    error = ErrorText();
    rc = sqlite3_extended_errcode(db_);
    sqlite3_finalize(st);
    return rc == SQLITE_OK ? SQLITE_ERROR : rc;
  }
  sqlite3_finalize(st);
  if (!check.empty()) {
    error = check;
    return SQLITE_CORRUPT;
  }
  for (const std::string& table : tables_) {
    if (!CreateTable(table, error)) {
      rc = sqlite3_extended_errcode(db_);
      return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
  }
  return SQLITE_OK;
}

// `code` is written just when a setup is attempted. After a failure the setup stays pending, so
// the next read or unit of work tries it again.
bool KdDatabase::ReadyLocked(std::string& error, int& code) {
  if (!setup_pending_) return true;
  std::string why;
  code = SetupLocked(why);
  if (code == SQLITE_OK) {
    setup_pending_ = false;
    return true;
  }
  error = IsBusy(code) ? "the database " + path_ + " is held by another connection: " + why
                       : path_ + " cannot be used: " + why;
  return false;
}

bool KdDatabase::SetupPending() const {
  std::lock_guard lock(mutex_);
  return setup_pending_;
}

bool KdDatabase::IsOpen() const {
  std::lock_guard lock(mutex_);
  return db_ != nullptr;
}

bool KdDatabase::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void KdDatabase::Close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

// Statements go before the connection, since sqlite3_close_v2 keeps a connection alive while
// statements on it remain. Repeating the call is harmless: the caches are empty and the pointers
// null, which SQLite accepts.
void KdDatabase::CloseLocked() {
  for (auto& kind : statements_) {
    for (auto& [table, st] : kind) sqlite3_finalize(st);
    kind.clear();
  }
  for (sqlite3_stmt** st : {&begin_, &commit_, &rollback_}) {
    sqlite3_finalize(*st);
    *st = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  closed_ = true;
  setup_pending_ = false;
}

bool KdDatabase::UsableLocked(std::string& error) const {
  if (db_) return true;
  error = closed_ ? "the database " + path_ + " has been closed"
                  : "the database " + path_ + " is not open; call OpenDB first";
  return false;
}

// The returned statement belongs to the cache: callers reset it through StatementUse and must not
// finalize it. The connection must be open.
sqlite3_stmt* KdDatabase::Statement(int kind, const std::string& table, std::string& error) {
  error = CheckTableName(table);
  if (!error.empty()) return nullptr;
  auto& cache = statements_[kind];
  if (auto it = cache.find(table); it != cache.end()) return it->second;
  std::string t = Quote(table);
  std::string sql;
  switch (kind) {
    // A table name cannot be a bound parameter, so it goes into the text quoted. ?1 is the key and
    // ?2 the data in all the kinds that take them, which lets BindRecord serve insert, replace and
    // update alike.
    case kInsert: sql = "INSERT INTO " + t + " (key, data) VALUES (?1, ?2)"; break;
    case kReplace: sql = "INSERT OR REPLACE INTO " + t + " (key, data) VALUES (?1, ?2)"; break;
    // A key that is not in the table changes no row and still counts as success.
    case kUpdate: sql = "UPDATE " + t + " SET data = ?2 WHERE key = ?1"; break;
    case kDeleteAll: sql = "DELETE FROM " + t; break;
    // Replacing deletes the old row and adds one with a new rowid: with a at 1 and b at 2,
    // replacing a puts it at 3 and the order becomes b, a. An UPDATE keeps the row's place.
    case kSelectAll: sql = "SELECT key, data FROM " + t + " ORDER BY rowid"; break;
    default: sql = "SELECT key, data FROM " + t + " WHERE key = ?1"; break;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    error = "table \"" + table + "\": " + ErrorText();
    sqlite3_finalize(st);
    return nullptr;
  }
  cache.emplace(table, st);
  return st;
}

bool KdDatabase::SelectAll(const std::string& table, std::vector<KdRecord>& out, std::string& error) {
  std::lock_guard lock(mutex_);
  out.clear();
  int code = 0;
  if (!UsableLocked(error) || !ReadyLocked(error, code)) return false;
  // Declared after the lock, so the statement is reset before the mutex is released.
  StatementUse use{Statement(kSelectAll, table, error)};
  if (!use.st) return false;
  int rc;
  while ((rc = sqlite3_step(use.st)) == SQLITE_ROW) out.push_back(ReadRecord(use.st));
  if (rc == SQLITE_DONE) return true;
  error = "reading table \"" + table + "\": " + ErrorText();
  // Rows read before the error are dropped, so a failed call gives no partial list.
  out.clear();
  return false;
}

bool KdDatabase::SelectKey(const std::string& table, const std::string& key, std::optional<KdRecord>& out,
                           std::string& error) {
  std::lock_guard lock(mutex_);
  out.reset();
  int code = 0;
  if (!UsableLocked(error) || !ReadyLocked(error, code)) return false;
  StatementUse use{Statement(kSelectKey, table, error)};
  if (!use.st) return false;
  sqlite3_bind_text64(use.st, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  int rc = sqlite3_step(use.st);
  if (rc == SQLITE_ROW) {
    out = ReadRecord(use.st);
    return true;
  }
  // No such key is a success with `out` left empty; false is kept for real errors.
  if (rc == SQLITE_DONE) return true;
  error = "reading table \"" + table + "\": " + ErrorText();
  return false;
}

// ---------------------------------------------------------------------------------------------

KdDatabase::Unit::Unit(KdDatabase& db) : db_(db), lock_(db.mutex_) {
  closed_ = db_.closed_;
  usable_ = db_.UsableLocked(error_);
  // An unusable database leaves the unit without a transaction, and Commit answers Other. A failed
  // setup or BEGIN instead leaves it usable but failed, so a file held elsewhere comes out of
  // Commit as Conflict.
  if (!usable_) return;
  int code = 0;
  std::string why;
  if (!db_.ReadyLocked(why, code)) {
    Fail(code, std::move(why));
    return;
  }
  int rc = db_.Run(db_.begin_);
  if (rc == SQLITE_OK) {
    in_transaction_ = true;
  } else {
    Fail(sqlite3_extended_errcode(db_.db_), "cannot begin a transaction: " + db_.ErrorText());
  }
}

KdDatabase::Unit::~Unit() {
  // Some errors, such as a full disk, make SQLite roll back by itself. Autocommit is then on again
  // and a ROLLBACK would fail, hence the check. lock_ is released after this body, so the rollback
  // runs under the lock.
  if (in_transaction_ && db_.db_ && !sqlite3_get_autocommit(db_.db_)) {
    db_.Run(db_.rollback_);
  }
}

KdResult KdDatabase::Unit::Fail(int code, std::string text) {
  // Later failures do not overwrite the first, which is the cause Commit should report.
  if (!failed_) {
    failed_ = Classify(code);
    error_ = std::move(text);
  }
  return *failed_;
}

void KdDatabase::Unit::Run(int kind, const std::string& table, const KdRecord* record, const char* what) {
  if (!usable_ || failed_) return;
  std::string error;
  StatementUse use{db_.Statement(kind, table, error)};
  if (!use.st) {
    // A statement that cannot be prepared is reported as Other, whatever SQLite's own code was.
    Fail(SQLITE_ERROR, std::string(what) + ": " + error);
    return;
  }
  if (record && !BindRecord(use.st, *record)) {
    Fail(sqlite3_extended_errcode(db_.db_), std::string(what) + " in table \"" + table + "\": " + db_.ErrorText());
    return;
  }
  int rc = sqlite3_step(use.st);
  if (rc != SQLITE_DONE) {
    // The message is built before `use` goes out of scope and resets the statement, so it still
    // describes this step.
    Fail(rc, std::string(what) + " in table \"" + table + "\": " + db_.ErrorText());
  }
}

void KdDatabase::Unit::Insert(const std::string& table, const KdRecord& r) { Run(kInsert, table, &r, "insert"); }
void KdDatabase::Unit::Replace(const std::string& table, const KdRecord& r) { Run(kReplace, table, &r, "replace"); }
void KdDatabase::Unit::Update(const std::string& table, const KdRecord& r) { Run(kUpdate, table, &r, "update"); }
void KdDatabase::Unit::DeleteAll(const std::string& table) { Run(kDeleteAll, table, nullptr, "delete"); }

KdResult KdDatabase::Unit::Commit(std::string& error) {
  if (!usable_) {
    error = error_;
    return KdResult::Other;
  }
  if (!failed_) {
    int rc = db_.Run(db_.commit_);
    if (rc == SQLITE_OK) {
      in_transaction_ = false;
      error.clear();
      return KdResult::Ok;
    }
    // A COMMIT that fails, for example as busy, can leave the transaction open, so it falls
    // through to the rollback below.
    Fail(sqlite3_extended_errcode(db_.db_), "commit: " + db_.ErrorText());
  }
  if (in_transaction_ && !sqlite3_get_autocommit(db_.db_)) {
    db_.Run(db_.rollback_);
  }
  // Tells the destructor that nothing is left to roll back. The lock itself is let go when the
  // unit is destroyed, not here.
  in_transaction_ = false;
  error = error_;
  return *failed_;
}

}  // namespace Vantor::LocalDb
