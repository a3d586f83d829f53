// The mixer: what the null device's frames hold, the listener, and a device's thread pulling.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "engine/core/engine.h"
#include "tests/engine/audio/audio_fixture.h"

namespace {

using namespace engine;
using audio_test::AudioTest;

// Output() gives interleaved left and right floats mixed since it was last called, so frame i sits
// at i * 2 and i * 2 + 1. The tests change sources between engine frames, then read everything at
// once and compare stretches of it.
class MixerTest : public AudioTest {
 protected:
  // Frames [from, to) of `out` are (left, right) within a hair.
  static void ExpectFrames(const std::vector<float>& out, std::size_t from, std::size_t to, float left, float right) {
    // Checked first so that the loop cannot read past the end when less was mixed than expected.
    ASSERT_LE(to * 2, out.size());
    for (std::size_t i = from; i < to; ++i) {
      if (std::abs(out[i * 2] - left) > 1e-6f || std::abs(out[i * 2 + 1] - right) > 1e-6f) {
        // FAIL returns from the helper, so a wrong stretch reports its first bad frame instead of
        // thousands.
        FAIL() << "frame " << i << " is (" << out[i * 2] << ", " << out[i * 2 + 1] << "), expected (" << left << ", "
               << right << ")";
      }
    }
  }
  // Turns a time since the start into the nearest output frame: 0.25 s is frame 11025. Edges are
  // taken from the total time, so rounding does not add up over many engine frames.
  static std::size_t At(double seconds) { return static_cast<std::size_t>(std::llround(seconds * 44100)); }
};

TEST_F(MixerTest, SumsWhatPlaysIntoStereoFramesInRealTime) {
  AudioSource* mono = Source(Clip(0.5, 0.5f));
  AudioSource* stereo = Source(Clip(0.25, 0.25f, 44100, -0.25f));
  stereo->SetVolume(0.5f);
  mono->Play();
  stereo->Play();
  Frames(40, kFrame);
  std::vector<float> out = Output();
  ASSERT_EQ(out.size(), At(40 * kFrame) * 2);
  // The mono clip goes to both sides at 0.5. The stereo one adds 0.25 * 0.5 = 0.125 on the left
  // and takes as much from the right, giving 0.625 and 0.375.
  ExpectFrames(out, 0, At(0.25), 0.625f, 0.375f);
  ExpectFrames(out, At(0.25), At(0.5), 0.5f, 0.5f);
  ExpectFrames(out, At(0.5), At(40 * kFrame), 0, 0);
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 0u);  // ended voices are dropped
}

TEST_F(MixerTest, AChangeMadeInAFrameTakesEffectAtThatFramesTime) {
  AudioSource* s = Source(Clip(2, 0.5f));
  s->SetLoop(true);
  s->Play();
  Frames(8, kFrame);
  s->SetVolume(0.5f);
  Frames(8, kFrame);
  s->SetMute(true);
  Frames(8, kFrame);
  s->SetMute(false);
  s->Pause();
  Frames(8, kFrame);
  s->UnPause();
  Frames(8, kFrame);
  s->Stop();
  Frames(8, kFrame);
  std::vector<float> out = Output();
  const double f = 8 * kFrame;
  ExpectFrames(out, 0, At(f), 0.5f, 0.5f);
  ExpectFrames(out, At(f), At(2 * f), 0.25f, 0.25f);
  ExpectFrames(out, At(2 * f), At(3 * f), 0, 0);  // muted
  ExpectFrames(out, At(3 * f), At(4 * f), 0, 0);  // paused
  // The volume set before the mute and the pause still holds: 0.5 * 0.5 = 0.25.
  ExpectFrames(out, At(4 * f), At(5 * f), 0.25f, 0.25f);
  ExpectFrames(out, At(5 * f), At(6 * f), 0, 0);  // stopped
}

TEST_F(MixerTest, APausedClipGoesOnWhereItWas) {
  // A ramp shows the position: sample i holds i / 1000.
  std::vector<float> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<float>(i) / 1000;
  auto clip = AudioClip::Create("ramp", 1, 44100, ramp);
  // The source gets a plain pointer, so the local clip has to outlive the playing.
  AudioSource* s = Source(clip.get());
  s->Play();
  Frame(0.01);  // 441 frames
  s->Pause();
  Frame(0.01);
  s->UnPause();
  Frame(0.01);
  std::vector<float> out = Output();
  ASSERT_EQ(out.size(), 1323u * 2);
  EXPECT_FLOAT_EQ(out[440 * 2], 0.440f);
  EXPECT_FLOAT_EQ(out[600 * 2], 0.0f);
  // Samples 0 to 440 fill the first 441 frames and the pause fills frames 441 to 881 with silence,
  // so frame 882 carries on with sample 441. Frame 1322 then holds sample 881, still inside the
  // ramp of 1000.
  EXPECT_FLOAT_EQ(out[882 * 2], 0.441f);
  EXPECT_FLOAT_EQ(out[1322 * 2 + 1], 0.881f);
}

TEST_F(MixerTest, OnlyAnEnabledListenerHears) {
  AudioSource* s = Source(Clip(2, 0.5f));
  s->Play();
  Frames(4, kFrame);
  listener_->SetEnabled(false);
  Frames(4, kFrame);
  auto* second = GameObject::Create("Second")->AddComponent<AudioListener>();
  EXPECT_EQ(AudioListener::Current(), second);
  listener_->SetEnabled(true);  // a second listener: a warning, and the first enabled one hears
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "There are 2 audio listeners"));
  EXPECT_EQ(AudioListener::Current(), second);
  AudioListener::SetVolume(0.5f);
  Frames(4, kFrame);
  std::vector<float> out = Output();
  const double f = 4 * kFrame;
  ExpectFrames(out, 0, At(f), 0.5f, 0.5f);
  ExpectFrames(out, At(f), At(2 * f), 0, 0);
  // Two listeners are enabled here, yet the sound is heard once, at the listener volume: 0.5 * 0.5
  // = 0.25.
  ExpectFrames(out, At(2 * f), At(3 * f), 0.25f, 0.25f);
  Destroy(second->GetGameObject());
  Destroy(listener_->GetGameObject());
  Frame(kFrame);
  EXPECT_EQ(AudioListener::Current(), nullptr);
  EXPECT_FLOAT_EQ(AudioMixer::Get().MasterGain(), 0.0f);
}

TEST_F(MixerTest, ClipsOfOtherRatesKeepTheirLength) {
  struct Case {
    int rate;
    int channels;
  };
  for (Case c : {Case{22050, 1}, Case{48000, 2}, Case{8000, 1}}) {
    SCOPED_TRACE(c.rate);
    // Passing a right value makes the clip stereo; without it the clip is mono.
    AudioClip* clip = c.channels == 2 ? Clip(0.25, 0.5f, c.rate, 0.5f) : Clip(0.25, 0.5f, c.rate);
    Source(clip)->Play();
    Frames(32, kFrame);
    std::vector<float> out = Output();
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
      if (out[i * 2] != 0.0f) {
        EXPECT_NEAR(out[i * 2], 0.5f, 1e-6f);
        EXPECT_NEAR(out[i * 2 + 1], 0.5f, 1e-6f);
        ++sounding;
      }
    }
    // A quarter of a second is 11025 output frames whatever the clip's rate. The slack covers
    // about one source frame at the lowest rate, where 44100 / 8000 is some 5.5 output frames.
    EXPECT_NEAR(static_cast<double>(sounding), 0.25 * 44100, 6.0);
  }
}

TEST_F(MixerTest, ANewEngineStartsWithNoVoices) {
  // Ten seconds is far longer than the four frames run, so the voice is still there when the
  // engine restarts and has to be dropped by the restart itself.
  Source(Clip(10))->Play();
  Frames(4, kFrame);
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 1u);
  Restart();
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 0u);
  EXPECT_TRUE(Output().empty());
  EXPECT_FLOAT_EQ(AudioMixer::Get().MasterGain(), 0.0f);  // no listener in the new run
}

// Many loud sources at once: the sum is bent smoothly into [-1, 1], not cut. Below the knee it is
// left as it is; above, a louder sum still comes out louder, and never reaches full scale.
TEST_F(MixerTest, TheSumNeverLeavesFullScaleAndLouderStaysLouder) {
  struct Case {
    int sources;
    float level;  // every sample of every source
  };
  float last = 0;
  for (Case c : {Case{1, 0.3f}, Case{2, 0.39f}, Case{3, 0.3f}, Case{4, 0.3f}, Case{8, 0.5f}, Case{16, 0.9f},
                 Case{32, 1.0f}}) {
    SCOPED_TRACE(c.sources);
    std::vector<AudioSource*> playing;
    for (int i = 0; i < c.sources; ++i) {
      playing.push_back(Source(Clip(1, c.level, 44100, -c.level)));
      playing.back()->Play();
    }
    Frames(4, kFrame);
    std::vector<float> out = Output();
    ASSERT_FALSE(out.empty());
    const float sum = static_cast<float>(c.sources) * c.level;
    const float left = out[0];
    if (sum <= AudioMixer::kLimiterKnee) {
      ExpectFrames(out, 0, out.size() / 2, sum, -sum);
    } else {
      EXPECT_GT(left, last) << "a louder sum comes out louder";
      EXPECT_LT(left, 1.0f);
      ExpectFrames(out, 0, out.size() / 2, left, -left);  // the same bend on both sides
    }
    last = left;
    for (AudioSource* s : playing) s->Stop();
  }
  // Noise from 24 sources, as a crowd of loud sounds: every sample inside full scale.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  for (int i = 0; i < 24; ++i) {
    std::vector<float> data(44100);
    for (float& v : data) v = noise(random);
    clips_.push_back(AudioClip::Create("noise", 1, 44100, std::move(data)));
    Source(clips_.back().get())->Play();
  }
  Frames(16, kFrame);
  for (float v : Output()) ASSERT_LE(std::abs(v), 1.0f);
}

// A paused app hears nothing: the null device's frames for the time away are silence and what
// plays moves on unheard (a clip that ran out meanwhile has ended); a device pulls silence too.
TEST_F(MixerTest, APausedAppIsSilentAndItsSoundsMoveOnUnheard) {
  AudioSource* music = Source(Clip(2, 0.5f));
  music->SetLoop(true);
  music->Play();
  AudioSource* sound = Source(Clip(1, 0.25f));
  sound->Play();
  Frames(8, kFrame);
  engine_->SetPaused(true);  // no frame runs while paused (as on a phone) ...
  engine_->SetPaused(false);
  Frame(3.0);  // ... and the first frame after the pause brings the time away
  Frames(8, kFrame);
  std::vector<float> out = Output();
  ExpectFrames(out, 0, At(8 * kFrame), 0.75f, 0.75f);
  ExpectFrames(out, At(8 * kFrame), At(8 * kFrame + 3.0), 0, 0);
  ExpectFrames(out, At(8 * kFrame + 3.0), At(16 * kFrame + 3.0), 0.5f, 0.5f);
  EXPECT_FALSE(sound->IsPlaying());
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 1u);

  AudioMixer& mixer = AudioMixer::Get();
  mixer.AttachDevice();
  std::vector<float> pulled(64 * 2);
  engine_->SetPaused(true);
  mixer.Fill(pulled.data(), 64);
  EXPECT_EQ(*std::max_element(pulled.begin(), pulled.end()), 0.0f);
  engine_->SetPaused(false);
  mixer.Fill(pulled.data(), 64);
  EXPECT_EQ(pulled[0], 0.5f);
  mixer.DetachDevice();
}

TEST_F(MixerTest, ADeviceThreadPullsWhileTheMainThreadChangesVoices) {
  AudioMixer& mixer = AudioMixer::Get();
  mixer.AttachDevice();
  // Shared by both threads, hence atomic. The device thread just records a bad sample, and the
  // main thread checks the flag after the join.
  std::atomic<bool> stop{false};
  std::atomic<long> pulled{0};
  std::atomic<bool> in_range{true};  // finite samples only
  std::thread device([&] {
    std::vector<float> buffer(256 * 2);
    while (!stop) {
      mixer.Fill(buffer.data(), 256);
      for (float v : buffer) {
        if (!std::isfinite(v)) in_range = false;
      }
      pulled += 256;
    }
  });
  std::vector<AudioSource*> sources;
  // The clips last 0.05 to 0.2 s, so voices also end by themselves while the device pulls.
  for (int i = 0; i < 4; ++i) sources.push_back(Source(Clip(0.05 * (i + 1), 0.5f)));
  for (int frame = 0; frame < 200; ++frame) {
    // 4 and 5 share no factor, so every source meets every operation once in 20 frames, ten times
    // over the run.
    AudioSource* s = sources[frame % 4];
    switch (frame % 5) {
      case 0: s->Play(); break;
      case 1: s->PlayOneShot(s->Clip(), 0.5f); break;
      case 2: s->SetVolume(static_cast<float>(frame % 7) / 7); break;
      case 3: s->Pause(); break;
      case 4: s->UnPause(); break;
    }
    Frame(kFrame);
  }
  while (pulled < 44100) std::this_thread::yield();
  // Stops once a second's worth of frames has been pulled. The thread uses the locals by
  // reference, so it must be joined before they go and before the device is detached.
  stop = true;
  device.join();
  EXPECT_TRUE(in_range);
  EXPECT_TRUE(Output().empty());  // the null device stood still
  mixer.DetachDevice();
  Frames(2, kFrame);
  // The 200 frames run with the device attached are not made up for afterwards. The expected size
  // is the difference of two rounded positions, which can be one frame off from rounding two
  // engine frames alone.
  EXPECT_EQ(Output().size(), At(202 * kFrame) * 2 - At(200 * kFrame) * 2);
}

}  // namespace
