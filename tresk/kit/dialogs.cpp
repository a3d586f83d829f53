/*
 * Makes dialogs from templates, shows them one over another and dims the screen behind them. A
 * request instantiates a template, ShowDialog settles what happens to the dialog in front, and the
 * new one joins the stack with the controller listening to its events. Closing a dialog reports
 * back at once through onDialogClosed, and the controller then shows the next dialog down or
 * announces that none is left. The overlay knows nothing of single dialogs and follows only the
 * controller's two events. The registrations at the end expose the types to scenes by name.
 */
#include "tresk/kit/dialogs.h"

#include <algorithm>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/assets/instantiate.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tresk/kit/audio.h"
#include "tresk/widgets.h"

namespace tresk {

namespace {
// `who` only names the caller in the log. A missing Sound is logged and nothing more, so the
// callers still go on to close their dialog.
void PlayDefaultButtonSound(const char* who) {
  if (Sound* sound = Sound::instance.Get()) {
    sound->PlayButton(Sound::Button::Default);
  } else {
    engine::Log::ErrorF("{0}: there is no Sound to play the button sound; the sound is skipped. Put a Sound into the "
                        "scene or the master object.",
                        who);
  }
}
}  // namespace

// ---- Dialog ----

void Dialog::Awake() {
  // An Animator assigned in the scene wins; the one on the same object is only a fallback.
  if (!anim) anim = GetComponent<engine::Animator>();
}

void Dialog::Start() {
  onDialogCompleteClosed.Add(engine::Action::Bind(this, &Dialog::OnDialogCompleteClosed));
  if (auto* canvas = GetComponent<engine::ui::Canvas>()) canvas->SetWorldCamera(engine::Camera::Main());
}

// Escape during the hide animation does no harm, since Close returns early once isShowing is
// false.
void Dialog::Update() {
  if (enableEscape && engine::Input::GetKeyDown(engine::KeyCode::Escape)) Close();
}

// Reads layer 0 and also leaves the state's name in `info`. Without an Animator the answer is
// false, which makes Show skip its trigger and Close destroy the dialog without waiting.
bool Dialog::IsIdle() {
  engine::Animator* a = anim.Get();
  if (!a) return false;
  engine::AnimatorStateInfo state = a->GetCurrentAnimatorStateInfo(0);
  info = state.name;
  return state.IsName("Idle");
}

// Also runs when a stacked dialog comes back to the front, so it must work on a dialog that was
// hidden before as well as on a new copy.
void Dialog::Show() {
  GetGameObject()->SetActive(true);
  // Marked as showing whatever its state machine does, so that Close closes it.
  isShowing = true;
  if (anim && IsIdle()) anim->SetTrigger("show");
  onDialogOpened.Invoke(this);
}

void Dialog::Close() {
  if (!isShowing) return;
  // Cleared before any listener runs, so a second Close from a listener, a double click or Escape
  // ends at the check above and the dialog is closed only once.
  isShowing = false;
  engine::AnimationClip* clip = hidingAnimation.Get();
  // The animated path needs all four conditions. A dialog still playing its "show" animation is
  // not in "Idle", for example, and goes straight to DoClose.
  if (anim && IsIdle() && clip && GetGameObject()->ActiveInHierarchy()) {
    anim->SetTrigger("hide");
    // The timer keeps a Ref instead of `this`, because the dialog may be destroyed by other means
    // before the clip's length has passed.
    engine::Ref<Dialog> self(this);
    Timer::Schedule(this, clip->Length(), [self] {
      if (Dialog* d = self.Get()) d->DoClose();
    });
  } else {
    DoClose();
  }
  // Raised without waiting for the clip, so the controller can bring up the next dialog while this
  // one is still playing "hide". On the direct path it comes after DoClose, so it relies on
  // Destroy leaving this component usable until the call returns.
  onDialogClosed.Invoke(this);
}

// The last step of Close. Calling it directly skips onDialogClosed, so the controller would not
// take the dialog off its stack or show the one below.
void Dialog::DoClose() {
  engine::Destroy(GetGameObject());
  if (!onDialogCompleteClosed.Empty()) onDialogCompleteClosed.Invoke();
}

// Raises no event, so the controller keeps the dialog in its stack and can show it again. Until
// then Close does nothing on it, because isShowing is false.
void Dialog::Hide() {
  GetGameObject()->SetActive(false);
  isShowing = false;
}

// Takes back the listener added in Start. Remove depends on Bind giving an equal callback for the
// same object and method.
void Dialog::OnDialogCompleteClosed() { onDialogCompleteClosed.Remove(engine::Action::Bind(this, &Dialog::OnDialogCompleteClosed)); }

void Dialog::PlayButton() { PlayDefaultButtonSound("Dialog.PlayButton"); }

void YesNoDialog::OnYesClick() {
  // The handler runs while this dialog is still in front. If it opens another with
  // REPLACE_CURRENT, this one is closed there and the Close below does nothing; a request with
  // DONT_SHOW_IF_OTHERS_SHOWING is turned down, as this dialog still counts as current.
  if (onYesClick) onYesClick();
  PlayDefaultButtonSound("YesNoDialog.OnYesClick");
  Close();
}

void YesNoDialog::OnNoClick() {
  if (onNoClick) onNoClick();
  PlayDefaultButtonSound("YesNoDialog.OnNoClick");
  Close();
}

// ---- DialogController ----

void DialogController::Awake() { instance = this; }

// The caller owns the copy until ShowDialog takes it, and must destroy it if it is not going to be
// shown.
Dialog* DialogController::GetDialog(DialogType type) {
  int index = static_cast<int>(type);
  // The range is checked because the type may come from a plain int in a scene binding. With four
  // templates, types 0 to 3 are found and type 5 gives the error below.
  Dialog* templ = index >= 0 && index < static_cast<int>(baseDialogs.size())
                      ? baseDialogs[static_cast<std::size_t>(index)].Get()
                      : nullptr;
  if (!templ) {
    engine::Log::ErrorF("DialogController: there is no dialog template for type {0} (baseDialogs has {1}); no "
                        "dialog is made. Set baseDialogs in DialogType order.",
                        index, baseDialogs.size());
    return nullptr;
  }
  // Written to the template before copying so that the copy carries it; CloseDialog and
  // IsDialogShowing compare this value.
  templ->dialogType = type;
  engine::Transform* here = GetTransform();
  engine::GameObject* copy = engine::Instantiate(*templ->GetGameObject(), here->Position(), here->Rotation());
  Dialog* dialog = copy ? copy->GetComponent<Dialog>() : nullptr;
  if (!dialog) {
    engine::Log::ErrorF("DialogController: the copy of the template for type {0} has no Dialog; it is dropped.", index);
    if (copy) engine::Destroy(copy);
  }
  return dialog;
}

void DialogController::ShowDialog(DialogType type) {
  // The copy is made before the option is looked at, so a refused request still instantiates a
  // dialog and destroys it again.
  ShowDialog(GetDialog(type), DialogShow::DONT_SHOW_IF_OTHERS_SHOWING);
}

void DialogController::ShowDialog(DialogType type, DialogShow option) { ShowDialog(GetDialog(type), option); }

void DialogController::ShowYesNoDialog(const std::string& titleText, const std::string& content,
                                       engine::Action onYesListener, engine::Action onNoListenter, DialogShow option) {
  Dialog* made = GetDialog(DialogType::YesNo);
  if (!made) return;
  auto* dialog = dynamic_cast<YesNoDialog*>(made);
  if (!dialog) {
    engine::Log::Error("DialogController.ShowYesNoDialog: the YesNo template is no YesNoDialog; no dialog is shown. "
                       "Give the template a YesNoDialog component.");
    // GetDialog has already put the copy into the scene, so it has to be removed here.
    engine::Destroy(made->GetGameObject());
    return;
  }
  if (auto* label = dialog->title.Get()) label->SetText(titleText);
  if (auto* label = dialog->message.Get()) label->SetText(content);
  // Texts and handlers are set before ShowDialog, so the dialog is complete when its opening
  // listeners run.
  dialog->onYesClick = std::move(onYesListener);
  dialog->onNoClick = std::move(onNoListenter);
  ShowDialog(dialog, option);
}

// All the ways to show a dialog end here. `option` matters only if a live dialog is in front; with
// none, the switch is skipped.
void DialogController::ShowDialog(Dialog* dialog, DialogShow option) {
  if (!dialog) {
    engine::Log::Error("DialogController.ShowDialog: there is no dialog to show; nothing changes.");
    return;
  }
  if (Dialog* front = current.Get()) {
    switch (option) {
      case DialogShow::DONT_SHOW_IF_OTHERS_SHOWING:
        // The refused copy was never shown or put on the stack, so destroying it is all the
        // cleanup there is.
        engine::Destroy(dialog->GetGameObject());
        return;
      case DialogShow::STACK:
        // Hidden but still in `dialogs`, so it returns when the new dialog closes.
        front->Hide();
        break;
      case DialogShow::REPLACE_CURRENT:
        // Close calls OnOneDialogClosed before it returns, so the old dialog has left the stack by
        // the time `current` is set below. If it was the only one, onDialogsClosed fires here and
        // onDialogsOpened fires further down, which turns the overlay off and on again.
        front->Close();
        break;
      case DialogShow::SHOW_PREVIOUS:
      case DialogShow::OVER_CURRENT:
        break;
    }
  }
  // Set before Show, so listeners to onDialogOpened already find the new dialog as the current
  // one.
  current = dialog;
  // A returning dialog is still on the stack with its listeners attached. Adding them again would
  // run OnOneDialogClosed twice for one close.
  if (option != DialogShow::SHOW_PREVIOUS) {
    dialog->onDialogOpened.Add(engine::Callback<void(Dialog*)>::Bind(this, &DialogController::OnOneDialogOpened));
    dialog->onDialogClosed.Add(engine::Callback<void(Dialog*)>::Bind(this, &DialogController::OnOneDialogClosed));
    dialogs.emplace_back(dialog);
  }
  dialog->Show();
  // Fires for each dialog shown, returning ones included, whereas onDialogsClosed fires only when
  // the stack runs empty. Listeners must not count the two against each other.
  if (!onDialogsOpened.Empty()) onDialogsOpened.Invoke();
}

void DialogController::CloseCurrentDialog() {
  if (Dialog* front = current.Get()) front->Close();
}

void DialogController::CloseDialog(DialogType type) {
  Dialog* front = current.Get();
  // Only the dialog in front is compared; one of this type lower in the stack stays.
  if (front && front->dialogType == type) front->Close();
}

bool DialogController::IsDialogShowing() const { return current.Get() != nullptr; }

bool DialogController::IsDialogShowing(DialogType type) const {
  Dialog* front = current.Get();
  return front && front->dialogType == type;
}

void DialogController::OnOneDialogClosed(Dialog* dialog) {
  // The closed dialog leaves the stack wherever it sits (one in front of it may have been shown
  // over it), so that it is never shown again once destroyed.
  auto it = std::find_if(dialogs.rbegin(), dialogs.rend(), [dialog](const engine::Ref<Dialog>& d) { return d == dialog; });
  // A reverse iterator's base() is one past its element, so next(it).base() is the element itself.
  // In [A, B, C], closing B finds index 1, and the expression gives the forward iterator to index
  // 1.
  if (it != dialogs.rend()) dialogs.erase(std::next(it).base());
  // A dialog that closes behind the front one only leaves the stack; what is on screen in front
  // stays current.
  if (dialog != current.Get()) return;
  // Cleared first, so the ShowDialog call below finds no front dialog to act on.
  current = nullptr;
  // Dialogs destroyed by other means meanwhile cannot be shown again.
  std::erase_if(dialogs, [](const engine::Ref<Dialog>& d) { return !d; });
  if (dialogs.empty()) {
    if (!onDialogsClosed.Empty()) onDialogsClosed.Invoke();
    return;
  }
  // The back entry is alive, because dead references were erased just above.
  ShowDialog(dialogs.back().Get(), DialogShow::SHOW_PREVIOUS);
}

// ---- DialogOverlay ----

void DialogOverlay::Awake() { overlay = GetComponent<engine::ui::Image>(); }

// Subscribes in Start because the controller sets `instance` in its Awake.
void DialogOverlay::Start() {
  DialogController* controller = DialogController::instance.Get();
  if (!controller) {
    engine::Log::Error("DialogOverlay: there is no DialogController to follow; the overlay stays as it is. Put a "
                       "DialogController into the scene.");
    return;
  }
  controller->onDialogsOpened.Add(engine::Action::Bind(this, &DialogOverlay::OnDialogOpened));
  controller->onDialogsClosed.Add(engine::Action::Bind(this, &DialogOverlay::OnDialogClosed));
  // Remembered so that OnDestroy unsubscribes from this very controller, even if `instance` has
  // come to point to another.
  subscribed_ = controller;
}

void DialogOverlay::OnDestroy() {
  if (DialogController* controller = subscribed_.Get()) {
    controller->onDialogsOpened.Remove(engine::Action::Bind(this, &DialogOverlay::OnDialogOpened));
    controller->onDialogsClosed.Remove(engine::Action::Bind(this, &DialogOverlay::OnDialogClosed));
  }
}

void DialogOverlay::OnEnable() {
  engine::SceneManager::SceneLoaded().Add(engine::Event<engine::Scene*>::Handler::Bind(this, &DialogOverlay::OnSceneLoaded));
}

void DialogOverlay::OnDisable() {
  engine::SceneManager::SceneLoaded().Remove(engine::Event<engine::Scene*>::Handler::Bind(this, &DialogOverlay::OnSceneLoaded));
}

void DialogOverlay::OnDialogOpened() {
  if (auto* image = overlay.Get()) image->SetEnabled(true);
}

void DialogOverlay::OnDialogClosed() {
  if (auto* image = overlay.Get()) image->SetEnabled(false);
}

// A newly loaded scene starts with the overlay off, whatever the controller's stack holds.
void DialogOverlay::OnSceneLoaded(engine::Scene*) { OnDialogClosed(); }

}  // namespace tresk

// The names are what scenes see; the numbers behind them are positions in baseDialogs, so
// reordering the enum means reordering the templates too.
ENGINE_REGISTER_ENUM(tresk::DialogType, "tresk.DialogType") {
  e.NotForScripts();  // the kit is for scenes only
  using T = tresk::DialogType;
  e.Value("QuitGame", T::QuitGame).Value("Pause", T::Pause).Value("Settings", T::Settings).Value("YesNo", T::YesNo);
  e.Value("Ok", T::Ok).Value("Shop", T::Shop).Value("Win", T::Win).Value("RateGame", T::RateGame);
}

ENGINE_REGISTER_ENUM(tresk::DialogShow, "tresk.DialogShow") {
  e.NotForScripts();  // the kit is for scenes only
  using S = tresk::DialogShow;
  e.Value("DONT_SHOW_IF_OTHERS_SHOWING", S::DONT_SHOW_IF_OTHERS_SHOWING).Value("REPLACE_CURRENT", S::REPLACE_CURRENT);
  e.Value("STACK", S::STACK).Value("SHOW_PREVIOUS", S::SHOW_PREVIOUS).Value("OVER_CURRENT", S::OVER_CURRENT);
}

ENGINE_REGISTER_CLASS(tresk::Dialog, "tresk.Dialog") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.Field("anim", &tresk::Dialog::anim);
  c.Field("hidingAnimation", &tresk::Dialog::hidingAnimation);
  c.Field("title", &tresk::Dialog::title);
  c.Field("message", &tresk::Dialog::message);
  c.Field("dialogType", &tresk::Dialog::dialogType);
  c.Field("enableAd", &tresk::Dialog::enableAd);
  c.Field("enableEscape", &tresk::Dialog::enableEscape);
  c.Method("Show", &tresk::Dialog::Show);
  c.Method("Close", &tresk::Dialog::Close);
  c.Method("Hide", &tresk::Dialog::Hide);
  c.Method("IsShowing", &tresk::Dialog::IsShowing);
  c.Method("PlayButton", &tresk::Dialog::PlayButton);
}

// The two handlers are not registered, as ShowYesNoDialog sets them from code for each copy.
ENGINE_REGISTER_CLASS(tresk::YesNoDialog, "tresk.YesNoDialog") {
  c.Base<tresk::Dialog>().Factory().NotForScripts();
  c.Method("OnYesClick", &tresk::YesNoDialog::OnYesClick);
  c.Method("OnNoClick", &tresk::YesNoDialog::OnNoClick);
}

ENGINE_REGISTER_CLASS(tresk::DialogController, "tresk.DialogController") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &tresk::DialogController::instance);
  c.Field("baseDialogs", &tresk::DialogController::baseDialogs);
  // Bound to the int wrapper, since ShowDialog itself is overloaded and takes enum or pointer
  // arguments.
  c.Method("ShowDialog", &tresk::DialogController::ShowDialogOfType);
  c.Method("CloseDialog", &tresk::DialogController::CloseDialogOfType);
  c.Method("CloseCurrentDialog", &tresk::DialogController::CloseCurrentDialog);
  // The cast picks the overload without arguments; the bare name would be ambiguous.
  c.Method("IsDialogShowing", static_cast<bool (tresk::DialogController::*)() const>(&tresk::DialogController::IsDialogShowing));
}

ENGINE_REGISTER_CLASS(tresk::DialogOverlay, "tresk.DialogOverlay") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.Field("overlay", &tresk::DialogOverlay::overlay);
  c.Method("OnDialogOpened", &tresk::DialogOverlay::OnDialogOpened);
  c.Method("OnDialogClosed", &tresk::DialogOverlay::OnDialogClosed);
}
