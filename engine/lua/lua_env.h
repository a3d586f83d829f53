#pragma once
// The embedded Lua runtime and its object bridge.
//
// A LuaEnv is one Lua 5.4 state with a restricted standard library (base, package, coroutine,
// table, string, math, utf8, and os.time/clock/date only; text chunks only; no native modules).
// Every class of the type registry is offered to scripts as a global table named by its full
// name; docs/scripting.md describes the conventions.
//
// Threads: a LuaEnv and everything it hands out is used on the thread that created it (the main
// thread). Script functions and tables held by native code (LuaTable, callbacks made from script
// functions) may be dropped on any thread: the release is queued and done by the next Tick. They
// never touch a closed environment: using one then throws LuaException.
//
// A quit signal (engine::QuitSignal) interrupts the script an environment of the main thread is
// running: it raises an error there (see docs/scripting.md).
//
// This header does not include Lua; the runtime stays inside engine/lua.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/reflect/value.h"

namespace engine::lua {

// A Lua error that reached native code: the error message (with the script position when the
// runtime gives one) and the stack traceback at the point of the error (may be empty, e.g. for a
// syntax error).
class LuaException : public ScriptError {
 public:
  explicit LuaException(std::string message, std::string traceback = {})
      : ScriptError(message, std::move(traceback)), message_(std::move(message)) {}
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

namespace detail {
struct EnvState;
class TableHolder;
}  // namespace detail

// A script table held by native code. It keeps the table alive while it exists; copies refer to
// the same table. A default-constructed LuaTable holds nothing.
//
// Get and Set honour the table's metatable (__index, __newindex); Call calls table[method] with
// the table as its first argument (as `table:method(...)` does in a script). Errors raised by the
// script, and a missing method ("no such function <method>"), come back as LuaException.
class LuaTable {
 public:
  LuaTable() = default;
  explicit LuaTable(std::shared_ptr<detail::TableHolder> holder) : holder_(std::move(holder)) {}

  // True when it holds a table and its environment is still open.
  bool Valid() const;
  explicit operator bool() const { return Valid(); }

  // A value as native data (tables come as lists or records); GetTable keeps the table itself
  // (none when the value is not a table).
  Value Get(std::string_view key) const;
  Value Get(std::int64_t index) const;
  LuaTable GetTable(std::string_view key) const;
  void Set(std::string_view key, const Value& value);
  void Set(std::int64_t index, const Value& value);

  std::vector<Value> Call(std::string_view method, std::span<const Value> args = {});

  // The same table (not the same contents).
  friend bool operator==(const LuaTable& a, const LuaTable& b);

  const std::shared_ptr<detail::TableHolder>& Holder() const { return holder_; }

 private:
  std::shared_ptr<detail::TableHolder> holder_;
};

// A module loader: given the name passed to `require`, it may rewrite the name (the chunk is
// then named after the rewritten name) and returns the module's source text, or nothing when it
// does not have the module (the next loader, then the remaining searchers are tried). An
// exception it throws becomes a Lua error of the requiring chunk.
using ModuleLoader = std::function<std::optional<Bytes>(std::string& module_name)>;

// False for a module name (or the relative path made from it) that could leave the scripts'
// folder: empty, absolute, with an empty segment, "." or ".." segments, a backslash, a colon, or a
// control character. Segments are separated by '.' or '/'.
bool IsSafeModuleName(std::string_view name);

class LuaEnv {
 public:
  // Opens a new state, restricts the standard library and offers every registered class.
  LuaEnv();
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // Runs `code` as a text chunk named `chunk_name` in the global table and returns its results.
  // Throws LuaException with the message and the traceback when loading or running fails.
  std::vector<Value> DoString(std::string_view code, std::string_view chunk_name = "chunk");

  // Limits for chunks that come from outside (fuzzing, tests of untrusted scripts): while
  // DoString runs a chunk, more than `instructions` virtual-machine instructions, or more than
  // `bytes` bytes of new Lua memory, raise a Lua error in the chunk. The memory limit holds while
  // the chunk's results are converted too; a conversion that needs more throws ValueError. 0
  // leaves that one unlimited (the default for both).
  void SetChunkLimits(std::uint64_t instructions, std::size_t bytes);

  // Adds a module loader. Loaders are consulted in the order added, before every other searcher.
  // Names that IsSafeModuleName refuses never reach a loader and are not found.
  void AddLoader(ModuleLoader loader);

  // The per-frame housekeeping: releases script references dropped off the main thread (or
  // during a collection). It collects nothing itself; the runtime's own incremental collector runs
  // as scripts allocate, and FullGc is the host's to call.
  void Tick();
  // A full garbage collection.
  void FullGc();

  LuaTable NewTable();
  LuaTable Globals();

  // Offers classes and enums registered since the environment was created (or members added to
  // classes already offered). Creation calls it once.
  void RefreshClasses();

  // References released but not yet handed back to the runtime (for tests and diagnostics).
  std::size_t PendingReleases() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::lua

namespace engine {

// A script table crosses the registry as an object value that the bridge turns back into the same
// table; a parameter of type LuaTable accepts a script table (or nil).
template <>
struct ValueTraits<lua::LuaTable> {
  static Value To(const lua::LuaTable& t);
  static lua::LuaTable From(const Value& v);
  static TypeDesc Desc() { return {TypeDesc::Kind::Object, typeid(lua::LuaTable), false, true}; }
};

}  // namespace engine
