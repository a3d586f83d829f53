// Lua chunks run in the sandboxed environment that scripts get, with every engine class offered;
// each input runs in a fresh engine and environment, bounded in instructions and memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/lua/lua_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string persistent = [] {
    engine::Log::SetEnabled(false);
    const char* tmp = std::getenv("APP_TEST_TMP");
    auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "fuzz_lua_chunk";
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  engine::EngineOptions options;
  options.persistent_data_path = persistent;
  engine::Engine running(std::move(options));
  {
    engine::lua::LuaEnv env;
    env.SetChunkLimits(200000, 64u << 20);
    try {
      env.DoString(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
    } catch (const std::exception&) {
      // a Lua error, or a native error a binding turned into one: expected
    }
    running.Step(1.0 / 30);
  }
  return 0;
}
