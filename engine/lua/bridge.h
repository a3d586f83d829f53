#pragma once
// Internal to engine/lua (never included outside it): the state shared with script references,
// the userdata layouts, conversions between Lua values and Values, and the class tables.
//
// Error policy inside the bridge: code that holds C++ objects with destructors never calls a Lua
// function that can raise (luaL_check*, lua_error, metamethod-invoking access). Bindings run
// their body through Guarded(), which catches every C++ exception, keeps its message in the
// environment and raises the Lua error only after the try block, when nothing with a destructor
// is left on the C++ stack. Values that come from Lua (results, arguments, field writes) are
// converted by ToValue, which raises nothing: what may fail inside the Lua state runs there in a
// protected call and comes back as a C++ exception. The other way, PushValue and PushString push
// scalars (and objects already boxed) straight onto checked stack space, strings too where the
// allocation cannot fail (RoomFor), and run everything else that allocates in a protected call
// given the value by pointer: running out of Lua memory there is a ValueError of the caller,
// thrown after the protected call, never a jump over C++ frames. Other
// Lua work done from C++ frames goes through RunProtected or TakeRef the same way.

#include <lua.hpp>

#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <map>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/lua/lua_env.h"
#include "engine/reflect/type_registry.h"

// Functions of the bridge that never leave this library: direct calls inside it, no lookup
// through the dynamic linker on the call path.
#define ENGINE_LUA_INTERNAL __attribute__((visibility("hidden")))

namespace engine::lua::detail {

// Shared between an environment and every native holder of one of its references.
struct EnvState {
  std::atomic<bool> alive{true};
  lua_State* L = nullptr;
  std::thread::id main_thread;
  int defer = 0;  // main thread only: while above 0 (inside a finalizer) releases wait for Tick
  mutable std::mutex mutex;
  std::vector<int> pending;  // registry references waiting for the main thread

  bool OnMainThread() const { return std::this_thread::get_id() == main_thread; }
  // Unreferences now on the main thread, otherwise queues for the next Tick; nothing once closed.
  void Release(int ref);
  // Throws LuaException unless the environment is open and this is its main thread.
  void CheckUsable(std::string_view what) const;
};

// A registry reference owned by native code.
class RegistryRef {
 public:
  RegistryRef(std::shared_ptr<EnvState> state, int ref) : state_(std::move(state)), ref_(ref) {}
  ~RegistryRef() {
    if (state_) state_->Release(ref_);
  }
  RegistryRef(const RegistryRef&) = delete;
  RegistryRef& operator=(const RegistryRef&) = delete;

  const std::shared_ptr<EnvState>& State() const { return state_; }
  int Id() const { return ref_; }

 private:
  std::shared_ptr<EnvState> state_;
  int ref_;
};

class TableHolder : public Object {
 public:
  TableHolder(std::shared_ptr<EnvState> state, int ref, const void* identity)
      : ref_(std::move(state), ref), identity_(identity) {}
  const RegistryRef& Ref() const { return ref_; }
  const void* Identity() const { return identity_; }

 private:
  RegistryRef ref_;
  const void* identity_;
};

// A script function held by native code. Its identity is the Lua function's, so the same script
// function passed twice gives equal callbacks.
class LuaFunction : public DynamicFunction {
 public:
  LuaFunction(std::shared_ptr<EnvState> state, int ref, const void* identity)
      : ref_(std::move(state), ref), identity_(identity) {}
  Value Call(std::span<const Value> args) override;
  void CallForEffect(std::span<const Value> args) override;
  const void* Identity() const override { return identity_; }
  const void* Owner() const override { return ref_.State().get(); }
  const RegistryRef& Ref() const { return ref_; }

 private:
  RegistryRef ref_;
  const void* identity_;
};

// The userdata of a native object offered to scripts.
struct ObjectBox {
  static constexpr std::uint32_t kMagic = 0x6F626A31;
  std::uint32_t magic = kMagic;
  engine::Ref<Object> ref;
  std::shared_ptr<Object> owner;  // set for objects a script constructed
  const TypeInfo* type = nullptr;  // null: a class the registry does not know
};

// The userdata behind a native function handed to scripts (an upvalue of its closure).
struct FunctionBox {
  static constexpr std::uint32_t kMagic = 0x666e6331;
  std::uint32_t magic = kMagic;
  std::shared_ptr<DynamicFunction> fn;
};

// What a binding needs to know about one parameter, worked out when the class is offered.
struct ParamPlan {
  TypeDesc::Kind kind = TypeDesc::Kind::Any;
  bool optional = false;
  bool out = false;
  bool table = false;      // a LuaTable parameter: takes the script table itself
  bool type_name = false;  // a `const TypeInfo*` parameter: class tables pass as their full name
  bool any_object = false;  // an Object parameter of the root class: every object fits
  const TypeInfo* cls = nullptr;  // an Object parameter's class, when registered
  bool record = false;            // cls is a plain record class: a table of its fields fits too
  std::string label;  // for messages: "integer", "Vantor.Foo", ...
  // An integer parameter: the values its C++ type holds (a script number outside them is misuse).
  std::int64_t int_min = std::numeric_limits<std::int64_t>::min();
  std::int64_t int_max = std::numeric_limits<std::int64_t>::max();
  const char* int_type = "a 64-bit integer";
};

struct Candidate {
  std::vector<ParamPlan> params;
  bool returns = false;
  bool has_out = false;
  bool plain = false;  // the method has a plain call (MethodInfo::plain) and every parameter a plain kind
  const MethodInfo* method = nullptr;
  const ConstructorInfo* ctor = nullptr;
  std::string Signature(std::string_view name) const;
};

// One name of one class (static or instance methods, or the constructors), bound as the upvalue
// of a C closure: the lookup is done once, when the class is offered.
struct OverloadSet {
  std::string display;  // "Foo.Bar", "Foo:Bar", "Foo(...)"
  const TypeInfo* type = nullptr;
  bool instance = false;
  std::vector<Candidate> candidates;
};

// An instance or static field or property, as the upvalue tables hold it.
struct PropEntry {
  const PropertyInfo* info = nullptr;
  ParamPlan plan;
  std::string display;  // "Foo.bar"
};

struct ClassData {
  int metatable = LUA_NOREF;     // of instances
  int methods = LUA_NOREF;       // instance methods by name (closures)
  int props = LUA_NOREF;         // instance fields and properties by name (light PropEntry*)
  int class_table = LUA_NOREF;   // the global table
  int static_props = LUA_NOREF;  // static fields and properties by name
};

// Checks in debug builds that a binding leaves the Lua stack as it promised.
class StackBalance {
 public:
#ifndef NDEBUG
  explicit StackBalance(lua_State* L, int delta = 0)
      : L_(L), base_(lua_gettop(L)), delta_(delta), unwinding_(std::uncaught_exceptions()) {}
  ~StackBalance() {
    if (std::uncaught_exceptions() == unwinding_ && !released_) {
      assert(lua_gettop(L_) == base_ + delta_ && "a Lua binding left the stack unbalanced");
    }
  }
  void Expect(int delta) { delta_ = delta; }
  void Release() { released_ = true; }

 private:
  lua_State* L_;
  int base_;
  int delta_;
  int unwinding_;
  bool released_ = false;
#else
  explicit StackBalance(lua_State*, int = 0) {}
  void Expect(int) {}
  void Release() {}
#endif
};

// Restores the stack top when it goes (for native code calling into Lua).
class StackRestore {
 public:
  explicit StackRestore(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~StackRestore() { lua_settop(L_, top_); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;
  int Top() const { return top_; }

 private:
  lua_State* L_;
  int top_;
};

}  // namespace engine::lua::detail

namespace engine::lua {

struct LuaEnv::Impl {
  std::shared_ptr<detail::EnvState> state;
  lua_State* L = nullptr;
  std::vector<ModuleLoader> loaders;

  // The message of the native exception a binding is turning into a Lua error.
  std::string error;

  int object_cache = LUA_NOREF;  // light userdata (Object*) -> box, weak values
  int class_names = LUA_NOREF;   // class table -> full name, weak keys
  int our_tables = LUA_NOREF;    // namespace, class and enum tables we made, weak keys
  int generic_metatable = LUA_NOREF;  // boxes of classes the registry does not know
  int function_metatable = LUA_NOREF;

  std::unordered_map<const TypeInfo*, detail::ClassData> classes;
  std::map<std::tuple<const TypeInfo*, std::string, int>, std::unique_ptr<detail::OverloadSet>> overloads;
  std::unordered_map<const PropertyInfo*, std::unique_ptr<detail::PropEntry>> properties;

  bool warnings_on = false;
  std::string warning;

  // Limits of DoString's chunks (SetChunkLimits); in force only while a chunk runs.
  std::uint64_t instruction_limit = 0;
  std::size_t memory_limit = 0;
  std::ptrdiff_t memory_used = 0;  // since the limits were set
  bool in_limited_chunk = false;
  lua_Alloc base_alloc = nullptr;
  void* base_alloc_ud = nullptr;

  // The coroutines being resumed now, outermost first (up to kResumedTracked of them): a quit
  // signal interrupts them as well as the state itself. Written on the main thread, read by the
  // signal handler.
  static constexpr int kResumedTracked = 16;
  std::atomic<lua_State*> resumed[kResumedTracked] = {};
  std::atomic<int> resumed_depth{0};

  static Impl& Of(lua_State* L) { return **static_cast<Impl**>(lua_getextraspace(L)); }
};

}  // namespace engine::lua

namespace engine::lua::detail {

using Impl = LuaEnv::Impl;

// Runs a binding body (returning its number of results) and turns a C++ exception into a Lua
// error raised outside the catch block. A LuaException keeps its message as it is; other
// exceptions get the script position in front.
template <class F>
int Guarded(lua_State* L, F&& body) {
  int results = 0;
  int failed = 0;  // 1: native exception, 2: a Lua error coming back through native code
  try {
    StackBalance balance(L);  // debug builds: the body leaves exactly its results
    results = body();
    balance.Expect(results);
  } catch (const LuaException& e) {
    failed = 2;
    try {
      Impl::Of(L).error = e.what();
    } catch (...) {
    }
  } catch (const std::exception& e) {
    failed = 1;
    try {
      Impl::Of(L).error = e.what();
    } catch (...) {
    }
  } catch (...) {
    failed = 1;
    try {
      Impl::Of(L).error = "unknown native exception";
    } catch (...) {
    }
  }
  if (failed) {
    const std::string& text = Impl::Of(L).error;
    if (failed == 1) luaL_where(L, 1);
    lua_pushlstring(L, text.data(), text.size());
    if (failed == 1) lua_concat(L, 2);
    return lua_error(L);
  }
  return results;
}

// Conversions (convert.cpp). The pushes need one free stack slot (as lua_push* do) and throw
// ValueError when the Lua state has no memory (or stack) for the value.
ENGINE_LUA_INTERNAL void PushValue(lua_State* L, const Value& v);
ENGINE_LUA_INTERNAL void PushString(lua_State* L, std::string_view text);

// True when `bytes` of new Lua memory cannot fail: no memory limit holds now (the runtime's own
// allocator fails only when the machine has none left), or the limit leaves room to spare. A push
// that fits is made straight onto the stack, without a protected call.
inline bool RoomFor(const Impl& impl, std::size_t bytes) {
  if (!impl.in_limited_chunk || impl.memory_limit == 0) return true;
  constexpr std::size_t kSpare = 4096;  // the object's header and what a collection step may take
  const std::size_t used = impl.memory_used > 0 ? static_cast<std::size_t>(impl.memory_used) : 0;
  return bytes < impl.memory_limit && used + bytes + kSpare <= impl.memory_limit;
}
// Runs `fn` (which finds `data` as a light userdata at index 1 and must hold no C++ object with a
// destructor) in a protected call, leaving its `nresults` results; a Lua error there, out of
// memory included, becomes a ValueError.
ENGINE_LUA_INTERNAL void RunProtected(lua_State* L, lua_CFunction fn, void* data, int nresults);
// A registry reference to the value at `idx`, taken in a protected call (ValueError when the
// registry cannot grow).
ENGINE_LUA_INTERNAL int TakeRef(lua_State* L, int idx);
// `plan` null: any value (tables become lists or records, functions script functions).
ENGINE_LUA_INTERNAL Value ToValue(lua_State* L, int idx, const ParamPlan* plan);
// How well the Lua value fits the parameter: below 0 not at all, 3 for the exact kind, less for a
// conversion (the same scale as engine::ArgumentFit).
ENGINE_LUA_INTERNAL int Fit(lua_State* L, int idx, const ParamPlan& plan);
// A short description of a Lua value for messages: "string", "nil", "Vantor.Foo object", ...
ENGINE_LUA_INTERNAL std::string Describe(lua_State* L, int idx);
ENGINE_LUA_INTERNAL ObjectBox* ToBox(lua_State* L, int idx);
ENGINE_LUA_INTERNAL ParamPlan PlanFor(const TypeDesc& d);
ENGINE_LUA_INTERNAL std::string KindLabel(const TypeDesc& d);

// Class tables (classes.cpp).
ENGINE_LUA_INTERNAL void OfferClasses(Impl& impl);
ENGINE_LUA_INTERNAL void PushMetatableFor(lua_State* L, Impl& impl, const TypeInfo* type);
ENGINE_LUA_INTERNAL void PushNativeFunction(lua_State* L, Impl& impl, const std::shared_ptr<DynamicFunction>& fn);
ENGINE_LUA_INTERNAL std::shared_ptr<DynamicFunction> NativeFunctionOf(lua_State* L, int idx);
// The global IsNull(x): true for nil and for a destroyed object.
ENGINE_LUA_INTERNAL int IsNullGlobal(lua_State* L);

// Calling into Lua from native code (refs.cpp). Pushes the message handler that adds a traceback
// and gives its index.
ENGINE_LUA_INTERNAL int PushMessageHandler(lua_State* L);
// After a failed lua_pcall with PushMessageHandler's handler: the exception for the error on top.
ENGINE_LUA_INTERNAL LuaException PopError(lua_State* L, int status);
// Pushes the arguments of a native call into Lua; a failing push throws LuaException("cannot
// <what>: ...").
ENGINE_LUA_INTERNAL void PushArguments(lua_State* L, std::span<const Value> args, std::string_view what);
// A LuaTable holding the table at `idx` (its registry reference taken in a protected call).
ENGINE_LUA_INTERNAL LuaTable HoldTable(lua_State* L, int idx);
// The environment behind a reference, after CheckUsable.
ENGINE_LUA_INTERNAL lua_State* UsableState(const RegistryRef& ref, std::string_view what);

}  // namespace engine::lua::detail
