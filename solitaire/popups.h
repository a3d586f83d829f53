#pragma once
// The settings menu, the statistics table and its reset confirmation. Each finds its buttons and
// labels by fixed paths below its own object when it first becomes active.

#include <functional>
#include <string>

#include "engine/core/game_object.h"
#include "solitaire/hud.h"

// The maker's developer page in the app store, which "More games" opens in the settings menu and
// in the new-game dialog: a setting the app may change at start-up (a placeholder by default).
struct MoreGamesSettings {
  std::string developerPageUrl = "https://store.example.com/apps/developer?id=cardgames";
  static MoreGamesSettings& Get();
  // Opens the page through the application's link opener (http and https links only; anything
  // else is refused with an error log and false).
  static bool OpenDeveloperPage();
};

class PopSetting : public engine::Component {
 public:
  engine::Ref<engine::GameObject> AudioSetting, Stats, GamePlaySetting;
  void OnEnable() override;
  void OnDisable() override;
  void CloseSetting();
  // Sets the game-option toggles to the running values without changing them.
  void ShowOptions();

 private:
  void Bind();
  bool bound_ = false;
  engine::Ref<engine::GameObject> host_, game_;
};

class PopStatistics : public engine::Component {
 public:
  engine::Ref<engine::GameObject> PopResetData;
  void OnEnable() override;
  void SetData();
  void ClosePop();

 private:
  bool bound_ = false;
};

class PopResetData : public engine::Component {
 public:
  void OnEnable() override;
  void Reset();
  void ClosePop();

 private:
  bool bound_ = false;
};

// The win pop-up: ends the game, adds the time bonus (and shows it on its "Bonus" row), shows this
// game's results beside the records as they stood, then enters the game into the records.
class PopWin : public engine::Component {
 public:
  void OnEnable() override;
  void ClosePop();

 private:
  bool bound_ = false;
};

// The new-game dialog: its start button begins a counted game.
class PopStartNewGame : public engine::Component {
 public:
  void OnEnable() override;
  void DeActive();
  void StartGame();

 private:
  bool bound_ = false;
};

// The message pop-up with OK and Cancel. `Instance()` is the one created last while it lives: after
// the scene loads again it is the new one, and none (never a destroyed one) when there is none.
class PopCommon_Klondike : public OkCancelPopup {
 public:
  static PopCommon_Klondike* Instance() { return instance_.Get(); }
  void Awake() override;
  // Shows a message through the live pop-up; with none it logs and does nothing.
  static bool Show(const std::string& content, std::function<void()> onOK, std::function<void()> onCancel,
                   const std::string& okText = "OK", const std::string& cancelText = "Cancel");

 private:
  static inline engine::Ref<PopCommon_Klondike> instance_;
};
