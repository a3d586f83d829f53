/*
 * Plays music and sound effects through engine audio sources and keeps one on/off flag for each in
 * PlayerPrefs. Music fades the old track out in a coroutine before it switches clips, and turning
 * it off stops the source. Sound fires one-shot clips and is silenced by muting its two sources,
 * so a clip requested while it is off is still sent but not heard. Both look clips up by enum
 * value through ClipAt, which logs and yields null for a missing one. The registrations at the end
 * expose the components to scenes.
 */
#include "tresk/kit/audio.h"

#include "engine/assets/asset.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"

namespace tresk {

namespace {
// The enum value is the list index, so the lists must follow the enum order.
// Music::Type::MainMusic is 1, so a music list with a single entry fails here (1 >= 1) and null
// comes back.
engine::AudioClip* ClipAt(const std::vector<engine::Ref<engine::AudioClip>>& clips, int index, const char* what) {
  if (index < 0 || index >= static_cast<int>(clips.size()) || !clips[static_cast<std::size_t>(index)]) {
    engine::Log::ErrorF("{0}: there is no clip {1} (the list has {2}); nothing is played. Set the clip in the scene.",
                        what, index, clips.size());
    return nullptr;
  }
  return clips[static_cast<std::size_t>(index)].Get();
}
}  // namespace

// ---- Music ----

void Music::Awake() { instance = this; }

// A missing key counts as on; a stored value other than 1 counts as off.
bool Music::IsEnabled() { return engine::PlayerPrefs::GetInt("music_enabled", 1) == 1; }

void Music::SetEnabled(bool enabled, bool updateMusic) {
  engine::PlayerPrefs::SetInt("music_enabled", enabled ? 1 : 0);
  // Without updateMusic only the stored flag changes, and a track that is playing goes on.
  if (updateMusic) UpdateSetting();
}

void Music::UpdateSetting() {
  engine::AudioSource* source = audioSource.Get();
  if (!source) return;
  if (IsEnabled()) {
    // After Stop the source is no longer playing, so Play restarts the same type. With currentType
    // still None it does nothing.
    Play(currentType);
  } else {
    source->Stop();
  }
}

void Music::Play(Type type) {
  if (type == Type::None) return;
  engine::AudioSource* source = audioSource.Get();
  if (!source) {
    engine::Log::Error("Music.Play: the music player has no audio source; nothing is played. Set audioSource.");
    return;
  }
  // currentType alone is not enough: it keeps its value after a stop, so IsPlaying decides whether
  // the same track must start again.
  if (type != currentType || !source->IsPlaying()) StartCoroutine(PlayNewMusic(type));
}

void Music::Stop() {
  if (engine::AudioSource* source = audioSource.Get()) source->Stop();
}

engine::Routine Music::PlayNewMusic(Type type) {
  // From volume 1 the steps are 0.8, 0.6, 0.4, 0.2 and about 0, each followed by a 0.1 s wait. The
  // 0.1 threshold ends the loop despite float rounding.
  while (audioSource && audioSource->Volume() >= 0.1f) {
    audioSource->SetVolume(audioSource->Volume() - 0.2f);
    co_await engine::WaitForSeconds{0.1f};
  }
  // Fetched again because the source may have gone during the waits.
  engine::AudioSource* source = audioSource.Get();
  if (!source) co_return;
  source->Stop();
  currentType = type;
  source->SetClip(ClipAt(musicClips, static_cast<int>(type), "Music.Play"));
  // The flag is read after the fade, so music turned off meanwhile stays silent. The type and clip
  // are set anyway, ready for UpdateSetting to start them.
  if (IsEnabled() && source->Clip()) source->Play();
  source->SetVolume(1);
}

// ---- Sound ----

void Sound::Awake() { instance = this; }

// Applies the saved flag to the sources at startup.
void Sound::Start() { UpdateSetting(); }

bool Sound::IsEnabled() { return engine::PlayerPrefs::GetInt("sound_enabled", 1) == 1; }

void Sound::SetEnabled(bool enabled) {
  engine::PlayerPrefs::SetInt("sound_enabled", enabled ? 1 : 0);
  UpdateSetting();
}

void Sound::UpdateSetting() {
  bool mute = !IsEnabled();
  if (auto* s = audioSource.Get()) s->SetMute(mute);
  if (auto* s = loopAudioSource.Get()) s->SetMute(mute);
}

void Sound::Play(engine::AudioClip* clip) {
  engine::AudioSource* source = audioSource.Get();
  if (!source) {
    engine::Log::Error("Sound.Play: the sound player has no audio source; nothing is played. Set audioSource.");
    return;
  }
  if (clip) source->PlayOneShot(clip);
}

// The caller's own source may not be one that UpdateSetting mutes, so the flag is tested here.
void Sound::Play(engine::AudioSource* source) {
  if (IsEnabled() && source) source->Play();
}

void Sound::Play(Others type, float volume) {
  engine::AudioSource* source = audioSource.Get();
  if (!source) {
    engine::Log::Error("Sound.Play: the sound player has no audio source; nothing is played. Set audioSource.");
    return;
  }
  source->SetVolume(volume);
  if (auto* clip = ClipAt(otherClips, static_cast<int>(type), "Sound.Play")) source->PlayOneShot(clip);
}

void Sound::PlayButton(Button type) {
  engine::AudioSource* source = audioSource.Get();
  if (!source) {
    engine::Log::Error("Sound.PlayButton: the sound player has no audio source; nothing is played. Set audioSource.");
    return;
  }
  if (auto* clip = ClipAt(buttonClips, static_cast<int>(type), "Sound.PlayButton")) source->PlayOneShot(clip);
}

void Sound::PlayLooping(Others type, float volume) {
  engine::AudioSource* source = loopAudioSource.Get();
  if (!source) {
    engine::Log::Error("Sound.PlayLooping: the sound player has no loop source; nothing is played. Set loopAudioSource.");
    return;
  }
  source->SetVolume(volume);
  if (auto* clip = ClipAt(otherClips, static_cast<int>(type), "Sound.PlayLooping")) source->PlayOneShot(clip);
}

void Sound::StopLooping() {
  if (auto* s = loopAudioSource.Get()) s->Stop();
}

}  // namespace tresk

ENGINE_REGISTER_ENUM(tresk::Music::Type, "tresk.Music.Type") {
  e.NotForScripts();  // the kit is for scenes only
  e.Value("None", tresk::Music::Type::None).Value("MainMusic", tresk::Music::Type::MainMusic);
}

ENGINE_REGISTER_CLASS(tresk::Music, "tresk.Music") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &tresk::Music::instance);
  c.Field("audioSource", &tresk::Music::audioSource);
  c.Field("musicClips", &tresk::Music::musicClips);
  c.Field("currentType", &tresk::Music::currentType);
  c.Method("Stop", &tresk::Music::Stop);
}

ENGINE_REGISTER_CLASS(tresk::Sound, "tresk.Sound") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &tresk::Sound::instance);
  c.Field("audioSource", &tresk::Sound::audioSource);
  c.Field("loopAudioSource", &tresk::Sound::loopAudioSource);
  c.Field("buttonClips", &tresk::Sound::buttonClips);
  c.Field("otherClips", &tresk::Sound::otherClips);
  // Bound to the overload without arguments, under the shorter name.
  c.Method("PlayButton", &tresk::Sound::PlayDefaultButton);
  c.Method("StopLooping", &tresk::Sound::StopLooping);
}
