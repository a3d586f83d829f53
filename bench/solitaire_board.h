#pragma once
// The dealt Solitaire board the Solitaire benchmarks measure: the shipped main scene, a game
// dealt and settled, its clock stopped so that idle means idle.

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/board_manager.h"
#include "solitaire/game_hooks.h"
#include "solitaire/match_statistics.h"

namespace solitaire_bench {

constexpr double kDt = 1.0 / 60.0;

// `name` names the persistent-data folder of this engine (under the temporary folder).
inline std::unique_ptr<engine::Engine> MakeDealtBoard(const char* name) {
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  options.persistent_data_path = (std::filesystem::temp_directory_path() / name).string();
  auto e = std::make_unique<engine::Engine>(std::move(options));
  engine::Screen::SetSize(1080, 1920);
  engine::Resources::SetRoot(std::string(SOLITAIRE_BENCH_DATA) + "/resources");
  engine::LoadSceneFile(std::string(SOLITAIRE_BENCH_DATA) + "/scenes/main.json");
  e->Step(kDt);
  engine::GameObject::Find("Solitaire")->GetTransform()->SetLocalScale({1, 1, 1});
  // As the sample starts a game: through the new-game dialog the board opens with, which closes
  // (left open, its full-screen mask would take every press meant for the cards).
  UIManager::StartNewGame();
  for (int i = 0; i < 150; ++i) e->Step(kDt);
  // The clock's label changes once a second; stop it.
  MatchStatistics::instance->StopTime();
  for (int i = 0; i < 3; ++i) e->Step(kDt);
  return e;
}

}  // namespace solitaire_bench
