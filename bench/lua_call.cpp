// The cost of the object bridge on the call path: a script calls a static method bound through
// the type registry 1,000,000 times; the same script calls a plain C function registered with the
// raw Lua C API (in a bare state with the same standard libraries). Both run in one benchmark run;
// the counters give the time per call of each and their ratio (bound / raw). The second pair
// returns a short string (a value that allocates); the third calls an instance method of a native
// object with a string and gets a number back (the common shape of a UI call), against a method of
// a raw userdata.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "engine/lua/lua_env.h"
#include "engine/reflect/type_registry.h"

namespace {

class BenchMath : public engine::Object {
 public:
  static int Add(int a, int b) { return a + b; }
  static std::string Tag(int) { return "tag"; }
  int Measure(const std::string& text) { return static_cast<int>(text.size()) + bias; }
  int bias = 1;
};

int RawAdd(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
  return 1;
}

int RawTag(lua_State* L) {
  luaL_checkinteger(L, 1);
  lua_pushliteral(L, "tag");
  return 1;
}

struct RawObject {
  int bias = 1;
};

int RawMeasure(lua_State* L) {
  auto* self = static_cast<RawObject*>(luaL_checkudata(L, 1, "RawObject"));
  std::size_t len = 0;
  luaL_checklstring(L, 2, &len);
  lua_pushinteger(L, static_cast<lua_Integer>(len) + self->bias);
  return 1;
}

int RawNew(lua_State* L) {
  new (lua_newuserdatauv(L, sizeof(RawObject), 0)) RawObject();
  luaL_setmetatable(L, "RawObject");
  return 1;
}

constexpr int kCalls = 1000000;

std::string Script(const char* table) {
  return std::string("local s = 0 for i = 1, ") + std::to_string(kCalls) + " do s = s + " + table +
         ".Add(i, 1) end return s";
}

std::string TagScript(const char* table) {
  return std::string("local s = 0 for i = 1, ") + std::to_string(kCalls) + " do s = s + #" + table +
         ".Tag(i) end return s";
}

// `make` is the expression that makes the object: BenchMath() or RawMath.New().
std::string MethodScript(const char* table) {
  const std::string make = std::string(table) + (std::string(table) == "BenchMath" ? "()" : ".New()");
  return "local o = " + make + " local s = 0 for i = 1, " + std::to_string(kCalls) +
         " do s = s + o:Measure('button') end return s";
}

struct StateCloser {
  void operator()(lua_State* L) const { lua_close(L); }
};

std::unique_ptr<lua_State, StateCloser> RawState() {
  std::unique_ptr<lua_State, StateCloser> L(luaL_newstate());
  luaL_openlibs(L.get());
  lua_createtable(L.get(), 0, 1);
  lua_pushcfunction(L.get(), RawAdd);
  lua_setfield(L.get(), -2, "Add");
  lua_pushcfunction(L.get(), RawTag);
  lua_setfield(L.get(), -2, "Tag");
  lua_pushcfunction(L.get(), RawNew);
  lua_setfield(L.get(), -2, "New");
  lua_setglobal(L.get(), "RawMath");
  luaL_newmetatable(L.get(), "RawObject");
  lua_createtable(L.get(), 0, 1);
  lua_pushcfunction(L.get(), RawMeasure);
  lua_setfield(L.get(), -2, "Measure");
  lua_setfield(L.get(), -2, "__index");
  lua_pop(L.get(), 1);
  return L;
}

lua_Integer RunRaw(lua_State* L, const std::string& code) {
  if (luaL_loadbufferx(L, code.data(), code.size(), "raw", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    throw std::runtime_error(lua_tostring(L, -1));
  }
  lua_Integer result = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return result;
}

void Compare(benchmark::State& state, std::string (*script)(const char*)) {
  engine::lua::LuaEnv env;
  auto raw = RawState();
  const std::string bound_script = script("BenchMath");
  const std::string raw_script = script("RawMath");
  double bound_seconds = 0, raw_seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto bound_result = env.DoString(bound_script, "bound");
    auto t1 = std::chrono::steady_clock::now();
    lua_Integer raw_result = RunRaw(raw.get(), raw_script);
    auto t2 = std::chrono::steady_clock::now();
    if (bound_result.empty() || bound_result[0].AsInt() != raw_result) {
      state.SkipWithError("the two scripts disagree");
      break;
    }
    bound_seconds += std::chrono::duration<double>(t1 - t0).count();
    raw_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["bound_ns_per_call"] = bound_seconds / calls * 1e9;
  state.counters["raw_ns_per_call"] = raw_seconds / calls * 1e9;
  state.counters["ratio"] = raw_seconds > 0 ? bound_seconds / raw_seconds : 0;
}

void BM_BoundVersusRawCall(benchmark::State& state) { Compare(state, Script); }
void BM_StringResultBoundVersusRaw(benchmark::State& state) { Compare(state, TagScript); }
void BM_InstanceMethodBoundVersusRaw(benchmark::State& state) { Compare(state, MethodScript); }

}  // namespace

ENGINE_REGISTER_CLASS(BenchMath, "BenchMath") {
  c.StaticMethod("Add", &BenchMath::Add);
  c.StaticMethod("Tag", &BenchMath::Tag);
  c.Constructor<>();
  c.Method("Measure", &BenchMath::Measure);
}

BENCHMARK(BM_BoundVersusRawCall)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StringResultBoundVersusRaw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_InstanceMethodBoundVersusRaw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
