/*
 * Gives each test an engine over its own temporary folder, built by one shared function both at
 * the start and on a restart, and steps frames against a wall-clock limit.
 */
#include "tests/support/engine_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <random>

namespace testing_support {

TempDir::TempDir() {
  namespace fs = std::filesystem;
  const char* base = std::getenv("APP_TEST_TMP");
  fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path() / "cardgames-tests";
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The random number keeps test processes apart, the counter keeps the folders of one process
  // apart.
  path_ = root / ("t" + std::to_string(rd()) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code a failed removal does not throw, which in a destructor would end the
  // program.
  std::filesystem::remove_all(path_, ec);
}

EngineTest::EngineTest() { Make(); }

EngineTest::~EngineTest() { engine_.reset(); }

void EngineTest::Make() {
  engine::EngineOptions options;
  options.persistent_data_path = (dir_.Path() / "persistent").string();
  options.streaming_assets_path = (dir_.Path() / "streaming").string();
  engine_ = std::make_unique<engine::Engine>(std::move(options));
  engine::Time::SetFixedDeltaTime(1.0f / 64.0f);  // exact in 32-bit floats
}

bool EngineTest::FramesUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Frame();
    if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void EngineTest::Restart() {
  // The old engine goes first: the assignment in Make alone would build the new one while the old
  // still lives.
  engine_.reset();
  Make();
}

}  // namespace testing_support
