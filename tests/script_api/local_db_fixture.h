#pragma once
// A fresh engine per test with the worker thread and the main-thread queue stored in GameStart,
// a LocalDbMgr whose files live in the test's folder, and a record of every callback. Frames
// wait for the worker first (its tasks count as background work), so each frame hands back the
// results of the commits and queries started before it.

#include <sqlite3.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_start.h"
#include "script_api/local_db_mgr.h"
#include "tests/support/engine_fixture.h"

namespace local_db_test {

namespace fs = std::filesystem;
using Vantor::LocalDb::DBKDItem;
using Vantor::LocalDb::LocalDbMgr;
using Vantor::LocalDb::LocalDbTransaction;

inline engine::Bytes B(std::string_view s) { return engine::Bytes(s.begin(), s.end()); }
inline std::string S(const engine::Bytes& b) { return std::string(b.begin(), b.end()); }

// One callback call: which callback, (transaction id, result code, error text).
struct Call {
  std::string which;
  int id;
  int code;
  std::string msg;
};

// A second connection to a database file, straight through SQLite, for checking and for holding
// locks against the service.
class RawDb {
 public:
  explicit RawDb(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  bool Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // The single text value of a query, or "<none>".
  std::string One(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 0)) : "<null>";
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class LocalDbTest : public testing_support::EngineTest {
 protected:
  LocalDbTest() {
    wait_for_background_work_ = true;
    tasks_ = engine::GameObject::Create("Tasks");
    GameStart::m_AsyncThreadTask = tasks_->AddComponent<AsyncThreadTask>();
    GameStart::m_MainThreadTask = tasks_->AddComponent<MainThreadTask>();
    root_ = dir_.Path() / "persistent" / "DB";
    mgr_ = std::make_shared<LocalDbMgr>();
    mgr_->SetDBRoot(root_.string());
    mgr_->localDbSuccessCB = Recorder("success");
    mgr_->localDbExceptionCB = Recorder("exception");
  }
  ~LocalDbTest() override {
    mgr_.reset();
    if (AsyncThreadTask* w = GameStart::m_AsyncThreadTask.Get()) w->WaitThreadStop();
    GameStart::m_AsyncThreadTask = nullptr;
    GameStart::m_MainThreadTask = nullptr;
  }

  // CreateDB, EnsureTable for each table, OpenDB.
  void Open(int id = 1, std::initializer_list<const char*> tables = {"t"}) {
    ASSERT_TRUE(mgr_->CreateDB(id));
    for (const char* t : tables) ASSERT_TRUE(mgr_->EnsureTable(t));
    ASSERT_TRUE(mgr_->OpenDB());
  }
  fs::path File(int id = 1) const { return root_ / ("db" + std::to_string(id) + ".box"); }

  Vantor::LocalDb::CommitCallback Recorder(std::string which) {
    return [this, which](int id, int code, std::string msg) { calls_.push_back({which, id, code, msg}); };
  }
  // A transaction of Replace operations on table "t".
  std::shared_ptr<LocalDbTransaction> Replaces(std::initializer_list<std::pair<const char*, const char*>> kv) {
    auto tx = mgr_->CreatePureTransaction();
    for (auto [k, v] : kv) {
      DBKDItem item(k, B(v));
      tx->Replace("t", &item);
    }
    return tx;
  }
  int Do(std::shared_ptr<LocalDbTransaction> tx) { return mgr_->DoTransaction(std::move(tx), Recorder("commit")); }

  // The records of a table as "key=data" in list order, through Query.
  std::vector<std::string> Records(const std::string& table = "t") {
    std::vector<std::string> out;
    bool done = false;
    mgr_->Query(table, [&](std::vector<std::shared_ptr<DBKDItem>> items) {
      for (auto& i : items) out.push_back(i->key + "=" + S(i->data));
      done = true;
    });
    Frame();
    EXPECT_TRUE(done);
    return out;
  }

  std::size_t LogCount(std::string_view text) const {
    std::size_t n = 0;
    for (const auto& e : log_.Entries()) n += e.message.find(text) != std::string::npos;
    return n;
  }

  engine::GameObject* tasks_ = nullptr;
  fs::path root_;
  std::shared_ptr<LocalDbMgr> mgr_;
  std::vector<Call> calls_;
};

}  // namespace local_db_test
