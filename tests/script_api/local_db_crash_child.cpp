// The crash test's child: commits a stream of transactions through LocalDbMgr, as the app does
// (worker thread, results on the main thread), and writes the number of each transaction that
// was reported committed to its standard output, until it is killed.
//
//   local_db_crash_child <root folder> <first transaction number>
//
// Transaction n replaces the records "n_0" .. "n_4" (each CrashRecordData(n, j)) and "last" (n).

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "foundation/async_thread_task.h"
#include "foundation/main_thread_task.h"
#include "host/game_start.h"
#include "script_api/local_db_mgr.h"
#include "tests/script_api/local_db_crash_data.h"

using Vantor::LocalDb::DBKDItem;
using Vantor::LocalDb::LocalDbMgr;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string root = argv[1];
  const int first = std::atoi(argv[2]);

  engine::EngineOptions options;
  options.persistent_data_path = root + "/persistent";
  engine::Engine engine(std::move(options));
  engine::GameObject* tasks = engine::GameObject::Create("Tasks");
  GameStart::m_AsyncThreadTask = tasks->AddComponent<AsyncThreadTask>();
  GameStart::m_MainThreadTask = tasks->AddComponent<MainThreadTask>();

  auto mgr = std::make_shared<LocalDbMgr>();
  mgr->SetDBRoot(root);
  if (!mgr->CreateDB(1) || !mgr->EnsureTable("t") || !mgr->OpenDB()) return 3;

  std::function<void(int)> submit = [&](int n) {
    auto tx = mgr->CreatePureTransaction();
    for (int j = 0; j < local_db_test::kCrashRecords; ++j) {
      DBKDItem item(local_db_test::CrashKey(n, j), local_db_test::CrashRecordData(n, j));
      tx->Replace("t", &item);
    }
    std::string last = std::to_string(n);
    DBKDItem item("last", engine::Bytes(last.begin(), last.end()));
    tx->Replace("t", &item);
    mgr->DoTransaction(tx, [&submit, n](int, int code, std::string) {
      if (code != 0) std::_Exit(4);
      std::string line = std::to_string(n) + "\n";
      if (::write(1, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(5);
      submit(n + 1);
    });
  };
  submit(first);
  for (;;) engine.Step(1.0 / 60.0);
}
