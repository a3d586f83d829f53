#pragma once
// The board's sounds through one audio source, with a short lock against bursts of card sounds,
// and the sound volume in the player preferences.

#include "engine/assets/asset.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_handlers.h"

class SoundManager : public engine::Component {
 public:
  engine::Ref<engine::AudioClip> musicClip;
  engine::Ref<engine::AudioSource> audioSource;
  static inline engine::Ref<SoundManager> instance;
  engine::Ref<engine::AudioClip> reverseCardSound, dropCardSound, pickCardSound, btnClickSound;
  bool locked = false;

  void Awake() override;

  void PlaySound(engine::AudioClip* audioClip, bool isPrioritySound);
  void PlayPickCardSound() { PlaySound(pickCardSound.Get(), false); }
  void PlayReverseCardSound() { PlaySound(reverseCardSound.Get(), false); }
  void PlayDropCardSound() { PlaySound(dropCardSound.Get(), false); }
  void PlayBtnClickSound() { PlaySound(btnClickSound.Get(), true); }
  void SetSoundVolume(float volume);
  static float GetSoundVolume();
  // Keeps the music volume under "MusicVolume"; no music plays, so nothing else follows it.
  void SetMusicVolume(float volume);
  static float GetMusicVolume();
  void PlayBgmMusic() {}
  void Unlock() { locked = false; }

  // The sounds played so far in this run (tests read it).
  int playedCount = 0;
};

// Gives a clickable control its click sound. `s` is the selectable control on the same object
// (the first component with an "interactable" property other than a canvas group), or none.
class ClickableBehaviour : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  engine::Ref<engine::Component> s;
  void Awake() override;
  void OnPointerClick(engine::ui::PointerEventData*) override;
  bool ControlInteractable() const;
};

// The helpers other parts call, safe when the scene has no sound manager.
namespace sounds {
inline void PickCard() {
  if (SoundManager* s = SoundManager::instance.Get()) s->PlayPickCardSound();
}
inline void ReverseCard() {
  if (SoundManager* s = SoundManager::instance.Get()) s->PlayReverseCardSound();
}
inline void DropCard() {
  if (SoundManager* s = SoundManager::instance.Get()) s->PlayDropCardSound();
}
}  // namespace sounds
