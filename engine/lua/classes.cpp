// The class tables: every registered class as a global table named by its full name, the
// metatables of its instances, and the bindings of its methods, fields, properties and
// constructors.

#include <algorithm>
#include <memory>
#include <set>

#include "engine/core/log.h"
#include <cmath>
#include <cstdio>

#include "engine/lua/bridge.h"

namespace engine::lua::detail {

namespace {

enum SetKind { kStatic = 0, kInstance = 1, kConstructor = 2 };

std::string ClassName(const TypeInfo* t) { return t ? t->FullName() : std::string("native"); }

std::string KeyText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) return "'" + std::string(lua_tostring(L, idx)) + "'";
  return "[" + Describe(L, idx) + "]";
}

std::string Destroyed(const ObjectBox& box, std::string_view doing) {
  return "the " + ClassName(box.type) + " object has been destroyed (" + std::string(doing) +
         "); test it with IsNull(obj) before use";
}

// ---------------------------------------------------------------------------------------------
// Argument buffer: the Values of one call, built in place on the C++ stack for up to eight
// parameters (no allocation on the call path).

class ArgBuffer {
 public:
  explicit ArgBuffer(std::size_t n) : heap_used_(n > kInline) {
    if (heap_used_) heap_.reserve(n);
  }
  ~ArgBuffer() {
    Value* v = Inline();
    for (std::size_t i = 0; i < count_; ++i) {
      // Scalars own nothing: their storage is simply reused.
      if (v[i].GetKind() > Value::Kind::Float) std::destroy_at(v + i);
    }
  }
  ArgBuffer(const ArgBuffer&) = delete;
  ArgBuffer& operator=(const ArgBuffer&) = delete;

  template <class... A>
  void Emplace(A&&... a) {
    if (heap_used_) {
      heap_.emplace_back(std::forward<A>(a)...);
    } else {
      std::construct_at(Inline() + count_, std::forward<A>(a)...);
      ++count_;
    }
  }
  Value& operator[](std::size_t i) { return heap_used_ ? heap_[i] : Inline()[i]; }
  std::span<Value> Span() { return heap_used_ ? std::span<Value>(heap_) : std::span<Value>(Inline(), count_); }

 private:
  static constexpr std::size_t kInline = 8;
  Value* Inline() { return std::launder(reinterpret_cast<Value*>(inline_)); }

  alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
  std::size_t count_ = 0;  // constructed in inline_
  bool heap_used_;
  std::vector<Value> heap_;
};

// The number at `idx` as Lua writes it, formatted in C++ (lua_tostring could raise a memory
// error across the caller's frame).
std::string NumberText(lua_State* L, int idx) {
  if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
  char text[64];
  std::snprintf(text, sizeof text, "%.14g", static_cast<double>(lua_tonumber(L, idx)));
  return text;
}

// True when the value at `idx` is a whole number outside the integer type of `p` (a fraction is
// a kind mismatch, reported by the kind check).
bool OutOfIntRange(lua_State* L, int idx, const ParamPlan& p) {
  if (p.kind != TypeDesc::Kind::Int || lua_type(L, idx) != LUA_TNUMBER) return false;
  int exact = 0;
  const lua_Integer i = lua_tointegerx(L, idx, &exact);
  if (!exact) {
    const lua_Number n = lua_tonumber(L, idx);
    return std::isfinite(n) && std::floor(n) == n;
  }
  return i < p.int_min || i > p.int_max;
}

// A value written to a field or property: of its kind and, for integers, within its type.
void CheckWrite(lua_State* L, int idx, const PropEntry& entry) {
  if (Fit(L, idx, entry.plan) < 0) {
    throw ValueError("bad value for '" + entry.display + "' (" + entry.plan.label + " expected, got " +
                     Describe(L, idx) + ")");
  }
  if (OutOfIntRange(L, idx, entry.plan)) {
    throw ValueError("bad value for '" + entry.display + "' (" + NumberText(L, idx) + " does not fit " +
                     entry.plan.int_type + ")");
  }
}

// Checks and converts one argument in a single pass (the scalar kinds with the fewest runtime
// calls); false, with nothing added, when it does not fit. An integer outside its parameter's
// type is misuse: `out_of_range` is set (and false returned).
bool AddArg(lua_State* L, int idx, const ParamPlan& p, ArgBuffer& args, bool& out_of_range) {
  using K = TypeDesc::Kind;
  if (!p.out) {
    const int t = lua_type(L, idx);
    switch (p.kind) {
      case K::Int:
      case K::Enum:
        if (t == LUA_TNUMBER) {
          int exact = 0;
          lua_Integer i = lua_tointegerx(L, idx, &exact);  // whole floats convert, fractions do not
          if (!exact) {
            // A whole number beyond 64 bits (2^63, 1e300) fits no integer parameter.
            lua_Number n = lua_tonumber(L, idx);
            out_of_range = p.kind == K::Int && std::isfinite(n) && std::floor(n) == n;
            return false;
          }
          if (p.kind == K::Int && (i < p.int_min || i > p.int_max)) {
            out_of_range = true;
            return false;
          }
          args.Emplace(static_cast<std::int64_t>(i));
          return true;
        }
        break;
      case K::Float:
        if (t == LUA_TNUMBER) {
          args.Emplace(static_cast<double>(lua_tonumberx(L, idx, nullptr)));
          return true;
        }
        break;
      case K::Bool:
        if (t == LUA_TBOOLEAN) {
          args.Emplace(lua_toboolean(L, idx) != 0);
          return true;
        }
        break;
      case K::String:
        if (t == LUA_TSTRING) {
          std::size_t len = 0;
          const char* text = lua_tolstring(L, idx, &len);
          args.Emplace(std::string(text, len));
          return true;
        }
        break;
      default:
        break;
    }
  }
  if (Fit(L, idx, p) < 0) return false;
  args.Emplace(ToValue(L, idx, &p));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Overload resolution and the call.

std::string GivenList(lua_State* L, int first, int argc) {
  std::string out;
  for (int i = 0; i < argc; ++i) out += (i ? ", " : "") + Describe(L, first + i);
  return out;
}

const Candidate& Choose(lua_State* L, const OverloadSet& set, int first, int argc) {
  const auto& cands = set.candidates;
  if (cands.empty()) throw ValueError(ClassName(set.type) + " has no constructor offered to scripts");
  if (cands.size() == 1) {
    const Candidate& c = cands.front();
    const std::size_t n = c.params.size();
    bool count_ok = static_cast<std::size_t>(argc) <= n;
    for (std::size_t i = static_cast<std::size_t>(argc); count_ok && i < n; ++i) count_ok = c.params[i].out;
    if (!count_ok) {
      throw ValueError("wrong number of arguments to '" + set.display + "' (it takes " + c.Signature("") + ", got " +
                       std::to_string(argc) + ")");
    }
    return c;  // the kinds are checked while converting
  }
  // Every argument must fit and every parameter left off must be an out parameter; fewer left
  // off wins, then the better fit, then the earlier candidate (nearest class, registration order).
  const Candidate* best = nullptr;
  std::size_t best_left = 0;
  int best_fit = 0;
  for (const Candidate& c : cands) {
    const std::size_t n = c.params.size();
    if (static_cast<std::size_t>(argc) > n) continue;
    bool fits = true;
    int fit = 0;
    for (std::size_t i = 0; i < n && fits; ++i) {
      if (i >= static_cast<std::size_t>(argc)) {
        fits = c.params[i].out;
        continue;
      }
      int f = Fit(L, first + static_cast<int>(i), c.params[i]);
      if (f < 0) fits = false;
      fit += f;
    }
    if (!fits) continue;
    std::size_t left = n - static_cast<std::size_t>(argc);
    if (!best || left < best_left || (left == best_left && fit > best_fit)) {
      best = &c;
      best_left = left;
      best_fit = fit;
    }
  }
  if (!best) {
    std::string overloads;
    std::string bare = set.display.substr(set.display.find_last_of(".:") + 1);
    for (const Candidate& c : cands) overloads += (overloads.empty() ? "" : "; ") + c.Signature(bare);
    throw ValueError("no overload of '" + set.display + "' takes (" + GivenList(L, first, argc) +
                     "); overloads: " + overloads);
  }
  return *best;
}

// The fast path of a name with one overload that has a plain call: every argument given, each of
// exactly its parameter's kind (integers within their C++ type), converted with no Value made.
// False, with nothing done, when anything differs: the general path then converts or reports.
inline bool CallPlain(lua_State* L, const Candidate& c, Object* self, int first, int argc, int& pushed) {
  const std::size_t n = c.params.size();
  if (static_cast<std::size_t>(argc) != n) return false;
  PlainArg args[8];  // set below, one member each
  for (std::size_t i = 0; i < n; ++i) {
    const ParamPlan& p = c.params[i];
    const int idx = first + static_cast<int>(i);
    const int t = lua_type(L, idx);
    switch (p.kind) {
      case TypeDesc::Kind::Int:
      case TypeDesc::Kind::Enum: {
        if (t != LUA_TNUMBER) return false;
        int exact = 0;
        const lua_Integer v = lua_tointegerx(L, idx, &exact);
        if (!exact || (p.kind == TypeDesc::Kind::Int && (v < p.int_min || v > p.int_max))) return false;
        args[i].i = static_cast<std::int64_t>(v);
        break;
      }
      case TypeDesc::Kind::Float:
        if (t != LUA_TNUMBER) return false;
        args[i].d = static_cast<double>(lua_tonumberx(L, idx, nullptr));
        break;
      case TypeDesc::Kind::Bool:
        if (t != LUA_TBOOLEAN) return false;
        args[i].i = lua_toboolean(L, idx);
        break;
      case TypeDesc::Kind::String: {
        if (t != LUA_TSTRING) return false;
        args[i].text = lua_tolstring(L, idx, &args[i].size);
        break;
      }
      default:
        return false;
    }
  }
  PlainResult result;
  // A string result is pushed while it exists (no copy; a protected push only where the
  // allocation might fail).
  result.take_string = [](void* context, const char* data, std::size_t size) {
    PushString(static_cast<lua_State*>(context), std::string_view(data, size));
  };
  result.context = L;
  c.method->plain(self, args, result);
  pushed = 0;
  if (!c.returns) return true;
  switch (result.kind) {
    case Value::Kind::Bool:
      lua_pushboolean(L, result.b ? 1 : 0);
      break;
    case Value::Kind::Int:
      lua_pushinteger(L, static_cast<lua_Integer>(result.i));
      break;
    case Value::Kind::Float:
      lua_pushnumber(L, static_cast<lua_Number>(result.d));
      break;
    case Value::Kind::String:
      break;  // pushed by take_string
    default:
      lua_pushnil(L);
      break;
  }
  pushed = 1;
  return true;
}

int CallSet(lua_State* L, const OverloadSet& set, int first) {
  Object* self = nullptr;
  bool self_is_of_class = !set.instance;  // checked against the registry: a plain call may run
  if (set.instance) {
    ObjectBox* box = ToBox(L, 1);
    if (!box) {
      throw ValueError("'" + set.display + "' needs a " + ClassName(set.type) + " object as self, got " +
                       Describe(L, 1) + " (call it with ':')");
    }
    self = box->ref.Get();
    if (!self) throw ValueError(Destroyed(*box, "calling '" + set.display + "'"));
    if (box->type && set.type) {
      if (!box->type->IsA(*set.type)) {
        throw ValueError("'" + set.display + "' called on a " + ClassName(box->type) + " object");
      }
      self_is_of_class = true;
    }
    first = 2;
  }
  const int argc = std::max(0, lua_gettop(L) - first + 1);
  if (self_is_of_class && set.candidates.size() == 1 && set.candidates.front().plain) {
    int pushed = 0;
    if (CallPlain(L, set.candidates.front(), self, first, argc, pushed)) return pushed;
  }
  const Candidate& c = Choose(L, set, first, argc);
  const std::size_t n = c.params.size();
  ArgBuffer args(n);
  for (int i = 0; i < argc; ++i) {
    const ParamPlan& p = c.params[static_cast<std::size_t>(i)];
    bool out_of_range = false;
    if (!AddArg(L, first + i, p, args, out_of_range)) {
      if (out_of_range) {
        throw ValueError("bad argument #" + std::to_string(i + 1) + " to '" + set.display + "' (" +
                         NumberText(L, first + i) + " does not fit " + p.int_type + ")");
      }
      throw ValueError("bad argument #" + std::to_string(i + 1) + " to '" + set.display + "' (" + p.label +
                       " expected, got " + Describe(L, first + i) + ")");
    }
  }
  // Parameters left off (out parameters) are nil: the invoker starts them from their defaults.
  for (std::size_t i = static_cast<std::size_t>(argc); i < n; ++i) args.Emplace();
  Value result = c.method ? c.method->invoke(self, args.Span()) : c.ctor->invoke(args.Span());
  // A C function has LUA_MINSTACK free slots; results are the result and the out parameters.
  if (n + 1 > LUA_MINSTACK && !lua_checkstack(L, static_cast<int>(n) + 2)) throw ValueError("the Lua stack is full");
  int pushed = 0;
  if (c.returns) {
    PushValue(L, result);
    ++pushed;
  }
  for (std::size_t i = 0; c.has_out && i < n; ++i) {
    if (c.params[i].out) {
      PushValue(L, args[i]);
      ++pushed;
    }
  }
  return pushed;
}

// ---------------------------------------------------------------------------------------------
// The C functions.

int MethodThunk(lua_State* L) {
  auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Guarded(L, [L, set] { return CallSet(L, *set, 1); });
}

int ConstructorThunk(lua_State* L) {
  auto* set = static_cast<const OverloadSet*>(lua_touserdata(L, lua_upvalueindex(1)));
  int first = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  return Guarded(L, [L, set, first] { return CallSet(L, *set, first); });
}

// __index of instances: upvalue 1 the methods table, 2 the properties table.
int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  auto* entry = static_cast<const PropEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return Guarded(L, [L, entry] {
    ObjectBox* box = ToBox(L, 1);
    if (!box) throw ValueError("not a native object");
    if (!entry) throw ValueError(ClassName(box->type) + " has no member " + KeyText(L, 2));
    Object* self = box->ref.Get();
    if (!self) throw ValueError(Destroyed(*box, "reading " + KeyText(L, 2)));
    if (!entry->info->get) throw ValueError("'" + entry->display + "' cannot be read");
    PushValue(L, entry->info->get(self));
    return 1;
  });
}

// __newindex of instances: upvalue 1 the properties table.
int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  auto* entry = static_cast<const PropEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return Guarded(L, [L, entry] {
    ObjectBox* box = ToBox(L, 1);
    if (!box) throw ValueError("not a native object");
    if (!entry) {
      throw ValueError(ClassName(box->type) + " has no field or property " + KeyText(L, 2) +
                       " (native objects take no new fields)");
    }
    Object* self = box->ref.Get();
    if (!self) throw ValueError(Destroyed(*box, "writing " + KeyText(L, 2)));
    if (!entry->info->set) throw ValueError("'" + entry->display + "' is read-only");
    CheckWrite(L, 3, *entry);
    entry->info->set(self, ToValue(L, 3, &entry->plan));
    return 0;
  });
}

// __index of class tables (keys that are not raw fields): upvalue 1 the static properties.
int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  auto* entry = static_cast<const PropEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!entry) {
    lua_pushnil(L);
    return 1;
  }
  return Guarded(L, [L, entry] {
    if (!entry->info->get) throw ValueError("'" + entry->display + "' cannot be read");
    PushValue(L, entry->info->get(nullptr));
    return 1;
  });
}

// __newindex of class tables: a static field or property is set; any other key is stored in the
// table (scripts may add their own helpers to a class table).
int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  auto* entry = static_cast<const PropEntry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!entry) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_rawset(L, 1);
    return 0;
  }
  return Guarded(L, [L, entry] {
    if (!entry->info->set) throw ValueError("'" + entry->display + "' is read-only");
    CheckWrite(L, 3, *entry);
    entry->info->set(nullptr, ToValue(L, 3, &entry->plan));
    return 0;
  });
}

int BoxEq(lua_State* L) {
  ObjectBox* a = ToBox(L, 1);
  ObjectBox* b = ToBox(L, 2);
  Object* pa = a ? a->ref.Get() : nullptr;
  Object* pb = b ? b->ref.Get() : nullptr;
  lua_pushboolean(L, pa && pa == pb);
  return 1;
}

int BoxToString(lua_State* L) {
  return Guarded(L, [L] {
    ObjectBox* box = ToBox(L, 1);
    std::string text = box ? ClassName(box->type) : std::string("native");
    if (!box || !box->ref.Get()) {
      text += " (destroyed)";
    } else if (!box->ref.Get()->Name().empty()) {
      text += " (" + box->ref.Get()->Name() + ")";
    } else {
      text += ": " + std::to_string(reinterpret_cast<std::uintptr_t>(box->ref.Get()));
    }
    PushString(L, text);
    return 1;
  });
}

// Releases what the box holds; a constructed object owned only by the script is destroyed here.
// The box's memory stays a valid, empty box (a finalizer may see it again).
int BoxGc(lua_State* L) {
  ObjectBox* box = ToBox(L, 1);
  if (!box) return 0;
  EnvState& state = *Impl::Of(L).state;
  ++state.defer;
  box->magic = 0;
  box->ref.Reset();
  std::shared_ptr<Object> owner = std::move(box->owner);
  owner.reset();
  --state.defer;
  return 0;
}

int IsNullMethod(lua_State* L) {
  ObjectBox* box = ToBox(L, 1);
  lua_pushboolean(L, !box || !box->ref.Get());
  return 1;
}

int FunctionBoxGc(lua_State* L) {
  auto* fb = static_cast<FunctionBox*>(lua_touserdata(L, 1));
  if (!fb || lua_rawlen(L, 1) != sizeof(FunctionBox) || fb->magic != FunctionBox::kMagic) return 0;
  EnvState& state = *Impl::Of(L).state;
  ++state.defer;
  fb->magic = 0;
  std::shared_ptr<DynamicFunction> fn = std::move(fb->fn);
  fn.reset();
  --state.defer;
  return 0;
}

// A native function handed to scripts: upvalue 1 its FunctionBox.
int NativeFunctionThunk(lua_State* L) {
  return Guarded(L, [L] {
    auto* fb = static_cast<FunctionBox*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!fb || fb->magic != FunctionBox::kMagic || !fb->fn) throw ValueError("this native function is gone");
    std::shared_ptr<DynamicFunction> fn = fb->fn;
    const int argc = lua_gettop(L);
    ArgBuffer args(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.Emplace(ToValue(L, i + 1, nullptr));
    std::span<Value> span = args.Span();
    Value result = fn->Call(std::span<const Value>(span.data(), span.size()));
    PushValue(L, result);
    return 1;
  });
}

int ClassToString(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Building the tables.

int NewRef(lua_State* L) { return luaL_ref(L, LUA_REGISTRYINDEX); }

void MarkOurs(lua_State* L, Impl& impl, int idx) {
  idx = lua_absindex(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.our_tables);
  lua_pushvalue(L, idx);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

bool IsOurs(lua_State* L, Impl& impl, int idx) {
  idx = lua_absindex(L, idx);
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.our_tables);
  lua_pushvalue(L, idx);
  bool ours = lua_rawget(L, -2) != LUA_TNIL;
  lua_pop(L, 2);
  return ours;
}

// Pushes the table at the dotted `path` below the globals, making the missing ones. False, with
// nothing pushed and `taken` set, when a name on the way holds something that is not one of our
// tables. Runs in a protected call.
bool PushPathTable(lua_State* L, Impl& impl, std::string_view path, std::string& taken) {
  lua_pushglobaltable(L);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t dot = path.find('.', start);
    std::string_view seg = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, seg.data(), seg.size());
    int t = lua_rawget(L, -2);
    if (t == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      MarkOurs(L, impl, -1);
      lua_pushlstring(L, seg.data(), seg.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (t != LUA_TTABLE || !IsOurs(L, impl, -1)) {
      lua_pop(L, 2);
      try {  // runs in a protected call: no C++ exception may leave it
        taken.assign(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
      } catch (...) {
        taken = "?";
      }
      return false;
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

Candidate MakeCandidate(const std::vector<TypeDesc>& params) {
  Candidate c;
  c.params.reserve(params.size());
  for (const TypeDesc& d : params) {
    c.params.push_back(PlanFor(d));
    c.has_out = c.has_out || d.out;
  }
  return c;
}

// The overload set of one name, made once and kept for the environment's life (closures hold its
// address). A refresh replaces its candidates only when the registry has new ones, so a call that
// is running keeps valid candidates.
OverloadSet* SetFor(Impl& impl, const TypeInfo* type, const std::string& name, SetKind kind) {
  auto& slot = impl.overloads[{type, name, static_cast<int>(kind)}];
  if (!slot) slot = std::make_unique<OverloadSet>();
  OverloadSet& set = *slot;
  set.type = type;
  set.instance = kind == kInstance;
  std::vector<Candidate> found;
  if (kind == kConstructor) {
    set.display = type->FullName();
    for (const ConstructorInfo& ci : type->Constructors()) {
      Candidate c = MakeCandidate(ci.params);
      c.ctor = &ci;
      c.returns = true;
      found.push_back(std::move(c));
    }
  } else {
    set.display = type->FullName() + (kind == kInstance ? ":" : ".") + name;
    for (const MethodInfo* m : type->FindMethods(name)) {
      if (m->is_static != (kind == kStatic)) continue;
      Candidate c = MakeCandidate(m->params);
      c.method = m;
      c.returns = m->result.kind != TypeDesc::Kind::Void;
      c.plain = m->plain && c.params.size() <= 8 && !c.has_out &&
                std::all_of(c.params.begin(), c.params.end(), [](const ParamPlan& p) {
                  using K = TypeDesc::Kind;
                  return p.kind == K::Bool || p.kind == K::Int || p.kind == K::Enum || p.kind == K::Float ||
                         p.kind == K::String;
                });
      found.push_back(std::move(c));
    }
  }
  auto same = [](const Candidate& a, const Candidate& b) { return a.method == b.method && a.ctor == b.ctor; };
  if (!std::equal(found.begin(), found.end(), set.candidates.begin(), set.candidates.end(), same)) {
    set.candidates = std::move(found);
  }
  return &set;
}

PropEntry* EntryFor(Impl& impl, const PropertyInfo& p) {
  auto& slot = impl.properties[&p];
  if (!slot) slot = std::make_unique<PropEntry>();
  slot->info = &p;
  slot->plan = PlanFor(p.type);
  slot->display = (p.owner ? p.owner->FullName() : std::string("?")) + "." + p.name;
  return slot.get();
}

// One entry of the tables of instances: a method (its overload set, bound as a closure) or a
// field or property (its entry).
struct MemberSlot {
  const std::string* name;
  void* upvalue;
  bool method;
};

// The instance members of `type`, the nearest class's first (C++ only, nothing in Lua yet).
std::vector<MemberSlot> InstanceMembers(Impl& impl, const TypeInfo* type) {
  std::vector<MemberSlot> out;
  if (!type) return out;
  std::set<std::string> done_methods, done_props;
  for (const TypeInfo* t = type; t; t = t->Base()) {
    for (const MethodInfo& m : t->OwnMethods()) {
      if (m.is_static || !done_methods.insert(m.name).second) continue;
      out.push_back({&m.name, SetFor(impl, type, m.name, kInstance), true});
    }
    for (const PropertyInfo& p : t->OwnProperties()) {
      if (p.is_static || !done_props.insert(p.name).second) continue;
      out.push_back({&p.name, EntryFor(impl, p), false});
    }
  }
  return out;
}

void SetField(lua_State* L, int table, const char* key, lua_CFunction fn, int upvalues) {
  lua_pushcclosure(L, fn, upvalues);
  lua_setfield(L, table, key);
}

struct InstanceBuild {
  ClassData* cd;
  const TypeInfo* type;
  const std::vector<MemberSlot>* members;
};

// Run by RunProtected (it may run out of memory): makes the methods and properties tables and
// the metatable of instances once, then writes the members in. A build cut short is taken up
// again by the next one.
int BuildInstanceTables(lua_State* L) {
  auto* build = static_cast<InstanceBuild*>(lua_touserdata(L, 1));
  ClassData& cd = *build->cd;
  if (cd.methods == LUA_NOREF) {
    lua_newtable(L);
    cd.methods = NewRef(L);
  }
  if (cd.props == LUA_NOREF) {
    lua_newtable(L);
    cd.props = NewRef(L);
  }
  if (cd.metatable == LUA_NOREF) {
    lua_createtable(L, 0, 8);
    int mt = lua_gettop(L);
    const char* name = build->type ? build->type->FullName().c_str() : "native";
    lua_pushstring(L, name);
    lua_setfield(L, mt, "__name");
    lua_pushstring(L, name);
    lua_setfield(L, mt, "__metatable");  // scripts cannot reach (or call) __gc
    lua_rawgeti(L, LUA_REGISTRYINDEX, cd.methods);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cd.props);
    SetField(L, mt, "__index", InstanceIndex, 2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cd.props);
    SetField(L, mt, "__newindex", InstanceNewIndex, 1);
    SetField(L, mt, "__eq", BoxEq, 0);
    SetField(L, mt, "__tostring", BoxToString, 0);
    SetField(L, mt, "__gc", BoxGc, 0);
    cd.metatable = NewRef(L);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, cd.methods);
  const int methods = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cd.props);
  const int props = lua_gettop(L);
  lua_pushcfunction(L, IsNullMethod);
  lua_setfield(L, methods, "IsNull");
  for (const MemberSlot& m : *build->members) {
    lua_pushlstring(L, m.name->data(), m.name->size());
    lua_pushlightuserdata(L, m.upvalue);
    if (m.method) lua_pushcclosure(L, MethodThunk, 1);
    lua_rawset(L, m.method ? methods : props);
  }
  return 0;
}

// Builds (once) the metatable of instances of `type` and refreshes its members.
ClassData& InstanceData(lua_State* L, Impl& impl, const TypeInfo* type) {
  ClassData& cd = impl.classes[type];
  std::vector<MemberSlot> members = InstanceMembers(impl, type);
  InstanceBuild build{&cd, type, &members};
  RunProtected(L, BuildInstanceTables, &build, 0);
  return cd;
}

bool HasStaticMember(const TypeInfo* type, std::string_view name) {
  for (const MethodInfo* m : type->FindMethods(name)) {
    if (m->is_static) return true;
  }
  const PropertyInfo* p = type->FindProperty(name);
  return p && p->is_static;
}

// What offering one class (or enum) writes into Lua, worked out in C++ first; the Lua side runs
// in a protected call given this by pointer.
struct ClassOffer {
  Impl* impl = nullptr;
  const TypeInfo* type = nullptr;  // null for an enum
  const EnumInfo* enum_info = nullptr;
  ClassData* cd = nullptr;
  std::string label;                // "class <full name>"
  std::vector<MemberSlot> statics;  // static methods and properties
  OverloadSet* ctors = nullptr;
  bool add_new = false;             // ClassName.New(...) too
  std::string taken;                // set when a name on the path is someone else's
};

// Run by RunProtected: the class table (made once, with its metatable) and its static members.
int WriteClassTable(lua_State* L) {
  auto* offer = static_cast<ClassOffer*>(lua_touserdata(L, 1));
  Impl& impl = *offer->impl;
  ClassData& cd = *offer->cd;
  const std::string& full_name = offer->type->FullName();
  if (cd.class_table == LUA_NOREF) {
    if (!PushPathTable(L, impl, full_name, offer->taken)) return 0;
    int ct = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl.class_names);
    lua_pushvalue(L, ct);
    lua_pushlstring(L, full_name.data(), full_name.size());
    lua_rawset(L, -3);
    lua_pop(L, 1);

    if (cd.static_props == LUA_NOREF) {
      lua_newtable(L);
      cd.static_props = NewRef(L);
    }
    lua_createtable(L, 0, 6);
    int mt = lua_gettop(L);
    lua_pushlstring(L, offer->label.data(), offer->label.size());
    lua_setfield(L, mt, "__metatable");
    lua_pushlstring(L, offer->label.data(), offer->label.size());
    SetField(L, mt, "__tostring", ClassToString, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cd.static_props);
    SetField(L, mt, "__index", StaticIndex, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cd.static_props);
    SetField(L, mt, "__newindex", StaticNewIndex, 1);
    lua_pushlightuserdata(L, offer->ctors);
    lua_pushinteger(L, 2);  // ClassName(...): the class table comes first
    SetField(L, mt, "__call", ConstructorThunk, 2);
    lua_setmetatable(L, ct);
    cd.class_table = NewRef(L);
  }

  lua_rawgeti(L, LUA_REGISTRYINDEX, cd.class_table);
  const int ct = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cd.static_props);
  const int sp = lua_gettop(L);
  for (const MemberSlot& m : offer->statics) {
    lua_pushlstring(L, m.name->data(), m.name->size());
    lua_pushlightuserdata(L, m.upvalue);
    if (m.method) lua_pushcclosure(L, MethodThunk, 1);
    lua_rawset(L, m.method ? ct : sp);
  }
  if (offer->add_new) {
    lua_pushlightuserdata(L, offer->ctors);
    lua_pushinteger(L, 1);  // ClassName.New(...)
    lua_pushcclosure(L, ConstructorThunk, 2);
    lua_setfield(L, ct, "New");
  }
  lua_pop(L, 2);
  return 0;
}

void OfferClass(lua_State* L, Impl& impl, const TypeInfo* type) {
  ClassOffer offer;
  offer.impl = &impl;
  offer.type = type;
  offer.cd = &InstanceData(L, impl, type);
  offer.label = "class " + type->FullName();
  std::set<std::string> done_methods, done_props;
  for (const TypeInfo* t = type; t; t = t->Base()) {
    for (const MethodInfo& m : t->OwnMethods()) {
      if (!m.is_static || !done_methods.insert(m.name).second) continue;
      offer.statics.push_back({&m.name, SetFor(impl, type, m.name, kStatic), true});
    }
    for (const PropertyInfo& p : t->OwnProperties()) {
      if (!p.is_static || !done_props.insert(p.name).second) continue;
      offer.statics.push_back({&p.name, EntryFor(impl, p), false});
    }
  }
  offer.ctors = SetFor(impl, type, "", kConstructor);
  offer.add_new = !offer.ctors->candidates.empty() && !HasStaticMember(type, "New");
  RunProtected(L, WriteClassTable, &offer, 0);
  if (!offer.taken.empty()) {
    Log::Warning("Lua: class " + type->FullName() + " is not offered to scripts: the name '" + offer.taken +
                 "' is already taken by something else; register the class under another name");
  }
}

// Run by RunProtected: the enum's table and its values.
int WriteEnumTable(lua_State* L) {
  auto* offer = static_cast<ClassOffer*>(lua_touserdata(L, 1));
  const EnumInfo& e = *offer->enum_info;
  if (!PushPathTable(L, *offer->impl, e.full_name, offer->taken)) return 0;
  for (const auto& [name, value] : e.values) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_setfield(L, -2, name.c_str());
  }
  lua_pop(L, 1);
  return 0;
}

void OfferEnum(lua_State* L, Impl& impl, const EnumInfo& e) {
  ClassOffer offer;
  offer.impl = &impl;
  offer.enum_info = &e;
  RunProtected(L, WriteEnumTable, &offer, 0);
  if (!offer.taken.empty()) {
    Log::Warning("Lua: enum " + e.full_name + " is not offered to scripts: the name '" + offer.taken +
                 "' is already taken by something else; register the enum under another name");
  }
}

}  // namespace

std::string Candidate::Signature(std::string_view name) const {
  std::string out(name);
  out += "(";
  for (std::size_t i = 0; i < params.size(); ++i) {
    out += (i ? ", " : "") + std::string(params[i].out ? "out " : "") + params[i].label;
  }
  return out + ")";
}

void PushMetatableFor(lua_State* L, Impl& impl, const TypeInfo* type) {
  if (!type) {
    if (impl.generic_metatable == LUA_NOREF) impl.generic_metatable = InstanceData(L, impl, nullptr).metatable;
    lua_rawgeti(L, LUA_REGISTRYINDEX, impl.generic_metatable);
    return;
  }
  auto it = impl.classes.find(type);
  if (it == impl.classes.end() || it->second.metatable == LUA_NOREF) {
    InstanceData(L, impl, type);  // a class registered after the last refresh
    it = impl.classes.find(type);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, it->second.metatable);
}

// Runs inside a protected push: holds no C++ object of its own at a call that can raise, and
// the box has its finaliser before the closure (which can run out of memory) is made.
void PushNativeFunction(lua_State* L, Impl& impl, const std::shared_ptr<DynamicFunction>& fn) {
  if (!lua_checkstack(L, 3)) throw ValueError("the Lua stack is full");
  if (impl.function_metatable == LUA_NOREF) {
    lua_createtable(L, 0, 2);
    SetField(L, lua_gettop(L), "__gc", FunctionBoxGc, 0);
    lua_pushliteral(L, "native function");
    lua_setfield(L, -2, "__metatable");
    impl.function_metatable = NewRef(L);
  }
  auto* fb = static_cast<FunctionBox*>(lua_newuserdatauv(L, sizeof(FunctionBox), 0));
  std::construct_at(fb);
  fb->fn = fn;
  lua_rawgeti(L, LUA_REGISTRYINDEX, impl.function_metatable);
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, NativeFunctionThunk, 1);
}

std::shared_ptr<DynamicFunction> NativeFunctionOf(lua_State* L, int idx) {
  if (lua_tocfunction(L, idx) != NativeFunctionThunk) return nullptr;
  if (!lua_getupvalue(L, idx, 1)) return nullptr;
  auto* fb = static_cast<FunctionBox*>(lua_touserdata(L, -1));
  std::shared_ptr<DynamicFunction> fn;
  if (fb && lua_rawlen(L, -1) == sizeof(FunctionBox) && fb->magic == FunctionBox::kMagic) fn = fb->fn;
  lua_pop(L, 1);
  return fn;
}

int IsNullGlobal(lua_State* L) {
  int t = lua_type(L, 1);
  if (t == LUA_TNIL || t == LUA_TNONE) {
    lua_pushboolean(L, 1);
  } else {
    ObjectBox* box = ToBox(L, 1);
    lua_pushboolean(L, box && !box->ref.Get());
  }
  return 1;
}

void OfferClasses(Impl& impl) {
  lua_State* L = impl.L;
  StackBalance balance(L);
  if (!lua_checkstack(L, 24)) throw ValueError("the Lua stack is full");
  std::vector<const TypeInfo*> types = TypeRegistry::Get().AllTypes();
  std::sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->FullName() < b->FullName(); });
  for (const TypeInfo* t : types) {
    if (t->OfferedToScripts()) OfferClass(L, impl, t);
  }
  std::vector<const EnumInfo*> enums = TypeRegistry::Get().AllEnums();
  std::sort(enums.begin(), enums.end(), [](auto* a, auto* b) { return a->full_name < b->full_name; });
  for (const EnumInfo* e : enums) {
    if (e->offered_to_scripts) OfferEnum(L, impl, *e);
  }
}

}  // namespace engine::lua::detail
