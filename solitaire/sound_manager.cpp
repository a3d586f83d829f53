/*
 * Plays the board's short sounds through one audio source and gives clickable controls their click
 * sound. PlaySound is the common path: it drops ordinary sounds while a short lock holds, and each
 * sound it accepts sets the lock again. Volumes live in the player preferences, not in the
 * component. ClickableBehaviour finds its control once in Awake and asks it on each click whether
 * it is interactable.
 */
#include "solitaire/sound_manager.h"

#include "engine/core/player_prefs.h"
#include "engine/ui/canvas.h"
#include "solitaire/enums.h"

void SoundManager::Awake() {
  audioSource = engine::Ref<engine::AudioSource>(GetComponent<engine::AudioSource>());
  instance = engine::Ref<SoundManager>(this);
}

// A priority sound plays through the lock and sets it too, so a card sound right after a button
// click is dropped. A missing clip or source still locks and counts.
void SoundManager::PlaySound(engine::AudioClip* audioClip, bool isPrioritySound) {
  if (!isPrioritySound && locked) return;
  locked = true;
  if (engine::AudioSource* source = audioSource.Get()) {
    // Read from the preferences on each play, so a volume saved elsewhere takes effect with the
    // next sound.
    source->SetVolume(GetSoundVolume());
    if (audioClip) source->PlayOneShot(audioClip);
  }
  ++playedCount;
  // Names the method registered as "Unlock" below, so the two strings must stay the same; until it
  // runs, only priority sounds play.
  Invoke("Unlock", Constants::SOUND_LOCK_TIME);
}

void SoundManager::SetSoundVolume(float volume) {
  if (engine::AudioSource* source = audioSource.Get()) source->SetVolume(volume);
  engine::PlayerPrefs::SetFloat("SoundVolume", volume);
}
float SoundManager::GetSoundVolume() { return engine::PlayerPrefs::GetFloat("SoundVolume", 1.0f); }
void SoundManager::SetMusicVolume(float volume) { engine::PlayerPrefs::SetFloat("MusicVolume", volume); }
float SoundManager::GetMusicVolume() { return engine::PlayerPrefs::GetFloat("MusicVolume", 1.0f); }

void ClickableBehaviour::Awake() {
  for (const auto& c : GetGameObject()->Components()) {
    // Canvas groups are passed over so that one placed before the control is not taken for it.
    if (c.get() == this || dynamic_cast<engine::ui::CanvasGroup*>(c.get())) continue;
    const engine::TypeInfo* type = c->GetTypeInfo();
    if (type && type->FindProperty("interactable")) {
      s = engine::Ref<engine::Component>(c.get());
      return;
    }
  }
}

// Answers true when there is no control, property or getter, so a plain clickable object still
// makes its sound.
bool ClickableBehaviour::ControlInteractable() const {
  engine::Component* control = s.Get();
  if (!control) return true;
  const engine::PropertyInfo* p = control->GetTypeInfo()->FindProperty("interactable");
  return !p || !p->get || p->get(control).AsBool();
}

void ClickableBehaviour::OnPointerClick(engine::ui::PointerEventData*) {
  if (!ControlInteractable()) return;
  if (SoundManager* sounds = SoundManager::instance.Get()) sounds->PlayBtnClickSound();
}

ENGINE_REGISTER_CLASS(ClickableBehaviour, "ClickableBehaviour") { c.Base<engine::Component>().Factory(); }

ENGINE_REGISTER_CLASS(SoundManager, "SoundManager") {
  c.Base<engine::Component>().Factory();
  c.Field("musicClip", &SoundManager::musicClip);
  c.Field("reverseCardSound", &SoundManager::reverseCardSound);
  c.Field("dropCardSound", &SoundManager::dropCardSound);
  c.Field("pickCardSound", &SoundManager::pickCardSound);
  c.Field("btnClickSound", &SoundManager::btnClickSound);
  c.Method("PlayPickCardSound", &SoundManager::PlayPickCardSound);
  c.Method("PlayReverseCardSound", &SoundManager::PlayReverseCardSound);
  c.Method("PlayDropCardSound", &SoundManager::PlayDropCardSound);
  c.Method("PlayBtnClickSound", &SoundManager::PlayBtnClickSound);
  c.Method("SetSoundVolume", &SoundManager::SetSoundVolume);
  c.Method("GetSoundVolume", [](SoundManager&) { return SoundManager::GetSoundVolume(); });
  c.Method("SetMusicVolume", &SoundManager::SetMusicVolume);
  c.Method("GetMusicVolume", [](SoundManager&) { return SoundManager::GetMusicVolume(); });
  c.Method("PlayBgmMusic", &SoundManager::PlayBgmMusic);
  c.Method("Unlock", &SoundManager::Unlock);
  c.StaticProperty("instance", [] { return SoundManager::instance.Get(); });
}
