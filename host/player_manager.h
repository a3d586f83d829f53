#pragma once
// IPlayerManager: the prefix of the player's local preference keys, which a script table may
// provide. Nothing in the app asks for one; scripts implement it, and native code that holds a
// script table presents it through ScriptPlayerManager.

#include <optional>
#include <string>

#include "engine/lua/lua_env.h"

class IPlayerManager {
 public:
  virtual ~IPlayerManager() = default;
  // The prefix; none when there is none.
  virtual std::optional<std::string> GetLocalPrefsPre() = 0;
};

// A script table as an IPlayerManager: GetLocalPrefsPre calls the table's function
// "GetLocalPrefsPre" with the table as its argument and gives its first result as text (a number
// written as Lua writes it; none for any other value). A table without that function fails the
// call with LuaException("no such function GetLocalPrefsPre"); an error the function raises fails
// it with that error.
class ScriptPlayerManager final : public IPlayerManager {
 public:
  explicit ScriptPlayerManager(engine::lua::LuaTable table) : table_(std::move(table)) {}
  std::optional<std::string> GetLocalPrefsPre() override;

 private:
  engine::lua::LuaTable table_;
};
