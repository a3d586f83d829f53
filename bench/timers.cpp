// The timer service's cost per timer per fixed step, with 10,000 timers running.
//
// The timers are a mix of what the app runs: endless timers updating every step, every 16 steps
// and every 64 steps (1/64 s steps), and long one-shots still waiting. Each iteration is one
// fixed step of the service; the counter "ns_per_timer_step" is the time of a step divided by the
// number of timers.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "foundation/timer_manager.h"

namespace {

void BM_TimerServiceStep(benchmark::State& state) {
  const int timers = static_cast<int>(state.range(0));
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "cardgames-bench-timers";
  options.persistent_data_path = (dir / "persistent").string();
  options.streaming_assets_path = (dir / "streaming").string();
  engine::Engine engine(std::move(options));
  engine::Time::SetFixedDeltaTime(1.0f / 64.0f);

  TimerManager* service = TimerManager::Instance();
  service->Init(TimerManager::initTimerNum);
  std::uint64_t updates = 0;
  const float intervals[] = {1.0f / 64.0f, 0.25f, 1.0f};
  for (int i = 0; i < timers; ++i) {
    if (i % 4 == 3) {
      service->StartTimer(1.0e6f, [&updates] { ++updates; });
    } else {
      service->StartLoopableTimer(intervals[i % 4], [&updates](float) { ++updates; });
    }
  }

  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) service->FixedUpdate();
  const auto end = std::chrono::steady_clock::now();

  benchmark::DoNotOptimize(updates);
  const double ns = std::chrono::duration<double, std::nano>(end - begin).count();
  state.counters["ns_per_timer_step"] = ns / (static_cast<double>(state.iterations()) * timers);
  state.counters["timers"] = timers;
}

BENCHMARK(BM_TimerServiceStep)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
