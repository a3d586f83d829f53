// The scene controller, the persistent master object and the enter-scene hook.

#include "engine/assets/instantiate.h"
#include "engine/assets/resources.h"
#include "engine/core/scene.h"
#include "tests/tresk/kit/kit_fixture.h"

namespace kit_test {
namespace {

using engine::LogLevel;

TEST_F(KitTest, TheControllerMakesOneMasterThatOutlivesSceneLoadsAndLaterCopiesDestroyThemselves) {
  Load(0);
  GameMaster* master = GameMaster::instance.Get();
  ASSERT_NE(master, nullptr);
  // The "(Clone)" suffix shows that the master was instantiated from a template and was not placed
  // in the scene.
  EXPECT_EQ(master->GetGameObject()->Name(), "GameMaster(Clone)");
  // The master's components registered themselves.
  EXPECT_NE(JobWorker::instance.Get(), nullptr);
  ASSERT_NE(tresk::GameConfig::instance.Get(), nullptr);
  EXPECT_EQ(tresk::GameConfig::instance->androidPackageID, "com.example.tresk");
  ASSERT_NE(tresk::GameConfig::instance->adUnitIdHolder, nullptr);
  EXPECT_EQ(tresk::GameConfig::instance->adUnitIdHolder->androidBanner, "kit-banner");

  engine::SceneManager::LoadScene(1);
  // LoadScene only asks for the load, which happens as frames run.
  Frames(2);
  ASSERT_EQ(engine::SceneManager::GetActiveScene()->Name(), "KitOther");
  EXPECT_EQ(GameMaster::instance.Get(), master) << "the master survives the load and no second one is made";
  EXPECT_EQ(engine::FindObjectsOfType<GameMaster>().size(), 1u);

  auto* prefab = engine::Resources::Load<engine::Prefab>("Kit/GameMaster");
  ASSERT_NE(prefab, nullptr);
  // The Ref turns null when its object is destroyed, so it can be tested after the frame, where a
  // raw pointer would dangle.
  engine::Ref<engine::GameObject> copy(engine::Instantiate(*prefab));
  Frame();
  EXPECT_FALSE(copy) << "a second master destroys itself";
  EXPECT_EQ(GameMaster::instance.Get(), master);
}

TEST_F(KitTest, BeforeItsFirstFrameTheControllerTellsTheHookWhichSceneWasEntered) {
  // LoadSceneNow loads within the call and leaves the first frame still to come. The JobWorker
  // already exists by then, so a listener can be added before the controller reports the scene.
  engine::SceneManager::LoadSceneNow(0);
  ASSERT_NE(JobWorker::instance.Get(), nullptr);
  std::vector<std::string> entered;
  JobWorker::instance->onEnterScene.Add([&](std::string name) { entered.push_back(name); });
  Frame();
  // The whole list is compared, so a second report of the same scene would fail too.
  EXPECT_EQ(entered, std::vector<std::string>{"KitScene"});

  engine_->SetPaused(true);
  // The message is logged within SetPaused; no frame is needed in between.
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "On Application Pause"));
}

TEST_F(KitTest, WithoutAHookHolderTheControllerLogsAndGoesOn) {
  // No master template, so nothing makes a JobWorker.
  auto* go = engine::GameObject::Create("Controller");
  auto* controller = go->AddComponent<tresk::BaseController>();
  // The name has to be set before the first frame, as that is when the controller looks for the
  // hook.
  controller->sceneName = "Bare";
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no JobWorker"));
  EXPECT_EQ(GameMaster::instance.Get(), nullptr);
  Frame();  // the frame goes on
}

}  // namespace
}  // namespace kit_test
