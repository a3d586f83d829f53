/*
 * Runs two timer services through the same typed tests, stepping a simulated engine by fixed 0.25
 * s frames and comparing a log of callbacks with the expected one. Each callback writes the
 * current step number, the timer's name and its argument, so one list shows which call came, in
 * which step and in what order. Fresh builds a new engine run and service, Steps advances it, and
 * Registered probes whether an id is still known. Tests after the typed suite cover the arithmetic
 * of a single timer record, the separation of the two services and the access scripts have through
 * the type registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/reflect/type_registry.h"
#include "foundation/timer.h"
#include "foundation/timer_manager.h"
#include "foundation/timer_manager_k.h"
#include "tests/support/engine_fixture.h"

using engine::LogLevel;
using Final = foundation::TimerRecord::FinalAction;
using Update = foundation::TimerRecord::UpdateAction;
using Events = std::vector<std::string>;
// Iteration count for a timer that never runs out of updates. The remaining-time table and the
// script test show it must arrive as the full 4294967295.
constexpr std::uint32_t kInfinite = foundation::TimerRecord::INFINITE;

namespace {
// Stream formatting drops trailing zeros, so 0.5f logs as "0.5" and 0.0f as "0", which is the form
// the expected lists use.
std::string Num(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
// Target for Final::Bind. Two instances let a test tell the same object from the same member
// function on another object.
struct Listener {
  int done = 0;
  void Done() { ++done; }
};
}  // namespace

// Every test runs against both services. The fixed step is 0.25 s, exact in 32-bit floats, and
// each frame of 0.25 s runs exactly one fixed step; step numbers count from 1.
template <class Manager>
class TimerServiceTest : public testing_support::EngineTest {
 public:  // the cases' lambdas reach the helpers through a reference to this class
  static constexpr float kStep = 0.25f;

  TimerServiceTest() { Fresh(); }

  // A new run with a new service, initialised as the host does.
  void Fresh(bool init = true) {
    // Restart comes first: the fixed step and the instance fetched below belong to the new run.
    // Any manager pointer taken before this call must not be used after it.
    Restart();
    engine::Time::SetFixedDeltaTime(kStep);
    step_ = 0;
    events_.clear();
    mgr_ = Manager::Instance();
    // A failed ASSERT only leaves Fresh, not the test that called it. It is also why this work
    // sits in a void function and not in the constructor, where ASSERT macros do not compile.
    ASSERT_NE(mgr_, nullptr);
    if (init) mgr_->Init(8);
  }
  void Steps(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Counted before the frame runs, so callbacks of the first frame already see step 1.
      ++step_;
      Frame(kStep);
    }
  }
  // Callbacks that write "<step> <name> update <argument>" and "<step> <name> final".
  Update OnUpdate(std::string name, std::function<void()> then = {}) {
    // The name and the follow-up are copied into the callback, because the service keeps it long
    // after the arguments are gone. The event is written before the follow-up runs, so whatever
    // the follow-up causes appears later in the list.
    return [this, name, then](float arg) {
      events_.push_back(std::to_string(step_) + " " + name + " update " + Num(arg));
      if (then) then();
    };
  }
  Final OnFinal(std::string name, std::function<void()> then = {}) {
    return [this, name, then] {
      events_.push_back(std::to_string(step_) + " " + name + " final");
      if (then) then();
    };
  }
  // Whether the id is still registered (pausing an unknown id does nothing).
  bool Registered(std::uint32_t id) {
    // Flips the pause flag, looks whether the flip took, then puts the old value back. An unknown
    // id reads as not paused before and after, so no change is seen. Starting from the current
    // value makes the probe work for a paused timer too, and leaves its state as it was.
    const bool was = mgr_->IsPaused(id);
    mgr_->SetPaused(id, !was);
    const bool registered = mgr_->IsPaused(id) != was;
    mgr_->SetPaused(id, was);
    return registered;
  }

  // Belongs to the current run and is replaced by each Fresh.
  Manager* mgr_ = nullptr;
  // Frames run through Steps since the last Fresh. It counts frames even while the time scale is
  // 0, and frames run directly through Frame are not counted.
  int step_ = 0;
  Events events_;
};

// GoogleTest calls GetName for each type in the list, so that reports show the service's name and
// not a bare index.
struct ServiceNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, TimerManager> ? "TimerManager" : "TimerManager_K";
  }
};
using Services = ::testing::Types<TimerManager, TimerManager_K>;
// Each TYPED_TEST below is compiled once per service. The fixture is a template base there, so its
// members must be reached through this->.
TYPED_TEST_SUITE(TimerServiceTest, Services, ServiceNames);

// A timer lasts delay + interval * iterations and makes at most one update per step. An update
// receives the time waited for it: the delay for the first one, the interval for the later ones.
TYPED_TEST(TimerServiceTest, TimingTable) {
  using M = TypeParam;
  struct Case {
    const char* what;
    // Gets the service and the fixture as arguments and captures nothing, so the table can be
    // built once although every case runs on a new service.
    std::function<std::uint32_t(M&, TimerServiceTest<M>&)> start;
    int steps;
    Events expected;
    // Whether the id must be gone after the last step. It catches a timer that falls silent but
    // stays registered.
    bool ends;
  };
  // Trace of delay 0, interval 0.5, 3 iterations: updates are due at 0, 0.5 and 1.0 s, which fall
  // in steps 1, 2 and 4, and the end at 1.5 s falls in step 6. With interval 0.125 and 4
  // iterations the end is at 0.5 s, step 2, so only two of the four updates fit before the final
  // callback. When an update and the end fall in the same step, the update comes first.
  const std::vector<Case> cases = {
      {"one-shot after 1 s", [](M& m, auto& t) { return m.StartTimer(1.0f, t.OnFinal("T")); }, 6, {"4 T final"}, true},
      {"one-shot with delay 0", [](M& m, auto& t) { return m.StartTimer(0.0f, t.OnFinal("T")); }, 2, {"1 T final"}, true},
      {"general: delay 0, interval 0.5, 3 iterations",
       [](M& m, auto& t) { return m.StartTimer(0.0f, 0.5f, 3, t.OnFinal("T"), t.OnUpdate("T")); }, 8,
       {"1 T update 0", "2 T update 0.5", "4 T update 0.5", "6 T final"}, true},
      {"loopable of 0.5", [](M& m, auto& t) { return m.StartLoopableTimer(0.5f, t.OnUpdate("T")); }, 8,
       {"2 T update 0.5", "4 T update 0.5", "6 T update 0.5", "8 T update 0.5"}, false},
      {"loopable with delay 0.25, interval 0.5",
       [](M& m, auto& t) { return m.StartLoopableTimer(0.25f, 0.5f, t.OnUpdate("T")); }, 6,
       {"1 T update 0.25", "3 T update 0.5", "5 T update 0.5"}, false},
      {"endless with interval 0: one update at its delay, then gone",
       [](M& m, auto& t) { return m.StartLoopableTimer(0.5f, 0.0f, t.OnUpdate("T")); }, 6, {"2 T update 0.5"}, true},
      {"endless general timer with interval 0 ends with its final callback",
       [](M& m, auto& t) { return m.StartTimer(0.5f, 0.0f, kInfinite, t.OnFinal("T"), t.OnUpdate("T")); }, 4,
       {"2 T update 0.5", "2 T final"}, true},
      {"iterations 0 count as 1",
       [](M& m, auto& t) { return m.StartTimer(0.0f, 0.5f, 0, t.OnFinal("T"), t.OnUpdate("T")); }, 4,
       {"1 T update 0", "2 T final"}, true},
      {"a negative interval counts as 0",
       [](M& m, auto& t) { return m.StartTimer(0.5f, -1.0f, 2, t.OnFinal("T"), t.OnUpdate("T")); }, 4,
       {"2 T update 0.5", "2 T final"}, true},
      {"a negative delay: first update in the first step, with the delay",
       [](M& m, auto& t) { return m.StartTimer(-0.25f, 0.5f, 2, t.OnFinal("T"), t.OnUpdate("T")); }, 5,
       {"1 T update -0.25", "2 T update 0.5", "3 T final"}, true},
      {"an interval shorter than the step: one update per step, the rest not made",
       [](M& m, auto& t) { return m.StartTimer(0.0f, 0.125f, 4, t.OnFinal("T"), t.OnUpdate("T")); }, 4,
       {"1 T update 0", "2 T update 0.125", "2 T final"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->Fresh();
    const std::uint32_t id = c.start(*this->mgr_, *this);
    // Ids start again at 1 in a new run, which also shows that Fresh really replaced the service.
    EXPECT_EQ(id, 1u);
    this->Steps(c.steps);
    EXPECT_EQ(this->events_, c.expected);
    EXPECT_EQ(this->Registered(id), !c.ends);
    // An id that has ended must read as not paused, the same as a running one.
    EXPECT_FALSE(this->mgr_->IsPaused(id));
  }
}

// The timer lasts 1 s and has used 0.25 s when it is paused after step 1. Steps 2 to 5 add
// nothing, so 0.5 s is reached in step 6 and 1 s in step 8.
TYPED_TEST(TimerServiceTest, PausedTimerFreezesAndResumesWhereItStood) {
  auto* m = this->mgr_;
  const std::uint32_t id = m->StartTimer(0.0f, 0.5f, 2, this->OnFinal("T"), this->OnUpdate("T"));
  this->Steps(1);
  m->SetPaused(id, true);
  EXPECT_TRUE(m->IsPaused(id));
  this->Steps(4);
  m->SetPaused(id, false);
  this->Steps(3);
  EXPECT_EQ(this->events_, (Events{"1 T update 0", "6 T update 0.5", "8 T final"}));
}

// With delay 0 no time remains from the start, and a timer with no time left is ended even while
// paused. Pausing holds back the clock, not the end.
TYPED_TEST(TimerServiceTest, PausedOneShotWithNothingToWaitForEndsAnyway) {
  auto* m = this->mgr_;
  const std::uint32_t id = m->StartTimer(0.0f, this->OnFinal("T"));
  m->SetPaused(id, true);
  this->Steps(2);
  EXPECT_EQ(this->events_, (Events{"1 T final"}));
  EXPECT_FALSE(this->Registered(id));
}

TYPED_TEST(TimerServiceTest, PauseByFinalCallbackIdentity) {
  auto* m = this->mgr_;
  Listener listener, other;
  // Started without a final callback, so only the empty callback can match it further down.
  const std::uint32_t loop = m->StartLoopableTimer(0.25f, this->OnUpdate("L"));
  const std::uint32_t one = m->StartTimer(0.5f, Final::Bind(&listener, &Listener::Done));

  // The same member function on the same object, bound anew, finds the timer.
  m->SetPaused(Final::Bind(&listener, &Listener::Done), true);
  EXPECT_TRUE(m->IsPaused(one));
  EXPECT_TRUE(m->IsPaused(Final::Bind(&listener, &Listener::Done)));
  EXPECT_FALSE(m->IsPaused(loop));
  // Another target, or another lambda, matches nothing.
  EXPECT_FALSE(m->IsPaused(Final::Bind(&other, &Listener::Done)));
  // Each lambda wrapped in a Final has its own identity, so this pauses nothing.
  m->SetPaused(Final([] {}), true);
  EXPECT_FALSE(m->IsPaused(loop));
  // No callback matches the timers without a final callback.
  m->SetPaused(Final(), true);
  EXPECT_TRUE(m->IsPaused(loop));
  EXPECT_TRUE(m->IsPaused(Final()));

  // Both timers are paused here. Four steps are 1 s, well past both delays, so any call would
  // show.
  this->Steps(4);
  EXPECT_TRUE(this->events_.empty());
  EXPECT_EQ(listener.done, 0);
  // The full 0.5 s is still to wait, so the listener is called in the second of the two steps that
  // follow.
  m->SetPaused(Final::Bind(&listener, &Listener::Done), false);
  this->Steps(2);
  EXPECT_EQ(listener.done, 1);
}

// Three loopable timers A, B, C that update every step. In step 2 one of them stops a timer from
// its update callback. Stopping takes the id out of the list at once: stopping the timer being
// advanced, or one before it, skips the next one in that step; stopping a later one skips nothing.
TYPED_TEST(TimerServiceTest, StoppingFromACallbackAndTheSkipItCauses) {
  struct Case {
    const char* what;
    // The actor stops the victim from its own update in step 2; they may be the same timer.
    std::string actor, victim;
    // Names of the timers updated in step 2 and in step 3, in calling order. Step 3 shows that a
    // skipped timer lost one step and was not dropped.
    Events step2, step3;
  };
  // Example for A stopping itself: A is at position 0 of A, B, C. Once it is removed B moves to
  // position 0, the pass goes on to position 1 and finds C. When C at position 2 stops A, the pass
  // is already at the end and nobody is skipped.
  const std::vector<Case> cases = {
      {"A stops itself: B is skipped", "A", "A", {"A", "C"}, {"B", "C"}},
      {"B stops the earlier A: C is skipped", "B", "A", {"A", "B"}, {"B", "C"}},
      {"A stops the later B: nothing is skipped", "A", "B", {"A", "C"}, {"A", "C"}},
      {"C stops the earlier A: nothing left to skip", "C", "A", {"A", "B", "C"}, {"B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->Fresh();
    std::map<std::string, std::uint32_t> ids;
    std::vector<std::pair<int, std::string>> updates;
    for (std::string name : {"A", "B", "C"}) {
      // The ids are looked up when the callback runs, not when it is made: while A is being
      // started, B and C have no id yet. The map and the update list are captured by reference, so
      // they must outlive the Steps call.
      ids[name] = this->mgr_->StartLoopableTimer(0.25f, [&, name](float) {
        updates.emplace_back(this->step_, name);
        if (this->step_ == 2 && name == c.actor) this->mgr_->StopTimer(ids[c.victim]);
      });
    }
    this->Steps(3);
    Events got2, got3;
    for (auto& [step, name] : updates) {
      if (step == 2) got2.push_back(name);
      if (step == 3) got3.push_back(name);
    }
    EXPECT_EQ(got2, c.step2);
    EXPECT_EQ(got3, c.step3);
  }
}

// X sits between A and B and ends in step 2, yet B still updates in that step. A timer that runs
// out therefore leaves the list without the skip that StopTimer causes.
TYPED_TEST(TimerServiceTest, TimersEndingByThemselvesShiftNothing) {
  auto* m = this->mgr_;
  m->StartLoopableTimer(0.25f, this->OnUpdate("A"));
  m->StartTimer(0.5f, this->OnFinal("X"));
  m->StartLoopableTimer(0.25f, this->OnUpdate("B"));
  this->Steps(3);
  EXPECT_EQ(this->events_, (Events{"1 A update 0.25", "1 B update 0.25", "2 A update 0.25", "2 X final",
                                   "2 B update 0.25", "3 A update 0.25", "3 B update 0.25"}));
}

// New timers go to the end of the list and the running pass still reaches them. B with delay 0
// ends in step 1, and C with delay 0.25 counts that step as its first, so it updates at once.
TYPED_TEST(TimerServiceTest, TimerStartedFromACallbackRunsInTheSameStep) {
  auto* m = this->mgr_;
  m->StartTimer(0.25f, this->OnFinal("A", [this, m] {
    m->StartTimer(0.0f, this->OnFinal("B"));
    m->StartLoopableTimer(0.25f, this->OnUpdate("C"));
  }));
  this->Steps(2);
  EXPECT_EQ(this->events_, (Events{"1 A final", "1 B final", "1 C update 0.25", "2 C update 0.25"}));
}

// A callback that stops its own timer, restarts one (which reuses the record being advanced),
// disposes the service or calls Init must finish safely (its captures stay alive: checked by the
// address sanitizer) and leaves no call of the old timer behind.
TYPED_TEST(TimerServiceTest, CallbackMayStopRestartOrDisposeItsOwnTimer) {
  struct Case {
    const char* what;
    // Called from inside T's update in step 2 with the service, T's id and the fixture.
    std::function<void(TypeParam&, std::uint32_t, TimerServiceTest<TypeParam>&)> act;
    Events expected;
  };
  // T lasts 0.75 s and would go on into step 3, so a leftover call would show as an extra line.
  // After Dispose or Init the list starts afresh and R still runs in step 2; after StopTimer the
  // pass moves past R's position and R has to wait for step 3.
  const std::vector<Case> cases = {
      {"stop", [](auto& m, std::uint32_t id, auto&) { m.StopTimer(id); }, {"1 T update 0", "2 T update 0.25 after"}},
      {"stop and restart",
       [](auto& m, std::uint32_t id, auto& t) {
         m.StopTimer(id);
         m.StartTimer(0.25f, t.OnFinal("R"));
       },
       // R took T's place in the list, so the stop's skip falls on it: it runs from step 3.
       {"1 T update 0", "2 T update 0.25 after", "3 R final"}},
      {"dispose", [](auto& m, std::uint32_t, auto&) { m.Dispose(); }, {"1 T update 0", "2 T update 0.25 after"}},
      {"dispose and start",
       [](auto& m, std::uint32_t, auto& t) {
         m.Dispose();
         m.StartTimer(0.25f, t.OnFinal("R"));
       },
       {"1 T update 0", "2 T update 0.25 after", "2 R final"}},
      {"init", [](auto& m, std::uint32_t, auto&) { m.Init(8); }, {"1 T update 0", "2 T update 0.25 after"}},
      {"init and start",
       [](auto& m, std::uint32_t, auto& t) {
         m.Init(8);
         m.StartTimer(0.25f, t.OnFinal("R"));
       },
       {"1 T update 0", "2 T update 0.25 after", "2 R final"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->Fresh();
    auto* m = this->mgr_;
    // Captured by reference, because the callback is built before StartTimer returns the id it
    // needs.
    std::uint32_t id = 0;
    auto payload = std::make_shared<std::string>(" after");  // owned by the running callback only
    id = m->StartTimer(0.0f, 0.25f, 3, this->OnFinal("T"), [this, m, &id, &c, payload](float arg) {
      const std::string head = std::to_string(this->step_) + " T update " + Num(arg);
      if (this->step_ < 2) {
        this->events_.push_back(head);
        return;
      }
      // From here on the service may have dropped this callback. The line after it still reads the
      // captured this and payload, which is the actual check: freed captures would be caught
      // there.
      c.act(*m, id, *this);
      this->events_.push_back(head + *payload);
    });
    // Gives up the local share, leaving the copy inside the callback as the owner. Without this
    // the string would survive anyway and the test would prove nothing.
    payload.reset();
    this->Steps(5);
    EXPECT_EQ(this->events_, c.expected);
    // Holds for the restarting cases too, since R gets a new id and not T's.
    EXPECT_FALSE(this->Registered(id));
  }
}

// Ids run on from 1 to 5 through Dispose, Init and StopTimer, so an id kept from an earlier timer
// can never hit a later one. Neither Dispose nor Init makes a final callback for the timers it
// drops.
TYPED_TEST(TimerServiceTest, DisposeAndInitDropTimersWithoutCallbacksAndIdsAreNeverReused) {
  auto* m = this->mgr_;
  EXPECT_EQ(m->StartTimer(0.25f, this->OnFinal("A")), 1u);
  EXPECT_EQ(m->StartLoopableTimer(0.25f, this->OnUpdate("B")), 2u);
  m->Dispose();
  this->Steps(2);
  EXPECT_TRUE(this->events_.empty());
  EXPECT_FALSE(this->Registered(1));
  EXPECT_FALSE(this->Registered(2));

  EXPECT_EQ(m->StartLoopableTimer(0.25f, this->OnUpdate("C")), 3u);  // usable without a new Init
  this->Steps(1);
  m->Init(8);
  this->Steps(2);
  // C updated in step 3 only: the Init after it removed the timer before steps 4 and 5.
  EXPECT_EQ(this->events_, (Events{"3 C update 0.25"}));

  EXPECT_EQ(m->StartTimer(0.25f, this->OnFinal("D")), 4u);
  m->StopTimer(4);
  m->StopTimer(4);  // twice: nothing
  EXPECT_EQ(m->StartTimer(0.25f, this->OnFinal("E")), 5u);
  this->Steps(1);
  EXPECT_EQ(this->events_.back(), "6 E final");
}

// 0.25 s passes in step 1. The 40 frames at scale 0 raise the step number to 41 but add no time,
// so the missing 0.25 s is reached in step 42.
TYPED_TEST(TimerServiceTest, TimeScaleZeroFreezesTimers) {
  auto* m = this->mgr_;
  m->StartTimer(0.5f, this->OnFinal("T"));
  this->Steps(1);
  engine::Time::SetTimeScale(0.0f);
  this->Steps(40);
  EXPECT_TRUE(this->events_.empty());
  engine::Time::SetTimeScale(1.0f);
  this->Steps(1);
  EXPECT_EQ(this->events_, (Events{"42 T final"}));
}

TYPED_TEST(TimerServiceTest, CallbackExceptionsAreLoggedAndTheStepGoesOn) {
  auto* m = this->mgr_;
  int finals = 0;
  const std::uint32_t failing = m->StartTimer(0.0f, 0.25f, 3, Final([&] {
                                                ++finals;
                                                throw std::runtime_error("final broke");
                                              }),
                                              Update([](float) { throw std::runtime_error("update broke"); }));
  // Throws an int, which is no std::exception and has no message, so it has to be logged as an
  // unknown exception.
  const std::uint32_t odd = m->StartTimer(0.25f, Final([] { throw 42; }));
  m->StartLoopableTimer(0.25f, this->OnUpdate("B"));
  this->Steps(6);

  // The failed updates still count: the final callback comes on schedule, once, and its timer is
  // gone although it raised.
  EXPECT_EQ(finals, 1);
  EXPECT_FALSE(this->Registered(failing));
  EXPECT_FALSE(this->Registered(odd));
  // Three updates and one final callback of the first timer, plus the final callback of the
  // second.
  EXPECT_EQ(this->log_.Count(LogLevel::Error), 5u);
  EXPECT_TRUE(this->log_.Contains(LogLevel::Error, "update broke"));
  EXPECT_TRUE(this->log_.Contains(LogLevel::Error, "final broke"));
  EXPECT_TRUE(this->log_.Contains(LogLevel::Error, "unknown exception"));
  EXPECT_EQ(this->events_.size(), 6u) << "the timer after the failing ones ran every step";
}

// A start is refused with id 0 and one logged error per call, hence four errors for the four
// overloads. The remaining calls must be harmless on a service that was never initialised.
TYPED_TEST(TimerServiceTest, BeforeInitStartsGiveZeroAndNothingElseHappens) {
  this->Fresh(/*init=*/false);
  auto* m = this->mgr_;
  EXPECT_EQ(m->StartTimer(0.0f, this->OnFinal("A")), 0u);
  EXPECT_EQ(m->StartTimer(0.0f, 0.25f, 2, this->OnFinal("A"), this->OnUpdate("A")), 0u);
  EXPECT_EQ(m->StartLoopableTimer(0.25f, this->OnUpdate("A")), 0u);
  EXPECT_EQ(m->StartLoopableTimer(0.0f, 0.25f, this->OnUpdate("A")), 0u);
  EXPECT_EQ(this->log_.Count(LogLevel::Error), 4u);
  // The message names the concrete service, so the expected text is built from the registered type
  // name.
  EXPECT_TRUE(this->log_.Contains(LogLevel::Error, "before " + engine::TypeName<TypeParam>() + ".Init"));
  m->StopTimer(0);
  m->SetPaused(0, true);
  m->SetPaused(Final(), true);
  EXPECT_FALSE(m->IsPaused(0));
  EXPECT_FALSE(m->IsPaused(Final()));
  m->Dispose();
  this->Steps(3);
  EXPECT_TRUE(this->events_.empty());

  m->Init(8);
  EXPECT_EQ(m->StartTimer(0.0f, this->OnFinal("A")), 1u);  // the refused starts used no ids
  this->Steps(1);
  // Three steps ran before Init, so the first possible one is step 4.
  EXPECT_EQ(this->events_, (Events{"4 A final"}));
}

// The first update is due at 0.5 * 64 = frame 32, the second at 0.75 * 64 = frame 48, and the end
// at 1.0 * 64 = frame 64. The six frames beyond that would show a late extra call.
TYPED_TEST(TimerServiceTest, RunsAtTheFixtureStepToo) {
  // 1/64 s steps: a timer of delay 0.5, interval 0.25 and 2 iterations ends at step 64.
  this->Restart();
  auto* m = TypeParam::Instance();
  m->Init(8);
  std::vector<std::int64_t> at;
  m->StartTimer(0.5f, 0.25f, 2, Final([&] { at.push_back(engine::Time::FrameCount()); }),
                Update([&](float) { at.push_back(engine::Time::FrameCount()); }));
  this->Frames(70);
  EXPECT_EQ(at, (std::vector<std::int64_t>{32, 48, 64}));
}

// Checks the arithmetic of one record without a service. No callbacks are needed, because nothing
// advances the timer.
TEST(TimerRecordTest, RemainingTimeAfterSetTimer) {
  struct Case {
    float delay, interval;
    std::uint32_t iterations;
    float remaining;
  };
  // The first row is 0.5 + 0.25 * 3 = 1.25. The endless row does not follow that sum, which would
  // be about 1073741824: it is 4294967295 itself, which as a 32-bit float rounds to 4294967296.
  // Both are exact floats, so the comparison below needs no tolerance.
  const Case cases[] = {
      {0.5f, 0.25f, 3, 1.25f},
      {0.5f, -1.0f, 3, 0.5f},           // negative interval: 0
      {0.5f, 0.25f, 0, 0.75f},          // 0 iterations: 1
      {-2.0f, 0.25f, 1, 0.0f},          // never below 0
      {0.5f, 0.25f, kInfinite, 4294967296.0f},
      {0.5f, 0.0f, kInfinite, 0.5f},    // endless with interval 0 ends at its delay
  };
  for (const Case& c : cases) {
    Timer t;
    t.SetTimer(1, c.delay, c.interval, c.iterations, nullptr, nullptr);
    EXPECT_EQ(t.RemainingTime(), c.remaining) << c.delay << " " << c.interval << " " << c.iterations;
    // A record is ready to be cleared exactly when no time remains; here that is the row with the
    // negative delay.
    EXPECT_EQ(t.ShouldClear(), c.remaining == 0.0f);
  }
}

class TimerManagerTest : public testing_support::EngineTest {};

// Each service has its own object, its own Init state, its own ids and its own timers. Both hand
// out id 1, and disposing one leaves the other's timer 1 registered, which the pause at the end
// proves.
TEST_F(TimerManagerTest, TheTwoServicesAreSeparate) {
  TimerManager* a = TimerManager::Instance();
  TimerManager_K* k = TimerManager_K::Instance();
  ASSERT_TRUE(a && k);
  EXPECT_EQ(a->GetGameObject()->Name(), "TimerManager");
  EXPECT_EQ(k->GetGameObject()->Name(), "TimerManager_K");
  a->Init(8);
  EXPECT_EQ(k->StartTimer(0.0f, [] {}), 0u) << "Init of one does not make the other run";
  k->Init(3);
  EXPECT_EQ(a->StartTimer(1.0f, [] {}), 1u);
  EXPECT_EQ(k->StartTimer(1.0f, [] {}), 1u);
  k->Dispose();
  EXPECT_EQ(a->StartTimer(1.0f, [] {}), 2u);
  a->SetPaused(1, true);
  EXPECT_TRUE(a->IsPaused(1));
}

namespace {
// A script function: records its calls; the same object gives the same callback identity.
class FakeScriptFunction : public engine::DynamicFunction {
 public:
  engine::Value Call(std::span<const engine::Value> args) override {
    // A call without arguments is recorded as -1, so it can be told from an update with argument
    // 0.
    calls.push_back(args.empty() ? -1.0 : args[0].AsDouble());
    return {};
  }
  std::vector<double> calls;
};

// Picks one overload by its number of parameters and the kind of the first one, since a name alone
// is ambiguous for members such as IsPaused. argc must be at least 1, because the first parameter
// is read. Returns null when nothing fits.
const engine::MethodInfo* Overload(const engine::TypeInfo& type, const char* name, std::size_t argc,
                                   engine::TypeDesc::Kind first) {
  for (const engine::MethodInfo* m : type.FindMethods(name)) {
    if (m->params.size() == argc && m->params[0].kind == first) return m;
  }
  return nullptr;
}
}  // namespace

// The scripts reach every public member of TimerManager through the registry; TimerManager_K
// only has its factory (scene files may place it).
TEST_F(TimerManagerTest, ScriptsReachEveryPublicMember) {
  using Kind = engine::TypeDesc::Kind;
  const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("TimerManager");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->HasFactory());
  for (const char* name : {"Init", "StopTimer", "Dispose"}) EXPECT_EQ(type->FindMethods(name).size(), 1u) << name;
  for (const char* name : {"StartLoopableTimer", "StartTimer", "IsPaused", "SetPaused"}) {
    EXPECT_EQ(type->FindMethods(name).size(), 2u) << name;
  }
  const engine::PropertyInfo* constant = type->FindProperty("initTimerNum");
  ASSERT_NE(constant, nullptr);
  // Read with a null object: the constant belongs to the type and needs no instance.
  EXPECT_EQ(constant->get(nullptr).AsInt(), 8);

  const engine::PropertyInfo* instance = type->FindProperty("Instance");
  ASSERT_TRUE(instance && instance->is_static);
  auto* mgr = dynamic_cast<TimerManager*>(instance->get(nullptr).AsObject());
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr, TimerManager::Instance());

  std::vector<engine::Value> init{engine::Value(8)};
  engine::CallMethod(*mgr, "Init", init);
  // Set before the frames run, so that each 0.25 s frame below makes exactly one step.
  engine::Time::SetFixedDeltaTime(0.25f);
  auto final_fn = std::make_shared<FakeScriptFunction>();
  auto update_fn = std::make_shared<FakeScriptFunction>();
  // The iteration count is written as a long long because 4294967295 does not fit in a signed
  // 32-bit integer. If it arrived as 0 or 1, the timer would end in step 1 and call the final
  // function.
  std::vector<engine::Value> start{engine::Value(0.0), engine::Value(0.25), engine::Value(4294967295ll),
                                   engine::Value(std::shared_ptr<engine::DynamicFunction>(final_fn)),
                                   engine::Value(std::shared_ptr<engine::DynamicFunction>(update_fn))};
  const engine::Value id = engine::CallMethod(*mgr, "StartTimer", start);
  EXPECT_EQ(id.AsInt(), 1);
  Frames(2, 0.25);
  EXPECT_EQ(update_fn->calls, (std::vector<double>{0.0, 0.25}));  // endless: 4294967295 passed through

  // Paused and queried by the same script function.
  const engine::MethodInfo* set_by_fn = Overload(*type, "SetPaused", 2, Kind::Function);
  const engine::MethodInfo* is_by_fn = Overload(*type, "IsPaused", 1, Kind::Function);
  const engine::MethodInfo* is_by_id = Overload(*type, "IsPaused", 1, Kind::Int);
  ASSERT_TRUE(set_by_fn && is_by_fn && is_by_id);
  // A new Value around the same function object. The match has to come from the function, not from
  // the wrapper.
  std::vector<engine::Value> set_args{engine::Value(std::shared_ptr<engine::DynamicFunction>(final_fn)),
                                      engine::Value(true)};
  set_by_fn->invoke(mgr, set_args);
  std::vector<engine::Value> by_fn{engine::Value(std::shared_ptr<engine::DynamicFunction>(final_fn))};
  std::vector<engine::Value> by_id{id};
  EXPECT_TRUE(is_by_fn->invoke(mgr, by_fn).AsBool());
  EXPECT_TRUE(is_by_id->invoke(mgr, by_id).AsBool());

  std::vector<engine::Value> stop{id};
  engine::CallMethod(*mgr, "StopTimer", stop);
  // A stopped id is unknown and therefore reads as not paused, although the timer was paused when
  // it was stopped.
  EXPECT_FALSE(is_by_id->invoke(mgr, by_id).AsBool());
  // Stopping a timer does not make its final callback.
  EXPECT_TRUE(final_fn->calls.empty());

  const engine::TypeInfo* copy = engine::TypeRegistry::Get().Find("TimerManager_K");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->HasFactory());
  EXPECT_TRUE(copy->OwnMethods().empty());
  EXPECT_TRUE(copy->OwnProperties().empty());
}
