// The main-thread queue behind every SDK stand-in: later frames only, real-time delays, order,
// failures, and the end of a run.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/sdk/dispatch.h"
#include "tests/support/engine_fixture.h"

using engine::sdk::Dispatch;
using engine::sdk::PendingDispatches;

class DispatchTest : public testing_support::EngineTest {
 protected:
  std::vector<std::string> ran_;
};

TEST_F(DispatchTest, RunsOnALaterFrameNeverInsideThePost) {
  Dispatch([this] { ran_.push_back("a"); });
  Dispatch([this] { ran_.push_back("b"); });
  EXPECT_TRUE(ran_.empty());
  Frame();
  EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(PendingDispatches(), 0u);
}

TEST_F(DispatchTest, AnActionPostedWhileDrainingWaitsForTheNextFrame) {
  // The drain must stop at the actions that were waiting when it began; running inner at once
  // would let an action that reposts itself hold the frame forever.
  Dispatch([this] {
    ran_.push_back("outer");
    Dispatch([this] { ran_.push_back("inner"); });
  });
  Frame();
  EXPECT_EQ(ran_, (std::vector<std::string>{"outer"}));
  Frame();
  EXPECT_EQ(ran_, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(DispatchTest, DelaysCountRealTimeAndIgnoreTheTimeScale) {
  engine::Time::SetTimeScale(0);
  // Posted first but due last, so it runs second; 0.25 + 0.25 reaches exactly 0.5, which counts as
  // due.
  Dispatch([this] { ran_.push_back("late"); }, 0.5);
  Dispatch([this] { ran_.push_back("soon"); });
  Frame(0.25);
  EXPECT_EQ(ran_, (std::vector<std::string>{"soon"}));
  Frame(0.25);
  EXPECT_EQ(ran_, (std::vector<std::string>{"soon", "late"}));
}

TEST_F(DispatchTest, AFailingActionIsLoggedAndTheOthersStillRun) {
  // The exception has to be caught per action, or it would leave the drain and the second action
  // would not run in this frame.
  Dispatch([] { throw std::runtime_error("boom"); });
  Dispatch([this] { ran_.push_back("after"); });
  Frame();
  EXPECT_TRUE(log_.Contains("boom"));
  EXPECT_EQ(ran_, (std::vector<std::string>{"after"}));
}

TEST_F(DispatchTest, ActionsOfAnEarlierRunAreDropped) {
  bool old_ran = false;
  Dispatch([&] { old_ran = true; });
  // The queued action belongs to the run that ends here and must not leak into the next one.
  Restart();
  Dispatch([this] { ran_.push_back("new"); });
  Frames(2);
  EXPECT_FALSE(old_ran);
  EXPECT_EQ(ran_, (std::vector<std::string>{"new"}));
}

// A plain TEST without the engine fixture: no frame would come to run the action, so it is
// dropped, and the log is captured locally.
TEST(DispatchWithoutEngineTest, DropsTheActionWithAnError) {
  engine::LogCapture log;
  bool ran = false;
  Dispatch([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}
