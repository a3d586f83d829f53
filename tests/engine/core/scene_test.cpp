// Scenes: the build list, loads that take effect after the frame, objects kept across loads, the
// scene-loaded event, and finding objects and components.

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
// Exercises the scene manager through a two-entry build list whose builder functions each make one
// object with a Probe. The probes write their lifecycle calls into one shared journal, which the
// tests clear and compare to prove the order of unloading, making and starting. A load asked for
// by LoadScene waits until Frame() has run, while LoadSceneNow called between frames is done when
// it returns. The search tests build their own objects instead, and rely on Special deriving from
// Marker to show that a search for a base type also finds derived components.
struct Marker : Component {};
struct Special : Marker {};
struct Other : Component {};

// The position in the list is the build index, so Menu is 0 and Game is 1. The path is empty
// because each entry brings its own builder function.
std::vector<SceneBuildEntry> TwoScenes() {
  return {{"Menu", "", [] { GameObject::Create("menu")->AddComponent<Probe>("menu"); }},
          {"Game", "", [] { GameObject::Create("game")->AddComponent<Probe>("game"); }}};
}
}  // namespace

class SceneTest : public core_tests::CoreTest {};

TEST_F(SceneTest, BuildListByIndexAndName) {
  SceneManager::SetBuildList(TwoScenes());
  EXPECT_EQ(SceneManager::SceneCountInBuildSettings(), 2);
  // Called between frames, this load is complete on return, so the active scene can be read
  // without a Frame().
  SceneManager::LoadSceneNow(1);
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Game");
  EXPECT_EQ(SceneManager::GetActiveScene()->BuildIndex(), 1);
  // By name the load is only queued, and the Frame() below carries it out.
  SceneManager::LoadScene("Menu");
  Frame();
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Menu");
  EXPECT_EQ(SceneManager::GetActiveScene()->BuildIndex(), 0);
  // Stops the test before element 0 is read from an empty list. Exactly one root also shows that
  // Game's object left with its scene.
  ASSERT_EQ(SceneManager::GetActiveScene()->RootGameObjects().size(), 1u);
  EXPECT_EQ(SceneManager::GetActiveScene()->RootGameObjects()[0]->Name(), "menu");
}

TEST_F(SceneTest, UnknownScenesAreRefusedWithAnError) {
  SceneManager::SetBuildList(TwoScenes());
  // Index 5 is past the end of a list of two and -1 is before its start. With the unknown name
  // that makes three refused requests, each logging one error.
  SceneManager::LoadScene(5);
  SceneManager::LoadScene(-1);
  SceneManager::LoadScene("Nowhere");
  Frame();
  EXPECT_EQ(log_.Count(LogLevel::Error), 3u);
  EXPECT_TRUE(log_.Contains("'Nowhere' cannot be loaded"));
  // The scene that was active before the requests is not from the build list and reports -1, so
  // this shows that it stayed active.
  EXPECT_EQ(SceneManager::GetActiveScene()->BuildIndex(), -1);
}

TEST_F(SceneTest, ALoadTakesEffectAfterTheCurrentFrame) {
  SceneManager::SetBuildList(TwoScenes());
  SceneManager::LoadSceneNow(0);
  // Menu's first frame includes its Start. Running it and clearing the journal leaves only the
  // calls of the frame under test.
  Frame();
  Journal().clear();
  // Valid only until the load below takes effect, because the old scene's objects are destroyed
  // with it.
  Probe* menu = GameObject::Find("menu")->GetComponent<Probe>();
  menu->on_update = [](Probe& self) {
    SceneManager::LoadScene(1);
    self.on_update = nullptr;
  };
  Frame();
  // The whole frame ran for the old scene, then it went, then the new one was made.
  EXPECT_EQ(Journal(), (Calls{"menu.FixedUpdate", "menu.Update", "menu.LateUpdate", "menu.OnDisable", "menu.OnDestroy",
                              "game.Awake", "game.OnEnable"}));
  Journal().clear();
  Frame();
  // Awake and OnEnable ran during the load, but Start waits for the next frame and is the first
  // call in it.
  EXPECT_EQ(Journal().front(), "game.Start");
}

TEST_F(SceneTest, LoadNowInsideAFrameWaitsForItsEnd) {
  SceneManager::SetBuildList(TwoScenes());
  SceneManager::LoadSceneNow(0);
  Probe* menu = GameObject::Find("menu")->GetComponent<Probe>();
  menu->on_update = [](Probe& self) {
    // Inside a frame even the immediate form is put off, since swapping here would destroy the
    // object whose Update is running.
    SceneManager::LoadSceneNow(1);
    self.on_update = nullptr;
  };
  Frame();
  // Menu still got its LateUpdate after asking for the load, so the swap came later than that.
  EXPECT_EQ(JournalWith("menu.LateUpdate").size(), 1u);
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Game");
}

TEST_F(SceneTest, KeptObjectsSurviveLoads) {
  SceneManager::SetBuildList(TwoScenes());
  SceneManager::LoadSceneNow(0);
  GameObject* keeper = GameObject::Create("keeper");
  keeper->AddComponent<Probe>("keeper");
  GameObject* child = GameObject::Create("child");
  child->GetTransform()->SetParent(keeper->GetTransform());
  DontDestroyOnLoad(child);  // works on the root, with a warning
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "root"));
  // A Ref turns false when its object is destroyed, so survival is tested through it before the
  // raw pointer is used.
  Ref<GameObject> ref(keeper);
  SceneManager::LoadScene(1);
  Frame();
  // A second load shows that keeping is lasting, not used up by the first one. It also builds a
  // new menu object.
  SceneManager::LoadScene(0);
  Frame();
  EXPECT_TRUE(ref);
  EXPECT_EQ(keeper->GetTransform()->ChildCount(), 1);
  EXPECT_EQ(JournalWith("keeper.OnDestroy").size(), 0u);
  // Kept objects live in a scene of their own, which is never the active one here.
  EXPECT_NE(keeper->GetScene(), SceneManager::GetActiveScene());
  EXPECT_EQ(keeper->GetScene()->Name(), "DontDestroyOnLoad");
  EXPECT_EQ(GameObject::Find("keeper"), keeper);  // found with the loaded scenes
  EXPECT_EQ(GameObject::Find("/keeper"), keeper);  // a root of the kept objects
  EXPECT_EQ(FindObjectsOfType<Probe>().size(), 2u);  // menu and keeper
}

TEST_F(SceneTest, TheSceneLoadedEventComesAfterAwakeAndBeforeStart) {
  SceneManager::SetBuildList(TwoScenes());
  std::vector<std::string> loaded;
  SceneManager::SceneLoaded() += [&](Scene* s) {
    loaded.push_back(s->Name());
    // The event writes to the same journal as the probes, so its place among their calls can be
    // checked.
    Journal().push_back("loaded " + s->Name());
  };
  SceneManager::LoadSceneNow(0);
  SceneManager::LoadScene(1);
  Frame();
  EXPECT_EQ(loaded, (std::vector<std::string>{"Menu", "Game"}));
  // The frame that loaded Game has ended, yet there is no game.Start.
  EXPECT_EQ(JournalWith("game"), (Calls{"game.Awake", "game.OnEnable"}));
  auto it = std::find(Journal().begin(), Journal().end(), "loaded Game");
  ASSERT_NE(it, Journal().end());
  // Stepping back one is in range because Menu's entries come earlier in the journal.
  EXPECT_EQ(*(it - 1), "game.OnEnable");
}

TEST_F(SceneTest, AnExceptionWhileMakingASceneIsLogged) {
  SceneManager::SetBuildList({{"Bad", "", [] {
                                 // An object is made before the throw, so the test can see what a
                                 // half-built scene keeps.
                                 GameObject::Create("made");
                                 throw std::runtime_error("broken scene");
                               }}});
  SceneManager::LoadSceneNow(0);
  // The exception stops inside the load and is logged at its own level, so LoadSceneNow returns
  // normally.
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "broken scene"));
  // Nothing is rolled back: what the builder made before it threw stays in the scene.
  EXPECT_NE(GameObject::Find("made"), nullptr);
}

TEST_F(SceneTest, SceneFilesGoThroughTheInstalledLoader) {
  std::vector<std::string> paths;
  // With no builder function, the path is what the load has to go on.
  SceneManager::SetBuildList({{"FromFile", "scenes/main.scene.json", nullptr}});
  SceneManager::LoadSceneNow(0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "no scene-file loader"));
  SceneManager::SetSceneFileLoader([&](const std::string& path) { paths.push_back(path); });
  SceneManager::LoadSceneNow(0);
  // One entry only: the earlier failed load is not repeated when a loader is installed.
  EXPECT_EQ(paths, (std::vector<std::string>{"scenes/main.scene.json"}));
}

TEST_F(SceneTest, FindByNameTagAndType) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* c = GameObject::Create("c");
  a->SetTag("Card");
  c->SetTag("Card");
  b->AddComponent<Marker>();
  Special* special = c->AddComponent<Special>();
  EXPECT_EQ(GameObject::Find("b"), b);
  EXPECT_EQ(GameObject::Find("none"), nullptr);
  // Both a and c carry the tag, and the one created first is returned.
  EXPECT_EQ(GameObject::FindWithTag("Card"), a);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("Card"), (std::vector<GameObject*>{a, c}));
  EXPECT_TRUE(c->CompareTag("Card"));
  EXPECT_EQ(b->Tag(), "Untagged");
  EXPECT_EQ(FindObjectOfType<Marker>(), b->GetComponent<Marker>());
  EXPECT_EQ(FindObjectOfType<Special>(), special);
  // Counts the Marker on b and the Special on c, which matches through its base type.
  EXPECT_EQ(FindObjectsOfType<Marker>().size(), 2u);
  EXPECT_EQ(FindObjectOfType<Other>(), nullptr);
  // Inactive objects are not found; disabled components on active objects are.
  b->SetActive(false);
  EXPECT_EQ(GameObject::Find("b"), nullptr);
  // With b inactive, the first match is now the derived component on c.
  EXPECT_EQ(FindObjectOfType<Marker>(), special);
  special->SetEnabled(false);
  EXPECT_EQ(FindObjectOfType<Marker>(), special);
  a->SetActive(false);
  EXPECT_EQ(GameObject::FindWithTag("Card"), c);
}

TEST_F(SceneTest, ComponentsOnAnObjectInChildrenAndInParents) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::Create("mid");
  GameObject* leaf = GameObject::Create("leaf");
  mid->GetTransform()->SetParent(root->GetTransform());
  leaf->GetTransform()->SetParent(mid->GetTransform());
  Marker* on_root = root->AddComponent<Marker>();
  Special* on_leaf = leaf->AddComponent<Special>();
  Marker* second = leaf->AddComponent<Marker>();
  // The order of adding decides: the Special went on before the plain Marker, and it counts as
  // one.
  EXPECT_EQ(leaf->GetComponent<Marker>(), on_leaf);  // the first that is one
  EXPECT_EQ(leaf->GetComponents<Marker>(), (std::vector<Marker*>{on_leaf, second}));
  EXPECT_EQ(root->GetComponentInChildren<Marker>(), on_root);  // itself first
  // Nothing on mid matches, so the search goes down to leaf.
  EXPECT_EQ(mid->GetComponentInChildren<Marker>(), on_leaf);
  EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 3u);
  EXPECT_EQ(leaf->GetComponentInParent<Marker>(), on_leaf);
  // The upward search also begins at the object itself, and moves to root only because mid has no
  // Marker.
  EXPECT_EQ(mid->GetComponentInParent<Marker>(), on_root);
  EXPECT_EQ(on_leaf->GetComponentInParent<Special>(), on_leaf);
  EXPECT_NE(leaf->GetComponent<Transform>(), nullptr);
  leaf->SetActive(false);
  EXPECT_EQ(mid->GetComponentInChildren<Marker>(), nullptr);
  // Passing true makes the search include inactive objects.
  EXPECT_EQ(mid->GetComponentInChildren<Marker>(true), on_leaf);
  EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 3u);
  // A component being destroyed is gone from the searches once the frame ends.
  Destroy(on_root);
  // Destroy only marks the component, and the end of the frame removes it, so the check must come
  // after this.
  Frame();
  EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
}

TEST_F(SceneTest, ComponentsByRegisteredType) {
  GameObject* go = GameObject::Create("a");
  const TypeInfo* transform_type = TypeRegistry::Get().Of<Transform>();
  ASSERT_NE(transform_type, nullptr);
  EXPECT_EQ(go->GetComponent(*transform_type), go->GetTransform());
  // Looks the type up by its registered name, where the lookup above used the C++ type.
  const TypeInfo* component_type = TypeRegistry::Get().Find("Component");
  ASSERT_NE(component_type, nullptr);
  EXPECT_EQ(go->GetComponent(*component_type), go->GetTransform());  // a transform is a component
}
