// The menu scene, the table's controls, gold, and the way back to the host.
#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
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

// The relative luminance of a colour and the contrast of two (1 to 21; 3 is the least for large
// bold text to read well).
double Luminance(engine::Color c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double Contrast(engine::Color a, engine::Color b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The mean colour of the middle of an image's picture (where a label sits), tinted by the image.
engine::Color MiddleColour(const engine::ui::Image& image) {
  const engine::Texture2D* t = image.GetSprite()->GetTexture();
  const auto& px = t->Pixels();
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = t->Height() * 3 / 10; y < t->Height() * 7 / 10; ++y)
    for (int x = t->Width() / 5; x < t->Width() * 4 / 5; ++x, ++n)
      for (int k = 0; k < 3; ++k) sum[k] += px[(static_cast<std::size_t>(y) * t->Width() + x) * 4 + k] / 255.0;
  engine::Color tint = image.GetColor();
  return {static_cast<float>(sum[0] / n * tint.r), static_cast<float>(sum[1] / n * tint.g),
          static_cast<float>(sum[2] / n * tint.b), 1};
}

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

// Labels on the light grey buttons of both scenes read well, and the gold's picture is a round coin,
// not one of the sound switch's pictures.
TEST_F(ScenesTest, GreyButtonsHaveReadableLabelsAndTheGoldShowsACoin) {
  auto greyButtons = [] {
    std::vector<std::pair<std::string, double>> found;  // name, contrast of the label
    auto* canvas = engine::GameObject::Find("Canvas");
    for (auto* button : canvas->GetComponentsInChildren<engine::ui::Button>(true)) {
      auto* image = button->GetComponent<engine::ui::Image>();
      if (!image || !image->GetSprite() || image->GetSprite()->Name() != "ButtonGrey") continue;
      auto* label = button->GetComponentInChildren<engine::ui::Text>(true);
      found.emplace_back(button->GetGameObject()->Name(), label ? Contrast(label->GetColor(), MiddleColour(*image)) : 0);
    }
    return found;
  };
  HomeScene* home = LoadHome();
  ASSERT_NE(home, nullptr);
  auto buttons = greyButtons();
  engine::Transform* gold = engine::GameObject::Find("Canvas")->GetTransform()->Find("Gold/Coin");
  ASSERT_NE(gold, nullptr);
  const engine::Sprite* coin = gold->GetGameObject()->GetComponent<engine::ui::Image>()->GetSprite();
  ASSERT_NE(coin, nullptr);
  for (auto* image : home->soundToggle->GetGameObject()->GetComponentsInChildren<engine::ui::Image>(true))
    EXPECT_NE(image->GetSprite(), coin) << "the coin is a picture of the sound switch";
  const engine::Texture2D* t = coin->GetTexture();
  int w = t->Width(), h = t->Height();
  EXPECT_EQ(w, h);
  auto alpha = [t](int x, int y) { return t->Pixels()[(static_cast<std::size_t>(y) * t->Width() + x) * 4 + 3]; };
  EXPECT_EQ(alpha(w / 2, h / 2), 255);
  for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}}) EXPECT_LT(alpha(x, y), 16) << "not round";

  LoadTable();
  for (auto& b : greyButtons()) buttons.push_back(b);
  std::vector<std::string> names;
  for (const auto& [name, contrast] : buttons) {
    names.push_back(name);
    EXPECT_GE(contrast, 3.0) << name;
  }
  for (const char* name : {"BackButton", "Home", "Yes"})
    EXPECT_EQ(std::count(names.begin(), names.end(), name), name == std::string("Home") ? 2 : 1) << name;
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

// The game-over panel's "New game" deals another game of the same mode at once, for the cost of a
// game; "Home" goes to the menu.
TEST_F(ScenesTest, TheGameOverPanelsNewGameStartsTheSameModeForItsGoldAndHomeGoesToTheMenu) {
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  auto tap = [this](const char* button) {
    engine::Transform* t = Table()->gameOverPopup->GetTransform()->Find(std::string("Panel/") + button);
    ASSERT_NE(t, nullptr) << button;
    auto corners = engine::ui::RectOf(t)->GetWorldCorners();
    engine::ui::InjectedPointers::Tap({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
    Frame();
  };
  auto toGameOver = [this] {
    if (GameManager::currentGameMode == tresk::GameMode::MultiPlayer) {
      Frames(64);  // the player-count popup opens in real time
      Table()->OnPlayerSelect(Table()->playerChoose->GetGameObject()->GetComponentInChildren<engine::ui::ToggleGroup>(true));
      for (int i = 0; i < 64 * 11 && !Table()->multiplayerLoaded; ++i) Frame();
    }
    UntilSetup();
    Table()->SetupGameOver();
    Frames(32);
  };
  for (auto mode : {tresk::GameMode::Computer, tresk::GameMode::MultiPlayer}) {
    SCOPED_TRACE(mode == tresk::GameMode::Computer ? "computer" : "online");
    GameManager::currentGameMode = mode;
    engine::PlayerPrefs::SetInt("gold", 1000);
    LoadTable();
    toGameOver();
    ASSERT_TRUE(Table()->gameOver);
    engine::Ref<GamePlayManager> finished = GamePlayManager::instance;
    int gold = GameManager::Gold();
    tap("NewGame");
    EXPECT_EQ(GameManager::Gold(), gold - HomeScene::GameCost);  // stored before the new table starts
    Frame();
    ASSERT_EQ(engine::SceneManager::GetActiveScene()->Name(), "GameScene");
    EXPECT_EQ(finished.Get(), nullptr);  // the finished table went with its scene
    ASSERT_NE(Table(), nullptr);
    EXPECT_FALSE(Table()->gameOver);
    EXPECT_EQ(GameManager::currentGameMode, mode);
    toGameOver();
    ASSERT_TRUE(Table()->gameOver);
    gold = GameManager::Gold();
    tap("Home");
    Frame();
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "HomeScene");
    EXPECT_EQ(GameManager::Gold(), gold);
  }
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
