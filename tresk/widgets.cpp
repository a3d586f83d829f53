/*
 * Implements the pieces both scenes rely on: stored settings and sounds, delayed calls, popups,
 * queued toasts and label shortening. GameManager keeps no copy of the settings; each read or
 * write goes straight to the player preferences. Popups animate with tweens and toasts with timed
 * calls, so their state flags change at once while the visible result follows later. Callbacks
 * that run later hold a Ref and test it, since the component may be gone by then. Toasts pass
 * through a queue that shows one at a time, and the end of one starts the next.
 */
#include "tresk/widgets.h"

#include <algorithm>
#include <limits>

#include "engine/anim/animator.h"
#include "engine/assets/asset.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/core/routine.h"
#include "engine/sdk/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace tresk {

// ---- GameManager ----

void GameManager::Start() {
  // Copies the scene's button clip and audio source into statics, because PlayButton is static and
  // has no component to read them from. Until they are set, PlayButton stays silent.
  audioSource = GetComponent<engine::AudioSource>();
  _buttonClip = buttonClip;
}

void GameManager::PlaySound(engine::AudioClip* clip) {
  // Tested before the sound setting, so a clip that was never assigned is logged even when the
  // sound is off.
  if (!clip) {
    engine::Log::Error("sound File not set");
    return;
  }
  if (!IsSound()) return;
  if (auto* source = audioSource.Get()) source->PlayOneShot(clip);
}

void GameManager::PlayButton() {
  if (!IsSound()) return;
  auto* source = audioSource.Get();
  auto* clip = _buttonClip.Get();
  if (source && clip) source->PlayOneShot(clip);
}

bool GameManager::IsSound() { return engine::PlayerPrefs::GetInt("isSound", 1) == 1; }
void GameManager::SetIsSound(bool on) { engine::PlayerPrefs::SetInt("isSound", on ? 1 : 0); }
bool GameManager::IsFirstOpen() { return engine::PlayerPrefs::GetInt("isFirstOpen", 1) == 1; }
void GameManager::SetIsFirstOpen(bool first) { engine::PlayerPrefs::SetInt("isFirstOpen", first ? 1 : 0); }
std::string GameManager::PlayerAvatarName() { return engine::PlayerPrefs::GetString("PlayerName", ""); }
void GameManager::SetPlayerAvatarName(const std::string& name) { engine::PlayerPrefs::SetString("PlayerName", name); }
int GameManager::PlayerAvatarIndex() { return engine::PlayerPrefs::GetInt("PlayerAvatarIndex", 1); }
void GameManager::SetPlayerAvatarIndex(int index) { engine::PlayerPrefs::SetInt("PlayerAvatarIndex", index); }
std::shared_ptr<AvatarProfile> GameManager::PlayerAvatarProfile() {
  return std::make_shared<AvatarProfile>(PlayerAvatarIndex(), PlayerAvatarName());
}
int GameManager::Gold() { return engine::PlayerPrefs::GetInt("gold", 0); }
void GameManager::SetGold(int gold) { engine::PlayerPrefs::SetInt("gold", gold); }
// The sum is formed in a wider type, because adding two ints could overflow before the clamp saw
// the result. For example, 2147483600 + 100 gives 2147483700, which is held at 2147483647.
int GameManager::GoldPlus(int gold, int change) {
  long long sum = static_cast<long long>(gold) + change;
  return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ---- Timer ----

namespace {
// Both parameters are taken by value so that they live in the coroutine's own frame. A reference
// to the task would dangle once Schedule returned, before the wait was over.
engine::Routine RunLater(float delay, engine::Action task) {
  co_await engine::WaitForSeconds{delay};
  if (task) task();
}
}  // namespace

void Timer::Schedule(engine::Component* owner, float delay, Task task) {
  if (!owner || !owner->GetGameObject() || !owner->GetGameObject()->ActiveInHierarchy()) {
    engine::Log::Error("tresk.Timer.Schedule: the component to run the call on is missing or inactive; the call is "
                       "dropped. Schedule on a component of an active object.");
    return;
  }
  behaviour = owner;
  owner->StartCoroutine(RunLater(delay, std::move(task)));
}

// ---- Popup ----

bool Popup::IsAnimating() const {
  auto* rect = popupRect.Get();
  return rect && engine::Tween::IsTweening(rect->GetGameObject());
}

// isOpen is set when the opening starts, which makes a second call during the animation do
// nothing. currentPopup is set only when the opening completes, so for the length of the tween the
// popup is open but not yet current.
void Popup::ShowPopup(bool invokeOnComplete) {
  if (IsAnimating() || isOpen) return;
  isOpen = true;
  if (auto* mask = maskImage.Get()) mask->SetActive(true);
  engine::Ref<Popup> self(this);
  auto done = [self, invokeOnComplete] {
    Popup* p = self.Get();
    if (!p) return;
    currentPopup = self;
    if (invokeOnComplete) p->onShow.Invoke();
  };
  auto* rect = popupRect.Get();
  if (!rect) {
    done();
    return;
  }
  // The tween ignores the time scale, so a popup can still open while the game is stopped at scale
  // 0.
  engine::Tween::ScaleLocal(rect->GetGameObject(), {1, 1, 1}, time).SetIgnoreTimeScale(true).SetOnComplete(done);
}

void Popup::HidePopup(bool invokeOnComplete) {
  if (!isOpen) return;
  if (IsAnimating()) {
    // Still opening (a tap that came quickly): the opening stops where it is, without its
    // completion, so the popup never becomes current, and it closes from there at once. Refusing
    // here left it open under its mask with nothing to close it.
    engine::Tween::Cancel(popupRect->GetGameObject());
  }
  isOpen = false;
  currentPopup = nullptr;
  if (auto* mask = maskImage.Get()) mask->SetActive(false);
  engine::Ref<Popup> self(this);
  // onHide waits for the closing tween, while isOpen, currentPopup and the mask have already
  // changed. Listeners therefore see the popup as closed.
  auto done = [self, invokeOnComplete] {
    Popup* p = self.Get();
    if (p && invokeOnComplete) p->onHide.Invoke();
  };
  auto* rect = popupRect.Get();
  if (!rect) {
    done();
    return;
  }
  engine::Tween::ScaleLocal(rect->GetGameObject(), {0, 0, 0}, time).SetIgnoreTimeScale(true).SetOnComplete(done);
}

// ---- Toast ----

void Toast::Awake() {
  instance = this;
  SetEnabled(false);
}

// Switches the children and leaves the toast's own object active, because the delayed calls run on
// this component and Timer::Schedule refuses an inactive owner. The children are collected first,
// so the loop does not walk the transform's list while activation callbacks run.
void Toast::SetEnabled(bool on) {
  std::vector<engine::GameObject*> children;
  for (engine::Transform* t : GetTransform()->Children()) children.push_back(t->GetGameObject());
  for (engine::GameObject* go : children) go->SetActive(on);
}

void Toast::ShowMessage(const std::string& msg, float time) {
  queue.push_back({msg, time});
  ShowOldestToast();
}

void Toast::ShowOldestToast() {
  if (queue.empty() || isShowing) return;
  Record r = queue.front();
  queue.pop_front();
  Show(r);
}

void Toast::Show(const Record& r) {
  SetMessage(r.msg);
  SetEnabled(true);
  if (auto* animator = GetComponent<engine::Animator>()) animator->SetBool("show", true);
  // The times run one after another: Hide is due after the message's own time, and only Hide
  // starts the wait for CompleteHiding.
  Invoke("Hide", r.time);
  isShowing = true;
}

void Toast::SetMessage(const std::string& msg) {
  engine::ui::Text* label = messageTransform ? messageTransform->GetGameObject()->GetComponent<engine::ui::Text>() : nullptr;
  if (!label) return;
  label->SetText(msg);
  engine::Ref<Toast> self(this);
  // The background is sized in a delayed call rather than here, so the width is read after this
  // call has finished and the toast has been enabled. A preferred width of 200 gives a background
  // of 230. Both transforms are looked up again because they may have gone in the meantime.
  Timer::Schedule(this, 0, [self] {
    Toast* t = self.Get();
    if (!t || !t->backgroundTransform || !t->messageTransform) return;
    auto* text = t->messageTransform->GetGameObject()->GetComponent<engine::ui::Text>();
    if (!text) return;
    auto* bg = t->backgroundTransform.Get();
    bg->SetSizeWithCurrentAnchors(engine::ui::Axis::Horizontal, text->PreferredWidth() + 30);
  });
}

void Toast::Hide() {
  if (auto* animator = GetComponent<engine::Animator>()) animator->SetBool("show", false);
  // The children stay active for one more second so that the animator can play the change of
  // "show" before they are switched off.
  Invoke("CompleteHiding", 1.0f);
}

void Toast::CompleteHiding() {
  SetEnabled(false);
  // Must be cleared before the next call, since ShowOldestToast returns while isShowing is true
  // and the queue would stop.
  isShowing = false;
  ShowOldestToast();
}

}  // namespace tresk

// ---- EllipsisText ----

std::string EllipsisText::Cut(const std::string& text, int limit) {
  if (limit < 0) limit = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {  // the first byte of a character
      if (count == limit) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

void EllipsisText::UpdateText() {
  if (auto* label = GetComponent<engine::ui::Text>()) {
    std::string cut = Cut(label->GetText(), lengthLimit);
    // Cut returns either the whole text or a prefix of it, so equal sizes mean equal text and the
    // label need not be set again.
    if (cut.size() != label->GetText().size()) label->SetText(cut);
  }
}


ENGINE_REGISTER_ENUM(tresk::GameMode, "tresk.GameMode") {
  e.Value("Computer", tresk::GameMode::Computer).Value("MultiPlayer", tresk::GameMode::MultiPlayer);
}

ENGINE_REGISTER_CLASS(tresk::AvatarProfile, "tresk.AvatarProfile") {
  c.Base<engine::Record>().Factory().Constructor<>();
  c.Field("avatarIndex", &tresk::AvatarProfile::avatarIndex);
  c.Field("avatarName", &tresk::AvatarProfile::avatarName);
}

ENGINE_REGISTER_CLASS(tresk::AvatarProfiles, "tresk.AvatarProfiles") {
  c.Base<engine::Record>().Factory().Constructor<>();
  c.Field("profiles", &tresk::AvatarProfiles::profiles);
}

// Settings are exposed as properties over the preference getters and setters; PlayerAvatarProfile
// has no setter and is built anew on each read.
ENGINE_REGISTER_CLASS(tresk::GameManager, "tresk.GameManager") {
  c.Base<engine::Component>().Factory().Constructor<>();
  c.StaticMethod("PlaySound", &tresk::GameManager::PlaySound);
  c.StaticMethod("PlayButton", &tresk::GameManager::PlayButton);
  c.Method("_PlayButton", &tresk::GameManager::_PlayButton);
  c.StaticProperty("IsSound", &tresk::GameManager::IsSound, &tresk::GameManager::SetIsSound);
  c.StaticProperty("IsFirstOpen", &tresk::GameManager::IsFirstOpen, &tresk::GameManager::SetIsFirstOpen);
  c.StaticProperty("PlayerAvatarName", &tresk::GameManager::PlayerAvatarName, &tresk::GameManager::SetPlayerAvatarName);
  c.StaticProperty("PlayerAvatarIndex", &tresk::GameManager::PlayerAvatarIndex,
                   &tresk::GameManager::SetPlayerAvatarIndex);
  c.StaticProperty("PlayerAvatarProfile", &tresk::GameManager::PlayerAvatarProfile);
  c.StaticField("audioSource", &tresk::GameManager::audioSource);
  c.StaticField("currentGameMode", &tresk::GameManager::currentGameMode);
  c.Field("buttonClip", &tresk::GameManager::buttonClip);
  c.StaticField("_buttonClip", &tresk::GameManager::_buttonClip);
}

ENGINE_REGISTER_CLASS(tresk::Popup, "tresk.Popup") {
  c.Base<engine::Component>().Factory();
  c.Field("isOpen", &tresk::Popup::isOpen);
  c.Field("closeOnEsc", &tresk::Popup::closeOnEsc);
  c.Field("maskImage", &tresk::Popup::maskImage);
  c.Field("popupRect", &tresk::Popup::popupRect);
  c.Field("time", &tresk::Popup::time);
  c.Field("onShow", &tresk::Popup::onShow);
  c.Field("onHide", &tresk::Popup::onHide);
  c.Method("ShowPopup", &tresk::Popup::ShowPopup);
  c.Method("HidePopup", &tresk::Popup::HidePopup);
}

// Hide and CompleteHiding are also named as strings in the Invoke calls above, so renaming either
// means changing both places.
ENGINE_REGISTER_CLASS(tresk::Toast, "tresk.Toast") {
  c.Base<engine::Component>().Factory();
  c.Field("backgroundTransform", &tresk::Toast::backgroundTransform);
  c.Field("messageTransform", &tresk::Toast::messageTransform);
  c.Method("ShowMessage", &tresk::Toast::ShowMessage);
  c.Method("Hide", &tresk::Toast::Hide);
  c.Method("CompleteHiding", &tresk::Toast::CompleteHiding);
}

ENGINE_REGISTER_CLASS(EllipsisText, "EllipsisText") {
  c.Base<engine::Component>().Factory();
  c.Field("lengthLimit", &EllipsisText::lengthLimit);
  c.Method("UpdateText", &EllipsisText::UpdateText);
}
