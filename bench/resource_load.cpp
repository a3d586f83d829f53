// Loads every asset of one bundle of 500 small text assets through ResourceManager (one key per
// asset, all naming the same bundle file) and, in the same iteration, reads the same 500 entries
// straight from the bundle's zip with libzip. The reported time is the ResourceManager load;
// the counters give the libzip read and the ratio of the two.

#include <benchmark/benchmark.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "content/resource_manager.h"
#include "engine/assets/asset.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAssets = 500;

std::string AssetName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "asset_%03d", i);
  return name;
}

// The bundle, its manifest and the folders of the engine, made once per run.
struct Fixture {
  fs::path root = fs::temp_directory_path() / ("resource_load_bench_" + std::to_string(::getpid()));
  fs::path streaming = root / "streaming";
  fs::path bundle = streaming / "android" / "bench.ab";

  Fixture() {
    fs::remove_all(root);
    fs::path src = root / "src";
    fs::create_directories(src);
    fs::create_directories(bundle.parent_path());
    std::string manifest = "{";
    for (int i = 0; i < kAssets; ++i) {
      std::ofstream(src / (AssetName(i) + ".txt")) << "asset " << i << ": " << std::string(200, 'a' + i % 26);
      manifest += (i ? ",\"" : "\"") + std::string("bench/") + AssetName(i) + "\":{\"path\":\"bench.ab\",\"deps\":[]}";
    }
    std::ofstream(bundle.parent_path() / "manifest.txt") << manifest << "}";
    std::string error;
    if (!tools::BuildBundle(src, bundle, &error)) throw std::runtime_error("cannot build the bundle: " + error);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Every asset through the asset cache; gives the seconds from the first request to the last
// callback.
double LoadThroughResourceManager(const Fixture& f) {
  engine::EngineOptions options;
  options.persistent_data_path = (f.root / "persistent").string();
  options.streaming_assets_path = f.streaming.string();
  auto engine = std::make_unique<engine::Engine>(std::move(options));
  ResourceManager::useBundleMode = true;
  ResourceManager* rm = ResourceManager::Instance();
  if (!rm || !rm->Initialize(ResourceManager::manifestFileName)) throw std::runtime_error("no manifest");
  std::vector<std::string> keys;
  for (int i = 0; i < kAssets; ++i) keys.push_back("bench/" + AssetName(i));

  int done = 0;
  std::size_t bytes = 0;
  auto start = Clock::now();
  for (const auto& key : keys) {
    rm->LoadAssetAsync(key, nullptr, [&](std::shared_ptr<AssetOperation> op) {
      ++done;
      if (auto* text = dynamic_cast<engine::TextAsset*>(op->asset())) bytes += text->GetBytes().size();
    });
  }
  while (done < kAssets) {
    engine->Step(1.0 / 60.0);
    if (done < kAssets) std::this_thread::yield();
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (bytes == 0) throw std::runtime_error("nothing loaded");
  engine.reset();
  ResourceManager::useBundleMode = false;
  return seconds;
}

// The same entries straight from the zip.
double ReadWithLibzip(const Fixture& f) {
  auto start = Clock::now();
  int error = 0;
  zip_t* zip = zip_open(f.bundle.c_str(), ZIP_RDONLY, &error);
  if (!zip) throw std::runtime_error("cannot open the bundle with libzip");
  std::vector<char> buffer;
  std::size_t total = 0;
  for (int i = 0; i < kAssets; ++i) {
    std::string member = "files/" + AssetName(i) + ".txt";
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, member.c_str(), 0, &st) != 0) throw std::runtime_error("no member " + member);
    zip_file_t* file = zip_fopen(zip, member.c_str(), 0);
    buffer.resize(st.size);
    zip_int64_t n = zip_fread(file, buffer.data(), st.size);
    zip_fclose(file);
    total += static_cast<std::size_t>(n);
  }
  zip_close(zip);
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ResourceLoad(benchmark::State& state) {
  const Fixture& f = TheFixture();
  double cache = 0, zip = 0;
  for (auto _ : state) {
    double t = LoadThroughResourceManager(f);
    zip += ReadWithLibzip(f);
    cache += t;
    state.SetIterationTime(t);
  }
  double ratio = zip > 0 ? cache / zip : 0;
  state.counters["libzip_ms"] = benchmark::Counter(zip * 1e3 / static_cast<double>(state.iterations()));
  state.counters["cache_ms"] = benchmark::Counter(cache * 1e3 / static_cast<double>(state.iterations()));
  state.counters["ratio"] = ratio;
  engine::Log::Info(engine::Format("resource_load: ResourceManager / libzip = {0} (aim: under 2)", ratio));
}

}  // namespace

BENCHMARK(BM_ResourceLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
