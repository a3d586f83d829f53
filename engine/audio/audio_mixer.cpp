#include "engine/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/engine.h"

namespace engine {

AudioMixer& AudioMixer::Get() {
  static AudioMixer mixer;
  return mixer;
}

// ---------------------------------------------------------------------------------------------
// Mixing

namespace {

// One voice into `out`: from `pos` (clip frames) on, `step` clip frames per output frame, with
// linear interpolation between clip frames when the rates differ. Returns the new position;
// `ended` is set when a voice that does not loop ran out of samples.
double MixVoice(const AudioSamples& s, double pos, double step, float gain, bool loop, float* out,
                std::size_t frames, bool& ended) {
  const std::int64_t n = s.Frames();
  const int ch = s.channels;
  const float* d = s.data.data();
  ended = false;
  if (n <= 0) {
    ended = true;
    return 0;
  }
  // The two channels a frame gives: mono to both sides, stereo as it is, more: the first two.
  const int right = ch > 1 ? 1 : 0;
  std::size_t i = 0;
  // At equal rates whole runs are summed, each up to the clip's end or the buffer's. With n = 100,
  // at = 90 and 30 frames to fill, a loop sums 10 frames, wraps to 0, sums 20 and returns 20.
  if (step == 1.0) {
    auto at = static_cast<std::int64_t>(pos);
    while (i < frames) {
      std::int64_t run = std::min<std::int64_t>(n - at, static_cast<std::int64_t>(frames - i));
      const float* src = d + at * ch;
      float* dst = out + i * 2;
      for (std::int64_t k = 0; k < run; ++k, src += ch, dst += 2) {
        dst[0] += src[0] * gain;
        dst[1] += src[right] * gain;
      }
      i += static_cast<std::size_t>(run);
      at += run;
      if (at >= n) {
        if (!loop) {
          ended = true;
          return static_cast<double>(n);
        }
        at = 0;
      }
    }
    return static_cast<double>(at);
  }
  for (; i < frames; ++i) {
    if (pos >= static_cast<double>(n)) {
      if (!loop) {
        ended = true;
        return static_cast<double>(n);
      }
      pos = std::fmod(pos, static_cast<double>(n));
    }
    auto a = static_cast<std::int64_t>(pos);
    // The clip's last frame has no successor: a loop blends towards frame 0, any other voice holds
    // the last frame. Elsewhere pos 3.5 gives a = 3 and t = 0.5, the mean of frames 3 and 4.
    std::int64_t b = a + 1 < n ? a + 1 : (loop ? 0 : a);
    auto t = static_cast<float>(pos - static_cast<double>(a));
    const float* fa = d + a * ch;
    const float* fb = d + b * ch;
    out[i * 2] += (fa[0] + (fb[0] - fa[0]) * t) * gain;
    out[i * 2 + 1] += (fa[right] + (fb[right] - fa[right]) * t) * gain;
    pos += step;
  }
  // Reports the end in the block that used the last sample, not one block later.
  if (!loop && pos >= static_cast<double>(n)) ended = true;
  return pos;
}

// Moves a voice on by `frames` output frames without summing it (nothing hears it).
double SkipVoice(const AudioSamples& s, double pos, double step, bool loop, std::size_t frames, bool& ended) {
  // Keeps MixVoice's rules for ending and wrapping, so a muted voice is at the right place when
  // its gain returns: from 90 of 100, 30 frames at step 1 lead a loop to 20.
  const auto n = static_cast<double>(s.Frames());
  pos += step * static_cast<double>(frames);
  ended = n <= 0 || (!loop && pos >= n);
  if (!ended && pos >= n) pos = std::fmod(pos, n);
  return ended ? n : pos;
}

// The sum bent into [-1, 1]: as it is up to the knee, then towards full scale along
// knee + (1 - knee) * u / (1 + u), u = (|x| - knee) / (1 - knee): the same slope at the knee, never
// reaching 1. A loud sum keeps its shape, squeezed, instead of being cut flat.
void Limit(float* out, std::size_t samples) {
  constexpr float knee = AudioMixer::kLimiterKnee;
  constexpr float room = 1.0f - knee;
  for (std::size_t i = 0; i < samples; ++i) {
    const float x = out[i];
    const float a = std::fabs(x);
    if (a <= knee) continue;
    const float u = (a - knee) / room;
    float y = knee + room * (u / (1.0f + u));
    if (!(y < 1.0f)) y = 1.0f;  // an infinite sum
    out[i] = std::copysign(y, x);
  }
}

}  // namespace

void AudioMixer::MixLocked(float* out, std::size_t frames, bool audible) {
  for (Voice& v : voices_) {
    if (v.paused || !v.samples) continue;
    bool ended = false;
    const float gain = audible ? v.gain * master_gain_ : 0.0f;
    v.position = gain == 0.0f ? SkipVoice(*v.samples, v.position, v.step, v.loop, frames, ended)
                              : MixVoice(*v.samples, v.position, v.step, gain, v.loop, out, frames, ended);
    if (ended) v.samples.reset();  // dropped below
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.samples; });
}

void AudioMixer::Render(float* out, std::size_t frames, bool audible) {
  std::fill(out, out + frames * kChannels, 0.0f);
  std::lock_guard lock(mutex_);
  audible = audible && !paused_;
  MixLocked(out, frames, audible);
  if (audible) Limit(out, frames * kChannels);
}

void AudioMixer::Fill(float* out, std::size_t frames) { Render(out, frames, true); }

// ---------------------------------------------------------------------------------------------
// Output

void AudioMixer::CheckRun() {
  std::uint64_t epoch = Engine::Epoch();
  if (epoch == epoch_) return;
  epoch_ = epoch;
  const bool engine = Engine::Current() != nullptr;
  {
    std::lock_guard lock(mutex_);
    voices_.clear();
    master_gain_ = 0;
    paused_ = engine && Application::IsPaused();
  }
  rendered_ = 0;
  away_ = false;
  output_.clear();
  if (engine) Application::PauseChanged() += &AudioMixer::OnPauseChanged;
}

void AudioMixer::OnPauseChanged(bool paused) {
  AudioMixer& m = Get();
  if (paused) m.Sync();  // what was heard up to now
  {
    std::lock_guard lock(m.mutex_);
    if (m.paused_ == paused) return;
    m.paused_ = paused;
  }
  if (!paused && !m.device_) m.away_ = true;
}

void AudioMixer::AttachDevice() {
  CheckRun();
  // Must come before device_ is set, since Sync renders nothing once it is.
  Sync();
  device_ = true;
}

void AudioMixer::DetachDevice() {
  CheckRun();
  if (!device_) return;
  device_ = false;
  // The null device goes on from now; what the device played is not rendered again.
  rendered_ = std::llround(Time::RealtimeSinceStartup() * kSampleRate);
}

bool AudioMixer::HasDevice() const { return device_; }

void AudioMixer::Sync() {
  CheckRun();
  if (device_) return;
  const std::int64_t due = std::llround(Time::RealtimeSinceStartup() * kSampleRate);
  constexpr std::int64_t kChunk = 4096;
  const std::size_t keep = static_cast<std::size_t>(kCaptureSeconds) * kSampleRate * kChannels;
  // Real time stands still while no frame runs; the first frame after a pause brings the time
  // away at once, and that is silence.
  const bool audible = !away_;
  if (due > rendered_) away_ = false;
  while (rendered_ < due) {
    std::int64_t n = std::min(kChunk, due - rendered_);
    scratch_.resize(static_cast<std::size_t>(n) * kChannels);
    Render(scratch_.data(), static_cast<std::size_t>(n), audible);
    output_.insert(output_.end(), scratch_.begin(), scratch_.end());
    if (output_.size() > keep + keep / 4) output_.erase(output_.begin(), output_.end() - static_cast<std::ptrdiff_t>(keep));
    rendered_ += n;
  }
}

std::vector<float> AudioMixer::TakeOutput() {
  Sync();
  const std::size_t keep = static_cast<std::size_t>(kCaptureSeconds) * kSampleRate * kChannels;
  if (output_.size() > keep) output_.erase(output_.begin(), output_.end() - static_cast<std::ptrdiff_t>(keep));
  return std::exchange(output_, {});
}

std::int64_t AudioMixer::RenderedFrames() {
  Sync();
  return rendered_;
}

// ---------------------------------------------------------------------------------------------
// Voices

AudioMixer::Voice* AudioMixer::FindLocked(VoiceId id) {
  // The result points into voices_, so it is good only while the caller holds the lock. Null is
  // normal: the voice may have run out.
  if (id == 0) return nullptr;
  for (Voice& v : voices_) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

AudioMixer::VoiceId AudioMixer::Start(std::shared_ptr<const AudioSamples> samples, float gain, bool loop, bool paused,
                                      double start_seconds) {
  Sync();
  if (!samples || samples->Frames() <= 0) return 0;
  Voice v;
  v.samples = std::move(samples);
  // A 22050 Hz clip gets step 0.5, so each of its frames spans two output frames.
  v.step = static_cast<double>(v.samples->frequency) / kSampleRate;
  // A start past the end is clamped to the frame count: the next mix then ends the voice, or wraps
  // it to 0 if it loops.
  v.position = std::clamp(start_seconds * v.samples->frequency, 0.0, static_cast<double>(v.samples->Frames()));
  v.gain = gain;
  v.loop = loop;
  v.paused = paused;
  std::lock_guard lock(mutex_);
  v.id = next_id_++;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void AudioMixer::Stop(VoiceId id) {
  if (id == 0) return;
  Sync();
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void AudioMixer::SetPaused(VoiceId id, bool paused) {
  if (id == 0) return;
  Sync();
  std::lock_guard lock(mutex_);
  if (Voice* v = FindLocked(id)) v->paused = paused;
}

void AudioMixer::SetGain(VoiceId id, float gain) {
  if (id == 0) return;
  Sync();
  std::lock_guard lock(mutex_);
  if (Voice* v = FindLocked(id)) v->gain = gain;
}

void AudioMixer::SetLoop(VoiceId id, bool loop) {
  if (id == 0) return;
  Sync();
  std::lock_guard lock(mutex_);
  if (Voice* v = FindLocked(id)) v->loop = loop;
}

void AudioMixer::Seek(VoiceId id, double seconds) {
  if (id == 0) return;
  Sync();
  std::lock_guard lock(mutex_);
  if (Voice* v = FindLocked(id)) {
    v->position = std::clamp(seconds * v->samples->frequency, 0.0, static_cast<double>(v->samples->Frames()));
  }
}

void AudioMixer::SetMasterGain(float gain) {
  Sync();
  std::lock_guard lock(mutex_);
  master_gain_ = gain;
}

float AudioMixer::MasterGain() {
  CheckRun();
  std::lock_guard lock(mutex_);
  return master_gain_;
}

std::size_t AudioMixer::VoiceCount() {
  // Catching up first removes the voices that have ended by now.
  Sync();
  std::lock_guard lock(mutex_);
  return voices_.size();
}

}  // namespace engine
