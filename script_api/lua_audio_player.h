#pragma once
// The scripts' audio service: one looping music track on a persistent music source, one-shot
// sounds on temporary sources ("One shot audio"), one long sound on a source of its own
// ("LongSoundAS") that can be paused, and the music and sound switches in the player
// preferences ("isEnableMusic", "isEnableSound": 1 on, 0 off, on when absent). Clips are loaded
// by asset key through the asset cache (ResourceManager, synchronously). Every member is static
// and offered to the scripts. Main thread only.
//
// The music source is the first active audio source of the loaded scenes that is not one of the
// service's own (a one-shot or the long sound), or else a new persistent object "AudioSource".
// Once found it is kept; when it is destroyed it reads as none, and the next call that needs it
// finds or makes one again (see docs/audio.md).

#include <string>

#include "content/asset_operation.h"
#include "engine/core/math.h"
#include "engine/reflect/object.h"

namespace engine {
class AudioClip;
class AudioSource;
}  // namespace engine

class LuaAudioPlayer {
 public:
  static inline const std::string isEnableMusic = "isEnableMusic";
  static inline const std::string isEnableSound = "isEnableSound";

  // The switches: written only; nothing starts or stops.
  static void SetMusicEnable(bool enable);
  static bool GetMusicEnableState();
  static void SetSoundEnbale(bool enbale);
  static bool GetSoundEnableState();

  // When music is on: loads the clip and plays it looped on the music source, unless that clip
  // already plays there (the track does not restart).
  static void PlayMusic(const std::string& audioPath);
  static void PauseMusic();
  // Plays the music source (from the start of its clip: not an un-pause).
  static void ResumeMusic();
  static void StopMusic();

  // Plays `clip` once on a new object "One shot audio" at `position`, flat (spatial blend 0),
  // destroyed after clip length x max(time scale, 0.01) of game time.
  static void PlayClipAtPoint(engine::AudioClip* clip, engine::Vector3 position, float volume);
  // When sound is on: loads the clip, renames it to the key's last "/" segment and plays it
  // once at (0, 0, 0) with volume 1.
  static void PlaySound(const std::string& audioPath);
  // Stops and destroys every active one-shot whose clip has that name.
  static void StopSound(const std::string& audioClipName);
  // When sound is on: loads and renames the clip as PlaySound does and plays it once on the
  // long-sound source (made when there is none), replacing a long sound that still plays.
  static void PlayLongSound(const std::string& audioPath, float volume);
  // These three do nothing while there is no long-sound source.
  static void StopLongSound();
  static void PauseLongSound();
  static void UnPauseLongSound();
  // Pauses the long sound and stops every other active audio source.
  static void StopAllSound();
  // Un-pauses the long sound only.
  static void ResumeAllSound();

  static void AdjustVolume(float volume);
  static float GetVolume();
  // Toggles the music source's mute.
  static void Mute();

  // Asks the asset cache for an audio clip at `audioPath`, synchronously; `onLoadCompleted`
  // gets the load operation (its asset is the clip, or none when the load failed).
  static void GetAudioClip(const std::string& audioPath, AssetOperation::Callback onLoadCompleted);

  // For tests and tools: the music and long-sound sources (none when there is none).
  static engine::AudioSource* MusicSource();
  static engine::AudioSource* LongSoundSource();

 private:
  // Finds or makes the music source when there is none (alive).
  static void CheckAudioSource();
  static std::string ClipNameOf(const std::string& audioPath);
  static engine::AudioClip* LoadedClip(const std::shared_ptr<AssetOperation>& op, const char* member,
                                       const std::string& audioPath);

  static inline bool _isAudioSourceExits = false;
  static inline engine::Ref<engine::AudioSource> _audioSource;
  static inline engine::Ref<engine::AudioSource> _longSoundAudioSource;
};
