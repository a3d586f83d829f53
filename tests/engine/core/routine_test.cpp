// Routines: each kind of wait, the first step inside StartCoroutine, stopping by handle and from
// inside, and the end of every routine with its owner.

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/engine.h"
#include "tests/engine/core/probe.h"

using namespace engine;
using core_tests::Calls;
using core_tests::Journal;
using core_tests::JournalWith;
using core_tests::Probe;

namespace {

// Notes when a routine's frame is destroyed (its locals go out of scope).
struct FrameGuard {
  std::string name;
  // Locals of a coroutine are destroyed with its frame, so "freed" is noted both when a routine
  // ends by itself and when it is stopped while waiting.
  ~FrameGuard() { Journal().push_back(name + " freed"); }
};

// Finishes when the test sets done, which lets the test choose the exact frame.
struct Operation : AsyncOperation {
  bool done = false;
  bool IsDone() const override { return done; }
};

// The name is taken by value because the coroutine outlives the call that makes it, and a
// reference could dangle after the first wait. Steps("r", 2) notes step 0, waits, notes step 1,
// waits, then notes the end; the guard goes last.
Routine Steps(std::string name, int steps) {
  FrameGuard guard{name};
  for (int i = 0; i < steps; ++i) {
    Journal().push_back(name + " step " + std::to_string(i));
    co_await NextFrame{};
  }
  Journal().push_back(name + " end");
}

Routine Sleeper(std::string name, float seconds) {
  Journal().push_back(name + " sleeps");
  co_await WaitForSeconds{seconds};
  Journal().push_back(name + " woke at " + std::to_string(Time::FrameCount()));
}

Routine RealSleeper(std::string name, float seconds) {
  co_await WaitForSecondsRealtime{seconds};
  Journal().push_back(name + " woke at " + std::to_string(Time::FrameCount()));
}

// A lambda that captures shared pointers is named before the co_await (see routine.h).
Routine Until(std::shared_ptr<bool> flag, std::shared_ptr<int> checks) {
  auto ready = [flag, checks] {
    // Counts how often the engine asks, so tests can tell when the condition is checked and not
    // just when it comes true.
    ++*checks;
    return *flag;
  };
  co_await WaitUntil(ready);
  Journal().push_back("until done at " + std::to_string(Time::FrameCount()));
}

Routine While(std::shared_ptr<bool> flag) {
  auto busy = [flag] { return *flag; };
  co_await WaitWhile(busy);
  Journal().push_back("while done at " + std::to_string(Time::FrameCount()));
}

Routine AwaitOperation(std::shared_ptr<Operation> op) {
  co_await op;
  Journal().push_back("operation done at " + std::to_string(Time::FrameCount()));
}

Routine Thrower() {
  Journal().push_back("thrower runs");
  // The wait moves the throw out of StartCoroutine and into a later frame, where the engine is
  // resuming routines.
  co_await NextFrame{};
  throw std::runtime_error("routine broke");
}

// Gets its own handle through `self` and stops itself.
Routine SelfStopper(Component* owner, std::shared_ptr<RoutineHandle> self) {
  FrameGuard guard{"self"};
  // This wait is needed: the first step runs before StartCoroutine has returned, so *self is still
  // an empty handle until the caller has stored the result.
  co_await NextFrame{};
  Journal().push_back("self stops");
  // A coroutine's frame may be destroyed only while it is suspended, so the routine cannot be
  // freed in the middle of this call. It runs on to the next wait and does not come back from it.
  owner->StopCoroutine(*self);
  co_await NextFrame{};
  Journal().push_back("self went on");  // never
}

struct Host : Component {
  bool ready = false;
  // A condition written inline: it captures `this` only.
  Routine WaitForReady() {
    // Capturing this is enough because the routine belongs to the component and is stopped when
    // that is destroyed, so the condition is not asked on a dead owner.
    co_await WaitUntil([this] { return ready; });
    Journal().push_back("ready at " + std::to_string(Time::FrameCount()));
  }
};

}  // namespace

class RoutineTest : public core_tests::CoreTest {
 protected:
  // One frame is run here, so each test begins at frame 1 and the frame numbers it expects count
  // on from there. Clearing the journal afterwards removes the probe's start-up calls.
  RoutineTest() {
    go_ = GameObject::Create("host");
    host_ = go_->AddComponent<Host>();
    probe_ = go_->AddComponent<Probe>("probe");  // marks the phases in the journal
    Frame();
    Journal().clear();
  }
  GameObject* go_;
  Host* host_;
  Probe* probe_;
};

TEST_F(RoutineTest, TheFirstStepRunsInsideStartCoroutine) {
  RoutineHandle h = host_->StartCoroutine(Steps("r", 2));
  EXPECT_EQ(Journal(), (Calls{"r step 0"}));
  EXPECT_TRUE(h.IsRunning());
  Frame();
  // Routines resume after Update, before LateUpdate.
  EXPECT_EQ(Journal(), (Calls{"r step 0", "probe.FixedUpdate", "probe.Update", "r step 1", "probe.LateUpdate"}));
  Frame();
  EXPECT_EQ(JournalWith("r "), (Calls{"r step 0", "r step 1", "r end", "r freed"}));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_FALSE(h);
}

TEST_F(RoutineTest, ARoutineThatNeverWaitsEndsInsideStartCoroutine) {
  // With no steps the body reaches its end without suspending, so the routine is over and freed
  // before the handle is returned.
  RoutineHandle h = host_->StartCoroutine(Steps("r", 0));
  EXPECT_EQ(Journal(), (Calls{"r end", "r freed"}));
  EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, EveryWaitResumesNoEarlierThanTheNextFrame) {
  host_->StartCoroutine(Sleeper("zero", 0));
  auto yes = std::make_shared<bool>(true);
  auto checks = std::make_shared<int>(0);
  host_->StartCoroutine(Until(yes, checks));
  // The flag is already true, but the condition is not asked inside StartCoroutine; the first
  // check comes with the next frame.
  EXPECT_EQ(*checks, 0);
  Frame();  // frame 2
  EXPECT_EQ(JournalWith("woke"), (Calls{"zero woke at 2"}));
  EXPECT_EQ(JournalWith("until"), (Calls{"until done at 2"}));
}

TEST_F(RoutineTest, ARoutineStartedInUpdateResumesOnTheNextFrame) {
  // Routines are resumed after Update in the same frame, so one started here could be picked up at
  // once. It has to wait a frame. The callback clears itself so that the second frame does not
  // start another routine.
  probe_->on_update = [this](Probe& self) {
    host_->StartCoroutine(Steps("r", 1));
    self.on_update = nullptr;
  };
  Frame();
  EXPECT_EQ(JournalWith("r "), (Calls{"r step 0"}));
  Frame();
  EXPECT_EQ(JournalWith("r "), (Calls{"r step 0", "r end", "r freed"}));
}

TEST_F(RoutineTest, WaitForSecondsUsesScaledTime) {
  // Now: frame 1, time 1/64. Waiting 0.05 s: due at 0.0656; frame 5 is at 5/64 = 0.078.
  host_->StartCoroutine(Sleeper("s", 0.05f));
  // Three frames lead to frame 4 at 4/64 = 0.0625, still short of the due time.
  Frames(3);
  EXPECT_TRUE(JournalWith("woke").empty());
  Frame();
  EXPECT_EQ(JournalWith("woke"), (Calls{"s woke at 5"}));
  host_->StartCoroutine(Sleeper("paused", 0.01f));
  Time::SetTimeScale(0);
  // With a scale of 0 the scaled time stands still, so not even 20 frames cover the 0.01 s.
  Frames(20);
  EXPECT_EQ(JournalWith("paused woke").size(), 0u);
  Time::SetTimeScale(1);
  // A single frame at normal scale adds 1/64 = 0.0156 s, which is more than the wait.
  Frame();
  EXPECT_EQ(JournalWith("paused woke").size(), 1u);
}

TEST_F(RoutineTest, WaitForSecondsRealtimeIgnoresTheTimeScale) {
  Time::SetTimeScale(0);
  host_->StartCoroutine(RealSleeper("real", 0.03f));
  Frame();  // 1/64 real
  EXPECT_TRUE(JournalWith("woke").empty());
  Frame();  // 2/64 = 0.031
  EXPECT_EQ(JournalWith("woke"), (Calls{"real woke at 3"}));
}

TEST_F(RoutineTest, WaitUntilAndWaitWhileCheckOncePerFrame) {
  auto flag = std::make_shared<bool>(false);
  auto checks = std::make_shared<int>(0);
  host_->StartCoroutine(Until(flag, checks));
  auto busy = std::make_shared<bool>(true);
  host_->StartCoroutine(While(busy));
  Frames(3);
  // Three frames give three checks, so starting the routine added none.
  EXPECT_EQ(*checks, 3);
  *flag = true;
  *busy = false;
  // The fixture's frame, the three above and this one make frame 5.
  Frame();
  EXPECT_EQ(JournalWith("done"), (Calls{"until done at 5", "while done at 5"}));
}

TEST_F(RoutineTest, AnInlineConditionOnTheOwner) {
  host_->StartCoroutine(host_->WaitForReady());
  Frame();
  host_->ready = true;
  Frame();
  EXPECT_EQ(JournalWith("ready"), (Calls{"ready at 3"}));
}

TEST_F(RoutineTest, AnAsyncOperationIsWaitedFor) {
  auto op = std::make_shared<Operation>();
  host_->StartCoroutine(AwaitOperation(op));
  Frames(2);
  EXPECT_TRUE(JournalWith("operation").empty());
  op->done = true;
  Frame();
  EXPECT_EQ(JournalWith("operation"), (Calls{"operation done at 4"}));
}

TEST_F(RoutineTest, ARoutineCanWaitForAnother) {
  // The owner is passed as a parameter because parameters are copied into the coroutine's frame.
  // The captures of a lambda are not, and would be gone once the lambda is destroyed.
  struct Outer {
    static Routine Run(Component* owner) {
      Journal().push_back("outer starts");
      co_await owner->StartCoroutine(Steps("inner", 2));
      Journal().push_back("outer after inner at " + std::to_string(Time::FrameCount()));
    }
  };
  host_->StartCoroutine(Outer::Run(host_));
  // Step 0 runs at once, step 1 in frame 2, and the inner routine ends in frame 3. The outer one
  // continues a frame later, in frame 4.
  Frames(3);
  EXPECT_EQ(JournalWith("er "), (Calls{"outer starts", "inner step 0", "inner step 1", "inner end", "inner freed",
                                       "outer after inner at 4"}));
}

TEST_F(RoutineTest, StopByHandleFreesTheRoutine) {
  RoutineHandle h = host_->StartCoroutine(Steps("r", 10));
  Frame();
  host_->StopCoroutine(h);
  // "r freed" is there before another frame has run, so stopping a waiting routine frees it
  // immediately.
  EXPECT_EQ(JournalWith("r "), (Calls{"r step 0", "r step 1", "r freed"}));
  EXPECT_FALSE(h.IsRunning());
  Frames(3);
  EXPECT_EQ(JournalWith("r step").size(), 2u);
  host_->StopCoroutine(h);  // again: nothing
  host_->StopCoroutine(RoutineHandle());
}

TEST_F(RoutineTest, ARoutineCanStopItself) {
  auto self = std::make_shared<RoutineHandle>();
  *self = host_->StartCoroutine(SelfStopper(host_, self));
  Frames(3);
  EXPECT_EQ(JournalWith("self"), (Calls{"self stops", "self freed"}));
  EXPECT_FALSE(self->IsRunning());
}

TEST_F(RoutineTest, StopAllStopsOnlyThisComponentsRoutines) {
  // The second Host sits on the same game object, which shows that routines belong to a component
  // and not to its object.
  Host* other = go_->AddComponent<Host>();
  host_->StartCoroutine(Steps("a", 10));
  host_->StartCoroutine(Steps("b", 10));
  RoutineHandle keep = other->StartCoroutine(Steps("c", 10));
  host_->StopAllCoroutines();
  EXPECT_EQ(JournalWith("freed"), (Calls{"a freed", "b freed"}));
  EXPECT_TRUE(keep.IsRunning());
}

TEST_F(RoutineTest, DeactivatingTheOwnerStopsItsRoutinesForGood) {
  RoutineHandle h = host_->StartCoroutine(Steps("r", 10));
  go_->SetActive(false);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(JournalWith("r freed").size(), 1u);
  // Activating the object again does not revive the routine: the journal keeps its single step.
  go_->SetActive(true);
  Frames(2);
  EXPECT_EQ(JournalWith("r step").size(), 1u);
}

TEST_F(RoutineTest, DisablingTheOwnerDoesNotStopItsRoutines) {
  RoutineHandle h = host_->StartCoroutine(Steps("r", 3));
  // This switches off the component alone while its game object stays active, and that is what
  // separates it from the test above.
  host_->SetEnabled(false);
  Frame();
  EXPECT_EQ(JournalWith("r step").size(), 2u);
  EXPECT_TRUE(h.IsRunning());
}

TEST_F(RoutineTest, DestroyingTheOwnerStopsItsRoutines) {
  RoutineHandle h = host_->StartCoroutine(Steps("r", 10));
  Destroy(host_);
  Frame();  // the routine still resumes in the frame of the Destroy call
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(JournalWith("r "), (Calls{"r step 0", "r step 1", "r freed"}));
  Frames(2);
  EXPECT_EQ(JournalWith("r step").size(), 2u);
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsRefused) {
  go_->SetActive(false);
  // Calling Steps creates the coroutine without running its body, so the refusal leaves no step in
  // the journal.
  RoutineHandle h = host_->StartCoroutine(Steps("r", 1));
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(JournalWith("r step").empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "inactive"));  // and the routine's frame is freed unrun
}

TEST_F(RoutineTest, AnExceptionIsLoggedWithItsOwnerAndEndsTheRoutine) {
  RoutineHandle h = host_->StartCoroutine(Thrower());
  Frame();
  EXPECT_FALSE(h.IsRunning());
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "routine broke"));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "'host'"));
  EXPECT_EQ(JournalWith("probe.LateUpdate").size(), 1u);  // the frame went on
}

TEST_F(RoutineTest, TheEngineEndingFreesRunningRoutines) {
  host_->StartCoroutine(Steps("r", 10));
  // The routine is still waiting when the engine goes, so the guard's entry can only come from the
  // engine destroying the suspended frame.
  engine_.reset();
  EXPECT_EQ(JournalWith("r freed").size(), 1u);
}
