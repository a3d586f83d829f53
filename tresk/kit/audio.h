#pragma once
// The kit's music player and sound player (docs/tresk-kit.md, "Music and sound").

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"

namespace engine {
class AudioClip;
}

namespace tresk {

class Music : public engine::Component {
 public:
  enum class Type { None = 0, MainMusic = 1 };

  static inline engine::Ref<Music> instance;
  engine::Ref<engine::AudioSource> audioSource;
  std::vector<engine::Ref<engine::AudioClip>> musicClips;  // indexed by Type
  Type currentType = Type::None;

  void Awake() override;

  static bool IsEnabled();  // "music_enabled" is 1 (default 1)
  static bool IsMuted() { return !IsEnabled(); }
  void SetEnabled(bool enabled, bool updateMusic = false);
  void UpdateSetting();
  // Switches to the clip of `type` (fading the old one out over 0.5 s) unless it already plays.
  void Play(Type type);
  void Play() { Play(currentType); }
  void Stop();

 private:
  engine::Routine PlayNewMusic(Type type);
};

class Sound : public engine::Component {
 public:
  enum class Button { Default = 0 };
  enum class Others { Other1 = 0, Other2 = 1 };

  static inline engine::Ref<Sound> instance;
  engine::Ref<engine::AudioSource> audioSource;      // one-shots
  engine::Ref<engine::AudioSource> loopAudioSource;
  std::vector<engine::Ref<engine::AudioClip>> buttonClips;  // indexed by Button
  std::vector<engine::Ref<engine::AudioClip>> otherClips;   // indexed by Others

  void Awake() override;
  void Start() override;

  static bool IsEnabled();  // "sound_enabled" is 1 (default 1)
  static bool IsMuted() { return !IsEnabled(); }
  void SetEnabled(bool enabled);
  // Mutes both sources when the sound is off, unmutes them when it is on.
  void UpdateSetting();
  void Play(engine::AudioClip* clip);
  void Play(engine::AudioSource* source);  // only while the sound is on
  void Play(Others type, float volume = 1.0f);
  void PlayButton(Button type = Button::Default);
  void PlayLooping(Others type, float volume = 1.0f);
  void StopLooping();
  // For scene bindings: the default button sound.
  void PlayDefaultButton() { PlayButton(Button::Default); }
};

}  // namespace tresk
