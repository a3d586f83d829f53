// The cost of the object bridge on the call path: a script calls a static method bound through
// the type registry 1,000,000 times; the same script calls a plain C function registered with the
// raw Lua C API (in a bare state with the same standard libraries). Both run in one benchmark run;
// the counters give the time per call of each and their ratio (bound / raw). The second pair
// returns a short string, which the bridge pushes in a protected call (it allocates).

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/lua/lua_env.h"
#include "engine/reflect/type_registry.h"

namespace {

class BenchMath : public engine::Object {
 public:
  static int Add(int a, int b) { return a + b; }
  static std::string Tag(int) { return "tag"; }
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

constexpr int kCalls = 1000000;

std::string Script(const char* table) {
  return std::string("local s = 0 for i = 1, ") + std::to_string(kCalls) + " do s = s + " + table +
         ".Add(i, 1) end return s";
}

std::string TagScript(const char* table) {
  return std::string("local s = 0 for i = 1, ") + std::to_string(kCalls) + " do s = s + #" + table +
         ".Tag(i) end return s";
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
  lua_setglobal(L.get(), "RawMath");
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

}  // namespace

ENGINE_REGISTER_CLASS(BenchMath, "BenchMath") {
  c.StaticMethod("Add", &BenchMath::Add);
  c.StaticMethod("Tag", &BenchMath::Tag);
}

BENCHMARK(BM_BoundVersusRawCall)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StringResultBoundVersusRaw)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
