// The menu scene, the table's controls, gold, and the way back to the host.
#include <limits>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/tresk/tresk_fixture.h"
#include "engine/audio/audio_source.h"
#include "script_api/lua_audio_player.h"
#include "engine/audio/audio_listener.h"
#include "host/game_start.h"
#include "tresk/scenes.h"

namespace tresk_test {
namespace {

using tresk::GameManager;
using tresk::HomeScene;

class ScenesTest : public TreskTest {
 protected:
  HomeScene* LoadHome() {
    engine::SceneManager::LoadSceneNow(2);
    Frame();
    auto* go = engine::GameObject::Find("HomeScene");
    return go ? go->GetComponent<HomeScene>() : nullptr;
  }
  void Escape() {
    engine::Input::PostKey(engine::KeyCode::Escape, true);
    Frame();
    engine::Input::PostKey(engine::KeyCode::Escape, false);
    Frames(32);  // the popups' tweens run in real time
  }
};

TEST_F(ScenesTest, TheMenuShowsTheProfileAndAGameCostsItsGoldAtOnce) {
  engine::PlayerPrefs::SetInt("gold", 100);
  GameManager::SetPlayerAvatarName("Ana");
  engine::Time::SetTimeScale(0);  // left over from a paused table
  HomeScene* home = LoadHome();
  ASSERT_NE(home, nullptr);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
  EXPECT_EQ(home->goldTxt->GetText(), "100");
  EXPECT_EQ(home->playerName->GetText(), "Ana");
  home->OnMultiPlayerPlay();
  EXPECT_EQ(GameManager::Gold(), -200);  // stored before the table starts, no test of the balance
  Frames(2);  // the load at the end of the frame, the table's start in the next
  ASSERT_NE(Table(), nullptr);
  EXPECT_EQ(GameManager::currentGameMode, tresk::GameMode::MultiPlayer);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "GameScene");
}

TEST_F(ScenesTest, GoldStopsAtTheLimitsOfItsType) {
  constexpr int lo = std::numeric_limits<int>::min();
  constexpr int hi = std::numeric_limits<int>::max();
  // A game's price near the lowest value.
  struct Price { int before; bool online; int after; } prices[] = {
      {lo + 100, false, lo}, {lo + 299, true, lo}, {lo, false, lo}, {lo + 301, false, lo + 1}};
  for (const auto& k : prices) {
    SCOPED_TRACE(k.before);
    engine::PlayerPrefs::SetInt("gold", k.before);
    HomeScene* home = LoadHome();
    ASSERT_NE(home, nullptr);
    if (k.online) home->OnMultiPlayerPlay();
    else home->OnComputerPlay();
    EXPECT_EQ(GameManager::Gold(), k.after);
    Frames(2);  // the table loads
  }
  // A win's reward near the highest value.
  GameManager::currentGameMode = tresk::GameMode::Computer;
  struct Reward { int before; int after; } rewards[] = {{hi - 100, hi}, {hi, hi}, {hi - 401, hi - 1}};
  for (const auto& k : rewards) {
    SCOPED_TRACE(k.before);
    engine::PlayerPrefs::SetInt("gold", k.before);
    LoadTable();
    UntilSetup();
    Freeze();
    ClearHands();
    for (int i = 1; i < 4; ++i) Give(Seat(i), {Take(CardType::Red, static_cast<CardValue>(i))});
    Table()->SetupGameOver();
    EXPECT_EQ(GameManager::Gold(), k.after);
  }
}

TEST_F(ScenesTest, TheNameIsSavedWithoutItsBlanksAndABlankNameIsRefused) {
  GameManager::SetPlayerAvatarName("Ana");
  HomeScene* home = LoadHome();
  ASSERT_NE(home, nullptr);
  home->ShowProfileChooser();
  EXPECT_TRUE(home->avatarSetting->ActiveSelf());
  EXPECT_EQ(home->playerNameInput->GetText(), "Ana");
  home->playerNameInput->SetText("   ");
  home->OnContine();
  EXPECT_EQ(GameManager::PlayerAvatarName(), "Ana");
  EXPECT_TRUE(home->avatarSetting->ActiveSelf());
  ASSERT_NE(tresk::Toast::instance.Get(), nullptr);
  home->playerNameInput->SetText("  Bo Lind ");
  home->OnContine();
  EXPECT_EQ(GameManager::PlayerAvatarName(), "Bo Lind");
  EXPECT_FALSE(GameManager::IsFirstOpen());
  EXPECT_FALSE(home->avatarSetting->ActiveSelf());
  EXPECT_EQ(home->playerName->GetText(), "Bo Lind");
  // The sound switch writes the setting.
  home->soundToggle->SetIsOn(false);
  EXPECT_FALSE(GameManager::IsSound());
  home->soundToggle->SetIsOn(true);
  EXPECT_TRUE(GameManager::IsSound());
}

TEST_F(ScenesTest, EscapeClosesTheMenuThenAsksToLeaveButNotWhileTimeIsStopped) {
  LoadTable();
  auto* table = tresk::GameScene::instance.Get();
  ASSERT_NE(table, nullptr);
  UntilSetup();
  table->ShowMenu();
  Frames(32);
  ASSERT_TRUE(table->menuPopup->isOpen);
  Escape();
  EXPECT_FALSE(table->menuPopup->isOpen);
  tresk::Popup::currentPopup = nullptr;  // what closing leaves current is the popup's own affair
  Escape();
  EXPECT_TRUE(table->exitPopup->isOpen);
  table->HideExit();
  Frames(32);
  tresk::Popup::currentPopup = nullptr;
  engine::Time::SetTimeScale(10);  // a replay
  Escape();
  EXPECT_FALSE(table->exitPopup->isOpen);
  engine::Time::SetTimeScale(1);
  table->CloseGame();
  Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "HomeScene");
}

TEST_F(ScenesTest, TheWayBackRestoresWhatOfTheHostIsThereAndSkipsTheRest) {
  LoadAvatars();  // the content layer in bundle mode, for the host music's bundle
  // The host's root kept across loads, with its canvas scaler, as the scripts leave it.
  auto* corvane = engine::GameObject::Create("Corvane");
  engine::DontDestroyOnLoad(corvane);
  corvane->GetTransform()->SetLocalScale({0, 0, 0});
  auto* root_canvas = engine::GameObject::Create("UIRootCanvas");
  root_canvas->GetTransform()->SetParent(corvane->GetTransform());
  root_canvas->AddComponent<engine::ui::Canvas>();
  auto* scaler = root_canvas->AddComponent<engine::ui::CanvasScaler>();
  HomeScene* home = LoadHome();
  ASSERT_NE(home, nullptr);
  home->BackToMain();
  EXPECT_EQ(corvane->GetTransform()->LocalScale().x, 1.0f);
  EXPECT_EQ(scaler->ReferenceResolution().x, 1080.0f);
  EXPECT_EQ(scaler->ReferenceResolution().y, 1920.0f);
  EXPECT_EQ(scaler->MatchWidthOrHeight(), 0.0f);
  EXPECT_EQ(scaler->ReferencePixelsPerUnit(), 100.0f);
  EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::Portrait);
  EXPECT_TRUE(log_.Contains("there is no GameStart"));
  wait_for_background_work_ = true;
  ASSERT_TRUE(FramesUntil([] { return LuaAudioPlayer::MusicSource() && LuaAudioPlayer::MusicSource()->IsPlaying(); }));
  wait_for_background_work_ = false;
  ASSERT_NE(LuaAudioPlayer::MusicSource()->Clip(), nullptr);
  EXPECT_EQ(LuaAudioPlayer::MusicSource()->Clip()->Name(), "music_bgm");
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->BuildIndex(), 1);
  // Again from a new menu, with the host's root gone and a main scene without one: logged once
  // that scene is there, nothing dereferenced.
  engine::Destroy(corvane);
  Frame();
  home = LoadHome();
  ASSERT_NE(home, nullptr);
  home->BackToMain();
  Frame();
  EXPECT_TRUE(log_.Contains("loaded without a root \"Corvane\""));
}

// The host's screen does not keep its root across the game's loads: the main scene makes it anew,
// so the way back has nothing to restore and says nothing. A main scene without it still warns.
TEST_F(ScenesTest, TheWayBackIsQuietWhenTheMainSceneMakesTheHostsRootAnew) {
  for (bool mainHasRoot : {true, false}) {
    SCOPED_TRACE(mainHasRoot ? "main scene with its root" : "main scene without a root");
    log_.Clear();
    engine::SceneManager::SetBuildList(
        {{"Entry", "", [] {}},
         {"Main", "", [mainHasRoot] {
            if (mainHasRoot) engine::GameObject::Create("Corvane");
          }},
         {"HomeScene", data_ + "/scenes/HomeScene.json", nullptr},
         {"GameScene", data_ + "/scenes/GameScene.json", nullptr}});
    engine::SceneManager::LoadSceneNow(1);
    Frame();
    ASSERT_EQ(engine::GameObject::Find("Corvane") != nullptr, mainHasRoot);
    HomeScene* home = LoadHome();  // the host's root goes with the main scene
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(engine::GameObject::Find("Corvane"), nullptr);
    home->BackToMain();
    Frames(2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->BuildIndex(), 1);
    EXPECT_EQ(log_.Contains(engine::LogLevel::Warning, "Corvane"), !mainHasRoot);
    if (mainHasRoot) {
      engine::GameObject* root = engine::GameObject::Find("Corvane");
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(root->GetTransform()->LocalScale().x, 1.0f);
    }
  }
}

TEST_F(ScenesTest, TheWayBackSwitchesTheHostsCameraAndListenerOnAndSkipsAGoneOne) {
  engine::GameObject* entry = engine::GameObject::Create("GameStart");
  auto* listener = entry->AddComponent<engine::AudioListener>();
  listener->SetEnabled(false);
  engine::GameObject* camera = engine::GameObject::Create("UICamera");
  camera->GetTransform()->SetParent(entry->GetTransform());
  camera->SetActive(false);
  auto* host = entry->AddComponent<GameStart>();  // keeps its object across loads
  host->audioListener = engine::Ref<engine::AudioListener>(listener);
  host->uiCamera = engine::Ref<engine::GameObject>(camera);
  listener->SetEnabled(false);
  Frame();
  HomeScene* home = LoadHome();
  ASSERT_NE(home, nullptr);
  home->BackToMain();
  EXPECT_TRUE(camera->ActiveSelf());
  EXPECT_TRUE(listener->Enabled());
  engine::Destroy(camera);
  Frame();
  home = LoadHome();
  ASSERT_NE(home, nullptr);
  home->BackToMain();
  EXPECT_TRUE(log_.Contains("GameStart has no uiCamera"));
  Frame();
}

}  // namespace
}  // namespace tresk_test
