// The Tresk table's cost per frame. BM_TreskGame plays whole four-seat games of computer seats on
// the shipped table scene ("GameScene", headless, time stepped by hand: frames of 1/30 s at time
// scale 10, as a replay of time away runs) from the deal to the game-over panel, then runs as many
// frames of the finished table, where nothing moves any more: the same objects, idle. Both are
// timed in the same iteration.
//   Counters: play_us (one frame during play), idle_us (one idle frame of the same scene), ratio
//   (play / idle; the aim is at most 2), frames (frames a game took), game_s (its game seconds),
//   still_us and ratio_still (the idle frame with the animators switched off: their resting states
//   write their pose every frame, which makes the canvas walk its graphics).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "engine/anim/animator.h"
#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "tresk/game_play_manager.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_TreskGame(benchmark::State& state) {
  engine::Log::SetStderrEnabled(false);
  std::string data = TRESK_BENCH_DATA;
  double play = 0, idle = 0, still = 0, frames = 0, gameSeconds = 0;
  int games = 0;
  std::uint32_t seed = 1;
  for (auto _ : state) {
    engine::EngineOptions options;
    options.persistent_data_path = (std::filesystem::temp_directory_path() / "tresk_game_bench").string();
    engine::Engine engine(std::move(options));
    engine::Screen::SetSize(1920, 1080);
    engine::Resources::SetRoot(data + "/resources");
    engine::InstallSceneFileLoader();
    engine::SceneManager::SetBuildList({{"GameScene", data + "/scenes/GameScene.json", nullptr}});
    tresk::GameManager::currentGameMode = tresk::GameMode::Computer;
    engine::Random::InitState(seed++);
    engine::SceneManager::LoadSceneNow(0);
    engine.Step(1.0 / 30);
    tresk::GamePlayManager* table = tresk::GamePlayManager::instance.Get();
    if (!table) {
      state.SkipWithError("the table scene did not load");
      return;
    }
    engine::Time::SetTimeScale(10);
    int n = 0;
    auto start = Clock::now();
    while (!table->gameOver && n < 200000) {
      engine.Step(1.0 / 30);
      ++n;
    }
    auto played = Clock::now() - start;
    if (!table->gameOver) {
      state.SkipWithError("the game did not end");
      return;
    }
    engine.Step(1.0 / 30);  // the panel shows
    const int idleFrames = 300;
    start = Clock::now();
    for (int i = 0; i < idleFrames; ++i) engine.Step(1.0 / 30);
    auto idled = Clock::now() - start;
    // The same, with the animators' resting poses (written every frame) switched off.
    for (engine::Animator* a : engine::FindObjectsOfType<engine::Animator>()) a->SetEnabled(false);
    engine.Step(1.0 / 30);
    start = Clock::now();
    for (int i = 0; i < idleFrames; ++i) engine.Step(1.0 / 30);
    still += Seconds(Clock::now() - start) / idleFrames;
    play += Seconds(played) / n;
    idle += Seconds(idled) / idleFrames;
    frames += n;
    gameSeconds += n * 10.0 / 30;
    ++games;
  }
  state.counters["play_us"] = play / games * 1e6;
  state.counters["idle_us"] = idle / games * 1e6;
  state.counters["still_us"] = still / games * 1e6;
  state.counters["ratio"] = play / idle;
  state.counters["ratio_still"] = play / still;
  state.counters["frames"] = frames / games;
  state.counters["game_s"] = gameSeconds / games;
}
BENCHMARK(BM_TreskGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
