// The cost of stepping animators, against a plain loop that advances as many state clocks.
//
// 1,000 animators run one controller of the kind the games use (an idle state that loops, a
// shown state reached by a trigger, a bool and an int condition, an any-state trigger and an
// exit-time transition back). With trigger_every 50, every 50th step a trigger is set on each
// animator, so transitions are taken as well as checked; with 0 no parameter changes. Each iteration steps every animator by 1/60 s (Animator::Step,
// what its Update does with the frame's scaled delta), then runs a plain loop that advances
// 1,000 heap-allocated state clocks of an animator's size, each through one call
// (time += delta × speed; normalised time = time / length), as engine_update compares components
// with a plain loop of calls; and the same clocks advanced inline, with no call at all.
// All are timed in the same run; the counters are:
//   animator_ns      the time of one step of one animator
//   clock_ns         the time of one step of one clock through its call
//   ratio            the first over the second (the goal: at most 3)
//   inline_clock_ns  one clock advanced inline
//   ratio_inline     animator_ns over inline_clock_ns
// Transitions are walked only on frames where a parameter changed or an exit time is reached.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

constexpr const char* kController = R"({
  "parameters": [{"name": "show", "type": "trigger"}, {"name": "hide", "type": "trigger"},
                 {"name": "open", "type": "bool"}, {"name": "Blend", "type": "int"}],
  "defaultState": "Idle",
  "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Show", "length": 0.5},
             {"name": "Hide", "length": 0.25}, {"name": "Open", "length": 1, "loop": true}],
  "transitions": [
    {"from": "Idle", "to": "Show", "conditions": [{"parameter": "show"}]},
    {"from": "Idle", "to": "Open", "conditions": [{"parameter": "open"}, {"parameter": "Blend", "mode": "greater", "threshold": 2}]},
    {"from": "Show", "to": "Idle", "hasExitTime": true, "exitTime": 1},
    {"from": "Hide", "to": "Idle", "hasExitTime": true, "exitTime": 1}
  ],
  "anyState": [{"to": "Hide", "conditions": [{"parameter": "hide"}], "canTransitionToSelf": false}]
})";

// The same size as an animator, so that both loops touch as much memory (as in engine_update).
struct ClockBase {
  virtual ~ClockBase() = default;
  virtual void Advance(float dt) = 0;
  float time = 0;
  float length = 1;
  float speed = 1;
  float normalized = 0;
};
struct StateClock : ClockBase {
  char pad[sizeof(engine::Animator) - sizeof(ClockBase)];
  void Advance(float dt) override {
    time += dt * speed;
    normalized = time / length;
  }
};

void BM_AnimatorStep(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int n = static_cast<int>(state.range(0));
  const long period = state.range(1);  // frames between triggers; 0: none
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  options.persistent_data_path =
      (std::filesystem::temp_directory_path() / "cardgames-bench-animator" / "persistent").string();
  engine::Engine e(std::move(options));
  std::string error;
  auto controller = engine::AnimatorController::FromJson("Bench", kController, &error, nullptr);

  std::vector<engine::Animator*> animators;
  for (int i = 0; i < n; ++i) {
    auto* a = engine::GameObject::Create("a")->AddComponent<engine::Animator>();
    a->controller = controller.get();
    animators.push_back(a);
  }
  std::vector<std::unique_ptr<ClockBase>> clocks;
  for (int i = 0; i < n; ++i) clocks.push_back(std::make_unique<StateClock>());

  const float dt = 1.0f / 60.0f;
  double animator_s = 0, clock_s = 0, inline_s = 0;
  long step = 0;
  for (auto _ : state) {
    if (period > 0 && ++step % period == 0) {
      for (auto* a : animators) a->SetTrigger(step % (2 * period) == 0 ? "hide" : "show");
    }
    auto t0 = Clock::now();
    for (auto* a : animators) a->Step(dt);
    auto t1 = Clock::now();
    for (auto& c : clocks) c->Advance(dt);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    for (auto& c : clocks) {
      c->time += dt * c->speed;
      c->normalized = c->time / c->length;
    }
    benchmark::ClobberMemory();
    auto t3 = Clock::now();
    animator_s += std::chrono::duration<double>(t1 - t0).count();
    clock_s += std::chrono::duration<double>(t2 - t1).count();
    inline_s += std::chrono::duration<double>(t3 - t2).count();
  }
  const double steps = static_cast<double>(state.iterations()) * n;
  state.counters["animator_ns"] = animator_s / steps * 1e9;
  state.counters["clock_ns"] = clock_s / steps * 1e9;
  state.counters["ratio"] = clock_s > 0 ? animator_s / clock_s : 0;
  state.counters["inline_clock_ns"] = inline_s / steps * 1e9;
  state.counters["ratio_inline"] = inline_s > 0 ? animator_s / inline_s : 0;
}

}  // namespace

BENCHMARK(BM_AnimatorStep)->ArgNames({"animators", "trigger_every"})->Args({1000, 50})->Args({1000, 0});
BENCHMARK_MAIN();
