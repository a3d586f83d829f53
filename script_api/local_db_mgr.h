#pragma once
// LocalDbMgr: the scripts' local database (Vantor.LocalDb.LocalDbMgr). docs/services.md describes
// it for script authors.
//
// Writes go through a first-in, first-out queue of transactions, committed one at a time on the
// worker thread of GameStart::m_AsyncThreadTask; each result comes back through
// GameStart::m_MainThreadTask's queue on a later frame. A failed commit is retried at once until
// m_ErrorOccurMaxCnt failures (counted since construction or RestartConsumeTransaction), then
// localDbExceptionCB is called and the queue stops. Queries run on the worker too, outside the
// queue, in the order they are asked.
//
// Threads: every member is called on the main thread, where the queue, the flags and every
// callback live. A worker task holds only its own copies (the database object, the operations,
// the main-thread queue's shared handle, a handle to the manager that it never follows off the
// main thread); the database object's lock keeps the main thread from closing it under a commit
// or a read. Results for a queue that Clear emptied meanwhile are dropped (an epoch tells them
// apart). While a task is queued or running it counts as engine::BackgroundWork.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/callback.h"
#include "engine/lua/lua_env.h"
#include "engine/reflect/object.h"
#include "script_api/kd_database.h"
#include "script_api/local_db_transaction.h"

class AsyncThreadTask;
class MainThreadQueue;

namespace Vantor::LocalDb {

using QueryCallback = engine::Callback<void(std::vector<std::shared_ptr<DBKDItem>>)>;
using LuaQueryCallback = engine::Callback<void(engine::lua::LuaTable)>;
using KeyCallback = engine::Callback<void(std::shared_ptr<DBKDItem>)>;

class LocalDbMgr : public engine::Object, public std::enable_shared_from_this<LocalDbMgr> {
 public:
  LocalDbMgr();
  ~LocalDbMgr() override;

  bool CreateDB(int dbId);
  void SetDBRoot(const std::string& root);
  bool OpenDB();
  void CloseDB();
  void Clear();
  bool EnsureTable(const std::string& tableName);
  void DeleteDB();
  std::shared_ptr<LocalDbTransaction> CreatePureTransaction();
  int DoTransaction(std::shared_ptr<LocalDbTransaction> transaction, CommitCallback commitCB);
  void Query(const std::string& tableName, QueryCallback cb);
  void LuaQuery(const std::string& query, LuaQueryCallback cb);
  void QueryKey(const std::string& table, const std::string& key, KeyCallback cb);
  void RestartConsumeTransaction();

  int dbId = 1;
  int m_ErrorOccurMaxCnt = 3;
  std::string dbPath;
  CommitCallback localDbExceptionCB;
  CommitCallback localDbSuccessCB;

  // Shared with the worker's commit tasks: whether waiting for the main thread to handle a
  // result has lately been worth it (see WaitForHandOff).
  struct HandOff {
    std::atomic<int> commits{0};
    std::atomic<bool> worthwhile{true};
  };

  // For tests and diagnostics.
  std::size_t QueuedCount() const { return m_ListTransaction.size(); }
  bool InConsumeTransaction() const { return m_InConsumeTransaction; }
  int ErrorOccurCnt() const { return m_ErrorOccurCnt; }

 private:
  struct QueryResult {
    std::vector<KdRecord> records;
    std::optional<KdRecord> record;
    std::string error;
  };
  using QueryDone = std::function<void(QueryResult&)>;
  // What a worker task needs, taken on the main thread; false (with an error log) when
  // GameStart's worker or main-thread queue is missing.
  struct Route {
    AsyncThreadTask* worker = nullptr;
    std::shared_ptr<MainThreadQueue> queue;
  };
  bool GetRoute(Route& route, const char* what) const;
  // A handle that worker tasks carry back to the main thread. Followed there, it keeps the
  // manager alive while its callbacks run (a script may let go of it inside one).
  struct Self {
    std::weak_ptr<LocalDbMgr> owner;  // when the manager is owned by a shared_ptr (scripts' are)
    engine::Ref<LocalDbMgr> ref;
    std::shared_ptr<LocalDbMgr> Lock(LocalDbMgr*& raw) const {
      std::shared_ptr<LocalDbMgr> strong = owner.lock();
      raw = strong ? strong.get() : ref.Get();
      return strong;
    }
  };
  Self MakeSelf() { return Self{weak_from_this(), engine::Ref<LocalDbMgr>(this)}; }

  void ConsumeTransaction();
  void OnCommitResult(std::uint64_t epoch, std::uint64_t commit, int code, const std::string& errorMsg);
  // The commit task found no usable database and committed nothing.
  void OnCommitWithoutResult(std::uint64_t epoch, std::uint64_t commit);
  // False when a callback raised an error (the queue then waits for RestartConsumeTransaction).
  bool TranscationSuccessCB(const TransactionItem& item, int id);
  void StartQuery(const char* what, std::string table, std::string key, bool by_key, QueryDone done);
  void OnQueryResult(std::uint64_t query, QueryResult& result);

  std::shared_ptr<KdDatabase> dbSession;  // the opened database; null before OpenDB and after Clear
  std::shared_ptr<KdDatabase> db;
  std::deque<std::unique_ptr<TransactionItem>> m_ListTransaction;
  bool m_InConsumeTransaction = false;
  int m_ErrorOccurCnt = 0;

  std::uint64_t epoch_ = 0;       // raised by Clear: results of earlier commits are stale
  std::uint64_t commit_seq_ = 0;  // numbers each commit handed to the worker
  std::uint64_t in_flight_ = 0;   // the commit whose result is awaited, 0 for none
  std::uint64_t restart_after_ = 0;  // the commit in flight when RestartConsumeTransaction came
  std::uint64_t query_seq_ = 0;
  std::unordered_map<std::uint64_t, QueryDone> pending_queries_;
  std::shared_ptr<HandOff> handoff_ = std::make_shared<HandOff>();
};

}  // namespace Vantor::LocalDb
