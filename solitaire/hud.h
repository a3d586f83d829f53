#pragma once
// The HUD's shared pieces: the dimming overlay behind the HUD screens, the HUD screens themselves,
// the sound pop-up, the second OK/Cancel pop-up, the loading overlay and the no-moves pop-up.

#include <functional>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

// A full-screen dark layer. Darkening blocks input at once; lightening lets input through only
// once its fade has ended. While it shows (alpha above 0) its top edge stays below the top bar.
class DimScreen : public engine::Component {
 public:
  // The overlay the HUD screens use: the last plain DimScreen created (a subclass never is).
  static inline engine::Ref<DimScreen> instance;
  float speed = 0.25f;  // seconds of every fade
  engine::Ref<engine::ui::Canvas> topCanvas;
  engine::Ref<engine::ui::RectTransform> rt;
  engine::Ref<engine::ui::CanvasGroup> cg;

  void Awake() final { OnCreated(); }
  void Update() final { OnFrame(); }

  void MakeScreenDark(float darkDimValue);
  void MakeScreenLight(float lightDimValue);
  float currentDim() const;

  // The top offset that keeps the overlay clear of the top bar: -80 times the ratio of the top
  // canvas's scale factor to the game canvas's.
  float TopOffset() const;

 protected:
  virtual void OnCreated();
  virtual void OnFrame();

 private:
  void Fade(float to, engine::Action onComplete);
  engine::RoutineHandle fade_;
};

// A screen of the HUD: shown over the darkened board, hidden with the overlay clearing.
class IHUD : public engine::Component {
 public:
  virtual void OnShow();
  virtual void OnBack();
  void SetActive(bool state);
};

// The sound pop-up: a music and a sound slider with their percent labels. Both volumes are
// stored; only the sound volume is applied (no music plays in the game).
class PopAudioSetting : public engine::Component {
 public:
  engine::Ref<engine::ui::Slider> musicSlider, soundSlider;
  engine::Ref<engine::ui::Text> musicVolume, soundVolume;
  void OnEnable() override;
  void CloseSetting();
  // "100%" for 1, "55%" for 0.555: the whole percent, truncated.
  static std::string Percent(float value);

 private:
  void SetUp();
  void OnSoundChanged(float value);
  void OnMusicChanged(float value);
  bool bound_ = false;
};

// An OK/Cancel pop-up below its object: "Root" shown and hidden, "Root/Root/Text" the message,
// "Root/Root/BtnOK" and "Root/Root/BtnCancel" the answers, "Root/Root/BtnClose" and "Root/Mask"
// close it without an answer.
class OkCancelPopup : public engine::Component {
 public:
  engine::Ref<engine::GameObject> root;
  engine::Ref<engine::ui::Text> contentText;
  engine::Ref<engine::ui::Button> btnOK, btnCancel;

  // Each showing binds only its own callbacks (none is skipped); either answer hides the pop-up
  // before its callback runs.
  void ShowPop(const std::string& content, std::function<void()> onBtnOKClick, std::function<void()> onBtnCancelClick,
               const std::string& okText, const std::string& cancelText);
  // Drops the callbacks that code added to the two answers (scene bindings stay) and hides "Root".
  void ClosePop();

 protected:
  void SetUp();
};

// The twin of the message pop-up, for messages about ads. Nothing shows it yet.
class PopAdCommon : public OkCancelPopup {
 public:
  static PopAdCommon* Instance() { return instance_.Get(); }
  void Awake() override;

 private:
  static inline engine::Ref<PopAdCommon> instance_;
};

// A loading overlay: "Root" with the text "Root/Content"; the button on "Root/bg" dismisses it
// without running the kept callback. Nothing shows it yet.
class PopLoading : public engine::Component {
 public:
  static PopLoading* Instance() { return instance_.Get(); }
  std::function<void()> m_FinishLoadingCB;
  engine::Ref<engine::GameObject> root;
  engine::Ref<engine::ui::Text> contentText;

  void Awake() override;
  void ShowLoading(const std::string& content, std::function<void()> finishLoadingCallback);
  // Hides the overlay and runs the kept callback once, then forgets it.
  void HideLoading();

 private:
  static inline engine::Ref<PopLoading> instance_;
};

// The pop-up the check after a move shows when no move is left: "Root/BtnContinue" lets the
// player go on (the check stops asking for this game), "Root/BtnNewGame" opens the new-game
// dialog.
class PopNoMoreMoves : public engine::Component {
 public:
  void OnEnable() override;
  void ContinueGame();
  void NewGame();
  void ClosePop();

 private:
  bool bound_ = false;
};
