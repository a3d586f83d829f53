// The environment: the restricted standard library, print and warnings into the engine log, the
// module searcher in front of package.searchers, running chunks, the tick and collections.

#include "engine/lua/lua_env.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/quit_signal.h"
#include "engine/lua/bridge.h"

namespace engine::lua {

namespace {

using detail::Guarded;
using detail::Impl;

// ---------------------------------------------------------------------------------------------
// Interrupting a script on a quit signal. No hook is set while nothing asks for it (a count hook
// makes every instruction of every script slower); the signal handler sets one on the state and
// on the coroutines being resumed, as the runtime allows from a signal handler, and the hook
// raises an error at once and then at every instruction, so that no pcall in a loop holds it.
// The instruction limit of chunks (SetChunkLimits) uses the same hook with its own count.

constexpr const char* kInterrupted = "the script was interrupted: the app is quitting";

void SetHookOf(lua_State* L, const Impl& impl);

void Hook(lua_State* L, lua_Debug*) {
  if (QuitSignal::Raised()) {
    lua_sethook(L, Hook, LUA_MASKCOUNT, 1);
    luaL_error(L, "%s", kInterrupted);
  }
  const Impl& impl = Impl::Of(L);
  const bool limit_of_one = impl.in_limited_chunk && impl.instruction_limit == 1;
  if (lua_gethookcount(L) == 1 && !limit_of_one) {
    SetHookOf(L, impl);  // set by a quit that has been called off since
    return;
  }
  luaL_error(L, "the chunk ran more instructions than its limit");
}

void ArmInterrupt(lua_State* L) { lua_sethook(L, Hook, LUA_MASKCOUNT, 1); }

// The hook the state should have now: the interrupt's, the chunk limit's, or none.
void SetHookOf(lua_State* L, const Impl& impl) {
  if (impl.in_limited_chunk && impl.instruction_limit > 0) {
    lua_sethook(L, Hook, LUA_MASKCOUNT, static_cast<int>(std::min<std::uint64_t>(impl.instruction_limit, 1u << 30)));
  } else {
    lua_sethook(L, nullptr, 0, 0);
  }
  if (QuitSignal::Raised()) ArmInterrupt(L);  // a signal that came meanwhile
}

// The open environments, for the signal handler: an environment is published with its owning
// thread once it is made, and taken out before it closes.
struct EnvSlot {
  std::atomic<bool> claimed{false};
  std::atomic<pthread_t> owner{};
  std::atomic<Impl*> impl{nullptr};
};
constexpr int kEnvSlots = 256;
EnvSlot g_env_slots[kEnvSlots];
std::atomic<bool> g_main_thread_known{false};
std::atomic<pthread_t> g_main_thread{};

// The interrupter of QuitSignal, in the signal handler. The environments of the thread that took
// the signal are interrupted here; a signal taken by another thread is passed on to the process's
// main thread, whose handler then interrupts its own. Only async-signal-safe calls.
void InterruptEnvs(int signal_number) noexcept {
  const pthread_t self = pthread_self();
  bool elsewhere = false;
  for (EnvSlot& slot : g_env_slots) {
    Impl* impl = slot.impl.load();
    if (!impl) continue;
    if (!pthread_equal(slot.owner.load(), self)) {
      elsewhere = true;
      continue;
    }
    ArmInterrupt(impl->L);
    const int depth = std::min(impl->resumed_depth.load(), Impl::kResumedTracked);
    for (int i = 0; i < depth; ++i) {
      if (lua_State* co = impl->resumed[i].load()) ArmInterrupt(co);
    }
  }
  if (elsewhere && signal_number > 0 && g_main_thread_known.load() && !pthread_equal(g_main_thread.load(), self)) {
    pthread_kill(g_main_thread.load(), signal_number);
  }
}

void Publish(Impl* impl) {
  if (syscall(SYS_gettid) == getpid()) {
    g_main_thread.store(pthread_self());
    g_main_thread_known.store(true);
  }
  QuitSignal::SetInterrupter(InterruptEnvs);
  for (EnvSlot& slot : g_env_slots) {
    bool expected = false;
    if (!slot.claimed.compare_exchange_strong(expected, true)) continue;
    slot.owner.store(pthread_self());
    slot.impl.store(impl);
    return;
  }
  // Every slot taken: this environment is not interrupted by a quit signal.
}

void Withdraw(Impl* impl) {
  for (EnvSlot& slot : g_env_slots) {
    if (slot.impl.load() != impl) continue;
    slot.impl.store(nullptr);
    slot.claimed.store(false);
    return;
  }
}

void EnterResumed(Impl& impl, lua_State* co) {
  const int depth = impl.resumed_depth.load(std::memory_order_relaxed);
  if (depth < Impl::kResumedTracked) impl.resumed[depth].store(co);
  impl.resumed_depth.store(depth + 1);
  if (QuitSignal::Raised()) ArmInterrupt(co);
}

void LeaveResumed(Impl& impl) { impl.resumed_depth.store(impl.resumed_depth.load(std::memory_order_relaxed) - 1); }

// Runs the runtime's function below the arguments as the resume of `co`, which the interrupt
// then reaches; leaves the results, or returns false with the error on top.
bool ResumeTracked(lua_State* L, lua_State* co, int nargs) {
  Impl& impl = Impl::Of(L);
  EnterResumed(impl, co);
  const int status = lua_pcall(L, nargs, LUA_MULTRET, 0);
  LeaveResumed(impl);
  return status == LUA_OK;
}

// coroutine.resume(co, ...): the runtime's (upvalue 1), with the coroutine tracked.
int TrackedResume(lua_State* L) {
  const int nargs = lua_gettop(L);
  lua_State* co = lua_tothread(L, 1);
  if (!co) return luaL_typeerror(L, 1, "coroutine");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (!ResumeTracked(L, co, nargs)) return lua_error(L);
  return lua_gettop(L);
}

// The function coroutine.wrap gives: upvalue 1 the runtime's, 2 its coroutine.
int TrackedWrapCall(lua_State* L) {
  const int nargs = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  if (!ResumeTracked(L, lua_tothread(L, lua_upvalueindex(2)), nargs)) {
    // The runtime puts the caller's position in front; from inside this function that is ours.
    if (lua_type(L, -1) == LUA_TSTRING) {
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    return lua_error(L);
  }
  return lua_gettop(L);
}

// coroutine.wrap(f): the runtime's (upvalue 1), its function wrapped.
int TrackedWrap(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 1, 1);
  lua_getupvalue(L, 1, 1);  // the coroutine
  lua_pushcclosure(L, TrackedWrapCall, 2);
  return 1;
}

// load() with the mode forced to text: load(chunk [, chunkname [, mode [, env]]]).
int TextOnlyLoad(lua_State* L) {
  int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  if (n >= 2) {
    lua_pushvalue(L, 2);
  } else {
    lua_pushnil(L);
  }
  lua_pushliteral(L, "t");
  if (n >= 4) {
    lua_pushvalue(L, 4);  // an explicit env, even nil, is passed on as given
    lua_call(L, 4, LUA_MULTRET);
  } else {
    lua_call(L, 3, LUA_MULTRET);
  }
  return lua_gettop(L) - n;
}

// print(...): the arguments as tostring gives them, separated by tabs, as one info line.
int Print(lua_State* L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  std::size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  try {
    Log::Info(std::string_view(text, len));
  } catch (...) {
  }
  return 0;
}

void Warn(void* ud, const char* msg, int tocont) {
  auto* impl = static_cast<Impl*>(ud);
  try {
    if (!tocont && impl->warning.empty() && msg[0] == '@') {
      std::string_view control(msg);
      if (control == "@on") impl->warnings_on = true;
      if (control == "@off") impl->warnings_on = false;
      return;
    }
    impl->warning += msg;
    if (!tocont) {
      if (impl->warnings_on) Log::Warning("Lua warning: " + impl->warning);
      impl->warning.clear();
    }
  } catch (...) {
  }
}

int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  try {
    Log::Error(std::string("Lua: unprotected error outside any protected call: ") + (msg ? msg : "?"));
  } catch (...) {
  }
  return 0;  // the runtime aborts
}

// The searcher in front of package.searchers: the environment's module loaders, in order.
int Searcher(lua_State* L) {
  std::size_t len = 0;
  const char* raw = lua_tolstring(L, 1, &len);
  if (!raw) {
    lua_pushliteral(L, "the module name is not a string");
    return 1;
  }
  return Guarded(L, [L, raw, len]() -> int {
    Impl& impl = Impl::Of(L);
    std::string original(raw, len);
    if (!IsSafeModuleName(original)) {
      std::string note = "the module name '" + original + "' is refused: module names stay inside the scripts' folder";
      detail::PushString(L, note);
      return 1;
    }
    std::string notes;
    for (std::size_t i = 0; i < impl.loaders.size(); ++i) {
      ModuleLoader loader = impl.loaders[i];  // a copy: a loader may add loaders
      std::string name = original;
      std::optional<Bytes> bytes = loader(name);
      if (!bytes) {
        // The runtime puts "\n\t" in front of each searcher's note; ours are joined the same way.
        if (!notes.empty()) notes += "\n\t";
        notes += "no file '" + name + "' (module loader " + std::to_string(i + 1) + ")";
        continue;
      }
      std::string chunk_name = "@" + name;
      int status = luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                                    chunk_name.c_str(), "t");
      if (status != LUA_OK) {
        const char* msg = lua_tostring(L, -1);
        std::string text = "error loading module '" + original + "' from file '" + name + "':\n\t" + (msg ? msg : "?");
        lua_pop(L, 1);
        throw LuaException(text);
      }
      detail::PushString(L, name);  // the loader's second argument
      return 2;
    }
    if (notes.empty()) notes = "no module loader is installed";
    detail::PushString(L, notes);
    return 1;
  });
}

// Opens the allowed libraries and takes out what reads files or loads native code. Runs as a
// protected call.
int OpenSandbox(lua_State* L) {
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},        {LUA_LOADLIBNAME, luaopen_package},
                           {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8}};
  for (const luaL_Reg& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }

  // os: time, clock and date only.
  luaL_requiref(L, LUA_OSLIBNAME, luaopen_os, 0);
  lua_createtable(L, 0, 3);
  for (const char* name : {"time", "clock", "date"}) {
    lua_getfield(L, -2, name);
    lua_setfield(L, -2, name);
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, LUA_OSLIBNAME);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, LUA_OSLIBNAME);
  lua_pop(L, 3);

  // Base: no file reading; load takes text only; print goes to the engine log.
  lua_pushnil(L);
  lua_setglobal(L, "dofile");
  lua_pushnil(L);
  lua_setglobal(L, "loadfile");
  lua_getglobal(L, "load");
  lua_pushcclosure(L, TextOnlyLoad, 1);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  lua_pushcfunction(L, detail::IsNullGlobal);
  lua_setglobal(L, "IsNull");

  // coroutine.resume and coroutine.wrap keep track of the coroutine they run, for interrupts.
  lua_getglobal(L, LUA_COLIBNAME);
  lua_getfield(L, -1, "resume");
  lua_pushcclosure(L, TrackedResume, 1);
  lua_setfield(L, -2, "resume");
  lua_getfield(L, -1, "wrap");
  lua_pushcclosure(L, TrackedWrap, 1);
  lua_setfield(L, -2, "wrap");
  lua_pop(L, 1);

  // string.dump gives binary chunks, which nothing here loads.
  lua_getglobal(L, LUA_STRLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "dump");
  lua_pop(L, 1);

  // package: no native modules, no file searching; our searcher, then the preload table.
  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pushnil(L);
  lua_setfield(L, -2, "searchpath");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_getfield(L, -1, "searchers");
  lua_createtable(L, 2, 0);
  lua_pushcfunction(L, Searcher);
  lua_rawseti(L, -2, 1);
  lua_rawgeti(L, -2, 1);  // the preload searcher
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "searchers");
  lua_pop(L, 2);

  // The bridge's own registry tables.
  Impl& impl = Impl::Of(L);
  auto weak_table = [L](const char* mode) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
  };
  impl.object_cache = weak_table("v");
  impl.class_names = weak_table("k");
  impl.our_tables = weak_table("k");
  return 0;
}

}  // namespace

bool IsSafeModuleName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  std::size_t segment = 0;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '.' || c == '/') {
      if (segment == 0) return false;  // "a..b", "a//b", "./x", "../x", a trailing separator
      segment = 0;
      continue;
    }
    if (c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    ++segment;
  }
  return segment > 0;
}

LuaEnv::LuaEnv() : impl_(std::make_unique<Impl>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw LuaException("could not create a Lua state: not enough memory");
  impl_->L = L;
  impl_->state = std::make_shared<detail::EnvState>();
  impl_->state->L = L;
  impl_->state->main_thread = std::this_thread::get_id();
  *static_cast<Impl**>(lua_getextraspace(L)) = impl_.get();
  lua_atpanic(L, Panic);
  lua_setwarnf(L, Warn, impl_.get());
  lua_pushcfunction(L, OpenSandbox);
  if (int status = lua_pcall(L, 0, 0, 0); status != LUA_OK) {
    LuaException error = detail::PopError(L, status);
    impl_->state->alive = false;
    lua_close(L);
    throw error;
  }
  try {
    detail::OfferClasses(*impl_);
  } catch (...) {
    impl_->state->alive = false;
    lua_close(L);
    throw;
  }
  Publish(impl_.get());
  if (QuitSignal::Raised()) ArmInterrupt(L);
}

LuaEnv::~LuaEnv() {
  if (!impl_ || !impl_->L) return;
  // Holders outliving the environment see it closed from here on and never touch the state.
  impl_->state->alive.store(false, std::memory_order_release);
  Withdraw(impl_.get());
  lua_close(impl_->L);
  impl_->L = nullptr;
  impl_->state->L = nullptr;
  std::lock_guard<std::mutex> lock(impl_->state->mutex);
  impl_->state->pending.clear();
}

std::vector<Value> LuaEnv::DoString(std::string_view code, std::string_view chunk_name) {
  impl_->state->CheckUsable("run a chunk");
  lua_State* L = impl_->L;
  detail::StackRestore restore(L);
  if (!lua_checkstack(L, 4)) throw LuaException("the Lua stack is full");
  int handler = detail::PushMessageHandler(L);
  std::string name(chunk_name);
  int status = luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t");
  if (status != LUA_OK) throw detail::PopError(L, status);
  std::vector<Value> results;
  {
    // The limits hold for the chunk and the conversion of its results (which may take Lua
    // memory), never for what native code does around them.
    struct Limits {
      Impl& impl;
      explicit Limits(Impl& i) : impl(i) {
        impl.memory_used = 0;
        impl.in_limited_chunk = true;
        if (impl.instruction_limit > 0) SetHookOf(impl.L, impl);
      }
      ~Limits() {
        impl.in_limited_chunk = false;
        if (impl.instruction_limit > 0) SetHookOf(impl.L, impl);
      }
    } limits(*impl_);
    status = lua_pcall(L, 0, LUA_MULTRET, handler);
    if (status == LUA_OK) {
      for (int i = handler + 1; i <= lua_gettop(L); ++i) results.push_back(detail::ToValue(L, i, nullptr));
    }
  }
  if (status != LUA_OK) throw detail::PopError(L, status);
  return results;
}

namespace {
void* LimitedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto* impl = static_cast<LuaEnv::Impl*>(ud);
  const std::size_t old_size = ptr ? osize : 0;
  if (impl->in_limited_chunk && impl->memory_limit > 0 && nsize > old_size &&
      impl->memory_used + static_cast<std::ptrdiff_t>(nsize - old_size) > static_cast<std::ptrdiff_t>(impl->memory_limit)) {
    return nullptr;  // the runtime raises "not enough memory" in the chunk
  }
  void* out = impl->base_alloc(impl->base_alloc_ud, ptr, osize, nsize);
  if (out || nsize == 0) impl->memory_used += static_cast<std::ptrdiff_t>(nsize) - static_cast<std::ptrdiff_t>(old_size);
  return out;
}

}  // namespace

void LuaEnv::SetChunkLimits(std::uint64_t instructions, std::size_t bytes) {
  impl_->state->CheckUsable("limit chunks");
  impl_->instruction_limit = instructions;
  impl_->memory_limit = bytes;
  if (!impl_->base_alloc) {
    impl_->base_alloc = lua_getallocf(impl_->L, &impl_->base_alloc_ud);
    lua_setallocf(impl_->L, LimitedAlloc, impl_.get());
  }
  impl_->memory_used = 0;
}

void LuaEnv::AddLoader(ModuleLoader loader) {
  if (loader) impl_->loaders.push_back(std::move(loader));
}

void LuaEnv::Tick() {
  impl_->state->CheckUsable("tick the Lua environment");
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    refs.swap(impl_->state->pending);
  }
  for (int ref : refs) luaL_unref(impl_->L, LUA_REGISTRYINDEX, ref);
}

void LuaEnv::FullGc() {
  impl_->state->CheckUsable("collect garbage");
  lua_gc(impl_->L, LUA_GCCOLLECT);
}

namespace {
int MakeTable(lua_State* L) {
  lua_newtable(L);
  return 1;
}
}  // namespace

LuaTable LuaEnv::NewTable() {
  impl_->state->CheckUsable("make a table");
  lua_State* L = impl_->L;
  detail::StackRestore restore(L);
  try {
    detail::RunProtected(L, MakeTable, nullptr, 1);
  } catch (const ValueError& e) {
    throw LuaException(std::string("cannot make a script table: ") + e.what());
  }
  return detail::HoldTable(L, -1);
}

LuaTable LuaEnv::Globals() {
  impl_->state->CheckUsable("reach the globals");
  lua_State* L = impl_->L;
  detail::StackRestore restore(L);
  if (!lua_checkstack(L, 1)) throw LuaException("the Lua stack is full");
  lua_pushglobaltable(L);
  return detail::HoldTable(L, -1);
}

void LuaEnv::RefreshClasses() {
  impl_->state->CheckUsable("refresh the classes");
  detail::OfferClasses(*impl_);
}

std::size_t LuaEnv::PendingReleases() const {
  std::lock_guard<std::mutex> lock(impl_->state->mutex);
  return impl_->state->pending.size();
}

}  // namespace engine::lua
