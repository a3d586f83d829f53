/*
 * Turns the set of enabled listeners into the mixer's master gain. Enabling, disabling and setting
 * the volume each end in Apply, which sends the volume while some listener is enabled and 0
 * otherwise. The list and the volume live in one static that starts afresh when the engine's epoch
 * changes.
 */
#include "engine/audio/audio_listener.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {

// The enabled listeners of the running engine, in the order they were enabled.
struct Listeners {
  std::uint64_t epoch = 0;
  std::vector<Ref<AudioListener>> enabled;
  float volume = 1;

  static Listeners& Get() {
    static Listeners l;
    if (l.epoch != Engine::Epoch()) {
      l.epoch = Engine::Epoch();
      l.enabled.clear();
      l.volume = 1;
    }
    // Refs that test empty are dropped on every access, so Current can take the front one as it
    // is.
    std::erase_if(l.enabled, [](const Ref<AudioListener>& r) { return !r; });
    return l;
  }
};

}  // namespace

AudioListener* AudioListener::Current() {
  auto& l = Listeners::Get();
  return l.enabled.empty() ? nullptr : l.enabled.front().Get();
}

float AudioListener::Volume() { return Listeners::Get().volume; }

void AudioListener::SetVolume(float volume) {
  // NaN is tested first because clamp would let it through.
  Listeners::Get().volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  Apply();
}

void AudioListener::Apply() { AudioMixer::Get().SetMasterGain(Current() ? Volume() : 0.0f); }

void AudioListener::OnEnable() {
  auto& l = Listeners::Get();
  l.enabled.emplace_back(this);
  // Exactly 2, so a third listener logs nothing more.
  if (l.enabled.size() == 2) {
    Log::Warning("There are 2 audio listeners in the scene ('" + l.enabled[0]->Name() + "' and '" + Name() +
                 "'); only the first hears. Keep exactly one enabled audio listener.");
  }
  Apply();
}

void AudioListener::OnDisable() {
  auto& l = Listeners::Get();
  std::erase_if(l.enabled, [this](const Ref<AudioListener>& r) { return r.Get() == this; });
  Apply();
}

void AudioListener::LateUpdate() { AudioMixer::Get().Sync(); }

ENGINE_REGISTER_CLASS(AudioListener, "AudioListener") {
  c.Base<Component>().Factory();
  c.StaticProperty("volume", &AudioListener::Volume, &AudioListener::SetVolume);
}

}  // namespace engine
