// Scene and prefab files: parsed, and when they parse, built into a running engine and destroyed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/scene_file.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::Engine* running = [] {
    engine::Log::SetEnabled(false);
    static engine::Engine e;
    return &e;
  }();
  std::string error;
  auto doc = engine::SceneDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", &error);
  if (!doc) return 0;
  for (engine::GameObject* root : doc->Build()) engine::Destroy(root);
  running->Step(1.0 / 30);
  return 0;
}
