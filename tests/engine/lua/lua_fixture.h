#pragma once
// A fresh engine and a fresh Lua environment per test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/lua_env.h"
#include "tests/support/engine_fixture.h"

namespace testing_support {

class LuaTest : public EngineTest {
 protected:
  std::vector<engine::Value> Run(std::string_view code) { return env_->DoString(code); }
  // The first result of a chunk.
  engine::Value Eval(std::string_view code) {
    auto results = env_->DoString(code);
    return results.empty() ? engine::Value() : results.front();
  }
  // The message of the error the chunk raises (a test failure when it raises none).
  std::string ErrorOf(std::string_view code) {
    try {
      env_->DoString(code);
    } catch (const engine::lua::LuaException& e) {
      return e.Message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }

  std::unique_ptr<engine::lua::LuaEnv> env_ = std::make_unique<engine::lua::LuaEnv>();
};

}  // namespace testing_support
