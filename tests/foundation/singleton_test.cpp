/*
 * Checks three ways of sharing objects: a pool that hands stored objects out again, a component
 * singleton tied to the engine run, and a plain singleton made on first use. The component tests
 * compare object counts around Instance to see whether it found or made an object, then load
 * scenes, destroy objects or restart the engine to see when it stops giving one. Scene loads and
 * destruction are checked after a Frame, since that is when they take effect. Ref handles tell
 * whether an object is still alive.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "foundation/dont_destory.h"
#include "foundation/object_pool.h"
#include "foundation/singleton.h"
#include "tests/support/engine_fixture.h"

using engine::GameObject;
using engine::Ref;
using engine::SceneManager;

namespace {
struct PoolItem {
  int value = 0;
};

struct Probe : MonoSingleton<Probe> {};
// Asks for its own Instance while it is being created.
struct SelfAsking : MonoSingleton<SelfAsking> {
  SelfAsking* seen = nullptr;
  // Runs inside the outer Instance call, before that call has returned its result.
  void Awake() override { seen = SelfAsking::Instance(); }
};
struct SceneService : MonoSingleton<SceneService> {};
// Defines its own destruction step without the base one: its Instance keeps working.
struct KeepsWorking : MonoSingleton<KeepsWorking> {
  void OnDestroy() override {}
};

struct Counted : Singleton<Counted> {
  Counted() { ++constructed; }
  // Shared by the whole process and atomic because a faulty Instance could construct on several
  // threads at once. The test expects exactly 1, so other tests must leave this class alone.
  static inline std::atomic<int> constructed{0};
};
}  // namespace

TEST(ObjectPoolTest, ReusesLastStoredAndNeverFailsWhenEmpty) {
  Base::Pool::ObjectPool<PoolItem> pool(2);
  auto a = pool.New();
  auto b = pool.New();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  a->value = 7;
  pool.Store(a);
  pool.Store(b);
  pool.Store(nullptr);
  // Two, not three: storing null adds nothing.
  EXPECT_EQ(pool.Count(), 2u);
  // Last in, first out: b was stored after a, so b comes back first.
  EXPECT_EQ(pool.New(), b);
  auto again = pool.New();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->value, 7);  // handed back as it was stored
  // Nothing is stored any more, so this one is newly made instead of null.
  EXPECT_NE(pool.New(), nullptr);
}

TEST(ObjectPoolTest, SameObjectStoredTwiceIsHandedOutTwiceAndHooksSeeTheObject) {
  Base::Pool::ObjectPool<PoolItem> pool(0);
  auto item = pool.New([](PoolItem& p) { p.value = 1; });
  EXPECT_EQ(item->value, 1);
  int despawned = 0;
  pool.Store(item, [&](PoolItem& p) { despawned += p.value; });
  // The pool does not look for duplicates. The count becomes 2 and the next two New calls return
  // the same object, so both callers would share it.
  pool.Store(item);
  pool.Store(nullptr, [&](PoolItem&) { ++despawned; });  // ignored, hook not called
  // The hook ran once, for the first Store, and added the item's value of 1.
  EXPECT_EQ(despawned, 1);
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(pool.New(), item);
  EXPECT_EQ(pool.New(), item);
  EXPECT_EQ(pool.Count(), 0u);
}

class MonoSingletonTest : public testing_support::EngineTest {
 protected:
  // Scene 0 is made by `populate`, scene 1 is empty.
  void Scenes(std::function<void()> populate) {
    // LoadSceneNow fills scene 0 before this returns, so tests can look for its objects at once.
    // LoadNext goes through LoadScene, which needs a Frame.
    SceneManager::SetBuildList({{"Main", "", std::move(populate)}, {"Next", "", {}}});
    SceneManager::LoadSceneNow(0);
  }
  void LoadNext() {
    SceneManager::LoadScene(1);
    Frame();
  }
};

TEST_F(MonoSingletonTest, MakesOneObjectNamedAfterTheClassAndCachesIt) {
  const std::size_t before = engine_->ObjectCount();
  Probe* first = Probe::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetGameObject()->Name(), "Probe");
  EXPECT_EQ(engine_->ObjectCount(), before + 1);

  // A second Probe in the active scene would come first in a search; the cached one is returned.
  GameObject::Create("other")->AddComponent<Probe>();
  EXPECT_EQ(Probe::Instance(), first);
  // One object came from Instance and one from the test; the second Instance call made none.
  EXPECT_EQ(engine_->ObjectCount(), before + 2);
}

TEST_F(MonoSingletonTest, SurvivesSceneLoadsWhenAlone) {
  Scenes({});
  Ref<Probe> made(Probe::Instance());
  LoadNext();
  // The second load also leaves scene 1, so surviving a single change is not enough.
  LoadNext();
  EXPECT_TRUE(made);
  EXPECT_EQ(Probe::Instance(), made.Get());
}

TEST_F(MonoSingletonTest, AskingForInstanceDuringCreationMakesOnlyOne) {
  const std::size_t before = engine_->ObjectCount();
  SelfAsking* s = SelfAsking::Instance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->seen, s);
  // If the inner call did not find the component being made, it would create another and the count
  // would rise by more than one.
  EXPECT_EQ(engine_->ObjectCount(), before + 1);
}

// Destroying any T, the instance or another one, ends Instance for the rest of the run, even
// with another T present; a new run starts afresh.
TEST_F(MonoSingletonTest, DestroyedSingletonGivesNoneForTheRestOfTheRun) {
  for (bool destroy_the_instance : {true, false}) {
    SCOPED_TRACE(destroy_the_instance ? "the instance destroyed" : "another Probe destroyed");
    // Each pass needs a new run, because the pass before it has ended Instance for its own.
    Restart();
    Probe* instance = Probe::Instance();
    ASSERT_NE(instance, nullptr);
    Probe* other = GameObject::Create("other")->AddComponent<Probe>();
    // With other destroyed, the cached instance is still alive, yet Instance must give null from
    // then on.
    engine::Destroy(destroy_the_instance ? instance->GetGameObject() : other->GetGameObject());
    Frame();
    EXPECT_EQ(Probe::Instance(), nullptr);
    GameObject::Create("late")->AddComponent<Probe>();
    Frame();
    EXPECT_EQ(Probe::Instance(), nullptr);
  }
  Restart();
  Probe* fresh = Probe::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetGameObject()->Name(), "Probe");
}

TEST_F(MonoSingletonTest, OwnDestructionStepKeepsInstanceWorking) {
  KeepsWorking* first = KeepsWorking::Instance();
  engine::Destroy(first->GetGameObject());
  Frame();
  KeepsWorking* second = KeepsWorking::Instance();
  ASSERT_NE(second, nullptr);
  // Finding the object by its class name shows that a new one was made. The two pointers are not
  // compared, since the first is stale and its address may be used again.
  EXPECT_NE(GameObject::Find("KeepsWorking"), nullptr);
}

TEST_F(MonoSingletonTest, SingletonFoundInASceneIsLostWithItsScene) {
  Scenes([] { GameObject::Create("service")->AddComponent<SceneService>(); });
  SceneService* found = SceneService::Instance();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetGameObject()->Name(), "service");  // found, not made
  LoadNext();
  EXPECT_EQ(SceneService::Instance(), nullptr);
  EXPECT_EQ(GameObject::Find("SceneService"), nullptr);  // and none is made in its place
}

TEST_F(MonoSingletonTest, NoneAfterTheQuitSequence) {
  engine_->Shutdown();
  // Counted after the shutdown, so only an object made by the Instance call could change it.
  const std::size_t before = engine_->ObjectCount();
  EXPECT_EQ(Probe::Instance(), nullptr);
  EXPECT_EQ(engine_->ObjectCount(), before);
}

TEST_F(MonoSingletonTest, DontDestoryKeepsItsObjectAcrossASceneLoad) {
  Scenes([] {
    const engine::TypeInfo* type = engine::TypeRegistry::Get().Find("DontDestory");
    // A failed ASSERT here leaves only the lambda; the check of the three handles below is what
    // stops the test itself.
    ASSERT_NE(type, nullptr);
    GameObject* root = GameObject::Create("kept");
    GameObject* child = GameObject::Create("child");
    // The component sits on the child, but the parent has to survive too, so the whole tree from
    // the root must be kept.
    child->GetTransform()->SetParent(root->GetTransform());
    ASSERT_NE(child->AddComponent(*type), nullptr);  // as a scene file places it, on a child
    // The counterexample: it must vanish, which shows that the load does clear the scene.
    GameObject::Create("dropped");
  });
  Ref<GameObject> kept(GameObject::Find("kept"));
  Ref<GameObject> child(GameObject::Find("kept/child"));
  Ref<GameObject> dropped(GameObject::Find("dropped"));
  ASSERT_TRUE(kept && child && dropped);
  LoadNext();
  EXPECT_TRUE(kept);
  EXPECT_TRUE(child);
  EXPECT_FALSE(dropped);
}

TEST(SingletonTest, MadeOnceOnFirstUseEvenWhenAskedFromTwoThreadsAtOnce) {
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock. The values are read after all the joins.
  std::vector<Counted*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = Counted::Instance(); });
  for (auto& t : threads) t.join();
  for (Counted* c : seen) EXPECT_EQ(c, seen[0]);
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(Counted::constructed.load(), 1);
}
