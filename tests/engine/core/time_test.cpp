// Time and the frame loop: scaled and unscaled deltas, the time scale, the fixed step and its
// cap, the frame delta cap, and the injectable clock.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "tests/engine/core/probe.h"

using namespace engine;
using core_tests::Probe;

namespace {
struct FixedCounter : Component {
  int steps = 0;
  std::vector<float> deltas;
  void FixedUpdate() override {
    ++steps;
    deltas.push_back(Time::DeltaTime());
    EXPECT_TRUE(Time::InFixedStep());
  }
  void Update() override { EXPECT_FALSE(Time::InFixedStep()); }
};

class ManualClock : public Clock {
 public:
  explicit ManualClock(double* now) : now_(now) {}
  double Now() override { return *now_; }

 private:
  double* now_;
};
}  // namespace

class TimeTest : public core_tests::CoreTest {};

TEST_F(TimeTest, Defaults) {
  engine_.reset();  // the fixture sets a step of 1/64 s; a bare engine has the defaults
  EngineOptions options;
  options.persistent_data_path = (dir_.Path() / "p").string();
  Engine bare(std::move(options));
  EXPECT_FLOAT_EQ(Time::FixedDeltaTime(), 0.02f);
  EXPECT_EQ(Time::MaxFixedStepsPerFrame(), 50);
  EXPECT_FLOAT_EQ(Time::MaximumDeltaTime(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Time::GetTimeScale(), 1.0f);
  EXPECT_EQ(Time::FrameCount(), 0);
  EXPECT_EQ(Application::TargetFrameRate(), -1);
}

TEST_F(TimeTest, ScaledAndUnscaledTime) {
  Frame(0.25);
  EXPECT_EQ(Time::FrameCount(), 1);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.25f);
  Time::SetTimeScale(0.5f);
  Frame(0.25);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.125f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.25f);
  EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 0.375);
  EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 0.5);
  EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 0.5);
  Time::SetTimeScale(-3);
  EXPECT_FLOAT_EQ(Time::GetTimeScale(), 0.0f);
  Frame(0.25);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
  EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 0.375);
  EXPECT_EQ(Time::FrameCount(), 3);
}

TEST_F(TimeTest, TheFrameDeltaIsCapped) {
  Frame(5.0);  // a long stall
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 1.0f / 3.0f);
  EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 5.0);  // real time is not capped
  Frame(-1.0);  // a clock that went back counts as no time
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
}

TEST_F(TimeTest, OneFixedStepPerFrameWhenTheyMatch) {
  auto* c = GameObject::Create("a")->AddComponent<FixedCounter>();
  Frames(640);
  EXPECT_EQ(c->steps, 640);  // 1/64 is exact in 32-bit floats: no drift
  EXPECT_DOUBLE_EQ(Time::FixedTime(), 10.0);
  EXPECT_FLOAT_EQ(c->deltas.front(), 1.0f / 64.0f);  // DeltaTime inside a fixed step
}

TEST_F(TimeTest, FixedStepsFollowScaledTime) {
  auto* c = GameObject::Create("a")->AddComponent<FixedCounter>();
  Frame(1.0 / 16.0);  // four steps
  EXPECT_EQ(c->steps, 4);
  Frame(1.0 / 128.0);  // half a step: none yet
  EXPECT_EQ(c->steps, 4);
  Frame(1.0 / 128.0);  // the other half
  EXPECT_EQ(c->steps, 5);
  Time::SetTimeScale(2);
  Frame(1.0 / 64.0);
  EXPECT_EQ(c->steps, 7);
}

TEST_F(TimeTest, TimeScaleZeroStopsFixedSteps) {
  auto* c = GameObject::Create("a")->AddComponent<FixedCounter>();
  Time::SetTimeScale(0);
  Frames(100);
  EXPECT_EQ(c->steps, 0);
  Time::SetTimeScale(1);
  Frame();
  EXPECT_EQ(c->steps, 1);
}

TEST_F(TimeTest, FixedStepsPerFrameAreCappedAndTheRestDropped) {
  auto* c = GameObject::Create("a")->AddComponent<FixedCounter>();
  Time::SetFixedDeltaTime(1.0f / 1024.0f);
  Frame(1.0 / 4.0);  // 256 steps due, 50 allowed
  EXPECT_EQ(c->steps, 50);
  Frame(1.0 / 1024.0);  // nothing carried over
  EXPECT_EQ(c->steps, 51);
  Time::SetMaxFixedStepsPerFrame(3);
  Frame(1.0 / 64.0);
  EXPECT_EQ(c->steps, 54);
  EXPECT_THROW(Time::SetFixedDeltaTime(0), std::invalid_argument);
  EXPECT_THROW(Time::SetMaximumDeltaTime(-1), std::invalid_argument);
}

TEST_F(TimeTest, FixedStepsRunBeforeUpdateAndAfterStart) {
  GameObject::Create("a")->AddComponent<Probe>("a");
  Frame(3.0 / 64.0);
  EXPECT_EQ(core_tests::Journal(), (core_tests::Calls{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.FixedUpdate",
                                                      "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(TimeTest, TheInjectedClockDrivesTick) {
  engine_.reset();
  double now = 100.0;
  EngineOptions options;
  options.persistent_data_path = (dir_.Path() / "p").string();
  options.clock = std::make_unique<ManualClock>(&now);
  Engine e(std::move(options));
  e.Tick();  // the first tick has no previous one: no time passes
  EXPECT_EQ(Time::FrameCount(), 1);
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
  now += 0.125;
  e.Tick();
  EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.125f);
  EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 0.125);
}

TEST_F(TimeTest, StepFramesStopsWhenQuitIsAsked) {
  Probe* p = GameObject::Create("a")->AddComponent<Probe>("a");
  int updates = 0;
  p->on_update = [&](Probe&) {
    if (++updates == 3) Application::Quit();
  };
  engine_->StepFrames(10, 1.0 / 64.0);
  EXPECT_EQ(updates, 3);
  EXPECT_TRUE(Application::IsQuitRequested());
  p->on_update = nullptr;
}

TEST_F(TimeTest, TargetFrameRateIsKept) {
  Application::SetTargetFrameRate(30);
  EXPECT_EQ(Application::TargetFrameRate(), 30);
}
