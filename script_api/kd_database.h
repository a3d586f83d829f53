#pragma once
// KdDatabase: the key/data store under the local database service, on SQLite.
//
// A database of id N is the file "db<N>.box" in the root folder given to SetRoot (process-wide,
// read when the database object is made), with its rollback journal "db<N>.box.swp" (see
// box_vfs.h). The journal is kept between commits (journal mode PERSIST, never WAL) and every
// commit is synced (synchronous FULL): a commit that succeeds is on disk, and a commit cut short
// by a crash is rolled back when the file is next opened.
//
// Every table holds records (key TEXT PRIMARY KEY, data BLOB). Table names are quoted as
// identifiers and every value is bound, so no name or value changes what a statement does; a
// name that cannot be a table (empty, with a NUL, or SQLite's reserved "sqlite_" prefix) is
// refused with an error.
//
// Another connection holding the file (a second app on the same folder) is waited for up to
// kBusyTimeoutMs, SQLite's busy timeout, and then reported as a conflict. Open does not wait for
// it: when the file is held at that moment, the look at the file and the tables are left to the
// first unit of work or read, which waits for it as usual (see SetupPending).
//
// Threads: every member may be called from any thread. One lock guards the connection: a unit of
// work holds it from its start until it is committed or dropped, so the database is never closed
// under a commit or a read (Close waits for them).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/reflect/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Vantor::LocalDb {

// Results of a commit, as the service reports them to the scripts.
enum class KdResult { Ok, Conflict, Duplicate, Other };

struct KdRecord {
  std::string key;
  engine::Bytes data;
};

class KdDatabase {
 public:
  static constexpr int kBusyTimeoutMs = 1000;

  static void SetRoot(std::string folder);
  static std::string Root();
  // The refusal text for a table name that cannot be used, or empty when it can.
  static std::string CheckTableName(std::string_view name);

  // The file is "db<id>.box" in the root folder, or in `folder_without_root` while no root is set.
  explicit KdDatabase(std::int64_t id, const std::string& folder_without_root = {});
  ~KdDatabase();
  KdDatabase(const KdDatabase&) = delete;
  KdDatabase& operator=(const KdDatabase&) = delete;

  std::int64_t Id() const { return id_; }
  const std::string& FilePath() const { return path_; }

  // Declares a table; it is created when the database opens (at once when it is open). False,
  // with the reason in `error`, for a refused name or when creating it fails.
  bool DeclareTable(const std::string& name, std::string& error);

  // Opens (creating the folder and the file when missing), applies the settings and creates the
  // declared tables. False, with the reason, when the file cannot be opened or is not a database
  // (`damaged` tells the second case apart); the database then stays unopened and may be opened
  // again. True with SetupPending() when another connection holds the file.
  bool Open(std::string& error, bool* damaged = nullptr);
  bool IsOpen() const;
  // Open found the file held by another connection: the settings, the look at the file and the
  // tables wait for the first unit of work or read.
  bool SetupPending() const;
  // True once Close has run (a database never opened is not closed).
  bool IsClosed() const;
  void Close();

  // One unit of work: begins a transaction; the operations are applied inside it and Commit
  // makes them durable. The first failing operation is remembered, the rest are skipped, and
  // Commit then rolls back and reports it. Dropped without Commit, it rolls back.
  class Unit {
   public:
    explicit Unit(KdDatabase& db);
    ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    // False when the database is closed or not open (the reason in Error()).
    bool Usable() const { return usable_; }
    // True when the database had been closed when the unit began.
    bool Closed() const { return closed_; }
    const std::string& Error() const { return error_; }

    void Insert(const std::string& table, const KdRecord& record);
    void Replace(const std::string& table, const KdRecord& record);
    void Update(const std::string& table, const KdRecord& record);
    void DeleteAll(const std::string& table);
    KdResult Commit(std::string& error);

   private:
    void Run(int kind, const std::string& table, const KdRecord* record, const char* what);
    KdResult Fail(int code, std::string text);

    KdDatabase& db_;
    std::unique_lock<std::mutex> lock_;
    bool usable_ = false;
    bool closed_ = false;
    bool in_transaction_ = false;
    std::optional<KdResult> failed_;
    std::string error_;
  };

  // Every record of a table, in the order the records were last written.
  bool SelectAll(const std::string& table, std::vector<KdRecord>& out, std::string& error);
  // The record of `key`, or none.
  bool SelectKey(const std::string& table, const std::string& key, std::optional<KdRecord>& out,
                 std::string& error);

 private:
  enum Kind { kInsert, kReplace, kUpdate, kDeleteAll, kSelectAll, kSelectKey, kKinds };
  // The cached statement of `kind` on `table`; null (with the reason) when it cannot be prepared.
  sqlite3_stmt* Statement(int kind, const std::string& table, std::string& error);
  bool Exec(const char* sql, std::string& error);
  // Exec's result code (SQLITE_OK or the error), with the reason in `error`.
  int ExecCode(const char* sql, std::string& error);
  // The settings, the look at the whole file and the declared tables; SQLITE_OK or the code of
  // what failed (SQLITE_CORRUPT for a file the look finds damaged), with the reason in `error`.
  int SetupLocked(std::string& error);
  // Runs a setup left pending by Open; false with the reason when it fails again.
  bool ReadyLocked(std::string& error, int& code);
  // Runs one of the prepared transaction statements; the result code.
  int Run(sqlite3_stmt* st);
  bool CreateTable(const std::string& name, std::string& error);
  bool UsableLocked(std::string& error) const;
  void CloseLocked();
  std::string ErrorText() const;

  const std::int64_t id_;
  const std::string path_;
  mutable std::mutex mutex_;
  sqlite3* db_ = nullptr;
  bool closed_ = false;
  bool setup_pending_ = false;
  std::vector<std::string> tables_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_[kKinds];  // by table name
  sqlite3_stmt* begin_ = nullptr;  // BEGIN IMMEDIATE, COMMIT, ROLLBACK, prepared once
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace Vantor::LocalDb
