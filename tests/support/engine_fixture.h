#pragma once
// A test fixture with a fresh engine per test: its own persistent data folder, exact frame deltas
// stepped by hand, and a capture of the log.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/background_work.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace testing_support {

// A new empty folder for one test, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string Str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;

  // Runs one frame of `dt` seconds (unscaled). With wait_for_background_work_ set, work that runs
  // off the main thread (bundle reads, transfers) finishes first, as it would on a machine that
  // keeps up, so that what a frame sees does not depend on how busy the machine is.
  void Frame(double dt = 1.0 / 64.0) {
    if (wait_for_background_work_) engine::BackgroundWork::WaitIdle(5.0);
    engine_->Step(dt);
  }
  void Frames(int n, double dt = 1.0 / 64.0) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }
  // Steps frames until `done` holds; false after about five seconds of wall-clock time (bundle
  // reads and web requests finish off the main thread).
  bool FramesUntil(const std::function<bool()>& done);
  // Replaces the engine with a fresh one over the same folders (a new run of the app).
  void Restart();

  bool wait_for_background_work_ = false;
  TempDir dir_;
  engine::LogCapture log_;
  std::unique_ptr<engine::Engine> engine_;

 private:
  void Make();
};

}  // namespace testing_support
