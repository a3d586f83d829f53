#include "script_api/local_db_mgr.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/application.h"
#include "engine/core/file_util.h"
#include "engine/core/background_work.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_start.h"
#include "host/lua_manager.h"

namespace Vantor::LocalDb {
namespace {

using engine::Log;

// Calls a script callback; false, with the error logged, when it raised one.
// `what` names the callback in the log line; it is only made when one is written.
template <class Name, class F>
bool Guarded(Name&& what, F&& call) {
  try {
    call();
    return true;
  } catch (const engine::lua::LuaException& e) {
    // A script error carries its own stack trace, put on a new line when there is one.
    Log::Error("LocalDbMgr: " + std::string(what()) + " raised an error: " + e.Message() +
               (e.StackTrace().empty() ? "" : "\n" + e.StackTrace()));
  } catch (const std::exception& e) {
    Log::Error("LocalDbMgr: " + std::string(what()) + " raised an error: " + e.what());
  }
  return false;
}

// After posting a commit's result, the worker waits a little for the main thread to handle it:
// when frames follow each other quickly, the next commit is then queued before the worker would
// go to sleep, and it starts without a wake-up. When the main thread is slower than the bound
// (an app at 30 frames per second handles results once a frame), waiting is stopped and only
// tried again every 8th commit.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The counter's old value decides, so commit 0 always waits. After a wait that ran out, say at n =
// 8, commits 9 to 15 return at once and 16 tries again; one success there makes every commit wait
// again.
void WaitForHandOff(LocalDbMgr::HandOff& state, const std::atomic<bool>& handled) {
  constexpr auto kBound = std::chrono::microseconds(200);
  int n = state.commits.fetch_add(1, std::memory_order_relaxed);
  if (!state.worthwhile.load(std::memory_order_relaxed) && n % 8 != 0) return;
  auto until = std::chrono::steady_clock::now() + kBound;
  bool in_time = false;
  // The acquire load pairs with the release store made after OnCommitResult, so once it reads
  // true, everything done there is visible here.
  while (!(in_time = handled.load(std::memory_order_acquire)) && std::chrono::steady_clock::now() < until) {
    CpuRelax();  // not a yield: on a busy machine a yield gives the core away for a whole time slice
  }
  state.worthwhile.store(in_time, std::memory_order_relaxed);
}

std::string StallNote() {
  return " The transaction queue waits until RestartConsumeTransaction is called.";
}

}  // namespace

LocalDbMgr::LocalDbMgr() : dbPath(engine::Application::PersistentDataPath() + "/DB") {}

LocalDbMgr::~LocalDbMgr() = default;

// Only makes the object; OpenDB opens it. Transactions still queued go to the new database, since
// db is read when each is handed to the worker. A commit already handed over keeps the old, closed
// object and stalls the queue if it had not begun.
bool LocalDbMgr::CreateDB(int id) {
  // A database still open is closed first, so its file and lock are not left behind.
  if (db) db->Close();
  db = std::make_shared<KdDatabase>(id, dbPath);  // dbPath while SetDBRoot has not been called
  dbSession.reset();  // the old session belonged to the old database
  dbId = id;
  return true;
}

void LocalDbMgr::SetDBRoot(const std::string& root) { KdDatabase::SetRoot(root); }

bool LocalDbMgr::OpenDB() {
  if (!db) {
    Log::Error("LocalDbMgr: OpenDB was called before CreateDB; call CreateDB(dbId) first.");
    return false;
  }
  std::string error;
  bool damaged = false;
  if (db->Open(error, &damaged)) {
    dbSession = db;
    if (db->SetupPending()) {
      Log::Warning("LocalDbMgr: " + db->FilePath() +
                   " is in use by another connection (another app on the same folder?). Commits and queries "
                   "wait for it up to " + std::to_string(KdDatabase::kBusyTimeoutMs) +
                   " ms each; a commit that still finds it held reports CONFLICT (10).");
    }
    return true;
  }
  dbSession.reset();
  Log::Error("LocalDbMgr: OpenDB failed: " + error +
             (damaged ? ". Restore the file, or remove it with DeleteDB to start an empty database." : "."));
  return false;
}

// The object stays in db and dbSession. A commit that finds it closed gives no result, and the
// queue then stalls with its head kept.
void LocalDbMgr::CloseDB() {
  if (db) db->Close();
}

void LocalDbMgr::Clear() {
  localDbExceptionCB = nullptr;
  localDbSuccessCB = nullptr;
  m_ListTransaction.clear();
  if (db) db->Close();
  dbSession.reset();
  ++epoch_;  // a commit still in flight belongs to the emptied queue: its result is dropped
  restart_after_ = 0;
  if (in_flight_ != 0) {
    in_flight_ = 0;
    m_InConsumeTransaction = false;
  }
}

// Needs only the object made by CreateDB; whether it is open is not tested here.
bool LocalDbMgr::EnsureTable(const std::string& tableName) {
  if (!db) {
    Log::Warning("LocalDbMgr: DB not open");
    return false;
  }
  std::string error;
  if (db->DeclareTable(tableName, error)) return true;
  Log::Error("LocalDbMgr: EnsureTable(\"" + tableName + "\") failed: " + error);
  return false;
}

// Closes first so that the files are no longer in use. With dbId 1 the names are db1.box and
// db1.box.swp; a file that does not exist is no error for remove, so nothing is logged for it.
void LocalDbMgr::DeleteDB() {
  CloseDB();
  std::string base = dbPath + "/db" + std::to_string(dbId) + ".box";
  for (const std::string& file : {base, base + ".swp"}) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec) Log::Error("LocalDbMgr: DeleteDB could not delete " + file + ": " + ec.message());
  }
}

std::shared_ptr<LocalDbTransaction> LocalDbMgr::CreatePureTransaction() {
  return std::make_shared<LocalDbTransaction>();
}

// Returns the id before the commit has happened; the outcome comes later through the callbacks.
// Operations are read when the transaction is handed to the worker, so those added while it waits
// behind others are committed too.
int LocalDbMgr::DoTransaction(std::shared_ptr<LocalDbTransaction> transaction, CommitCallback commitCB) {
  if (!transaction) {
    throw std::invalid_argument("LocalDbMgr.DoTransaction needs a LocalDbTransaction; nil was given");
  }
  int id = transaction->m_TransactionHandleID;
  if (transaction->ActionCount() == 0) {
    Log::Warning("LocalDbMgr: transaction " + std::to_string(id) +
                 " has no operations; it is committed all the same and changes nothing.");
  }
  m_ListTransaction.push_back(std::make_unique<TransactionItem>(std::move(transaction), std::move(commitCB)));
  ConsumeTransaction();
  return id;
}

// The queue is taken as a shared handle because the worker task posts to it later; the worker
// pointer is used only at once, on the main thread.
bool LocalDbMgr::GetRoute(Route& route, const char* what) const {
  route.worker = GameStart::m_AsyncThreadTask.Get();
  MainThreadTask* main = GameStart::m_MainThreadTask.Get();
  if (route.worker && main) {
    route.queue = main->GetQueue();
    return true;
  }
  Log::Error(std::string("LocalDbMgr: ") + what +
             " needs the worker thread and the main-thread queue: store an AsyncThreadTask in "
             "GameStart.m_AsyncThreadTask and a MainThreadTask in GameStart.m_MainThreadTask first.");
  return false;
}

void LocalDbMgr::ConsumeTransaction() {
  if (m_InConsumeTransaction) return;
  if (m_ErrorOccurCnt >= m_ErrorOccurMaxCnt) {
    Log::Error("LocalDbMgr: try ConsumeTransaction on m_ErrorOccurCnt more than maxRetryTransactionCnt:" +
               std::to_string(m_ErrorOccurMaxCnt));
    return;
  }
  if (m_ListTransaction.empty()) return;
  Route route;
  if (!GetRoute(route, "committing a transaction")) return;  // stays idle: the next call tries again

  m_InConsumeTransaction = true;
  const TransactionItem& head = *m_ListTransaction.front();
  in_flight_ = ++commit_seq_;
  auto work = std::make_shared<engine::BackgroundWork::Token>(engine::BackgroundWork::Begin());
  route.worker->AsyncRun([database = db, actions = head.boxTransaction->Snapshot(), queue = route.queue,
                          self = MakeSelf(), epoch = epoch_, commit = in_flight_,
                          id = head.boxTransaction->m_TransactionHandleID, work, handoff = handoff_] {
    int code = 0;
    std::string errorMsg;
    bool done = false;
    try {
      if (database && !database->IsClosed()) {
        KdDatabase::Unit cube(*database);  // closed meanwhile: the unit says so
        if (!cube.Closed()) {
          code = LocalDbTransaction::Commit(*actions, cube, errorMsg);
          done = true;
        }
      }
      if (!done) Log::Error("LocalDbMgr: 数据库已关闭");
    } catch (...) {  // the unit has rolled back; nothing is reported, as for a closed database
      Log::Exception(std::current_exception(),
                     "LocalDbMgr: committing transaction " + std::to_string(id) + " raised an exception");
    }
    if (done) {
      auto handled = std::make_shared<std::atomic<bool>>(false);
      queue->Post([self, epoch, commit, code, errorMsg, handled] {
        LocalDbMgr* m = nullptr;
        auto hold = self.Lock(m);
        if (m) m->OnCommitResult(epoch, commit, code, errorMsg);
        handled->store(true, std::memory_order_release);
      });
      work->Done();
      WaitForHandOff(*handoff, *handled);
    } else {
      // No result: the queue stays stalled, and RestartConsumeTransaction may commit the head again.
      queue->Post([self, epoch, commit] {
        LocalDbMgr* m = nullptr;
        auto hold = self.Lock(m);
        if (m) m->OnCommitWithoutResult(epoch, commit);
      });
    }
    work->Done();
  });
}

void LocalDbMgr::OnCommitResult(std::uint64_t epoch, std::uint64_t commit, int code, const std::string& errorMsg) {
  if (epoch != epoch_ || commit != in_flight_) return;  // for a queue that Clear has emptied
  in_flight_ = 0;
  restart_after_ = 0;  // a restart asked for meanwhile: this result moves the queue on
  if (code != 0) {
    ++m_ErrorOccurCnt;
    Log::Error("LocalDbMgr: LocalDb retCode:" + std::to_string(code) + "   errorMsg:" + errorMsg);
    if (m_ErrorOccurCnt >= m_ErrorOccurMaxCnt) {
      if (localDbExceptionCB) {
        int id = m_ListTransaction.empty() ? 0 : m_ListTransaction.front()->boxTransaction->m_TransactionHandleID;
        CommitCallback cb = localDbExceptionCB;
        if (!Guarded([&] { return "localDbExceptionCB of transaction " + std::to_string(id); },
                     [&] { cb(id, code, errorMsg); })) {
          Log::Error("LocalDbMgr: transaction " + std::to_string(id) + " was not committed." + StallNote());
          return;
        }
      }
      if (in_flight_ == 0) m_InConsumeTransaction = false;  // unless the callback restarted the queue
      return;
    }
    m_InConsumeTransaction = false;
    ConsumeTransaction();
    return;
  }
  std::unique_ptr<TransactionItem> item = std::move(m_ListTransaction.front());
  m_ListTransaction.pop_front();
  if (!TranscationSuccessCB(*item, item->boxTransaction->m_TransactionHandleID)) return;
  if (in_flight_ == 0) {
    m_InConsumeTransaction = false;
    ConsumeTransaction();
  }
}

// The manager-wide callback runs before the transaction's own. An error in the first skips the
// second and leaves the queue stalled, though the data is committed.
bool LocalDbMgr::TranscationSuccessCB(const TransactionItem& item, int id) {
  auto call = [id](const CommitCallback& cb, const char* which) {
    CommitCallback hold = cb;  // the callback may replace itself
    if (Guarded([&] { return std::string(which) + " of transaction " + std::to_string(id); },
                [&] { hold(id, 0, ""); })) {
      return true;
    }
    Log::Error("LocalDbMgr: transaction " + std::to_string(id) + " is committed." + StallNote());
    return false;
  };
  if (localDbSuccessCB && !call(localDbSuccessCB, "localDbSuccessCB")) return false;
  if (item.commitCB && !call(item.commitCB, "the commit callback")) return false;
  return true;
}

void LocalDbMgr::RestartConsumeTransaction() {
  m_ErrorOccurCnt = 0;
  // A commit still in flight is not started a second time: its result moves the queue on, or,
  // when it comes back without one (the database was closed under it), the restart happens then.
  if (in_flight_ != 0) {
    restart_after_ = in_flight_;
    return;
  }
  m_InConsumeTransaction = false;
  ConsumeTransaction();
}

void LocalDbMgr::OnCommitWithoutResult(std::uint64_t epoch, std::uint64_t commit) {
  if (epoch != epoch_ || commit != in_flight_) return;
  in_flight_ = 0;
  if (restart_after_ != commit) return;  // stalled until RestartConsumeTransaction
  restart_after_ = 0;
  m_InConsumeTransaction = false;
  ConsumeTransaction();
}

// ---------------------------------------------------------------------------------------------
// Queries

void LocalDbMgr::StartQuery(const char* what, std::string table, std::string key, bool by_key, QueryDone done) {
  Route route;
  if (!GetRoute(route, what)) return;
  std::uint64_t id = ++query_seq_;
  // The callback waits here on the main thread; only its number travels to the worker.
  pending_queries_.emplace(id, std::move(done));
  auto work = std::make_shared<engine::BackgroundWork::Token>(engine::BackgroundWork::Begin());
  route.worker->AsyncRun([database = dbSession, table = std::move(table), key = std::move(key), by_key,
                          queue = route.queue, self = MakeSelf(), id, what, work] {
    auto result = std::make_shared<QueryResult>();
    try {
      if (!database) {
        result->error = "the database is not open; call CreateDB, EnsureTable and OpenDB first";
      } else if (by_key) {
        database->SelectKey(table, key, result->record, result->error);
      } else {
        database->SelectAll(table, result->records, result->error);
      }
    } catch (const std::exception& e) {
      result->error = e.what();
    }
    if (!result->error.empty()) result->error = std::string(what) + " failed: " + result->error;
    queue->Post([self, id, result] {
      LocalDbMgr* m = nullptr;
      auto hold = self.Lock(m);
      if (m) m->OnQueryResult(id, *result);
    });
    work->Done();
  });
}

// Removed from the map before the call, because the callback may start another query and so change
// the map. A failed query still calls back.
void LocalDbMgr::OnQueryResult(std::uint64_t query, QueryResult& result) {
  auto it = pending_queries_.find(query);
  if (it == pending_queries_.end()) return;
  QueryDone done = std::move(it->second);
  pending_queries_.erase(it);
  if (!result.error.empty()) Log::Error("LocalDbMgr: " + result.error + "; the callback gets no records.");
  Guarded([] { return "a query callback"; }, [&] { done(result); });
}

void LocalDbMgr::Query(const std::string& tableName, QueryCallback cb) {
  if (!cb) throw std::invalid_argument("LocalDbMgr.Query needs a callback");
  StartQuery("Query", tableName, {}, false, [cb = std::move(cb)](QueryResult& r) {
    std::vector<std::shared_ptr<DBKDItem>> items;
    items.reserve(r.records.size());
    for (auto& rec : r.records) items.push_back(std::make_shared<DBKDItem>(std::move(rec.key), std::move(rec.data)));
    cb(std::move(items));
  });
}

// The query text is used as a table name, as in Query. The Lua table is made inside the callback,
// which runs on the main thread, with record keys as its keys.
void LocalDbMgr::LuaQuery(const std::string& query, LuaQueryCallback cb) {
  if (!cb) throw std::invalid_argument("LocalDbMgr.LuaQuery needs a callback");
  StartQuery("LuaQuery", query, {}, false, [cb = std::move(cb)](QueryResult& r) {
    LuaManager* lua = LuaManager::Instance();
    engine::lua::LuaEnv* env = lua ? lua->LuaEnv() : nullptr;
    if (!env) {
      Log::Error("LocalDbMgr: LuaQuery has no Lua environment to make its table in (LuaManager has none); "
                 "the callback gets nil.");
      cb(engine::lua::LuaTable());
      return;
    }
    engine::lua::LuaTable table = env->NewTable();
    for (auto& rec : r.records) table.Set(rec.key, engine::Value(std::move(rec.data)));
    cb(std::move(table));
  });
}

void LocalDbMgr::QueryKey(const std::string& table, const std::string& key, KeyCallback cb) {
  if (!cb) throw std::invalid_argument("LocalDbMgr.QueryKey needs a callback");
  StartQuery("QueryKey", table, key, true, [cb = std::move(cb)](QueryResult& r) {
    // Null stands for any result without a record; if the query failed, OnQueryResult has also
    // logged an error.
    cb(r.record ? std::make_shared<DBKDItem>(std::move(r.record->key), std::move(r.record->data)) : nullptr);
  });
}

}  // namespace Vantor::LocalDb

using Vantor::LocalDb::LocalDbMgr;

namespace {

// The database folder a script names (SetDBRoot, dbPath) lies inside the persistent data folder;
// anything else is refused with a Lua error. An empty root of SetDBRoot puts dbPath back in use.
const std::string& ScriptDbFolder(const std::string& folder, const char* what, bool empty_allowed) {
  if ((empty_allowed && folder.empty()) ||
      engine::IsInsideFolder(folder, engine::Application::PersistentDataPath())) {
    return folder;
  }
  throw std::invalid_argument("LocalDbMgr." + std::string(what) + ": the folder '" + folder +
                              "' is refused: the database's files stay inside the persistent data folder (" +
                              engine::Application::PersistentDataPath() + ")");
}

}  // namespace

ENGINE_REGISTER_CLASS(LocalDbMgr, "Vantor.LocalDb.LocalDbMgr") {
  c.Constructor<>();
  c.Method("CreateDB", &LocalDbMgr::CreateDB);
  c.Method("SetDBRoot",
           [](LocalDbMgr& self, std::string root) { self.SetDBRoot(ScriptDbFolder(root, "SetDBRoot", true)); });
  c.Method("OpenDB", &LocalDbMgr::OpenDB);
  c.Method("CloseDB", &LocalDbMgr::CloseDB);
  c.Method("Clear", &LocalDbMgr::Clear);
  c.Method("EnsureTable", &LocalDbMgr::EnsureTable);
  c.Method("DeleteDB", &LocalDbMgr::DeleteDB);
  c.Method("CreatePureTransaction", &LocalDbMgr::CreatePureTransaction);
  c.Method("DoTransaction", &LocalDbMgr::DoTransaction);
  c.Method("Query", &LocalDbMgr::Query);
  c.Method("LuaQuery", &LocalDbMgr::LuaQuery);
  c.Method("QueryKey", &LocalDbMgr::QueryKey);
  c.Method("RestartConsumeTransaction", &LocalDbMgr::RestartConsumeTransaction);
  c.Field("dbId", &LocalDbMgr::dbId);
  c.Field("m_ErrorOccurMaxCnt", &LocalDbMgr::m_ErrorOccurMaxCnt);
  c.Property(
      "dbPath", [](LocalDbMgr& self) { return self.dbPath; },
      [](LocalDbMgr& self, std::string path) { self.dbPath = ScriptDbFolder(path, "dbPath", false); });
  c.Field("localDbExceptionCB", &LocalDbMgr::localDbExceptionCB);
  c.Field("localDbSuccessCB", &LocalDbMgr::localDbSuccessCB);
}
