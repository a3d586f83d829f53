// The engine's cost per component frame update, against a plain loop of virtual calls.
//
// N objects each carry one component whose Update adds one to a counter; each iteration steps
// one engine frame of 1/60 s (with the default fixed step of 0.02 s, so a fixed step in five
// frames out of six) and then runs a plain loop that makes the same virtual call once on each of
// N heap objects of the same size. Both are timed in the same run; the counters are:
//   engine_ns_per_component  the time of a frame divided by N
//   plain_ns_per_call        the time of the plain loop divided by N
//   ratio                    the first over the second
// The engine's figure includes everything a frame does for a component: the fixed step, Update
// and LateUpdate phases, the routine and delayed-call passes and the end-of-frame work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

struct Counter : engine::Component {
  long long n = 0;
  void Update() override { ++n; }
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual void Update() = 0;
};

// The same size as the component, so that both loops touch as much memory.
struct Plain : PlainBase {
  long long n = 0;
  char pad[sizeof(Counter) - sizeof(PlainBase) - sizeof(long long)];
  void Update() override { ++n; }
};

void BM_ComponentUpdate(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  const auto dir = std::filesystem::temp_directory_path() / "cardgames-bench-engine-update";
  options.persistent_data_path = (dir / "persistent").string();
  engine::Engine e(std::move(options));

  std::vector<Counter*> counters;
  counters.reserve(n);
  for (int i = 0; i < n; ++i) counters.push_back(engine::GameObject::Create("c")->AddComponent<Counter>());
  std::vector<std::unique_ptr<PlainBase>> plain;
  plain.reserve(n);
  for (int i = 0; i < n; ++i) plain.push_back(std::make_unique<Plain>());
  std::vector<PlainBase*> plain_ptrs;
  for (auto& p : plain) plain_ptrs.push_back(p.get());
  for (int i = 0; i < 3; ++i) e.Step(1.0 / 60.0);  // Start calls done, the update list settled

  double engine_ns = 0, plain_ns = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    e.Step(1.0 / 60.0);
    auto t1 = Clock::now();
    for (PlainBase* p : plain_ptrs) p->Update();
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    engine_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
    plain_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double iterations = static_cast<double>(state.iterations());
  if (counters.front()->n < static_cast<long long>(iterations)) state.SkipWithError("updates were missed");
  state.counters["engine_ns_per_component"] = engine_ns / (iterations * n);
  state.counters["plain_ns_per_call"] = plain_ns / (iterations * n);
  state.counters["ratio"] = plain_ns > 0 ? engine_ns / plain_ns : 0;
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ComponentUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
