#pragma once
// A fresh engine with a listener, clips made from samples, and the null device's output.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "tests/support/engine_fixture.h"

namespace audio_test {

class AudioTest : public testing_support::EngineTest {
 protected:
  static constexpr double kFrame = 1.0 / 64.0;  // exact: 64 frames make a second

  AudioTest() {
    listener_ = engine::GameObject::Create("Main Camera")->AddComponent<engine::AudioListener>();
  }

  // A clip of `seconds` at `rate` whose every sample is `left` (and `right` on a second channel).
  engine::AudioClip* Clip(double seconds, float left = 0.5f, int rate = 44100, std::optional<float> right = {}) {
    int channels = right ? 2 : 1;
    auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    std::vector<float> data(frames * channels, left);
    if (right) {
      for (std::size_t i = 1; i < data.size(); i += 2) data[i] = *right;
    }
    clips_.push_back(engine::AudioClip::Create("clip" + std::to_string(clips_.size()), channels, rate, std::move(data)));
    return clips_.back().get();
  }

  engine::AudioSource* Source(engine::AudioClip* clip, const char* name = "Source") {
    auto* s = engine::GameObject::Create(name)->AddComponent<engine::AudioSource>();
    s->SetClip(clip);
    return s;
  }

  // The null device's stereo frames since the last read.
  std::vector<float> Output() { return engine::AudioMixer::Get().TakeOutput(); }

  engine::AudioListener* listener_ = nullptr;
  std::vector<std::unique_ptr<engine::AudioClip>> clips_;
};

}  // namespace audio_test
