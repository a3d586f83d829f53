// Throughput of the local database service: 10,000 transactions of 10 replaces each through
// LocalDbMgr (queued at once, committed one at a time on the worker thread, each result handed
// back on the main thread, frames stepped as fast as possible), against the same statements run
// straight through SQLite in transactions of the same size with the same settings (journal mode
// PERSIST, synchronous FULL). The reported time is the LocalDbMgr run; the counters give both
// throughputs and their ratio (aim: at least 0.8), over all iterations and best against best.
//
// The files live in /dev/shm when it exists, so the figure is the service's own cost rather than
// the disk's sync time (which both sides pay alike); LOCAL_DB_BENCH_DIR chooses another folder.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_start.h"
#include "script_api/local_db_mgr.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Vantor::LocalDb::DBKDItem;
using Vantor::LocalDb::LocalDbMgr;

constexpr int kTransactions = 10000;
constexpr int kReplaces = 10;

fs::path Folder() {
  if (const char* dir = std::getenv("LOCAL_DB_BENCH_DIR"); dir && *dir) return dir;
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("local_db_bench_" + std::to_string(::getpid()));
}

std::string Key(int t, int r) { return "key_" + std::to_string(t) + "_" + std::to_string(r); }
const engine::Bytes& Data() {
  static const engine::Bytes data(100, 'd');
  return data;
}

double ThroughLocalDbMgr(const fs::path& root) {
  fs::remove_all(root);
  engine::EngineOptions options;
  options.persistent_data_path = (root / "persistent").string();
  auto engine = std::make_unique<engine::Engine>(std::move(options));
  engine::GameObject* tasks = engine::GameObject::Create("Tasks");
  GameStart::m_AsyncThreadTask = tasks->AddComponent<AsyncThreadTask>();
  GameStart::m_MainThreadTask = tasks->AddComponent<MainThreadTask>();
  auto mgr = std::make_shared<LocalDbMgr>();
  mgr->SetDBRoot(root.string());
  if (!mgr->CreateDB(1) || !mgr->EnsureTable("t") || !mgr->OpenDB()) throw std::runtime_error("cannot open");

  int done = 0, failed = 0;
  auto start = Clock::now();
  for (int t = 0; t < kTransactions; ++t) {
    auto tx = mgr->CreatePureTransaction();
    for (int r = 0; r < kReplaces; ++r) {
      DBKDItem item(Key(t, r), Data());
      tx->Replace("t", &item);
    }
    mgr->DoTransaction(tx, [&](int, int code, std::string) { ++(code == 0 ? done : failed); });
  }
  while (done + failed < kTransactions) engine->Step(1.0 / 60.0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (failed) throw std::runtime_error("commits failed");
  GameStart::m_AsyncThreadTask->WaitThreadStop();
  mgr.reset();
  engine.reset();
  fs::remove_all(root);
  return seconds;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

double ThroughRawSqlite(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root);
  sqlite3* db = nullptr;
  Check(sqlite3_open((root / "raw.db").c_str(), &db), db);
  Check(sqlite3_exec(db, "PRAGMA journal_mode=PERSIST", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS \"t\" (key TEXT PRIMARY KEY NOT NULL, data BLOB)", nullptr,
                     nullptr, nullptr),
        db);
  auto start = Clock::now();
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO \"t\" (key, data) VALUES (?1, ?2)", -1, &st, nullptr), db);
  for (int t = 0; t < kTransactions; ++t) {
    Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int r = 0; r < kReplaces; ++r) {
      std::string key = Key(t, r);
      sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_blob(st, 2, Data().data(), static_cast<int>(Data().size()), SQLITE_STATIC);
      Check(sqlite3_step(st), db);
      sqlite3_reset(st);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(st);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_close(db);
  fs::remove_all(root);
  return seconds;
}

void BM_LocalDb(benchmark::State& state) {
  engine::Log::SetStderrEnabled(false);
  fs::path root = Folder();
  double mgr = 0, raw = 0;
  double mgr_best = 1e30, raw_best = 1e30;
  for (auto _ : state) {
    double t = ThroughLocalDbMgr(root / "mgr");
    double r = ThroughRawSqlite(root / "raw");
    mgr += t;
    raw += r;
    mgr_best = std::min(mgr_best, t);
    raw_best = std::min(raw_best, r);
    state.SetIterationTime(t);
  }
  fs::remove_all(root);
  double n = static_cast<double>(state.iterations()) * kTransactions;
  // Throughput of LocalDbMgr over that of raw SQLite: over all iterations, and of the best
  // iteration of each side (which leaves out most of what other load on the machine costs).
  double ratio = mgr > 0 ? raw / mgr : 0;
  double ratio_best = raw_best / mgr_best;
  state.counters["mgr_tx_per_s"] = n / mgr;
  state.counters["raw_tx_per_s"] = n / raw;
  state.counters["ratio"] = ratio;
  state.counters["ratio_best"] = ratio_best;
  engine::Log::SetStderrEnabled(true);
  engine::Log::Info(engine::Format(
      "local_db: LocalDbMgr / raw SQLite throughput = {0} over all iterations, {1} best against best (aim: at least 0.8)",
      ratio, ratio_best));
}

}  // namespace

int main(int argc, char** argv) {
  // On a disk every commit waits for its syncs (about 100 s per side): one iteration is enough.
  bool on_disk = std::getenv("LOCAL_DB_BENCH_DIR") != nullptr;
  benchmark::RegisterBenchmark("BM_LocalDb", BM_LocalDb)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(on_disk ? 1 : 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
