/*
 * Keeps a source's own record of what it plays, timed by the engine's clock, and steers the
 * matching mixer voices. A position is the time now less the start time, so the mixer is never
 * asked for one. Methods that depend on what still sounds call Prune first, which forgets entries
 * whose length has passed. main_ counts only while has_main_ is true, and paused_ covers the main
 * clip and the one-shots together.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {
AudioMixer& Mixer() { return AudioMixer::Get(); }

double LengthOf(const AudioClip& clip) {
  const auto& s = clip.SampleData();
  // A clip without a valid frequency gets length 0, which Play and PlayOneShot treat as nothing to
  // play.
  return s->frequency > 0 ? static_cast<double>(s->Frames()) / s->frequency : 0.0;
}
}  // namespace

// StopAll may already have run on disable or destroy; it leaves no entries behind, so running it
// again does nothing.
AudioSource::~AudioSource() { StopAll(); }

double AudioSource::Now() const { return engine::Time::RealtimeSinceStartup(); }

// While paused the clock runs on, so the position comes from the stored value instead.
double AudioSource::PositionOf(const Playing& p) const { return paused_ ? p.paused_at : Now() - p.start; }

bool AudioSource::Sounds(const Playing& p, bool loop) const {
  return loop ? p.length > 0 : PositionOf(p) < p.length;
}

// The play records are mutable so that const queries such as IsPlaying and Time can drop ended
// entries.
void AudioSource::Prune() const {
  // The mixer drops a voice that ran out by itself; here the source only forgets it.
  if (has_main_ && !Sounds(main_, loop_)) has_main_ = false;
  std::erase_if(one_shots_, [this](const Playing& p) { return !Sounds(p, false); });
}

void AudioSource::StopAll() {
  if (has_main_) Mixer().Stop(main_.voice);
  for (const Playing& p : one_shots_) Mixer().Stop(p.voice);
  has_main_ = false;
  one_shots_.clear();
  paused_ = false;
}

void AudioSource::PushGain() {
  // One-shots keep their own scale, so volume 0.5 with scale 2 gives gain 1. Mute sends 0 but
  // leaves the records alone, so playback time goes on.
  if (has_main_) Mixer().SetGain(main_.voice, Gain(1));
  for (const Playing& p : one_shots_) Mixer().SetGain(p.voice, Gain(p.scale));
}

// ---------------------------------------------------------------------------------------------
// Settings

void AudioSource::SetClip(AudioClip* clip) {
  // The second test matters when both are null: the call then goes on and still stops a main
  // voice.
  if (clip == clip_.Get() && clip_) return;
  if (has_main_) Mixer().Stop(main_.voice);
  has_main_ = false;
  clip_ = Ref<AudioClip>(clip);
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  PushGain();
}

void AudioSource::SetMute(bool mute) {
  mute_ = mute;
  PushGain();
}

void AudioSource::SetLoop(bool loop) {
  // Runs with the old loop_ value, so switching the loop on does not bring back a clip that has
  // already ended.
  Prune();
  // A looping position grows past the length. At 5 s into a 2 s clip, at becomes 1 and one second
  // is left to play; without this the clip would count as ended at once.
  if (has_main_ && loop_ && !loop && main_.length > 0) {
    // Go on from where the loop is now, to the clip's end.
    double at = std::fmod(PositionOf(main_), main_.length);
    if (paused_) {
      main_.paused_at = at;
    } else {
      main_.start = Now() - at;
    }
  }
  loop_ = loop;
  if (has_main_) Mixer().SetLoop(main_.voice, loop);
}

void AudioSource::SetSpatialBlend(float blend) { spatial_blend_ = std::isnan(blend) ? 0.0f : std::clamp(blend, 0.0f, 1.0f); }

void AudioSource::SetPriority(int priority) { priority_ = std::clamp(priority, 0, 256); }

// ---------------------------------------------------------------------------------------------
// Playing

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) {
    Log::Warning("Can not play a disabled audio source ('" + Name() +
                 "'): enable the component and activate its object first.");
    return;
  }
  AudioClip* clip = clip_.Get();
  // Clearing paused_ alone would leave the one-shots' voices paused and their start times stale.
  // Leaving it set would make the new main clip read its position from paused_at.
  UnPause();  // one-shots go on
  if (has_main_) Mixer().Stop(main_.voice);
  has_main_ = false;
  if (!clip) return;
  main_ = Playing{};
  main_.length = LengthOf(*clip);
  main_.start = Now();
  if (main_.length <= 0) return;  // ends at once
  main_.voice = Mixer().Start(clip->SampleData(), Gain(1), loop_);
  has_main_ = true;
}

void AudioSource::PlayOneShot(AudioClip* clip, float volume_scale) {
  if (!clip) {
    Log::Error("PlayOneShot was called with no audio clip ('" + Name() + "'): pass a loaded clip.");
    return;
  }
  if (!IsActiveAndEnabled()) {
    Log::Warning("Can not play a disabled audio source ('" + Name() +
                 "'): enable the component and activate its object first.");
    return;
  }
  // Drops ended one-shots here, so repeated calls do not pile up records.
  Prune();
  Playing p;
  p.length = LengthOf(*clip);
  // Unlike the volume, the scale has no upper limit; negative values become 0.
  p.scale = std::isnan(volume_scale) ? 0.0f : std::max(volume_scale, 0.0f);
  // On a paused source paused_at stays 0, so the position holds at 0 until UnPause sets the start
  // to that moment.
  p.start = Now();
  if (p.length <= 0) return;
  // On a paused source the one-shot waits for UnPause.
  p.voice = Mixer().Start(clip->SampleData(), Gain(p.scale), false, paused_);
  one_shots_.push_back(p);
}

void AudioSource::Pause() {
  // Ended clips go first, so pausing a source that has fallen silent leaves paused_ false and a
  // later one-shot is not held back.
  Prune();
  // A second Pause must not recompute paused_at, or the time spent paused would count as played.
  if (paused_ || (!has_main_ && one_shots_.empty())) return;
  const double now = Now();
  if (has_main_) {
    main_.paused_at = now - main_.start;
    Mixer().SetPaused(main_.voice, true);
  }
  for (Playing& p : one_shots_) {
    p.paused_at = now - p.start;
    Mixer().SetPaused(p.voice, true);
  }
  paused_ = true;
}

void AudioSource::UnPause() {
  if (!paused_) return;
  // Start times move forward by the length of the pause. Started at 10 and paused at 13, paused_at
  // is 3; resumed at 20, start becomes 17 and the position is 3 again.
  const double now = Now();
  if (has_main_) {
    main_.start = now - main_.paused_at;
    Mixer().SetPaused(main_.voice, false);
  }
  for (Playing& p : one_shots_) {
    p.start = now - p.paused_at;
    Mixer().SetPaused(p.voice, false);
  }
  paused_ = false;
}

void AudioSource::Stop() { StopAll(); }

bool AudioSource::IsPlaying() const {
  Prune();
  return !paused_ && (has_main_ || !one_shots_.empty());
}

float AudioSource::Time() const {
  Prune();
  if (!has_main_) return 0.0f;
  double at = PositionOf(main_);
  // Wraps the growing position into the clip: 7 s into a 3 s loop reads as 1.
  if (loop_ && main_.length > 0) at = std::fmod(at, main_.length);
  return static_cast<float>(at);
}

void AudioSource::SetTime(float seconds) {
  Prune();
  if (!has_main_) return;
  // The source's clock and the mixer's voice keep separate positions, so both are moved to the
  // same t below.
  double t = std::isnan(seconds) ? 0.0 : std::clamp(static_cast<double>(seconds), 0.0, main_.length);
  if (paused_) {
    main_.paused_at = t;
  } else {
    main_.start = Now() - t;
  }
  Mixer().Seek(main_.voice, t);
}

AudioSource* AudioSource::PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume) {
  if (!clip) {
    Log::Error("PlayClipAtPoint was called with no audio clip: pass a loaded clip.");
    return nullptr;
  }
  GameObject* go = GameObject::Create("One shot audio");
  go->GetTransform()->SetPosition(position);
  auto* source = go->AddComponent<AudioSource>();
  source->SetClip(clip);
  source->SetSpatialBlend(1.0f);
  source->SetVolume(volume);
  source->Play();
  // The delay counts scaled time while audio runs in real time. At time scale 2 a 3 s clip waits 6
  // scaled seconds, which pass in 3 real ones. The floor keeps the delay above 0 at time scale 0.
  // The scale is read once, so later changes to it shift the moment of destruction.
  Destroy(go, clip->Length() * std::max(engine::Time::GetTimeScale(), 0.01f));
  return source;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void AudioSource::OnEnable() {
  if (play_on_awake_ && clip_) Play();
}

void AudioSource::OnDisable() { StopAll(); }

void AudioSource::OnDestroy() { StopAll(); }

// ---------------------------------------------------------------------------------------------
// Registration

namespace {
// A field that scene files read and write, through the class's setter.
template <class G, class S>
void SettingField(ClassBuilder<AudioSource>& c, std::string name, G getter, S setter) {
  using R = std::remove_cvref_t<decltype(std::invoke(getter, std::declval<AudioSource&>()))>;
  // R is the getter's plain return type and picks the conversion both ways. Since loading goes
  // through the setter, a volume of 3 in a scene file becomes 1.
  PropertyInfo p;
  p.name = std::move(name);
  p.is_field = true;
  p.type = ValueTraits<R>::Desc();
  p.get = [getter](Object* self) { return ValueTraits<R>::To(std::invoke(getter, detail::SelfAs<AudioSource>(self))); };
  p.set = [setter](Object* self, const Value& v) {
    std::invoke(setter, detail::SelfAs<AudioSource>(self), ValueTraits<R>::From(v));
  };
  c.Info().AddProperty(std::move(p));
}
}  // namespace

ENGINE_REGISTER_CLASS(AudioSource, "AudioSource") {
  c.Base<Component>().Factory();
  SettingField(c, "clip", &AudioSource::Clip, &AudioSource::SetClip);
  SettingField(c, "volume", &AudioSource::Volume, &AudioSource::SetVolume);
  SettingField(c, "mute", &AudioSource::Mute, &AudioSource::SetMute);
  SettingField(c, "loop", &AudioSource::Loop, &AudioSource::SetLoop);
  SettingField(c, "playOnAwake", &AudioSource::PlayOnAwake, &AudioSource::SetPlayOnAwake);
  SettingField(c, "spatialBlend", &AudioSource::SpatialBlend, &AudioSource::SetSpatialBlend);
  SettingField(c, "priority", &AudioSource::Priority, &AudioSource::SetPriority);
  c.Property("isPlaying", &AudioSource::IsPlaying);
  c.Property("time", &AudioSource::Time, &AudioSource::SetTime);
  c.Method("Play", &AudioSource::Play);
  c.Method("Pause", &AudioSource::Pause);
  c.Method("UnPause", &AudioSource::UnPause);
  c.Method("Stop", &AudioSource::Stop);
  // A member pointer carries no default arguments, so each argument count gets its own lambda;
  // PlayClipAtPoint below does the same.
  c.Method("PlayOneShot", [](AudioSource& self, AudioClip* clip) { self.PlayOneShot(clip); });
  c.Method("PlayOneShot", [](AudioSource& self, AudioClip* clip, float scale) { self.PlayOneShot(clip, scale); });
  c.StaticMethod("PlayClipAtPoint", [](AudioClip* clip, Vector3 position) {
    return AudioSource::PlayClipAtPoint(clip, position);
  });
  c.StaticMethod("PlayClipAtPoint", [](AudioClip* clip, Vector3 position, float volume) {
    return AudioSource::PlayClipAtPoint(clip, position, volume);
  });
}

}  // namespace engine
