// Conversions between Lua values and Values, and the fit of a Lua value to a parameter.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/lua/bridge.h"
#include "engine/reflect/record.h"

namespace engine::lua::detail {

namespace {

constexpr int kMaxDepth = 32;

void NeedStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n)) throw ValueError("the Lua stack is full (a value nested too deep?)");
}

const TypeInfo* ResolveType(const Object* o, std::type_index static_type) {
  if (const TypeInfo* t = o->GetTypeInfo()) return t;
  return TypeRegistry::Get().Find(static_type);
}

bool IsWholeNumber(lua_State* L, int idx) {
  lua_Number n = lua_tonumber(L, idx);
  return std::floor(n) == n && n >= -9.2233720368547758e18 && n < 9.2233720368547758e18;
}

// The full name of a class table, or null.
const char* ClassTableName(lua_State* L, int idx) {
  Impl& impl = Impl::Of(L);
  idx = lua_absindex(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.class_names);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  const char* name = lua_tostring(L, -1);  // kept alive by the weak table's entry
  lua_pop(L, 2);
  return name;
}

// Takes a registry reference to the value at `idx` inside a protected call: growing the registry
// may raise a memory error, which must never unwind through the conversion's C++ frames.
int RefThunk(lua_State* L) {
  lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
  return 1;
}

int ProtectedRef(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  NeedStack(L, 3);
  lua_pushcfunction(L, RefThunk);
  lua_pushvalue(L, idx);
  const int status = lua_pcall(L, 1, 1, 0);
  if (status != LUA_OK) {
    lua_pop(L, 1);  // the error object
    throw ValueError(status == LUA_ERRMEM
                         ? "not enough Lua memory to hand a script value to native code"
                         : "a script value cannot be handed to native code (the Lua state refused a reference)");
  }
  const int ref = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return ref;
}

// Holds a fresh registry reference until a holder owns it.
struct RefGuard {
  lua_State* L;
  int ref;
  ~RefGuard() {
    if (ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ref);  // raises nothing: the slot exists
  }
  int Release() { return std::exchange(ref, LUA_NOREF); }
};

Value TableHandle(lua_State* L, int idx) {
  Impl& impl = Impl::Of(L);
  const void* identity = lua_topointer(L, idx);
  RefGuard ref{L, ProtectedRef(L, idx)};
  auto holder = std::make_shared<TableHolder>(impl.state, ref.ref, identity);
  ref.Release();
  return Value::Owning(std::move(holder));
}

Value FunctionValue(lua_State* L, int idx) {
  if (auto native = NativeFunctionOf(L, idx)) return Value(std::move(native));
  Impl& impl = Impl::Of(L);
  const void* identity = lua_topointer(L, idx);
  RefGuard ref{L, ProtectedRef(L, idx)};
  auto fn = std::make_shared<LuaFunction>(impl.state, ref.ref, identity);
  ref.Release();
  return Value(std::shared_ptr<DynamicFunction>(std::move(fn)));
}

// A number key written out as Lua's tostring writes it, without asking Lua (which would make a
// string in the Lua state, and may raise).
std::string NumberKeyText(lua_State* L, int idx) {
  if (lua_isinteger(L, idx)) return std::to_string(static_cast<long long>(lua_tointeger(L, idx)));
  char text[64];
  int n = std::snprintf(text, sizeof text, LUA_NUMBER_FMT, static_cast<LUAI_UACNUMBER>(lua_tonumber(L, idx)));
  if (n < 0 || n >= static_cast<int>(sizeof text) - 2) return text;
  if (text[std::strspn(text, "-0123456789")] == '\0') {  // looks like an integer: Lua adds ".0"
    text[n++] = '.';
    text[n++] = '0';
    text[n] = '\0';
  }
  return text;
}

// One conversion: the tables on the path from the top value (a table met again there contains
// itself) and those already converted (a table shared by several others is converted once and
// its Value shared, so sharing never costs more than the tables themselves).
struct Conversion {
  std::vector<const void*> path;
  std::unordered_map<const void*, Value> done;
};

Value AnyValue(lua_State* L, int idx, const ParamPlan* plan, int depth, Conversion& conv);

Value TableContents(lua_State* L, int idx, bool want_record, bool want_list, int depth, Conversion& conv);

// A sequence 1..n with no other keys becomes a list; anything else (and an empty table, unless a
// list is wanted) a record whose keys are the string keys and the integer keys written out.
Value TableValue(lua_State* L, int idx, bool want_record, bool want_list, int depth, Conversion& conv) {
  const void* identity = lua_topointer(L, idx);
  const bool plain = !want_record && !want_list;  // how every nested table is converted
  if (plain) {
    if (auto it = conv.done.find(identity); it != conv.done.end()) return it->second;
  }
  if (std::find(conv.path.begin(), conv.path.end(), identity) != conv.path.end()) {
    throw ValueError("a table that contains itself cannot be passed to native code");
  }
  if (depth >= kMaxDepth) {
    throw ValueError("a table nested more than " + std::to_string(kMaxDepth) +
                     " levels deep cannot be passed to native code");
  }
  conv.path.push_back(identity);
  struct PathPop {
    std::vector<const void*>& path;
    ~PathPop() { path.pop_back(); }
  } pop{conv.path};
  Value made = TableContents(L, idx, want_record, want_list, depth, conv);
  if (plain) conv.done.emplace(identity, made);
  return made;
}

Value TableContents(lua_State* L, int idx, bool want_record, bool want_list, int depth, Conversion& conv) {
  NeedStack(L, 4);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  std::size_t count = 0;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    ++count;
    lua_pop(L, 1);
  }
  bool sequence = count == static_cast<std::size_t>(n) && (n > 0 || want_list);
  if (sequence && !want_record) {
    Value::List list;
    list.reserve(static_cast<std::size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      list.push_back(AnyValue(L, lua_gettop(L), nullptr, depth + 1, conv));
      lua_pop(L, 1);
    }
    return Value(std::move(list));
  }
  Value::Record record;
  record.reserve(count);
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    std::string key;
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, -2, &len);
      key.assign(s, len);
    } else if (lua_type(L, -2) == LUA_TNUMBER) {
      key = NumberKeyText(L, -2);
    } else {
      lua_pop(L, 1);
      continue;  // booleans, tables, functions as keys have no record form
    }
    record.emplace_back(std::move(key), AnyValue(L, lua_gettop(L), nullptr, depth + 1, conv));
    lua_pop(L, 1);
  }
  std::sort(record.begin(), record.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return Value(std::move(record));
}

Value AnyValue(lua_State* L, int idx, const ParamPlan* plan, int depth, Conversion& conv) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return Value(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      if (plan && plan->kind == TypeDesc::Kind::Bytes) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(s);
        return Value(Bytes(b, b + len));
      }
      return Value(std::string(s, len));
    }
    case LUA_TTABLE:
      idx = lua_absindex(L, idx);
      if (plan && plan->table) return TableHandle(L, idx);
      if (plan && plan->type_name) {
        if (const char* name = ClassTableName(L, idx)) return Value(std::string(name));
      }
      return TableValue(L, idx, plan && (plan->kind == TypeDesc::Kind::Record || plan->record),
                        plan && plan->kind == TypeDesc::Kind::List, depth, conv);
    case LUA_TFUNCTION:
      return FunctionValue(L, idx);
    case LUA_TUSERDATA:
      if (ObjectBox* box = ToBox(L, idx)) {
        std::type_index t = box->type ? box->type->CppType() : std::type_index(typeid(Object));
        return Value(ObjectValue{box->ref, box->owner, t});
      }
      return Value();
    default:
      return Value();  // nil; coroutines and light userdata have no native form
  }
}

}  // namespace

ObjectBox* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) != sizeof(ObjectBox)) return nullptr;
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, idx));
  return box->magic == ObjectBox::kMagic ? box : nullptr;
}

Value ToValue(lua_State* L, int idx, const ParamPlan* plan) {
  // A conversion holds C++ objects with destructors, so it calls only what cannot raise: reads of
  // values on checked stack space, raw access, and lua_next on a table nobody changes meanwhile.
  // What may raise (taking a registry reference, which can need memory) runs in a protected
  // call and comes back as a C++ exception. No collection step (and so no finaliser, which could
  // change a table under lua_next) runs while a table is walked.
  struct GcPause {
    lua_State* L;
    bool was_running;
    explicit GcPause(lua_State* l) : L(l), was_running(lua_gc(l, LUA_GCISRUNNING) != 0) {
      if (was_running) lua_gc(L, LUA_GCSTOP);
    }
    ~GcPause() {
      if (was_running) lua_gc(L, LUA_GCRESTART);
    }
  };
  if (lua_type(L, idx) != LUA_TTABLE) {
    Conversion conv;
    return AnyValue(L, idx, plan, 0, conv);
  }
  GcPause pause(L);
  Conversion conv;
  return AnyValue(L, idx, plan, 0, conv);
}

// ---------------------------------------------------------------------------------------------
// Native values into Lua. What allocates in the Lua state (strings, tables, userdata) can raise a
// memory error, so it runs inside PushThunk's protected call: the raw pushes below are given the
// Value by reference and hold no C++ object with a destructor at a call that can raise; a C++
// exception thrown there is caught by the thunk and rethrown once the protected call is over.

namespace {

struct PushJob {
  const Value* value = nullptr;  // null: push the text below
  const char* text = nullptr;
  std::size_t size = 0;
  std::exception_ptr error;
};

void PushRaw(lua_State* L, const Value& v);

// An object that needs no new Lua memory: none, a table of this environment, a box already made.
// False when a box has to be made.
bool PushKnownObject(lua_State* L, const ObjectValue& ov) {
  Object* o = ov.ref.Get();
  if (!o) {
    lua_pushnil(L);  // a gone object reads as none
    return true;
  }
  Impl& impl = Impl::Of(L);
  if (auto* table = dynamic_cast<TableHolder*>(o)) {
    if (table->Ref().State() != impl.state) {
      throw ValueError("a script table of another Lua environment cannot be passed to this one");
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, table->Ref().Id());
    return true;
  }
  NeedStack(L, 3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.object_cache);
  lua_pushlightuserdata(L, o);
  lua_rawget(L, -2);
  if (ObjectBox* cached = ToBox(L, -1); cached && cached->ref.Get() == o) {
    // The same live object at this address: the same Lua value. An owner that arrives later
    // (a constructed object handed back) is kept with it.
    if (!cached->owner && ov.owner) cached->owner = ov.owner;
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// While the state closes (its finalizers run), the runtime no longer finalizes what is made: a
// box made then would never release what it holds.
void RefuseWhileClosing(const Impl& impl) {
  if (!impl.state->alive.load(std::memory_order_acquire)) {
    throw ValueError("a native object cannot be handed to a script while its Lua environment closes");
  }
}

void PushNewObject(lua_State* L, const ObjectValue& ov) {
  Object* o = ov.ref.Get();
  Impl& impl = Impl::Of(L);
  RefuseWhileClosing(impl);
  NeedStack(L, 6);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.object_cache);
  const TypeInfo* type = ResolveType(o, ov.static_type);
  PushMetatableFor(L, impl, type);  // cache, metatable
  auto* box = static_cast<ObjectBox*>(lua_newuserdatauv(L, sizeof(ObjectBox), 0));
  std::construct_at(box);
  box->ref = Ref<Object>(o);
  box->owner = ov.owner;
  box->type = type;
  lua_rotate(L, -2, 1);  // cache, box, metatable
  lua_setmetatable(L, -2);  // from here on its finaliser releases what the box holds
  lua_pushlightuserdata(L, o);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);  // cache[o] = box
  lua_remove(L, -2);
}

// Runs the push job in a protected call; on success its value is on top of the stack.
void RunPush(lua_State* L, PushJob& job);

// Nil, booleans and numbers need no Lua memory: pushed straight onto the (checked) stack. False
// for every other kind.
bool PushScalar(lua_State* L, const Value& v) {
  switch (v.GetKind()) {
    case Value::Kind::Nil:
      lua_pushnil(L);
      return true;
    case Value::Kind::Bool:
      lua_pushboolean(L, v.AsBool() ? 1 : 0);
      return true;
    case Value::Kind::Int:
      lua_pushinteger(L, static_cast<lua_Integer>(v.AsInt()));
      return true;
    case Value::Kind::Float:
      lua_pushnumber(L, static_cast<lua_Number>(v.AsDouble()));
      return true;
    default:
      return false;
  }
}

void PushRaw(lua_State* L, const Value& v) {
  if (PushScalar(L, v)) return;
  switch (v.GetKind()) {
    case Value::Kind::Nil:
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
      return;  // pushed above
    case Value::Kind::String: {
      const std::string& s = v.AsString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case Value::Kind::Bytes: {
      // The copy is a C++ object: it lives in this frame while a nested protected call pushes it.
      Bytes b = v.ToBytes();
      PushJob job;
      job.text = reinterpret_cast<const char*>(b.data());
      job.size = b.size();
      RunPush(L, job);
      return;
    }
    case Value::Kind::Object:
      if (!PushKnownObject(L, v.AsObjectValue())) PushNewObject(L, v.AsObjectValue());
      return;
    case Value::Kind::List: {
      const Value::List& list = v.AsList();
      NeedStack(L, 3);
      lua_createtable(L, static_cast<int>(std::min<std::size_t>(list.size(), 1 << 24)), 0);
      lua_Integer i = 1;
      for (const Value& e : list) {
        PushRaw(L, e);
        lua_rawseti(L, -2, i++);
      }
      return;
    }
    case Value::Kind::Record: {
      const Value::Record& record = v.AsRecord();
      NeedStack(L, 4);
      lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(record.size(), 1 << 24)));
      for (const auto& [key, e] : record) {
        lua_pushlstring(L, key.data(), key.size());
        PushRaw(L, e);
        lua_rawset(L, -3);
      }
      return;
    }
    case Value::Kind::Function: {
      const std::shared_ptr<DynamicFunction>& fn = v.AsFunction();
      if (!fn) {
        lua_pushnil(L);
        return;
      }
      Impl& impl = Impl::Of(L);
      if (auto* script = dynamic_cast<LuaFunction*>(fn.get()); script && script->Ref().State() == impl.state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, script->Ref().Id());  // the script's own function again
        return;
      }
      RefuseWhileClosing(impl);
      PushNativeFunction(L, impl, fn);
      return;
    }
  }
  lua_pushnil(L);
}

int PushThunk(lua_State* L) {
  auto* job = static_cast<PushJob*>(lua_touserdata(L, 1));
  bool failed = false;
  try {
    if (job->value) {
      PushRaw(L, *job->value);
    } else {
      lua_pushlstring(L, job->text, job->size);
    }
  } catch (...) {
    job->error = std::current_exception();
    failed = true;
  }
  return failed ? 0 : 1;
}

// Calls `fn` with `data` as its one argument in a protected call (the stack checked by the
// caller); a Lua error becomes a ValueError: `out_of_memory`, or `failed` and the error's text.
void CallOrThrow(lua_State* L, lua_CFunction fn, void* data, int nresults, const char* out_of_memory,
                 const char* failed) {
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, data);
  const int status = lua_pcall(L, 1, nresults, 0);
  if (status == LUA_OK) return;
  std::string detail;
  if (lua_type(L, -1) == LUA_TSTRING) detail = lua_tostring(L, -1);
  lua_pop(L, 1);
  if (status == LUA_ERRMEM) throw ValueError(out_of_memory);
  throw ValueError(failed + detail);
}

void RunPush(lua_State* L, PushJob& job) {
  if (!lua_checkstack(L, 3)) throw ValueError("the Lua stack is full (too many values for a script at once?)");
  CallOrThrow(L, PushThunk, &job, 1, "not enough Lua memory to pass a native value to a script",
              "a native value could not be passed to a script: ");
  if (job.error) {
    lua_pop(L, 1);
    std::rethrow_exception(job.error);
  }
}

}  // namespace

void PushValue(lua_State* L, const Value& v) {
  if (PushScalar(L, v)) return;
  if (v.GetKind() == Value::Kind::String) {
    PushString(L, v.AsString());
    return;
  }
  if (v.GetKind() == Value::Kind::Object && PushKnownObject(L, v.AsObjectValue())) return;
  PushJob job;
  job.value = &v;
  RunPush(L, job);
}

void PushString(lua_State* L, std::string_view text) {
  if (RoomFor(Impl::Of(L), text.size())) {
    lua_pushlstring(L, text.data(), text.size());
    return;
  }
  PushJob job;
  job.text = text.data();
  job.size = text.size();
  RunPush(L, job);
}

namespace {
struct ProtectedJob {
  lua_CFunction fn;
  void* data;
};

int ProtectedThunk(lua_State* L) {
  auto* job = static_cast<ProtectedJob*>(lua_touserdata(L, 1));
  lua_pushlightuserdata(L, job->data);
  lua_replace(L, 1);
  return job->fn(L);
}
}  // namespace

void RunProtected(lua_State* L, lua_CFunction fn, void* data, int nresults) {
  if (!lua_checkstack(L, nresults + 3)) throw ValueError("the Lua stack is full");
  ProtectedJob job{fn, data};
  CallOrThrow(L, ProtectedThunk, &job, nresults, "not enough Lua memory", "a Lua operation failed: ");
}

int TakeRef(lua_State* L, int idx) { return ProtectedRef(L, idx); }

LuaTable HoldTable(lua_State* L, int idx) {
  Impl& impl = Impl::Of(L);
  const void* identity = lua_topointer(L, idx);
  int id = LUA_NOREF;
  try {
    id = ProtectedRef(L, idx);
  } catch (const ValueError& e) {
    throw LuaException(std::string("cannot hold a script table: ") + e.what());
  }
  RefGuard ref{L, id};
  auto holder = std::make_shared<TableHolder>(impl.state, ref.ref, identity);
  ref.Release();
  return LuaTable(std::move(holder));
}

int Fit(lua_State* L, int idx, const ParamPlan& plan) {
  using K = TypeDesc::Kind;
  if (plan.out) return 1;  // written over; what the script gives is only a placeholder
  if (plan.kind == K::Any) return 2;
  int t = lua_type(L, idx);
  ObjectBox* box = nullptr;
  if (t == LUA_TUSERDATA) {
    box = ToBox(L, idx);
    if (box && !box->ref.Get()) t = LUA_TNIL;  // a destroyed object reads as none
  }
  if (t == LUA_TNIL || t == LUA_TNONE) return plan.optional ? 1 : -1;
  switch (plan.kind) {
    case K::Void:
    case K::Any:
      return plan.kind == K::Any ? 2 : -1;
    case K::Bool:
      return t == LUA_TBOOLEAN ? 3 : -1;
    case K::Int:
    case K::Enum:
      if (t != LUA_TNUMBER) return -1;
      if (lua_isinteger(L, idx)) return 3;
      return IsWholeNumber(L, idx) ? 1 : -1;
    case K::Float:
      if (t != LUA_TNUMBER) return -1;
      return lua_isinteger(L, idx) ? 2 : 3;
    case K::String:
      if (t == LUA_TSTRING) return 3;
      return plan.type_name && t == LUA_TTABLE && ClassTableName(L, idx) ? 3 : -1;
    case K::Bytes:
      return t == LUA_TSTRING ? 2 : -1;
    case K::Object:
      if (plan.table) return t == LUA_TTABLE ? 3 : -1;
      if (plan.record && t == LUA_TTABLE) return 2;  // a record written out field by field
      if (!box) return -1;
      if (plan.any_object) return 3;
      if (!plan.cls || !box->type) return 1;  // unknown to the registry: the conversion decides
      return box->type->IsA(*plan.cls) ? 3 : -1;
    case K::List:
    case K::Record:
      return t == LUA_TTABLE ? 3 : -1;
    case K::Function:
      return t == LUA_TFUNCTION ? 3 : -1;
  }
  return -1;
}

std::string Describe(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
      return "no value";
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return "integer";
      return IsWholeNumber(L, idx) ? "number" : "number with a fraction";
    case LUA_TTABLE:
      if (const char* name = ClassTableName(L, idx)) return std::string("class ") + name;
      return "table";
    case LUA_TUSERDATA:
      if (ObjectBox* box = ToBox(L, idx)) {
        std::string name = box->type ? box->type->FullName() : "native";
        return name + (box->ref.Get() ? " object" : " object (destroyed)");
      }
      return "userdata";
    default:
      return lua_typename(L, lua_type(L, idx));
  }
}

std::string KindLabel(const TypeDesc& d) {
  using K = TypeDesc::Kind;
  switch (d.kind) {
    case K::Void: return "nothing";
    case K::Any: return "any value";
    case K::Bool: return "boolean";
    case K::Int: return "integer";
    case K::Float: return "number";
    case K::String: return d.cpp == std::type_index(typeid(const TypeInfo*)) ? "class" : "string";
    case K::Bytes: return "string (bytes)";
    case K::Enum:
      if (const EnumInfo* e = TypeRegistry::Get().FindEnum(d.cpp)) return e->full_name;
      return "integer (enum)";
    case K::Object:
      if (d.cpp == std::type_index(typeid(LuaTable))) return "table";
      if (const TypeInfo* t = TypeRegistry::Get().Find(d.cpp)) return t->FullName();
      return "object";
    case K::List: return "table (list)";
    case K::Record: return "table (record)";
    case K::Function: return "function";
  }
  return "?";
}

ParamPlan PlanFor(const TypeDesc& d) {
  ParamPlan p;
  p.kind = d.kind;
  p.optional = d.optional;
  p.out = d.out;
  if (d.kind == TypeDesc::Kind::Object) {
    if (d.cpp == std::type_index(typeid(LuaTable))) {
      p.table = true;
    } else if (d.cpp == std::type_index(typeid(Object))) {
      p.any_object = true;
    } else {
      p.cls = TypeRegistry::Get().Find(d.cpp);
      const TypeInfo* record = TypeRegistry::Get().Of<Record>();
      p.record = p.cls && record && p.cls->IsA(*record);
    }
  }
  if (d.kind == TypeDesc::Kind::Int) {
    auto range = [&p](auto sample, const char* name) {
      using T = decltype(sample);
      p.int_min = static_cast<std::int64_t>(std::numeric_limits<T>::min());
      p.int_max = std::numeric_limits<T>::max() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                      ? std::numeric_limits<std::int64_t>::max()
                      : static_cast<std::int64_t>(std::numeric_limits<T>::max());
      p.int_type = name;
    };
    if (d.cpp == typeid(std::int8_t) || d.cpp == typeid(char) || d.cpp == typeid(signed char)) range(std::int8_t{}, "an 8-bit integer");
    else if (d.cpp == typeid(std::uint8_t)) range(std::uint8_t{}, "an unsigned 8-bit integer");
    else if (d.cpp == typeid(std::int16_t)) range(std::int16_t{}, "a 16-bit integer");
    else if (d.cpp == typeid(std::uint16_t)) range(std::uint16_t{}, "an unsigned 16-bit integer");
    else if (d.cpp == typeid(std::int32_t)) range(std::int32_t{}, "a 32-bit integer");
    else if (d.cpp == typeid(std::uint32_t)) range(std::uint32_t{}, "an unsigned 32-bit integer");
    else if (d.cpp == typeid(std::uint64_t) || d.cpp == typeid(unsigned long long)) range(std::uint64_t{}, "an unsigned 64-bit integer");
    else if (d.cpp == typeid(long) || d.cpp == typeid(long long)) range(std::int64_t{}, "a 64-bit integer");
  }
  if (d.kind == TypeDesc::Kind::String && d.cpp == std::type_index(typeid(const TypeInfo*))) p.type_name = true;
  p.label = KindLabel(d);
  return p;
}

}  // namespace engine::lua::detail
