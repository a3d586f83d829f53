/*
 * Plays music, one-shot sounds and one pausable long sound for the scripts. PlayMusic, PlaySound
 * and PlayLongSound first read their switch, then settle the music source, then load the clip; the
 * playing itself happens in the load callback. The music methods run CheckAudioSource before they
 * touch the music source, since a scene change or a script may have destroyed it. One-shots are
 * not remembered: StopSound finds them again by object name and clip name, so the name given to a
 * clip on loading matters.
 */
#include "script_api/lua_audio_player.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "content/resource_manager.h"
#include "engine/assets/asset.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/reflect/type_registry.h"

namespace {

// The engine's own PlayClipAtPoint gives its temporary object this name; nothing here sets it, so
// the two must agree or StopSound and CheckAudioSource stop recognising one-shots.
constexpr const char* kOneShotName = "One shot audio";
constexpr const char* kLongSoundName = "LongSoundAS";
constexpr const char* kMusicName = "AudioSource";

// A stored value other than 0 reads as on, so 2 counts as on just like 1.
bool Switch(const std::string& key) { return engine::PlayerPrefs::GetInt(key, 1) != 0; }

// A source whose object is alive and not about to be destroyed at the end of this frame.
bool Lasting(const engine::AudioSource* s) { return s && !s->GetGameObject()->IsDestroyRequested(); }

// The active audio sources of the loaded scenes, in scene order, collected before anything
// is changed.
std::vector<engine::Ref<engine::AudioSource>> ActiveSources() {
  // Held as Refs, not raw pointers: a source destroyed while a caller walks the list then reads as
  // null and can be skipped.
  std::vector<engine::Ref<engine::AudioSource>> out;
  for (engine::AudioSource* s : engine::FindObjectsOfType<engine::AudioSource>()) out.emplace_back(s);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Switches

void LuaAudioPlayer::SetMusicEnable(bool enable) { engine::PlayerPrefs::SetInt(isEnableMusic, enable ? 1 : 0); }

bool LuaAudioPlayer::GetMusicEnableState() { return Switch(isEnableMusic); }

void LuaAudioPlayer::SetSoundEnbale(bool enbale) { engine::PlayerPrefs::SetInt(isEnableSound, enbale ? 1 : 0); }

bool LuaAudioPlayer::GetSoundEnableState() { return Switch(isEnableSound); }

// ---------------------------------------------------------------------------------------------
// The music source

void LuaAudioPlayer::CheckAudioSource() {
  // Once found the source is kept; a destroyed one reads as none and is found or made again.
  if (_isAudioSourceExits && Lasting(_audioSource.Get())) return;
  engine::AudioSource* found = nullptr;
  // May be null; that matches nothing below, because Lasting has already rejected null sources.
  // The pointer test still recognises the long sound if its object was renamed.
  engine::AudioSource* long_sound = _longSoundAudioSource.Get();
  for (const auto& ref : ActiveSources()) {
    engine::AudioSource* s = ref.Get();
    if (!Lasting(s) || s == long_sound) continue;
    const std::string& name = s->GetGameObject()->Name();
    // The service's own sources: one-shots go within seconds, the long sound with its scene.
    if (name == kOneShotName || name == kLongSoundName) continue;
    found = s;
    break;
  }
  if (found) {
    // An adopted scene source is made persistent with its whole object, so the music outlives the
    // scene it came from. Its other settings stay as the scene set them; the spatial blend of 1 is
    // given only to a source made here.
    engine::DontDestroyOnLoad(found->GetGameObject());
  } else {
    engine::GameObject* go = engine::GameObject::Create(kMusicName);
    go->GetTransform()->SetLocalPosition({0, 0, 0});
    engine::DontDestroyOnLoad(go);
    found = go->AddComponent<engine::AudioSource>();
    found->SetSpatialBlend(1.0f);
  }
  _audioSource = engine::Ref<engine::AudioSource>(found);
  // Set once and not cleared in this code; the Lasting test at the top is what notices a lost
  // source.
  _isAudioSourceExits = true;
}

// Only reads the reference: unlike the music methods it neither searches for a source nor makes
// one.
engine::AudioSource* LuaAudioPlayer::MusicSource() { return _audioSource.Get(); }

engine::AudioSource* LuaAudioPlayer::LongSoundSource() { return _longSoundAudioSource.Get(); }

// ---------------------------------------------------------------------------------------------
// Music

void LuaAudioPlayer::PlayMusic(const std::string& audioPath) {
  // The switch is read before loading, so no clip is loaded while music is off.
  if (!GetMusicEnableState()) return;
  CheckAudioSource();
  GetAudioClip(audioPath, [](std::shared_ptr<AssetOperation> op) {
    auto* clip = dynamic_cast<engine::AudioClip*>(op ? op->asset() : nullptr);
    // The source may have gone while the clip loaded.
    CheckAudioSource();
    engine::AudioSource* source = _audioSource.Get();
    if (!source) return;
    // Clips are compared by pointer. Only a source that holds this very clip and reports playing
    // is left alone; the same clip on a source that is not playing is set up again and started.
    if (!source->Clip() || source->Clip() != clip || !source->IsPlaying()) {
      source->SetClip(clip);
      source->SetPlayOnAwake(true);
      source->SetLoop(true);
      source->Play();
    }
  });
}

// Pause, resume, stop, volume and mute ignore the music switch, and through CheckAudioSource they
// may adopt or create a source as a side effect, even when no music was ever played.
void LuaAudioPlayer::PauseMusic() {
  CheckAudioSource();
  if (auto* s = _audioSource.Get()) s->Pause();
}

void LuaAudioPlayer::ResumeMusic() {
  CheckAudioSource();
  if (auto* s = _audioSource.Get()) s->Play();
}

void LuaAudioPlayer::StopMusic() {
  CheckAudioSource();
  if (auto* s = _audioSource.Get()) s->Stop();
}

void LuaAudioPlayer::AdjustVolume(float volume) {
  CheckAudioSource();
  if (auto* s = _audioSource.Get()) s->SetVolume(volume);
}

float LuaAudioPlayer::GetVolume() {
  CheckAudioSource();
  auto* s = _audioSource.Get();
  // 0 stands for "no source" as well as for a source turned down to 0.
  return s ? s->Volume() : 0.0f;
}

void LuaAudioPlayer::Mute() {
  CheckAudioSource();
  if (auto* s = _audioSource.Get()) s->SetMute(!s->Mute());
}

// ---------------------------------------------------------------------------------------------
// Sounds

std::string LuaAudioPlayer::ClipNameOf(const std::string& audioPath) {
  // "Audio/Sfx/click.wav" has its last slash at index 9, so the name is substr(10), "click.wav";
  // the extension stays. A key without a slash is returned whole, and one that ends in a slash
  // gives an empty name.
  std::size_t slash = audioPath.rfind('/');
  return slash == std::string::npos ? audioPath : audioPath.substr(slash + 1);
}

engine::AudioClip* LuaAudioPlayer::LoadedClip(const std::shared_ptr<AssetOperation>& op, const char* member,
                                              const std::string& audioPath) {
  // A missing operation, an operation without an asset and an asset of another type all give null
  // here and end in the exception below.
  auto* clip = dynamic_cast<engine::AudioClip*>(op ? op->asset() : nullptr);
  if (!clip) {
    // Raised into the asset cache, which logs it with the key; nothing plays.
    throw std::runtime_error(std::string("LuaAudioPlayer.") + member + ": no audio clip was loaded for '" + audioPath +
                             "'" + (op && !op->error().empty() ? " (" + op->error() + ")" : std::string()) +
                             "; check the asset key");
  }
  // Renamed before it is played, because StopSound compares this name with its argument.
  clip->SetName(ClipNameOf(audioPath));
  return clip;
}

void LuaAudioPlayer::PlayClipAtPoint(engine::AudioClip* clip, engine::Vector3 position, float volume) {
  // Scripts can call this directly, so a null clip is logged and dropped instead of thrown as in
  // LoadedClip.
  if (!clip) {
    engine::Log::Error("LuaAudioPlayer.PlayClipAtPoint was called with no audio clip; pass a loaded clip.");
    return;
  }
  engine::AudioSource* source = engine::AudioSource::PlayClipAtPoint(clip, position, volume);
  if (source) source->SetSpatialBlend(0.0f);
}

void LuaAudioPlayer::PlaySound(const std::string& audioPath) {
  if (!GetSoundEnableState()) return;
  // The source is not used for the sound itself; the call just makes sure that a music source
  // exists.
  CheckAudioSource();
  // The path is captured by value, so the callback does not depend on the caller's string staying
  // alive.
  GetAudioClip(audioPath, [audioPath](std::shared_ptr<AssetOperation> op) {
    engine::AudioClip* clip = LoadedClip(op, "PlaySound", audioPath);
    PlayClipAtPoint(clip, {0, 0, 0}, 1.0f);
  });
}

void LuaAudioPlayer::StopSound(const std::string& audioClipName) {
  for (const auto& ref : ActiveSources()) {
    engine::AudioSource* s = ref.Get();
    if (!s || s->GetGameObject()->Name() != kOneShotName) continue;
    engine::AudioClip* clip = s->Clip();
    // The whole name must match, extension included: after PlaySound("Sfx/click.wav"), "click.wav"
    // stops it and "click" does not.
    if (!clip || clip->Name() != audioClipName) continue;
    // Destroy takes effect at the end of the frame, so Stop is what silences the sound at once.
    s->Stop();
    engine::Destroy(s->GetGameObject());
  }
}

void LuaAudioPlayer::PlayLongSound(const std::string& audioPath, float volume) {
  if (!GetSoundEnableState()) return;
  CheckAudioSource();
  GetAudioClip(audioPath, [audioPath, volume](std::shared_ptr<AssetOperation> op) {
    // Throws before anything is changed, so a failed load leaves a long sound that is already
    // playing untouched.
    engine::AudioClip* clip = LoadedClip(op, "PlayLongSound", audioPath);
    // The object is not made persistent. When its scene takes it away the reference reads as none,
    // and the next long sound makes a new one.
    if (!_longSoundAudioSource) {
      engine::GameObject* go = engine::GameObject::Create(kLongSoundName);
      go->GetTransform()->SetPosition({0, 0, 0});
      _longSoundAudioSource = engine::Ref<engine::AudioSource>(go->AddComponent<engine::AudioSource>());
    }
    engine::AudioSource* source = _longSoundAudioSource.Get();
    source->SetClip(clip);
    source->SetSpatialBlend(0.0f);
    source->SetVolume(volume);
    source->Play();
  });
}

void LuaAudioPlayer::StopLongSound() {
  if (auto* s = _longSoundAudioSource.Get()) s->Stop();
}

void LuaAudioPlayer::PauseLongSound() {
  if (auto* s = _longSoundAudioSource.Get()) s->Pause();
}

void LuaAudioPlayer::UnPauseLongSound() {
  if (auto* s = _longSoundAudioSource.Get()) s->UnPause();
}

void LuaAudioPlayer::StopAllSound() {
  engine::AudioSource* long_sound = _longSoundAudioSource.Get();
  for (const auto& ref : ActiveSources()) {
    engine::AudioSource* s = ref.Get();
    if (!s) continue;
    // Pausing keeps the long sound's position for ResumeAllSound. The music source falls in the
    // other branch and is stopped too, as are sources that do not belong to this service.
    if (s == long_sound) {
      s->Pause();
    } else {
      s->Stop();
    }
  }
}

void LuaAudioPlayer::ResumeAllSound() { UnPauseLongSound(); }

// ---------------------------------------------------------------------------------------------
// Loading

void LuaAudioPlayer::GetAudioClip(const std::string& audioPath, AssetOperation::Callback onLoadCompleted) {
  ResourceManager* rm = ResourceManager::Instance();
  // On this path onLoadCompleted is not called at all, so a caller must not count on it for
  // clean-up.
  if (!rm) {
    engine::Log::Error("LuaAudioPlayer: '" + audioPath +
                       "' cannot be loaded because the asset cache is gone (the app is quitting).");
    return;
  }
  rm->LoadAssetAsync(audioPath, engine::TypeRegistry::Get().Of<engine::AudioClip>(), std::move(onLoadCompleted), true);
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(LuaAudioPlayer, "LuaAudioPlayer") {
  // The strings are the names scripts call, so a changed spelling here, "SetSoundEnbale" included,
  // breaks the scripts that use it.
  c.StaticMethod("SetMusicEnable", [](bool enable) { LuaAudioPlayer::SetMusicEnable(enable); });
  c.StaticMethod("GetMusicEnableState", [] { return LuaAudioPlayer::GetMusicEnableState(); });
  c.StaticMethod("SetSoundEnbale", [](bool enbale) { LuaAudioPlayer::SetSoundEnbale(enbale); });
  c.StaticMethod("GetSoundEnableState", [] { return LuaAudioPlayer::GetSoundEnableState(); });
  c.StaticMethod("PlayMusic", [](std::string path) { LuaAudioPlayer::PlayMusic(path); });
  c.StaticMethod("PauseMusic", [] { LuaAudioPlayer::PauseMusic(); });
  c.StaticMethod("ResumeMusic", [] { LuaAudioPlayer::ResumeMusic(); });
  c.StaticMethod("StopMusic", [] { LuaAudioPlayer::StopMusic(); });
  c.StaticMethod("PlayClipAtPoint", [](engine::AudioClip* clip, engine::Vector3 position, float volume) {
    LuaAudioPlayer::PlayClipAtPoint(clip, position, volume);
  });
  c.StaticMethod("PlaySound", [](std::string path) { LuaAudioPlayer::PlaySound(path); });
  c.StaticMethod("StopSound", [](std::string name) { LuaAudioPlayer::StopSound(name); });
  c.StaticMethod("PlayLongSound", [](std::string path, float volume) { LuaAudioPlayer::PlayLongSound(path, volume); });
  c.StaticMethod("StopLongSound", [] { LuaAudioPlayer::StopLongSound(); });
  c.StaticMethod("PauseLongSound", [] { LuaAudioPlayer::PauseLongSound(); });
  c.StaticMethod("UnPauseLongSound", [] { LuaAudioPlayer::UnPauseLongSound(); });
  c.StaticMethod("StopAllSound", [] { LuaAudioPlayer::StopAllSound(); });
  c.StaticMethod("ResumeAllSound", [] { LuaAudioPlayer::ResumeAllSound(); });
  c.StaticMethod("AdjustVolume", [](float volume) { LuaAudioPlayer::AdjustVolume(volume); });
  c.StaticMethod("GetVolume", [] { return LuaAudioPlayer::GetVolume(); });
  c.StaticMethod("Mute", [] { LuaAudioPlayer::Mute(); });
  c.StaticMethod("GetAudioClip", [](std::string path, AssetOperation::Callback onLoadCompleted) {
    LuaAudioPlayer::GetAudioClip(path, std::move(onLoadCompleted));
  });
}
