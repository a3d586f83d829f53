/*
 * Runs the menu screen and the controls around the table, and moves the player between the two and
 * back to the host. Profile, gold and the sound setting are read and written through GameManager's
 * static functions, so both scenes work on the same stored values and neither hands data to the
 * other directly. A game starts by setting or keeping the mode, loading "GameScene" and taking the
 * cost from the stored gold. Going back to the host also puts its camera, audio listener, canvas
 * scaling, banner and music in order. References to controls are tested before use, so one left
 * unset is skipped.
 */
#include "tresk/scenes.h"

#include <string>

#include "content/sprite_manager.h"
#include "engine/audio/audio_listener.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "foundation/utils.h"
#include "host/game_start.h"
#include "script_api/lua_audio_player.h"
#include "services/ad_test.h"
#include "services/banner_view_controller.h"

namespace tresk {

namespace {
constexpr const char* kHostMusic = "Assets/ResourcesAb/Music/music_bgm.mp3";

void ShowBanner(BannerViewController::AdSizeType type) {
  if (auto* ads = ADTest::Instance()) ads->InitAndShowBannerAD(static_cast<int>(type));
  else engine::Log::Warning("tresk: no ads facade; the banner is not shown.");
}

// The stored setting is put on the toggle without notifying, so displaying it neither clicks nor
// writes the preference back. Earlier listeners are dropped, so binding again leaves one handler.
// That handler captures nothing and therefore does not depend on the scene object that bound it.
void BindSoundToggle(engine::ui::Toggle* toggle) {
  if (!toggle) return;
  toggle->SetIsOnWithoutNotify(GameManager::IsSound());
  toggle->onValueChanged.RemoveAllListeners();
  // The click plays with the setting before the change: switching on is silent, off clicks.
  toggle->onValueChanged.AddListener([](bool on) {
    GameManager::PlayButton();
    GameManager::SetIsSound(on);
  });
}

// Runs once, on the next scene load (the way back's main scene): warns when that scene has no
// "Corvane" either, since the host's screen then has no root.
void HostRootLoaded(engine::Scene*) {
  // Unsubscribing itself is what limits the check to one load; otherwise it would run again on
  // later scene loads.
  engine::SceneManager::SceneLoaded().Remove(&HostRootLoaded);
  if (!engine::GameObject::Find("Corvane"))
    engine::Log::Warning("HomeScene.BackToMain: the host's main scene was loaded without a root \"Corvane\"; "
                         "add it to the main scene, or keep it across scene loads when the game is opened.");
}

// The subscriber is a free function, so the pending check does not need the HomeScene that asked
// for it to survive the load.
void CheckHostRootAfterLoad() {
  engine::SceneManager::SceneLoaded().Remove(&HostRootLoaded);  // at most one check pending
  engine::SceneManager::SceneLoaded().Add(&HostRootLoaded);
}

// Strips spaces, tabs and line breaks from both ends and keeps those inside. For "  Ann Lee " b is
// 2 and e is 8, so substr(2, 7) gives "Ann Lee". Text made only of blanks gives an empty string,
// which OnContine refuses as a name.
std::string TrimBlanks(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}
}  // namespace

// ---- the menu scene ----

void HomeScene::Start() {
  // The time scale is global, so the menu sets it rather than relying on what the table left
  // behind.
  engine::Time::SetTimeScale(1.0f);
  SetupUI();
  ShowBanner(BannerViewController::AdSizeType::Banner);
}

void HomeScene::SetupUI() {
  BindSoundToggle(soundToggle.Get());
  UpdateUI();
}

// Redraws from the stored values, so whoever changes a preference must call this afterwards.
// Without a SpriteManager the picture stays null and both avatar images are given no sprite.
void HomeScene::UpdateUI() {
  engine::Sprite* picture = nullptr;
  if (auto* sprites = SpriteManager::Instance())
    picture = sprites->GetSpriteByName("head_" + std::to_string(GameManager::PlayerAvatarIndex()));
  for (auto* image : {playerAvatar1.Get(), playerAvatar2.Get()})
    if (image) image->SetSprite(picture);
  if (auto* label = playerName.Get()) {
    label->SetText(GameManager::PlayerAvatarName());
    // The cut works on the text the label holds now, so it has to follow SetText. Only the label
    // is shortened; the stored name keeps its full length.
    if (auto* cut = label->GetComponent<EllipsisText>()) cut->UpdateText();
  }
  if (auto* label = goldTxt.Get()) label->SetText(std::to_string(GameManager::Gold()));
}

void HomeScene::ShowProfileChooser() {
  if (auto* panel = avatarSetting.Get()) panel->SetActive(true);
  if (auto* input = playerNameInput.Get()) input->SetText(GameManager::PlayerAvatarName());
  int index = GameManager::PlayerAvatarIndex();
  // The index comes from the preferences, where nothing limits it, so it is checked against the
  // list. The default of 1 selects the second toggle; an index outside the list leaves the toggles
  // as they are.
  if (index >= 0 && index < static_cast<int>(toggleList.size()))
    if (auto* toggle = toggleList[static_cast<std::size_t>(index)].Get()) toggle->SetIsOn(true);
}

void HomeScene::OnContine() {
  std::string name = playerNameInput ? TrimBlanks(playerNameInput->GetText()) : std::string();
  // Nothing has been stored at this point, so a refused name leaves the panel open and the saved
  // profile unchanged.
  if (name.empty()) {
    if (auto* toast = Toast::instance.Get()) toast->ShowMessage("You need to enter your name", 1.5f);
    return;
  }
  GameManager::SetIsFirstOpen(false);
  GameManager::SetPlayerAvatarName(name);
  if (auto* panel = avatarSetting.Get()) panel->SetActive(false);
  // Must come after the name is stored, because UpdateUI reads it back from the preferences.
  UpdateUI();
  GameManager::PlayButton();
}

// Charges the cost on starting, not on finishing: 1000 gold becomes 700, and 200 becomes -100.
void HomeScene::OnComputerPlay() {
  int gold = GameManager::Gold();
  if (auto* ads = ADTest::Instance()) ads->CloseBannerAd();
  GameManager::currentGameMode = GameMode::Computer;
  GameManager::PlayButton();
  engine::SceneManager::LoadScene("GameScene");
  GameManager::SetGold(gold - GameCost);  // no test of the balance: the gold may fall below zero
}

void HomeScene::OnMultiPlayerPlay() {
  int gold = GameManager::Gold();
  if (auto* ads = ADTest::Instance()) ads->CloseBannerAd();
  EnterMultiplayer();
  GameManager::PlayButton();
  GameManager::SetGold(gold - GameCost);
}

// The mode is a static of GameManager, so it outlives the menu's objects when the table scene
// replaces them.
void HomeScene::EnterMultiplayer() {
  GameManager::currentGameMode = GameMode::MultiPlayer;
  engine::SceneManager::LoadScene("GameScene");
}

void HomeScene::BackToMain() {
  engine::SceneManager::LoadScene(1);
  Utils::SetScreenType(0);
  GameStart* host = GameStart::Instance();
  if (!host) {
    engine::Log::Warning("HomeScene.BackToMain: there is no GameStart; the host's camera and listener stay as they are.");
  } else {
    if (auto* camera = host->uiCamera.Get()) camera->SetActive(true);
    else engine::Log::Warning("HomeScene.BackToMain: GameStart has no uiCamera (unset or destroyed); set it in the entry scene.");
    if (auto* listener = host->audioListener.Get()) listener->SetEnabled(true);
    else engine::Log::Warning("HomeScene.BackToMain: GameStart has no audioListener (unset or destroyed); set it in the entry scene.");
  }
  // The search runs only while the reference is empty; a root found earlier is reused, as is its
  // canvas scaler below.
  if (!corvane) corvane = engine::GameObject::Find("Corvane");
  if (auto* root = corvane.Get()) {
    root->GetTransform()->SetLocalScale({1, 1, 1});
    if (!canvasScaler) {
      if (auto* child = root->GetTransform()->Find("UIRootCanvas"))
        canvasScaler = child->GetGameObject()->GetComponent<engine::ui::CanvasScaler>();
    }
    if (auto* scaler = canvasScaler.Get()) {
      scaler->SetReferenceResolution({1080, 1920});
      scaler->SetMatchWidthOrHeight(0);
      scaler->SetReferencePixelsPerUnit(100);
    } else {
      engine::Log::Warning("HomeScene.BackToMain: \"Corvane\" has no child \"UIRootCanvas\" with a canvas scaler; its scaling is left as it is.");
    }
  } else {
    // Not kept across the loads: the main scene being loaded makes the host's root anew, so there
    // is nothing to restore. Only a main scene that arrives without one is a fault.
    CheckHostRootAfterLoad();
  }
  ShowBanner(BannerViewController::AdSizeType::SmartBanner);
  if (LuaAudioPlayer::GetMusicEnableState()) LuaAudioPlayer::PlayMusic(kHostMusic);
  else LuaAudioPlayer::StopMusic();
}

// ---- the table's controls ----

void GameScene::Awake() {
  instance = this;
  engine::Time::SetTimeScale(1.0f);
  BindSoundToggle(menuSfxToggle.Get());
}

void GameScene::Update() {
  // Escape counts only at a time scale of exactly 1, so it is ignored while the game is paused or
  // slowed.
  if (!engine::Input::GetKeyDown(engine::KeyCode::Escape) || engine::Time::GetTimeScale() != 1.0f) return;
  if (Popup* current = Popup::currentPopup.Get()) {
    // An open popup takes the key even when closeOnEsc is false: it stays open, and the exit popup
    // is not shown over it.
    if (current->closeOnEsc) current->HidePopup(true);
    return;
  }
  ShowExit();
}

void GameScene::ShowMenu() {
  if (auto* p = menuPopup.Get()) p->ShowPopup(true);
  GameManager::PlayButton();
}

void GameScene::HideMenu() {
  if (auto* p = menuPopup.Get()) p->HidePopup(true);
}

void GameScene::ShowExit() {
  if (auto* p = exitPopup.Get()) p->ShowPopup(true);
  GameManager::PlayButton();
}

void GameScene::HideExit() {
  if (auto* p = exitPopup.Get()) p->HidePopup(true);
}

// Leaves the stored gold alone, so the cost taken at the start of the game is not given back here.
void GameScene::CloseGame() {
  engine::SceneManager::LoadScene("HomeScene");
  ShowBanner(BannerViewController::AdSizeType::Banner);
}

void GameScene::NewGame() {
  int gold = GameManager::Gold();
  GameManager::PlayButton();
  engine::SceneManager::LoadScene("GameScene");  // GameManager::currentGameMode is kept
  GameManager::SetGold(gold - HomeScene::GameCost);
}

}  // namespace tresk

// The strings are the names under which the members are exposed. corvane and canvasScaler are left
// out because BackToMain finds them at run time.
ENGINE_REGISTER_CLASS(tresk::HomeScene, "tresk.HomeScene") {
  using H = tresk::HomeScene;
  c.Base<engine::Component>().Factory();
  c.Field("playerAvatar1", &H::playerAvatar1);
  c.Field("playerAvatar2", &H::playerAvatar2);
  c.Field("playerName", &H::playerName);
  c.Field("goldTxt", &H::goldTxt);
  c.Field("soundToggle", &H::soundToggle);
  c.Field("avatarSetting", &H::avatarSetting);
  c.Field("playerNameInput", &H::playerNameInput);
  c.Field("toggleList", &H::toggleList);
  c.Method("ShowProfileChooser", &H::ShowProfileChooser);
  c.Method("OnContine", &H::OnContine);
  c.Method("OnComputerPlay", &H::OnComputerPlay);
  c.Method("OnMultiPlayerPlay", &H::OnMultiPlayerPlay);
  c.Method("BackToMain", &H::BackToMain);
}

// Exposes the popup handlers by name, along with the static instance that Awake fills.
ENGINE_REGISTER_CLASS(tresk::GameScene, "tresk.GameScene") {
  using G = tresk::GameScene;
  c.Base<engine::Component>().Factory();
  c.Field("menuPopup", &G::menuPopup);
  c.Field("exitPopup", &G::exitPopup);
  c.Field("menuSfxToggle", &G::menuSfxToggle);
  c.StaticField("instance", &G::instance);
  c.Method("ShowMenu", &G::ShowMenu);
  c.Method("HideMenu", &G::HideMenu);
  c.Method("ShowExit", &G::ShowExit);
  c.Method("HideExit", &G::HideExit);
  c.Method("CloseGame", &G::CloseGame);
  c.Method("NewGame", &G::NewGame);
}
