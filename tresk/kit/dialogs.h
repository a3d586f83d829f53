#pragma once
// The kit's dialogs: animated dialogs made from templates, the controller that keeps them in a
// stack, the yes-no dialog and the dim overlay (docs/tresk-kit.md, "Dialogs").

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

namespace engine {
class Animator;
class AnimationClip;
class Scene;
struct AnimatorStateInfo;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace tresk {

// The index of a dialog's template in DialogController::baseDialogs.
enum class DialogType { QuitGame = 0, Pause = 1, Settings = 2, YesNo = 3, Ok = 4, Shop = 5, Win = 6, RateGame = 7 };
// What ShowDialog does with the dialog in front.
enum class DialogShow { DONT_SHOW_IF_OTHERS_SHOWING = 0, REPLACE_CURRENT = 1, STACK = 2, SHOW_PREVIOUS = 3, OVER_CURRENT = 4 };

class Dialog : public engine::Component {
 public:
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::AnimationClip> hidingAnimation;  // its length delays the destruction
  engine::Ref<engine::ui::Text> title;
  engine::Ref<engine::ui::Text> message;
  engine::Event<Dialog*> onDialogOpened;
  engine::Event<Dialog*> onDialogClosed;
  engine::Event<> onDialogCompleteClosed;
  engine::Event<Dialog*> onButtonCloseClicked;  // never used
  DialogType dialogType = DialogType::QuitGame;
  bool enableAd = true;
  bool enableEscape = true;
  std::string info;  // the name of the state last read from anim
  bool isShowing = false;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Activates the dialog and marks it as showing; from "Idle" it also plays "show".
  virtual void Show();
  // Plays "hide" (from "Idle", with a hiding clip) and destroys the dialog after the clip, or at
  // once; tells its listeners at once. Nothing unless it is showing.
  virtual void Close();
  virtual void OnDialogCompleteClosed();
  bool IsIdle();
  void DoClose();
  void Hide();
  bool IsShowing() const { return isShowing; }
  void PlayButton();
};

class YesNoDialog : public Dialog {
 public:
  engine::Action onYesClick;
  engine::Action onNoClick;
  virtual void OnYesClick();
  virtual void OnNoClick();
};

class DialogController : public engine::Component {
 public:
  static inline engine::Ref<DialogController> instance;
  engine::Ref<Dialog> current;
  std::vector<engine::Ref<Dialog>> baseDialogs;  // templates, indexed by DialogType
  engine::Event<> onDialogsOpened;
  engine::Event<> onDialogsClosed;
  std::vector<engine::Ref<Dialog>> dialogs;  // the stack, bottom first

  void Awake() override;

  // A new copy of the template of `type` at the controller's world position and rotation, at the
  // scene root; none (and an error) when there is no such template.
  Dialog* GetDialog(DialogType type);
  void ShowDialog(DialogType type);
  void ShowDialog(DialogType type, DialogShow option);
  void ShowYesNoDialog(const std::string& title, const std::string& content, engine::Action onYesListener,
                       engine::Action onNoListenter, DialogShow option = DialogShow::REPLACE_CURRENT);
  void ShowDialog(Dialog* dialog, DialogShow option = DialogShow::REPLACE_CURRENT);
  void CloseCurrentDialog();
  void CloseDialog(DialogType type);
  bool IsDialogShowing() const;
  bool IsDialogShowing(DialogType type) const;
  void OnOneDialogOpened(Dialog* dialog) {}
  void OnOneDialogClosed(Dialog* dialog);

  // For scene bindings (an int argument is the DialogType).
  void ShowDialogOfType(int type) { ShowDialog(static_cast<DialogType>(type)); }
  void CloseDialogOfType(int type) { CloseDialog(static_cast<DialogType>(type)); }
};

class DialogOverlay : public engine::Component {
 public:
  engine::Ref<engine::ui::Image> overlay;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnDialogOpened();
  void OnDialogClosed();

 private:
  void OnSceneLoaded(engine::Scene* scene);
  engine::Ref<DialogController> subscribed_;
};

}  // namespace tresk
