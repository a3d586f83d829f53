#pragma once
// The two scenes of the game (docs/tresk.md, "The scenes"): the menu "HomeScene" (profile, gold,
// sound switch, the two modes, the way back to the host) and the table's own controls in
// "GameScene" (sound switch, menu and exit popups, Escape, back to the menu).

#include <vector>

#include "engine/core/game_object.h"
#include "tresk/widgets.h"

namespace engine::ui {
class CanvasScaler;
class Image;
class InputField;
class Text;
class Toggle;
}  // namespace engine::ui

namespace tresk {

class HomeScene : public engine::Component {
 public:
  static constexpr int GameCost = 300;

  engine::Ref<engine::ui::Image> playerAvatar1, playerAvatar2;
  engine::Ref<engine::ui::Text> playerName;
  engine::Ref<engine::ui::Text> goldTxt;
  engine::Ref<engine::ui::Toggle> soundToggle;
  engine::Ref<engine::GameObject> avatarSetting;
  engine::Ref<engine::ui::InputField> playerNameInput;
  std::vector<engine::Ref<engine::ui::Toggle>> toggleList;
  engine::Ref<engine::GameObject> corvane;                 // the host's root, found at the first use
  engine::Ref<engine::ui::CanvasScaler> canvasScaler;      // of the host's "UIRootCanvas"

  void Start() override;
  void ShowProfileChooser();
  void OnContine();  // saves the name of the profile panel
  void OnComputerPlay();
  void OnMultiPlayerPlay();
  // Back to the host's main scene (build index 1) and its screen; whatever of the host is gone
  // is logged and skipped.
  void BackToMain();

 private:
  void SetupUI();
  void UpdateUI();
  void EnterMultiplayer();
};

class GameScene : public engine::Component {
 public:
  static inline engine::Ref<GameScene> instance;
  engine::Ref<Popup> menuPopup, exitPopup;
  engine::Ref<engine::ui::Toggle> menuSfxToggle;

  void Awake() override;
  void Update() override;
  void ShowMenu();
  void HideMenu();
  void ShowExit();
  void HideExit();
  void CloseGame();  // back to "HomeScene"
  // Another game of the mode being played, at once: the table scene anew, for the cost of a game,
  // as the menu's mode buttons charge it.
  void NewGame();
};

}  // namespace tresk
