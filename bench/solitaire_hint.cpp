// The full move search of the Solitaire board (every waste and stock card counted, as the check
// after each move runs it) on a dealt board, against an idle frame of the same board, in one run.
// Counters: search_ns, idle_ns (medians), ratio (at most 2).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/board_manager.h"
#include "solitaire/game_hooks.h"
#include "solitaire/hint_manager.h"
#include "solitaire/match_statistics.h"
#include "bench/solitaire_board.h"

namespace {

using Clock = std::chrono::steady_clock;
using solitaire_bench::kDt;

double Median(int n, const std::function<void()>& f) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto t0 = Clock::now();
    f();
    times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_MoveSearch(benchmark::State& state) {
  auto e = solitaire_bench::MakeDealtBoard("solitaire_hint_bench");
  HintManager* hints = HintManager::instance.Get();
  double search = 0, idle = 0;
  int found = 0;
  for (auto _ : state) {
    idle = Median(2001, [&] { e->Step(kDt); });
    search = Median(2001, [&] { found += hints->SearchForPossibilitiesOfMove(true) ? 1 : 0; });
  }
  benchmark::DoNotOptimize(found);
  state.counters["search_ns"] = search * 1e9;
  state.counters["idle_ns"] = idle * 1e9;
  state.counters["ratio"] = idle > 0 ? search / idle : 0;
}
BENCHMARK(BM_MoveSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
