#pragma once
// The mixer: sums every playing voice into 44.1 kHz stereo float frames.
//
// Voices are what audio sources play (engine/audio/audio_source.h): a clip's samples, a gain, a
// loop flag, paused or not. The main thread starts, changes and stops them; the output side pulls
// frames with Fill(), which is safe from any thread (a sound device's callback).
//
// Output. With no device attached (headless, tests) the null device pulls: it owes the frames of
// the engine's real time since start (Time::RealtimeSinceStartup, not capped), and renders them
// before each change of a voice, whenever a test reads its output and in the late update of an
// enabled listener, so a change made in a frame takes effect at that frame's time, to the sample.
// Voices that nobody hears (gain 0) are moved on without being summed. The frames it renders are kept (the last
// kCaptureSeconds of them) for tests to read. A device backend calls AttachDevice() and then
// pulls with Fill() from its own thread; the null device stands still meanwhile.
//
// The sum is limited to full scale: below kLimiterKnee it passes as it is, above it bends smoothly
// towards 1 (a soft clip of the sum, not a cut of each voice), so the output never leaves [-1, 1].
//
// While the app is paused (Application::IsPaused) the output is silence and what plays moves on
// unheard, as the engine's real time does; on resume it is heard again from where it has got to.
//
// A new engine starts a new run: the voices and the null device's output of the previous one are
// dropped when the new one first uses the mixer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/assets/asset.h"

namespace engine {

class AudioMixer {
 public:
  static constexpr int kChannels = 2;
  static constexpr int kSampleRate = 44100;
  static constexpr int kCaptureSeconds = 30;
  // Where the limiter starts to bend the sum.
  static constexpr float kLimiterKnee = 0.9f;

  using VoiceId = std::uint64_t;  // 0 is no voice

  // The process's mixer.
  static AudioMixer& Get();

  // --- Pull (any thread) ---------------------------------------------------------------------
  // Writes `frames` stereo frames (2 * frames floats, left then right) of the sum of what plays
  // and advances every voice by as much. Voices that reach their end are dropped.
  void Fill(float* out, std::size_t frames);

  // --- Output (main thread) ------------------------------------------------------------------
  // While a device is attached it pulls; the null device renders nothing.
  void AttachDevice();
  void DetachDevice();
  bool HasDevice() const;
  // The null device renders up to the engine's real time now.
  void Sync();
  // The frames the null device rendered since the last take (interleaved stereo; at most the
  // last kCaptureSeconds), after a Sync.
  std::vector<float> TakeOutput();
  // Frames the null device has rendered in this run.
  std::int64_t RenderedFrames();

  // --- Voices (main thread) ------------------------------------------------------------------
  // Starts playing `samples` from `start_seconds` (the null device first catches up, so the voice
  // starts at the current frame's time). None (0) for no samples.
  VoiceId Start(std::shared_ptr<const AudioSamples> samples, float gain, bool loop, bool paused = false,
                double start_seconds = 0);
  void Stop(VoiceId id);
  void SetPaused(VoiceId id, bool paused);
  void SetGain(VoiceId id, float gain);
  void SetLoop(VoiceId id, bool loop);
  void Seek(VoiceId id, double seconds);
  // The listener's gain, applied to every voice: 0 when no listener hears.
  void SetMasterGain(float gain);
  float MasterGain();
  // Voices not yet finished (for tests and tools).
  std::size_t VoiceCount();

 private:
  AudioMixer() = default;
  struct Voice {
    VoiceId id = 0;
    std::shared_ptr<const AudioSamples> samples;
    double position = 0;  // in the clip's frames
    double step = 1;      // clip frames per output frame
    float gain = 1;
    bool loop = false;
    bool paused = false;
  };
  // Mixes into `out` (already cleared); the lock is held. Not `audible`: the voices move on and
  // nothing is summed.
  void MixLocked(float* out, std::size_t frames, bool audible);
  // Cleared `out`, then the limited sum (silence while paused), under the lock.
  void Render(float* out, std::size_t frames, bool audible);
  void CheckRun();  // main thread: a new engine drops the old run
  static void OnPauseChanged(bool paused);
  Voice* FindLocked(VoiceId id);

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  float master_gain_ = 0;
  bool paused_ = false;  // the app is paused: silence
  VoiceId next_id_ = 1;

  // Main thread only.
  std::uint64_t epoch_ = 0;
  bool device_ = false;
  // The null device owes the time the app was away as silence: resumed, the first frame's real
  // time covers the pause.
  bool away_ = false;
  std::int64_t rendered_ = 0;
  std::vector<float> output_;
  std::vector<float> scratch_;
};

}  // namespace engine
