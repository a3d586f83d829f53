// Destruction at the end of the frame and handles that read as none afterwards.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "tests/engine/core/probe.h"

using namespace engine;
using core_tests::Calls;
using core_tests::Journal;
using core_tests::JournalWith;
using core_tests::Probe;

namespace {
// Kept for the whole run, as the app's classes keep their `instance` fields.
Ref<Probe> s_kept_instance;
Ref<GameObject> s_kept_object;

struct Plain : Component {};
}  // namespace

class DestroyTest : public core_tests::CoreTest {
 protected:
  // Runs before the destructor of the base fixture, so the static handles are emptied while the
  // fixture's own members still exist and nothing they refer to carries over into the next test.
  ~DestroyTest() override {
    s_kept_instance.Reset();
    s_kept_object.Reset();
  }
};

TEST_F(DestroyTest, TheObjectLivesUntilTheEndOfTheFrame) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("a");
  Ref<GameObject> ref(go);
  Ref<Probe> pref(p);
  // The callback runs inside Update, so its checks see the object after Destroy was called but
  // before the frame ends: the request flag is set at once while the handle still reads as alive.
  p->on_update = [&](Probe& self) {
    Destroy(self.GetGameObject());
    EXPECT_TRUE(ref);  // still there for the rest of the frame
    EXPECT_TRUE(self.GetGameObject()->IsDestroyRequested());
    self.on_update = nullptr;
  };
  Frame();
  EXPECT_FALSE(ref);
  // The component's handle goes together with its object, though only the object was passed to
  // Destroy.
  EXPECT_FALSE(pref);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(ref == nullptr);
  EXPECT_EQ(JournalWith("a.LateUpdate").size(), 1u);  // LateUpdate of the frame still ran
  EXPECT_EQ(engine_->ObjectCount(), 0u);
}

TEST_F(DestroyTest, AGoneHandleThrowsAMissingReferenceWhenUsed) {
  Ref<GameObject> ref(GameObject::Create("a"));
  Destroy(ref.Get());
  Frame();
  EXPECT_THROW(ref->Name(), MissingReferenceError);
  // A handle that never held anything throws the same error as one whose object has gone, so
  // callers need not tell the two apart.
  Ref<GameObject> empty;
  EXPECT_THROW(*empty, MissingReferenceError);
  EXPECT_TRUE(empty == ref);  // every gone handle equals none
}

TEST_F(DestroyTest, DestroyingAnObjectDestroysItsChildrenAndUnlinksIt) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  GameObject* grandchild = GameObject::Create("grandchild");
  GameObject* sibling = GameObject::Create("sibling");
  child->GetTransform()->SetParent(parent->GetTransform());
  grandchild->GetTransform()->SetParent(child->GetTransform());
  sibling->GetTransform()->SetParent(parent->GetTransform());
  child->AddComponent<Probe>("child");
  grandchild->AddComponent<Probe>("grandchild");
  Ref<GameObject> gc(grandchild);
  // Drops the OnEnable entries from AddComponent, which the "On" filter below would match as well.
  Journal().clear();
  Destroy(child);
  Frame();
  // Every OnDisable of the subtree, then every OnDestroy.
  EXPECT_EQ(JournalWith("On"), (Calls{"child.OnDisable", "grandchild.OnDisable", "child.OnDestroy", "grandchild.OnDestroy"}));
  EXPECT_FALSE(gc);
  // Of the two children only the sibling is left, and it moves from index 1 to index 0, so the
  // destroyed child no longer takes up a place in the parent's list.
  EXPECT_EQ(parent->GetTransform()->ChildCount(), 1);
  EXPECT_EQ(parent->GetTransform()->GetChild(0), sibling->GetTransform());
}

TEST_F(DestroyTest, DestroyingAComponentLeavesTheObject) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("p");
  Plain* plain = go->AddComponent<Plain>();
  Ref<Probe> pref(p);
  Destroy(p);
  EXPECT_EQ(go->GetComponent<Probe>(), p);  // until the end of the frame
  Frame();
  EXPECT_FALSE(pref);
  EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
  EXPECT_EQ(go->GetComponent<Plain>(), plain);
  // The last "On" entry must be OnDestroy, which shows that removing one component runs its full
  // ending although its object lives on.
  EXPECT_EQ(JournalWith("p.On").back(), "p.OnDestroy");
  Frame();
  EXPECT_EQ(JournalWith("p.Update").size(), 1u);  // the frame it was destroyed in
}

TEST_F(DestroyTest, TheTransformCannotBeDestroyedAlone) {
  GameObject* go = GameObject::Create("a");
  // A refused request leaves an error in the log instead of throwing, and the object keeps its
  // transform through the end of the frame.
  Destroy(go->GetTransform());
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Destroying the transform of 'a' is not permitted"));
  EXPECT_NE(go->GetTransform(), nullptr);
  EXPECT_EQ(engine_->ObjectCount(), 1u);
}

TEST_F(DestroyTest, DestroyTwiceOrNoneDoesNothing) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Probe>("a");
  Destroy(go);
  // The repeated request must not queue a second OnDestroy, and a null pointer is accepted without
  // effect.
  Destroy(go);
  Destroy(nullptr);
  Frame();
  EXPECT_EQ(JournalWith("OnDestroy").size(), 1u);
}

TEST_F(DestroyTest, ADelayedDestroyWaitsForScaledTime) {
  GameObject* go = GameObject::Create("a");
  Ref<GameObject> ref(go);
  // The clock stands at 0 here, so the object is due at 0.05 s: three frames end below that and
  // the fourth passes it.
  Destroy(go, 0.05f);
  Frames(3);  // 3/64 s = 0.047 s
  EXPECT_TRUE(ref);
  Frame();  // 4/64 s = 0.0625 s
  EXPECT_FALSE(ref);
}

TEST_F(DestroyTest, ADelayedDestroyStandsStillAtTimeScaleZero) {
  Ref<GameObject> ref(GameObject::Create("a"));
  // The delay is shorter than one frame of 1/64 s (0.0156 s), so a single frame at normal scale is
  // enough once time moves again, while ten frames at scale zero add nothing.
  Destroy(ref.Get(), 0.01f);
  Time::SetTimeScale(0);
  Frames(10);
  EXPECT_TRUE(ref);
  Time::SetTimeScale(1);
  Frame();
  EXPECT_FALSE(ref);
}

TEST_F(DestroyTest, ObjectsMadeInOnDestroyLive) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("a");
  // The new object appears while the destroy pass is running. The pass must take only what was
  // requested, so the count ends at one: "a" gone, "phoenix" alive.
  p->on_destroy = [](Probe&) { GameObject::Create("phoenix"); };
  Destroy(go);
  Frame();
  EXPECT_NE(GameObject::Find("phoenix"), nullptr);
  EXPECT_EQ(engine_->ObjectCount(), 1u);
}

TEST_F(DestroyTest, DestroyInOnDestroyRunsInTheSamePass) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  Ref<GameObject> bref(b);
  // The request for b is made from within the pass that is destroying a. One Frame call has to
  // finish both, so the pass must pick up requests added while it runs.
  a->AddComponent<Probe>("a")->on_destroy = [b](Probe&) { Destroy(b); };
  Destroy(a);
  Frame();
  EXPECT_FALSE(bref);
}

TEST_F(DestroyTest, AStaticHandleReadsNoneAfterASceneLoad) {
  SceneManager::SetBuildList({{"One", "", [] {
                                 GameObject* go = GameObject::Create("holder");
                                 s_kept_instance = Ref<Probe>(go->AddComponent<Probe>("holder"));
                                 s_kept_object = Ref<GameObject>(go);
                               }},
                              {"Two", "", [] { GameObject::Create("other"); }}});
  SceneManager::LoadSceneNow(0);
  Frame();
  ASSERT_TRUE(s_kept_instance);
  EXPECT_EQ(s_kept_instance->Id(), "holder");
  // Unlike LoadSceneNow, this load takes effect during the next Frame, which removes "holder" and
  // so empties both static handles without anyone resetting them.
  SceneManager::LoadScene(1);
  Frame();
  EXPECT_FALSE(s_kept_instance);
  EXPECT_FALSE(s_kept_object);
  EXPECT_EQ(s_kept_instance.Get(), nullptr);
  // And across the end of the engine itself.
  SceneManager::LoadScene(0);
  Frame();
  // Loading the first scene again has filled the handle anew. Without a live target here, the
  // check after the engine is gone would prove nothing.
  ASSERT_TRUE(s_kept_instance);
  engine_.reset();
  EXPECT_FALSE(s_kept_instance);
}

TEST_F(DestroyTest, HandlesConvertAndCompare) {
  GameObject* go = GameObject::Create("a");
  Probe* p = go->AddComponent<Probe>("a");
  Ref<Probe> pref(p);
  // Handles convert implicitly towards the base class, from Probe to Component to Object, and each
  // converted handle follows the same target: all of them read as none once p is destroyed.
  Ref<Component> cref = pref;
  Ref<Object> oref = cref;
  EXPECT_TRUE(cref == p);
  EXPECT_EQ(oref.Get(), static_cast<Object*>(p));
  EXPECT_EQ(oref->Name(), "a");  // a component is named after its object
  Destroy(p);
  Frame();
  EXPECT_FALSE(oref);
  EXPECT_TRUE(cref == Ref<Component>());
}

TEST_F(DestroyTest, ComponentsGoWhileTheirObjectIsWhole) {
  struct Watcher : Component {
    std::string* seen = nullptr;
    // Reads the owner from inside the destructor, which works only if components are deleted
    // before their object gives up its name and tag.
    ~Watcher() override {
      if (seen) *seen = GetGameObject()->Name() + "/" + GetGameObject()->Tag() + "/" +
                        std::to_string(GetGameObject()->IsAlive());
    }
  };
  std::string seen;
  GameObject* go = GameObject::Create("w");
  go->SetTag("Player");
  go->AddComponent<Watcher>()->seen = &seen;
  Destroy(go);
  Frame();
  // The trailing 0 is IsAlive: the object already counts as dead at this point, though its data
  // can still be read.
  EXPECT_EQ(seen, "w/Player/0");
}
