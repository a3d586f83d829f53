// The life cycle of components: the order of the calls, execution order, guarded calls, enable
// and disable, activation, and the application's pause, focus and quit.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "tests/engine/core/probe.h"

using namespace engine;
using core_tests::Calls;
using core_tests::Journal;
using core_tests::JournalWith;
using core_tests::Probe;

class LifecycleTest : public core_tests::CoreTest {};

TEST_F(LifecycleTest, OneComponentGetsItsCallsInOrder) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Probe>("a");
  EXPECT_EQ(Journal(), (Calls{"a.Awake", "a.OnEnable"}));  // inside AddComponent
  Frame();  // 1/64 s with a fixed step of 1/64 s: one fixed step
  // Start comes before the first FixedUpdate of the frame, and the second frame below has no Start
  // at all.
  EXPECT_EQ(Journal(), (Calls{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  Journal().clear();
  Frame();
  EXPECT_EQ(Journal(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  Journal().clear();
  Destroy(go);
  EXPECT_TRUE(Journal().empty());  // at the end of the frame, not at once
  Frame();
  EXPECT_EQ(Journal(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST_F(LifecycleTest, StartComesAfterEveryAwakeOfTheSameBatch) {
  {
    // Holds back Awake and OnEnable until the closing brace, where they run object by object in
    // creation order.
    CreationBatch batch;
    GameObject* a = GameObject::Create("a");
    a->AddComponent<Probe>("a");
    GameObject* b = GameObject::Create("b");
    b->AddComponent<Probe>("b");
    EXPECT_TRUE(Journal().empty());  // nothing runs while the batch is open
  }
  EXPECT_EQ(Journal(), (Calls{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"a.Start", "b.Start"}));
}

TEST_F(LifecycleTest, SceneLoadAwakesEveryObjectBeforeAnyStart) {
  SceneManager::SetBuildList({{"Main", "", [] {
                                 for (const char* id : {"x", "y", "z"}) GameObject::Create(id)->AddComponent<Probe>(id);
                               }}});
  // Loading a scene acts like a batch around its build function: Awake and OnEnable have run when
  // the call returns, while Start waits for the next frame.
  SceneManager::LoadSceneNow(0);
  EXPECT_EQ(Journal(), (Calls{"x.Awake", "x.OnEnable", "y.Awake", "y.OnEnable", "z.Awake", "z.OnEnable"}));
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"x.Start", "y.Start", "z.Start"}));
}

TEST_F(LifecycleTest, AComponentAddedInAwakeAwakesAtOnceAndStartsWithTheOthers) {
  GameObject* go = GameObject::Create("a");
  Probe* a = nullptr;
  {
    CreationBatch batch;
    a = go->AddComponent<Probe>("a");
    // The callback can be set in time only because the open batch delays Awake; otherwise Awake
    // would have run inside AddComponent.
    a->on_awake = [](Probe& self) { self.GetGameObject()->AddComponent<Probe>("child"); };
  }
  // The component added in Awake gets its own Awake and OnEnable nested inside the outer call,
  // before a is enabled. Start still follows the order in which the two were added.
  EXPECT_EQ(Journal(), (Calls{"a.Awake", "child.Awake", "child.OnEnable", "a.OnEnable"}));
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"a.Start", "child.Start"}));
}

TEST_F(LifecycleTest, AComponentAddedDuringUpdateStartsOnTheNextFrame) {
  GameObject* go = GameObject::Create("a");
  Probe* a = go->AddComponent<Probe>("a");
  Frame();
  a->on_update = [](Probe& self) {
    // The new component awakes at once but gets nothing more in this frame, not even the
    // LateUpdate that is still to come, because it has not started yet.
    self.GetGameObject()->AddComponent<Probe>("late");
    // Without this, every later frame would add another "late".
    self.on_update = nullptr;
  };
  Journal().clear();
  Frame();
  EXPECT_EQ(Journal(), (Calls{"a.FixedUpdate", "a.Update", "late.Awake", "late.OnEnable", "a.LateUpdate"}));
  Journal().clear();
  Frame();
  EXPECT_EQ(Journal(), (Calls{"late.Start", "a.FixedUpdate", "late.FixedUpdate", "a.Update", "late.Update",
                              "a.LateUpdate", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, ExecutionOrderRunsLowerFirstInEveryPhase) {
  {
    // With the batch open, all four are known before the first Awake. Without it, Awake would run
    // inside each AddComponent and follow creation order instead of execution order.
    CreationBatch batch;
    GameObject::Create("late")->AddComponent<Probe>("late", 100);
    GameObject::Create("plain")->AddComponent<Probe>("plain", 0);
    GameObject::Create("early")->AddComponent<Probe>("early", -100);
    // Has the same order value as "plain", so it checks that ties keep the order of creation.
    GameObject::Create("plain2")->AddComponent<Probe>("plain2", 0);
  }
  Calls order{"early", "plain", "plain2", "late"};
  // Reduces the journal to the ids for one call, for example "early.Awake" to "early". The leading
  // dot matters: "Update" alone would also match FixedUpdate and LateUpdate.
  auto ids = [](const std::string& call) {
    Calls out;
    for (const auto& e : JournalWith("." + call)) out.push_back(e.substr(0, e.find('.')));
    return out;
  };
  EXPECT_EQ(ids("Awake"), order);
  Frame();
  EXPECT_EQ(ids("Start"), order);
  EXPECT_EQ(ids("FixedUpdate"), order);
  EXPECT_EQ(ids("Update"), order);
  EXPECT_EQ(ids("LateUpdate"), order);
}

TEST_F(LifecycleTest, AnExceptionIsLoggedAndTheFrameGoesOn) {
  GameObject* go = GameObject::Create("broken");
  Probe* bad = go->AddComponent<Probe>("bad");
  // Only Update fails. The same component must still get its LateUpdate in that frame, and the
  // component after it must still get its Update.
  bad->throw_in = "Update";
  GameObject::Create("fine")->AddComponent<Probe>("good");
  Frame();
  EXPECT_EQ(JournalWith(".Update"), (Calls{"bad.Update", "good.Update"}));
  EXPECT_EQ(JournalWith(".LateUpdate"), (Calls{"bad.LateUpdate", "good.LateUpdate"}));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "bad failed in Update"));
  // The log entry names the call and the object as well as the message of the exception, so the
  // failing component can be found.
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "Update of"));
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "'broken'"));
  Frame();  // it keeps being called
  EXPECT_EQ(JournalWith("bad.Update").size(), 2u);
}

TEST_F(LifecycleTest, EveryCallIsGuarded) {
  // Update is missing from the list because the test above covers it. The object is named after
  // the call under test.
  for (const char* call : {"Awake", "OnEnable", "Start", "FixedUpdate", "LateUpdate", "OnDisable", "OnDestroy"}) {
    Journal().clear();
    log_.Clear();
    GameObject* go = GameObject::Create(call);
    {
      CreationBatch batch;  // so that Awake and OnEnable come after throw_in is set
      go->AddComponent<Probe>("p")->throw_in = call;
    }
    Frame();
    Destroy(go);
    Frame();
    // Each round runs two frames, one before Destroy and the one that ends with the destruction,
    // so a failing FixedUpdate or LateUpdate is logged twice. The other calls happen once in a
    // component's life.
    std::size_t frames_called = (std::string(call) == "FixedUpdate" || std::string(call) == "LateUpdate") ? 2 : 1;
    EXPECT_EQ(log_.Count(LogLevel::Exception), frames_called) << call;
    EXPECT_TRUE(log_.Contains(LogLevel::Exception, std::string("p failed in ") + call)) << call;
    // Whichever call fails, the component still gets its OnDestroy exactly once.
    EXPECT_EQ(JournalWith("OnDestroy").size(), 1u) << call;
  }
}

TEST_F(LifecycleTest, AnExceptionInAwakeStillEnablesAndStarts) {
  GameObject* go = GameObject::Create("a");
  {
    CreationBatch batch;
    // An Awake that throws counts as done: the component goes on to OnEnable and Start as usual,
    // and the single log entry shows that Awake is not tried again.
    go->AddComponent<Probe>("a")->throw_in = "Awake";
  }
  Frame();
  EXPECT_EQ(JournalWith("a."), (Calls{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  EXPECT_EQ(log_.Count(LogLevel::Exception), 1u);
}

TEST_F(LifecycleTest, OnDestroyOnlyWhenAwakeRan) {
  GameObject* go = GameObject::Create("never");
  // Deactivated before the component is added, so Awake never runs. The ending calls pair with the
  // starting ones, and a component that never awoke is removed in silence.
  go->SetActive(false);
  go->AddComponent<Probe>("sleeper");
  Frame();
  EXPECT_TRUE(Journal().empty());  // inactive: not created yet
  Destroy(go);
  Frame();
  EXPECT_TRUE(Journal().empty());  // neither OnDisable nor OnDestroy
  EXPECT_EQ(engine_->ObjectCount(), 0u);
}

TEST_F(LifecycleTest, DisabledComponentAwakesButIsNotEnabledOrStarted) {
  GameObject* go = GameObject::Create("a");
  // The object is kept inactive while the component is added and disabled; on an active object
  // AddComponent would call OnEnable before SetEnabled(false) could be reached.
  go->SetActive(false);
  Probe* p = go->AddComponent<Probe>("a");
  p->SetEnabled(false);
  go->SetActive(true);
  // Awake depends on the object being active, not on the component being enabled, so it runs alone
  // here and OnEnable and Start wait for SetEnabled(true).
  EXPECT_EQ(Journal(), (Calls{"a.Awake"}));
  Frame();
  EXPECT_EQ(Journal(), (Calls{"a.Awake"}));
  p->SetEnabled(true);
  // OnEnable runs inside SetEnabled, while Start waits for the next frame.
  EXPECT_EQ(Journal(), (Calls{"a.Awake", "a.OnEnable"}));
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"a.Start"}));
  Destroy(go);
  Frame();
  EXPECT_EQ(Journal().back(), "a.OnDestroy");
}

TEST_F(LifecycleTest, DisableAndEnableStopAndResumeTheUpdates) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("a");
  Frame();
  Journal().clear();
  p->SetEnabled(false);
  p->SetEnabled(false);  // no second call
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable"}));
  EXPECT_FALSE(p->IsActiveAndEnabled());
  Frames(3);
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable"}));
  // OnEnable is called again at every return, but Start happens once in the life of a component,
  // so it is missing from the list below.
  p->SetEnabled(true);
  Frame();
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable", "a.OnEnable", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));  // no second Start
}

TEST_F(LifecycleTest, DisabledBeforeItsFirstFrameStartsWhenEnabledAgain) {
  Probe* p = GameObject::Create("a")->AddComponent<Probe>("a");
  // Enabled at creation but switched off before its Start was due. The pending Start must be kept,
  // not lost, until the component is enabled again.
  p->SetEnabled(false);
  Frame();
  EXPECT_TRUE(JournalWith("Start").empty());
  p->SetEnabled(true);
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"a.Start"}));
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesTheWholeSubtreeAndBack) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  child->GetTransform()->SetParent(parent->GetTransform());
  parent->AddComponent<Probe>("parent");
  child->AddComponent<Probe>("child");
  Frame();
  Journal().clear();
  parent->SetActive(false);
  EXPECT_EQ(Journal(), (Calls{"parent.OnDisable", "child.OnDisable"}));
  // Deactivating the parent leaves the child's own flag as it was and changes only its state in
  // the hierarchy, which is why activating the parent brings the child back without touching it.
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  Frame();
  EXPECT_EQ(Journal().size(), 2u);
  parent->SetActive(true);
  EXPECT_EQ(Journal(), (Calls{"parent.OnDisable", "child.OnDisable", "parent.OnEnable", "child.OnEnable"}));
}

TEST_F(LifecycleTest, AnObjectCreatedInactiveAwakesAtItsFirstActivation) {
  GameObject* parent = GameObject::Create("parent");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("child");
  child->GetTransform()->SetParent(parent->GetTransform());
  // The child's own flag is on, but an inactive parent is enough to hold back its Awake until the
  // parent is activated.
  child->AddComponent<Probe>("child");
  Frame();
  EXPECT_TRUE(Journal().empty());
  parent->SetActive(true);
  EXPECT_EQ(Journal(), (Calls{"child.Awake", "child.OnEnable"}));
  Frame();
  EXPECT_EQ(JournalWith("Start"), (Calls{"child.Start"}));
}

TEST_F(LifecycleTest, ReparentingUnderAnInactiveObjectDisables) {
  GameObject* off = GameObject::Create("off");
  off->SetActive(false);
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Probe>("a");
  Journal().clear();
  // Moving under an inactive parent changes the active state at once, inside SetParent, so
  // OnDisable does not wait for a frame. Passing null makes the object a root again and enables it
  // just as directly.
  go->GetTransform()->SetParent(off->GetTransform());
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable"}));
  go->GetTransform()->SetParent(nullptr);
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable", "a.OnEnable"}));
}

TEST_F(LifecycleTest, DeactivatingItselfInAwakeSkipsOnEnable) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("first");
  EXPECT_NE(p, nullptr);
  Journal().clear();
  go->SetActive(false);
  // Drops the OnDisable of "first" that the deactivation has just caused, so the list below holds
  // only what the activation does.
  Journal().clear();
  Probe* q = go->AddComponent<Probe>("q");
  // Deactivates the object in the middle of its own activation. "first" was already enabled and
  // gets an OnDisable, while q was not enabled yet and so gets neither OnEnable nor OnDisable.
  q->on_awake = [](Probe& self) { self.GetGameObject()->SetActive(false); };
  go->SetActive(true);
  EXPECT_EQ(Journal(), (Calls{"first.OnEnable", "q.Awake", "first.OnDisable"}));
}

TEST_F(LifecycleTest, PauseFocusAndQuitReachActiveComponents) {
  GameObject::Create("on")->AddComponent<Probe>("on");
  Probe* disabled = GameObject::Create("disabled")->AddComponent<Probe>("disabled");
  // Disabled components still receive pause, focus and quit. Components on inactive objects, like
  // "off" below, do not.
  disabled->SetEnabled(false);
  GameObject* off = GameObject::Create("off");
  off->AddComponent<Probe>("off");
  off->SetActive(false);
  std::vector<bool> pauses;
  // The subscriber is told of real changes only: three SetPaused calls, of which the second
  // repeats the first, give two entries.
  Application::PauseChanged() += [&](bool p) { pauses.push_back(p); };
  Journal().clear();
  engine_->SetPaused(true);
  engine_->SetPaused(true);  // no change, no call
  engine_->SetPaused(false);
  engine_->SetFocused(false);
  EXPECT_EQ(Journal(), (Calls{"on.Pause(true)", "disabled.Pause(true)", "on.Pause(false)", "disabled.Pause(false)",
                              "on.Focus(false)", "disabled.Focus(false)"}));
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Application::IsFocused());
  Journal().clear();
  bool quitting = false;
  Application::Quitting() += [&] { quitting = true; };
  // Quit reaches the active objects first, then the objects are destroyed one by one. "disabled"
  // and "off" get no OnDisable because they had theirs before the journal was cleared, but "off"
  // still gets its OnDestroy, since it had awoken.
  engine_->Shutdown();
  EXPECT_TRUE(quitting);
  EXPECT_EQ(Journal(), (Calls{"on.Quit", "disabled.Quit", "on.OnDisable", "on.OnDestroy", "disabled.OnDestroy",
                              "off.OnDestroy"}));
  EXPECT_EQ(engine_->ObjectCount(), 0u);
  engine_->Shutdown();  // once only
  Frame();              // no frames after quitting
  // Still the six entries from the first Shutdown: neither the second call nor the frame after it
  // added anything.
  EXPECT_EQ(Journal().size(), 6u);
}

TEST_F(LifecycleTest, ShutdownInsideAFrameWaitsForTheFrameToEnd) {
  Probe* p = GameObject::Create("a")->AddComponent<Probe>("a");
  // The request comes during Update, with b still waiting for its calls. The frame has to run
  // through its LateUpdate before Quit is sent and the engine reports itself shut down.
  p->on_update = [this](Probe&) { engine_->Shutdown(); };
  GameObject::Create("b")->AddComponent<Probe>("b");
  Frame();
  EXPECT_EQ(JournalWith("b.LateUpdate").size(), 1u);
  EXPECT_TRUE(engine_->IsShutDown());
  EXPECT_EQ(JournalWith("Quit"), (Calls{"a.Quit", "b.Quit"}));
}

TEST_F(LifecycleTest, TheDestructorDestroysWithoutQuitting) {
  GameObject::Create("a")->AddComponent<Probe>("a");
  Journal().clear();
  // Deleting the engine without Shutdown still disables and destroys the objects, but no Quit
  // entry appears, and no engine is current afterwards.
  engine_.reset();
  EXPECT_EQ(Journal(), (Calls{"a.OnDisable", "a.OnDestroy"}));
  EXPECT_EQ(Engine::Current(), nullptr);
}

TEST_F(LifecycleTest, FramesDoNotNest) {
  Probe* p = GameObject::Create("a")->AddComponent<Probe>("a");
  p->on_update = [this](Probe& self) {
    self.on_update = nullptr;
    // A step inside a running frame is refused with an error in the log, so the frame count below
    // is 1 and not 2.
    engine_->Step(0.1);
  };
  Frame();
  EXPECT_EQ(Time::FrameCount(), 1);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "frames do not nest"));
}

TEST_F(LifecycleTest, OnlyOneEngineAtATime) {
  // The second engine throws from its constructor, and the failed attempt must leave the first one
  // in place as the current engine.
  EXPECT_THROW(Engine{}, std::logic_error);
  EXPECT_EQ(Engine::Current(), engine_.get());
  EXPECT_EQ(&Engine::Require(), engine_.get());
}

TEST_F(LifecycleTest, EpochCountsEngines) {
  std::uint64_t first = Engine::Epoch();
  // Replaces the engine with a new one, which raises the epoch by exactly one.
  Restart();
  EXPECT_EQ(Engine::Epoch(), first + 1);
}

TEST_F(LifecycleTest, ASecondTransformIsRefused) {
  GameObject* go = GameObject::Create("a");
  // Every object has a transform from its creation, so adding another gives back null and an
  // error. Code that adds components by type has to expect a null result here.
  EXPECT_EQ(go->AddComponent<Transform>(), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "already has a transform"));
  EXPECT_EQ(go->GetComponents<Transform>().size(), 1u);
}

namespace {
// Classes that override some of the per-frame calls only.
struct LateOnly : Component {
  std::string id;
  explicit LateOnly(std::string i) : id(std::move(i)) {}
  void LateUpdate() override { Journal().push_back(id + ".LateUpdate"); }
};
struct FixedOnly : Component {
  void FixedUpdate() override { Journal().push_back("fixed.FixedUpdate"); }
  // A negative order puts it ahead of the Probe in the fixed phase, although it is added later.
  int ExecutionOrder() const override { return -5; }
};
struct Quiet : Component {};
// Its base overrides none of the per-frame calls, so this checks that an override is found in the
// class itself and not missed because of the base.
struct QuietChild : Quiet {
  void Update() override { Journal().push_back("quiet-child.Update"); }
};
}  // namespace

TEST_F(LifecycleTest, EachPhaseReachesTheClassesThatOverrideIt) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Probe>("p");
  go->AddComponent<LateOnly>("late");
  go->AddComponent<FixedOnly>();
  go->AddComponent<Quiet>();
  go->AddComponent<QuietChild>();
  Frame();
  // Each component shows up only in the phases it overrides, and Quiet in none at all.
  EXPECT_EQ(Journal(), (Calls{"p.Awake", "p.OnEnable", "p.Start", "fixed.FixedUpdate", "p.FixedUpdate", "p.Update",
                              "quiet-child.Update", "p.LateUpdate", "late.LateUpdate"}));
  // Disabled and enabled again, each keeps its place in its phases.
  go->GetComponent<LateOnly>()->SetEnabled(false);
  // Both spend a whole frame disabled, so they have left their phases and must be put back in the
  // right place when enabled again.
  go->GetComponent<FixedOnly>()->SetEnabled(false);
  Frame();
  go->GetComponent<LateOnly>()->SetEnabled(true);
  go->GetComponent<FixedOnly>()->SetEnabled(true);
  // Added after LateOnly was enabled again. It must come after the first one in every frame, which
  // shows that re-enabling did not move the older component to the end.
  go->AddComponent<LateOnly>("late2");
  Journal().clear();
  Frames(2);
  Calls frame{"fixed.FixedUpdate", "p.FixedUpdate", "p.Update", "quiet-child.Update", "p.LateUpdate",
              "late.LateUpdate", "late2.LateUpdate"};
  Calls two = frame;
  // The same sequence is expected twice, so the order has to hold from one frame to the next.
  two.insert(two.end(), frame.begin(), frame.end());
  EXPECT_EQ(Journal(), two);
}
