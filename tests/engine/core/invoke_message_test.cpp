// Calls by method name: delayed and repeating calls with cancel, and messages sent to an object
// or broadcast over a subtree.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/engine/core/probe.h"

using namespace engine;
using core_tests::Calls;
using core_tests::Journal;
using core_tests::JournalWith;

namespace {

// Writes each call to the journal with its id, and for Tick and Tock also the frame number, so one
// comparison checks who was called, in what order and when.
class Caller : public Component {
 public:
  std::string id = "c";
  std::function<void(Caller&)> on_tick;

  void Tick() {
    Journal().push_back(id + ".Tick@" + std::to_string(Time::FrameCount()));
    // Calls a copy, so a callback may set on_tick to null while it runs without destroying the
    // function object being executed.
    auto run = on_tick;
    if (run) run(*this);
  }
  void Tock() { Journal().push_back(id + ".Tock@" + std::to_string(Time::FrameCount())); }
  void Boom() { throw std::runtime_error("boom in " + id); }
  void Refresh() { Journal().push_back(id + ".Refresh()"); }
  void Refresh(int n) { Journal().push_back(id + ".Refresh(" + std::to_string(n) + ")"); }
  void Named(std::string s) { Journal().push_back(id + ".Named(" + s + ")"); }
  void Destroyer() {
    Journal().push_back(id + ".Destroyer");
    // Requests the end of every other Caller on the same object while a message is being
    // delivered, to show that receivers already collected are still called.
    for (Caller* other : GetGameObject()->GetComponents<Caller>()) {
      if (other != this) Destroy(other);
    }
  }
  void Spawner() {
    Journal().push_back(id + ".Spawner");
    GameObject* go = GameObject::Create("spawned");
    // The new object goes below the sender, inside the subtree a broadcast covers, so it would be
    // called if receivers were looked up during delivery.
    go->GetTransform()->SetParent(GetTransform());
    go->AddComponent<Caller>()->id = "spawned";
  }
};

ENGINE_REGISTER_CLASS(Caller, "Tests.Caller") {
  c.Base<Component>();
  c.Method("Tick", &Caller::Tick);
  c.Method("Tock", &Caller::Tock);
  c.Method("Boom", &Caller::Boom);
  // Refresh is overloaded, so a plain member pointer would be ambiguous. The two lambdas each pick
  // one overload and register both under the same name.
  c.Method("Refresh", [](Caller& self) { self.Refresh(); });
  c.Method("Refresh", [](Caller& self, int n) { self.Refresh(n); });
  c.Method("Named", &Caller::Named);
  c.Method("Destroyer", &Caller::Destroyer);
  c.Method("Spawner", &Caller::Spawner);
  // Known by name but bound to no instance, which lets the tests check that Invoke refuses it.
  c.StaticMethod("StaticOnly", [] {});
}

// Not registered: has no methods by name.
struct Unlisted : Component {};

}  // namespace

class InvokeTest : public core_tests::CoreTest {
 protected:
  // Runs one frame up front, so the first Frame call inside a test is frame 2. The numbers after
  // the @ in the expected entries count from there.
  InvokeTest() {
    go_ = GameObject::Create("host");
    caller_ = go_->AddComponent<Caller>();
    Frame();  // now at frame 1, time 1/64
  }
  GameObject* go_;
  Caller* caller_;
};

TEST_F(InvokeTest, ADelayedCallFiresOnceItsScaledTimeHasCome) {
  caller_->Invoke("Tick", 0.05f);  // due at 1/64 + 0.05 = 0.0656
  EXPECT_TRUE(caller_->IsInvoking("Tick"));
  EXPECT_TRUE(caller_->IsInvoking());
  EXPECT_FALSE(caller_->IsInvoking("Tock"));
  Frames(3);  // frame 4: 0.0625
  EXPECT_TRUE(Journal().empty());
  Frame();  // frame 5: 0.078
  EXPECT_EQ(Journal(), (Calls{"c.Tick@5"}));
  // A single call leaves the schedule when it fires, and the five extra frames confirm that it
  // does not come back.
  EXPECT_FALSE(caller_->IsInvoking());
  Frames(5);
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(InvokeTest, AZeroDelayFiresInTheSameFrameAfterUpdate) {
  // Even without a delay the method does not run inside Invoke itself: the entry carries frame 2,
  // the frame that follows the call.
  caller_->Invoke("Tick", 0);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2"}));
}

TEST_F(InvokeTest, ARepeatingCallKeepsItsRate) {
  // First due at 1/64 + 1/64 = 2/64, then every 2/64. Six frames reach frame 7, so the next call,
  // due in frame 8, is not yet made. These fractions are exact in binary, so rounding cannot shift
  // a call by a frame.
  caller_->InvokeRepeating("Tick", 1.0f / 64, 2.0f / 64);  // frames 2, 4, 6, ...
  Frames(6);
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2", "c.Tick@4", "c.Tick@6"}));
  caller_->CancelInvoke("Tick");
  Frames(4);
  EXPECT_EQ(Journal().size(), 3u);
  EXPECT_FALSE(caller_->IsInvoking());
}

TEST_F(InvokeTest, ARepeatRateOfZeroRepeatsEveryFrame) {
  // A rate of zero means one call per frame. It must not fire again and again within the same
  // frame, although the next call is due at once.
  caller_->InvokeRepeating("Tick", 0, 0);
  Frames(3);
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2", "c.Tick@3", "c.Tick@4"}));
}

TEST_F(InvokeTest, DelayedCallsStandStillAtTimeScaleZero) {
  // The delay is less than one frame of 1/64 s, so the call comes in the first frame after the
  // scale returns to one.
  caller_->Invoke("Tick", 0.01f);
  Time::SetTimeScale(0);
  Frames(10);
  EXPECT_TRUE(Journal().empty());
  Time::SetTimeScale(1);
  Frame();
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(InvokeTest, CancelOneNameOrAll) {
  caller_->Invoke("Tick", 0);
  caller_->Invoke("Tock", 0);
  // Cancelling by name leaves the other pending call alone; without a name, as further down,
  // single and repeating calls are dropped alike.
  caller_->CancelInvoke("Tick");
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tock@2"}));
  caller_->Invoke("Tick", 0);
  caller_->InvokeRepeating("Tock", 0, 0);
  caller_->CancelInvoke();
  Frame();
  // The only entry is still the earlier c.Tock@2, so neither of the two later calls was made.
  EXPECT_EQ(Journal().size(), 1u);
}

TEST_F(InvokeTest, ACallbackMayCancelItself) {
  caller_->InvokeRepeating("Tick", 0, 0);
  int ticks = 0;
  caller_->on_tick = [&](Caller& self) {
    // The cancel comes from inside the call it cancels. The schedule must not put the repeating
    // call back after the callback returns, or ticks would go on to 5.
    if (++ticks == 2) self.CancelInvoke("Tick");
  };
  Frames(5);
  EXPECT_EQ(ticks, 2);
  // The callback holds a reference to the local counter, so it is removed before that counter goes
  // out of scope.
  caller_->on_tick = nullptr;
}

TEST_F(InvokeTest, ACallbackMayCancelOthersDueInTheSameFrame) {
  Caller* other = go_->AddComponent<Caller>();
  other->id = "o";
  // Both calls are due in frame 2 and Tick was scheduled first. Tock must therefore be checked
  // again just before it is run, not only when the due calls are gathered.
  caller_->on_tick = [other](Caller&) { other->CancelInvoke(); };
  caller_->Invoke("Tick", 0);
  other->Invoke("Tock", 0);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2"}));
}

TEST_F(InvokeTest, ACallbackMayScheduleMore) {
  caller_->on_tick = [](Caller& self) {
    self.on_tick = nullptr;
    // A call scheduled with no delay from inside a callback waits for the following frame, so the
    // entry reads c.Tock@3. This keeps a method that schedules itself from holding up a frame
    // forever.
    self.Invoke("Tock", 0);  // the next round of delayed calls
  };
  caller_->Invoke("Tick", 0);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2"}));
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2", "c.Tock@3"}));
}

TEST_F(InvokeTest, DelayedCallsFireWhetherOrNotTheComponentIsEnabledOrActive) {
  caller_->Invoke("Tick", 0);
  // Neither a disabled component nor an inactive object stops the clock of a delayed call: Tick
  // fires in frame 2 and Tock in frame 3.
  caller_->SetEnabled(false);
  Frame();
  caller_->Invoke("Tock", 0);
  go_->SetActive(false);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2", "c.Tock@3"}));
}

TEST_F(InvokeTest, DelayedCallsEndWithTheComponent) {
  caller_->InvokeRepeating("Tick", 0, 0);
  // Destruction happens at the end of the frame, after the delayed calls, so exactly one more call
  // gets through.
  Destroy(caller_);
  Frame();  // fires in the frame of the Destroy call, then goes
  Frames(3);
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2"}));
}

TEST_F(InvokeTest, AnUnknownMethodIsLogged) {
  caller_->Invoke("Missing", 0);
  caller_->Invoke("Refresh", 0);  // the overload without parameters is taken
  caller_->Invoke("StaticOnly", 0);
  // Its class was never registered, so no method can be found by name. The error still names the
  // class and the method.
  Unlisted* u = go_->AddComponent<Unlisted>();
  u->Invoke("Tick", 0);
  Frame();
  // Of the four names only Refresh can be called. The failures are logged one by one and do not
  // keep it from running.
  EXPECT_EQ(Journal(), (Calls{"c.Refresh()"}));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Trying to Invoke method: Caller.Missing couldn't be called."));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "StaticOnly"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Unlisted.Tick"));
}

TEST_F(InvokeTest, AnExceptionIsLoggedAndTheOthersStillRun) {
  // Scheduled before Tock on purpose: if the exception escaped the loop over due calls, Tock would
  // be missing from the journal.
  caller_->Invoke("Boom", 0);
  caller_->Invoke("Tock", 0);
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "boom in c"));
  EXPECT_EQ(Journal(), (Calls{"c.Tock@2"}));
}

TEST_F(InvokeTest, CallsByNameFromTheRegistry) {
  std::vector<Value> args{Value("Tick"), Value(0.0)};
  // Caller's registration does not list Invoke, so the lookup has to reach it through the
  // registered Component base. The arguments arrive as plain values and are converted to the
  // parameter types.
  CallMethod(*caller_, "Invoke", args);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"c.Tick@2"}));
}

// ---------------------------------------------------------------------------------------------

class MessageTest : public core_tests::CoreTest {
 protected:
  // Builds a chain of three objects with one receiver each. No frame is run here, so Tock entries
  // in these tests carry frame 0.
  MessageTest() {
    root_ = GameObject::Create("root");
    child_ = GameObject::Create("child");
    grandchild_ = GameObject::Create("grandchild");
    child_->GetTransform()->SetParent(root_->GetTransform());
    grandchild_->GetTransform()->SetParent(child_->GetTransform());
    Add(root_, "root");
    Add(child_, "child");
    Add(grandchild_, "grandchild");
  }
  Caller* Add(GameObject* go, std::string id) {
    Caller* c = go->AddComponent<Caller>();
    c->id = std::move(id);
    return c;
  }
  GameObject* root_;
  GameObject* child_;
  GameObject* grandchild_;
};

TEST_F(MessageTest, SendReachesEveryComponentOfTheObject) {
  // A second receiver on the same object is called after the first, in the order they were added.
  Add(root_, "second");
  root_->SendMessage("Refresh");
  EXPECT_EQ(Journal(), (Calls{"root.Refresh()", "second.Refresh()"}));
}

TEST_F(MessageTest, AnArgumentChoosesTheOverloadThatFits) {
  // The integer selects Refresh(int) and the string fits Named. Tock takes no parameter, so its
  // argument is dropped instead of the call being refused.
  root_->SendMessage("Refresh", Value(7));
  root_->SendMessage("Named", Value("x"));
  root_->SendMessage("Tock", Value(1));  // no one-parameter overload: the one without is called
  EXPECT_EQ(Journal(), (Calls{"root.Refresh(7)", "root.Named(x)", "root.Tock@0"}));
}

TEST_F(MessageTest, BroadcastReachesTheActiveSubtree) {
  root_->BroadcastMessage("Refresh");
  EXPECT_EQ(Journal(), (Calls{"root.Refresh()", "child.Refresh()", "grandchild.Refresh()"}));
  Journal().clear();
  // A broadcast starts at the object it is called on and goes downwards, parents before children,
  // so root hears nothing of this one.
  child_->BroadcastMessage("Refresh", Value(2));
  EXPECT_EQ(Journal(), (Calls{"child.Refresh(2)", "grandchild.Refresh(2)"}));
}

TEST_F(MessageTest, InactiveObjectsReceiveNothingDisabledComponentsDo) {
  grandchild_->SetActive(false);
  // Being disabled does not shut a component off from messages; only the active state of its
  // object decides.
  child_->GetComponent<Caller>()->SetEnabled(false);
  root_->BroadcastMessage("Refresh");
  EXPECT_EQ(Journal(), (Calls{"root.Refresh()", "child.Refresh()"}));
  Journal().clear();
  grandchild_->SendMessage("Refresh");
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);  // an inactive object is no missing receiver
}

TEST_F(MessageTest, ReceiversAreCollectedBeforeAnyIsCalled) {
  // Each receiver of the broadcast adds a child with a receiver: none of the new ones is called.
  // Then the first receiver destroys the later one, which still receives (it lives until the end
  // of the frame).
  Add(root_, "victim");
  // Four receivers exist when the broadcast begins, two of them on root, so four entries are
  // expected although each adds another receiver during the call.
  root_->BroadcastMessage("Spawner");
  EXPECT_EQ(Journal(), (Calls{"root.Spawner", "victim.Spawner", "child.Spawner", "grandchild.Spawner"}));
  Journal().clear();
  root_->SendMessage("Destroyer");
  EXPECT_EQ(Journal(), (Calls{"root.Destroyer", "victim.Destroyer"}));
}

TEST_F(MessageTest, AMissingReceiverIsAnErrorUnlessNotRequired) {
  root_->SendMessage("Nobody");
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "SendMessage Nobody has no receiver!"));
  root_->BroadcastMessage("Nobody");
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "BroadcastMessage Nobody has no receiver!"));
  log_.Clear();
  // The empty Value stands for no argument and is passed only to reach the options that follow it.
  root_->SendMessage("Nobody", Value(), SendMessageOptions::DontRequireReceiver);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(MessageTest, AnExceptionInAReceiverIsLoggedAndTheOthersStillReceive) {
  Add(root_, "after");
  // The option silences the missing receiver error only. Exceptions are logged all the same, and
  // the second receiver is called after the first has thrown.
  root_->SendMessage("Boom", Value(), SendMessageOptions::DontRequireReceiver);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "boom in root"));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "boom in after"));
}

TEST_F(MessageTest, AComponentSendsToItsObject) {
  Caller* c = child_->GetComponent<Caller>();
  // Sending from a component starts at its own object, so root, one level above, is reached by
  // neither call.
  c->SendMessage("Refresh");
  c->BroadcastMessage("Refresh", Value(1));
  EXPECT_EQ(Journal(), (Calls{"child.Refresh()", "child.Refresh(1)", "grandchild.Refresh(1)"}));
}
