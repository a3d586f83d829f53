// Script functions and tables held by native code, and calls from native code into Lua.

#include <cstdio>

#include "engine/lua/bridge.h"

namespace engine::lua::detail {

// A release ends in one of three ways: ignored, because the ref names no registry slot or the
// environment is closed; done at once; or queued in pending for Tick. The immediate path needs the
// main thread, a defer count of zero and two free stack slots for the unref. If any of these is
// missing the ref is queued, so this call reports no failure.
void EnvState::Release(int ref) {
  if (ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (!alive.load(std::memory_order_acquire)) return;  // the state is gone with everything in it
  if (OnMainThread() && defer == 0 && L && lua_checkstack(L, 2)) {
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    return;
  }
  // Tick swaps pending out under this same mutex, so a ref dropped on another thread lands either
  // in the batch being released or in the next one.
  std::lock_guard<std::mutex> lock(mutex);
  pending.push_back(ref);
}

// The closed check comes first, so a closed environment is reported as closed whichever thread
// asks. The text in what completes the sentence "cannot ...", so callers pass a verb phrase.
void EnvState::CheckUsable(std::string_view what) const {
  if (!alive.load(std::memory_order_acquire)) {
    throw LuaException("cannot " + std::string(what) + ": its Lua environment has been closed");
  }
  if (!OnMainThread()) {
    throw LuaException("cannot " + std::string(what) +
                       " off the main thread; queue the work for the main thread instead");
  }
}

// The check must run before L is read, because closing the environment clears alive first and sets
// L to null afterwards.
lua_State* UsableState(const RegistryRef& ref, std::string_view what) {
  ref.State()->CheckUsable(what);
  return ref.State()->L;
}

namespace {

// The message handler of native calls into Lua: gives {message, traceback}.
int MessageHandler(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
    // luaL_callmeta pushes nothing when there is no __tostring. When there is one but it returns a
    // non-string, that result stays below the description; the replace takes the top value and the
    // settop drops the leftover.
    if (!luaL_callmeta(L, 1, "__tostring") || lua_type(L, -1) != LUA_TSTRING) {
      lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    lua_replace(L, 1);
  }
  lua_settop(L, 1);
  // Level 1 starts the traceback at the function that raised the error, leaving out this handler,
  // which is level 0.
  luaL_traceback(L, L, nullptr, 1);
  lua_createtable(L, 2, 0);
  lua_rotate(L, 1, 1);  // table, message, traceback
  // Each rawseti pops the top value, so the traceback goes to slot 2 first and then the message to
  // slot 1, the slots PopError reads.
  lua_rawseti(L, 1, 2);
  lua_rawseti(L, 1, 1);
  return 1;
}

// Runs under lua_pcall with the table at 1 and the key on top. An error raised by __index
// therefore comes back as a status instead of reaching the panic handler.
int ProtectedGet(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int ProtectedSet(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

// One protected operation on a table. The handler is pushed before anything else and addressed by
// absolute index, so it stays valid for several Run calls in a row, as LuaTable::Call makes. The
// extra count covers the caller's own slots; six more are reserved on top.
struct TableCall {
  lua_State* L;
  StackRestore restore;
  int handler;
  explicit TableCall(lua_State* l, int extra) : L(l), restore(l), handler(0) {
    if (!lua_checkstack(L, extra + 6)) throw LuaException("the Lua stack is full");
    handler = PushMessageHandler(L);
  }
  // Expects the function and its nargs arguments on top of the stack. On failure they are replaced
  // by one error object, which PopError takes off.
  void Run(int nargs, int nresults) {
    int status = lua_pcall(L, nargs, nresults, handler);
    if (status != LUA_OK) throw PopError(L, status);
  }
};

// Must come before any use of the holder: a default-constructed LuaTable has a null one.
const TableHolder& HolderOf(const LuaTable& t) {
  if (!t.Holder()) throw LuaException("this LuaTable holds no table");
  return *t.Holder();
}

}  // namespace

// The caller must have a free slot and must push the function to be called after this, since
// lua_pcall needs its handler below the function.
int PushMessageHandler(lua_State* L) {
  lua_pushcfunction(L, MessageHandler);
  return lua_gettop(L);
}

namespace {
// The text of a string or number error value, read without asking Lua to convert (converting a
// number makes a string, which can raise while this frame holds C++ strings).
bool ErrorText(lua_State* L, int idx, std::string& out) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    std::size_t len = 0;
    const char* s = lua_tolstring(L, idx, &len);
    out.assign(s, len);
    return true;
  }
  if (lua_type(L, idx) != LUA_TNUMBER) return false;
  // Integers and floats are formatted apart, so a large integer such as 9007199254740993 keeps all
  // its digits.
  if (lua_isinteger(L, idx)) {
    out = std::to_string(static_cast<long long>(lua_tointeger(L, idx)));
  } else {
    char text[64];
    std::snprintf(text, sizeof text, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(L, idx)));
    out = text;
  }
  return true;
}
}  // namespace

LuaException PopError(lua_State* L, int status) {
  std::string message, traceback;
  // Only a runtime error that went through MessageHandler arrives as a table. Load errors and
  // memory errors bring a bare value, because the handler does not run for them, and the traceback
  // stays empty.
  if (status == LUA_ERRRUN && lua_type(L, -1) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 1);
    ErrorText(L, -1, message);
    // The table is now at -2, since the message was pushed above it.
    lua_rawgeti(L, -2, 2);
    ErrorText(L, -1, traceback);
    lua_pop(L, 2);
  } else if (!ErrorText(L, -1, message)) {
    message = "(error object is not a string)";
  }
  lua_pop(L, 1);
  if (status == LUA_ERRMEM) message = "not enough memory: " + message;
  return LuaException(std::move(message), std::move(traceback));
}

// Pushes the arguments of a call into Lua; a value the state has no room for is an error of the
// call (LuaException), thrown before anything runs.
void PushArguments(lua_State* L, std::span<const Value> args, std::string_view what) {
  try {
    // A failure partway leaves the earlier arguments on the stack; the StackRestore each caller
    // holds has to deal with them.
    for (const Value& a : args) PushValue(L, a);
  } catch (const ValueError& e) {
    throw LuaException("cannot " + std::string(what) + ": " + e.what());
  }
}

namespace {
// Calls the script function with `args`, leaving `nresults` results on the stack.
void CallScript(lua_State* L, int ref, std::span<const Value> args, int nresults) {
  // Room for the handler, the function and the arguments, with two slots to spare.
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 4)) throw LuaException("the Lua stack is full");
  int handler = PushMessageHandler(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  PushArguments(L, args, "pass the arguments to a script function");
  int status = lua_pcall(L, static_cast<int>(args.size()), nresults, handler);
  if (status != LUA_OK) throw PopError(L, status);
}
}  // namespace

// Exactly one result is requested: a function that returns nothing yields nil, and further results
// are dropped. The conversion happens before restore is destroyed, while the result is still on
// the stack.
Value LuaFunction::Call(std::span<const Value> args) {
  lua_State* L = UsableState(ref_, "call a script function");
  StackRestore restore(L);
  CallScript(L, ref_.Id(), args, 1);
  return ToValue(L, -1, nullptr);
}

void LuaFunction::CallForEffect(std::span<const Value> args) {
  lua_State* L = UsableState(ref_, "call a script function");
  StackRestore restore(L);
  CallScript(L, ref_.Id(), args, 0);
}

}  // namespace engine::lua::detail

namespace engine::lua {

using detail::TableCall;

// Tests only whether the environment is open, not the thread, so a valid table can still throw
// when it is used off the main thread.
bool LuaTable::Valid() const { return holder_ && holder_->Ref().State()->alive.load(std::memory_order_acquire); }

namespace {
void PushKey(lua_State* L, std::string_view key) {
  try {
    detail::PushString(L, key);
  } catch (const ValueError& e) {
    throw LuaException(std::string("cannot use the key '") + std::string(key) + "' of a script table: " + e.what());
  }
}

// Reads table[key] (honouring the metatable) and leaves the result on top of the call's stack.
template <class PushKey>
void ReadField(TableCall& call, const detail::TableHolder& h, PushKey push_key) {
  // lua_pcall takes the stack order function, table, key; the table becomes index 1 inside
  // ProtectedGet.
  lua_pushcfunction(call.L, detail::ProtectedGet);
  lua_rawgeti(call.L, LUA_REGISTRYINDEX, h.Ref().Id());
  push_key(call.L);
  call.Run(2, 1);
}
}  // namespace

Value LuaTable::Get(std::string_view key) const {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "read a script table"), 3);
  ReadField(call, h, [&](lua_State* L) { PushKey(L, key); });
  return detail::ToValue(call.L, -1, nullptr);
}

Value LuaTable::Get(std::int64_t index) const {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "read a script table"), 3);
  ReadField(call, h, [&](lua_State* L) { lua_pushinteger(L, static_cast<lua_Integer>(index)); });
  return detail::ToValue(call.L, -1, nullptr);
}

LuaTable LuaTable::GetTable(std::string_view key) const {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "read a script table"), 3);
  ReadField(call, h, [&](lua_State* L) { PushKey(L, key); });
  // A missing key and a value of another type both give an empty LuaTable rather than an error.
  if (lua_type(call.L, -1) != LUA_TTABLE) return {};
  return detail::HoldTable(call.L, -1);
}

void LuaTable::Set(std::string_view key, const Value& value) {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "write a script table"), 4);
  lua_pushcfunction(call.L, detail::ProtectedSet);
  lua_rawgeti(call.L, LUA_REGISTRYINDEX, h.Ref().Id());
  PushKey(call.L, key);
  // The value is converted before Run, so if it cannot be pushed the table is left untouched.
  detail::PushArguments(call.L, std::span<const Value>(&value, 1), "write a script table");
  call.Run(3, 0);
}

void LuaTable::Set(std::int64_t index, const Value& value) {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "write a script table"), 4);
  lua_pushcfunction(call.L, detail::ProtectedSet);
  lua_rawgeti(call.L, LUA_REGISTRYINDEX, h.Ref().Id());
  lua_pushinteger(call.L, static_cast<lua_Integer>(index));
  detail::PushArguments(call.L, std::span<const Value>(&value, 1), "write a script table");
  call.Run(3, 0);
}

std::vector<Value> LuaTable::Call(std::string_view method, std::span<const Value> args) {
  const auto& h = detail::HolderOf(*this);
  TableCall call(detail::UsableState(h.Ref(), "call a script table's function"), static_cast<int>(args.size()) + 3);
  lua_State* L = call.L;
  lua_pushcfunction(L, detail::ProtectedGet);
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.Ref().Id());
  PushKey(L, method);
  call.Run(2, 1);
  // Only a real function passes. A table made callable through __call is refused with the same
  // message as a missing method.
  if (lua_type(L, -1) != LUA_TFUNCTION) throw LuaException("no such function " + std::string(method));
  // The call removes the function and its arguments, so the results start at this slot: with fn at
  // 2, three results occupy 2 to 4. With no results the top is fn - 1 and the loop does not run.
  int fn = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.Ref().Id());
  detail::PushArguments(L, args, "pass the arguments to a script table's function");
  call.Run(static_cast<int>(args.size()) + 1, LUA_MULTRET);
  std::vector<Value> results;
  for (int i = fn; i <= lua_gettop(L); ++i) results.push_back(detail::ToValue(L, i, nullptr));
  return results;
}

// Two empty tables are equal, and an empty one never equals a held one. The state is compared
// along with the identity, so tables of different environments are never equal. No usability check
// is made, so this does not throw for a closed environment.
bool operator==(const LuaTable& a, const LuaTable& b) {
  if (!a.holder_ || !b.holder_) return !a.holder_ && !b.holder_;
  return a.holder_->Identity() == b.holder_->Identity() && a.holder_->Ref().State() == b.holder_->Ref().State();
}

}  // namespace engine::lua

namespace engine {

// The Value shares the holder, so the script table stays referenced as long as either of them
// exists. From recovers that same holder.
Value ValueTraits<lua::LuaTable>::To(const lua::LuaTable& t) {
  if (!t.Holder()) return Value();
  return Value::Owning(t.Holder());
}

lua::LuaTable ValueTraits<lua::LuaTable>::From(const Value& v) {
  if (v.IsNil()) return {};
  if (v.GetKind() == Value::Kind::Object) {
    // The cast gives null for an object of any other type, which then falls through to the
    // ValueError below.
    if (auto holder = std::dynamic_pointer_cast<lua::detail::TableHolder>(v.AsObjectValue().owner)) {
      return lua::LuaTable(std::move(holder));
    }
  }
  throw ValueError(std::string("a script table expected, got ") + Value::KindName(v.GetKind()));
}

}  // namespace engine
