#pragma once
// An audio source: plays its clip (and overlapping one-shots) through the mixer.
//
// Time is the engine's real time (Time::RealtimeSinceStartup): the time scale does not touch
// audio, and tests step frames by hand. Everything said in a frame happens at that frame's time.
// - Play() starts the clip from its beginning (also when paused); Pause() keeps the position,
//   UnPause() goes on from it; Stop() ends the clip and every one-shot.
// - IsPlaying() is true from Play() until the clip's length has passed (never ends when looping),
//   or while a one-shot still sounds; false while paused. A clip of length 0 ends at once.
// - Time() is the position in the clip, in seconds (kept by Pause, 0 when stopped).
// - PlayOneShot() plays another clip over whatever plays, at volume x volumeScale; one-shots
//   follow Pause, UnPause, Stop, the volume and mute, not the loop.
// - Disabling the source (or deactivating its object) stops it; enabling it again plays the clip
//   when play-on-awake is on, as on creation. Destroying it stops its voices.
// - Spatial blend and priority are stored for the scripts and scene files; the mixer does not
//   use them (every source is heard flat, whatever its position).

#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/audio/audio_mixer.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

class AudioSource : public Component {
 public:
  ~AudioSource() override;

  AudioClip* Clip() const { return clip_.Get(); }
  // A new clip stops the one that plays (one-shots go on).
  void SetClip(AudioClip* clip);
  float Volume() const { return volume_; }
  void SetVolume(float volume);  // clamped to 0..1
  bool Mute() const { return mute_; }
  void SetMute(bool mute);
  bool Loop() const { return loop_; }
  void SetLoop(bool loop);
  bool PlayOnAwake() const { return play_on_awake_; }
  void SetPlayOnAwake(bool on) { play_on_awake_ = on; }
  float SpatialBlend() const { return spatial_blend_; }
  void SetSpatialBlend(float blend);  // clamped to 0..1
  int Priority() const { return priority_; }
  void SetPriority(int priority);  // clamped to 0..256

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  void PlayOneShot(AudioClip* clip, float volume_scale = 1.0f);
  bool IsPlaying() const;
  float Time() const;
  // Moves the clip's position (clamped to its length) while it plays or is paused.
  void SetTime(float seconds);

  // Plays `clip` once on a new object "One shot audio" at `position` (spatial blend 1), which is
  // destroyed once the clip is over: after clip length x max(time scale, 0.01) of scaled time.
  // None (with an error) for no clip.
  static AudioSource* PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume = 1.0f);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Playing {
    AudioMixer::VoiceId voice = 0;
    double start = 0;   // real time at which position 0 played
    double length = 0;  // seconds
    float scale = 1;    // one-shots: volumeScale
    double paused_at = 0;
  };
  double Now() const;
  double PositionOf(const Playing& p) const;
  bool Sounds(const Playing& p, bool loop) const;
  void Prune() const;  // forgets what has ended
  float Gain(float scale) const { return mute_ ? 0.0f : volume_ * scale; }
  void PushGain();
  void StopAll();

  Ref<AudioClip> clip_;
  float volume_ = 1;
  bool mute_ = false;
  bool loop_ = false;
  bool play_on_awake_ = true;
  float spatial_blend_ = 0;
  int priority_ = 128;

  mutable bool has_main_ = false;
  mutable Playing main_;
  mutable std::vector<Playing> one_shots_;
  bool paused_ = false;
};

}  // namespace engine
