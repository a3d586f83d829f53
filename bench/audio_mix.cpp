// The mixer's cost against the length of what it mixes.
//
// 16 audio sources play looped 10 s stereo clips of noise (44.1 kHz, the output rate; a second
// case at 22.05 kHz goes through the resampling path). Each iteration pulls one device buffer of
// 1,024 frames with AudioMixer::Fill, as a sound device's callback does. Counters:
//   mix_us_per_buffer  the time of one pull
//   ratio              mixing time over the duration of the audio mixed (at most 0.02 asked)

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

void BM_Mix16Sources(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int rate = static_cast<int>(state.range(0));
  constexpr int kSources = 16;
  constexpr std::size_t kBuffer = 1024;
  engine::Log::SetStderrEnabled(false);
  engine::EngineOptions options;
  options.persistent_data_path = (std::filesystem::temp_directory_path() / "cardgames-bench-audio").string();
  engine::Engine e(std::move(options));
  engine::GameObject::Create("Listener")->AddComponent<engine::AudioListener>();

  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<std::unique_ptr<engine::AudioClip>> clips;
  for (int i = 0; i < kSources; ++i) {
    std::vector<float> data(static_cast<std::size_t>(rate) * 10 * 2);
    for (float& v : data) v = noise(random);
    clips.push_back(engine::AudioClip::Create("noise", 2, rate, std::move(data)));
    auto* s = engine::GameObject::Create("Source")->AddComponent<engine::AudioSource>();
    s->SetClip(clips.back().get());
    s->SetLoop(true);
    s->SetVolume(0.5f);
    s->Play();
  }
  engine::AudioMixer& mixer = engine::AudioMixer::Get();
  mixer.AttachDevice();
  if (mixer.VoiceCount() != kSources) state.SkipWithError("the sources do not play");

  std::vector<float> buffer(kBuffer * 2);
  double mix_seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    mixer.Fill(buffer.data(), kBuffer);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
    mix_seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  mixer.DetachDevice();
  const double audio_seconds = static_cast<double>(state.iterations()) * kBuffer / engine::AudioMixer::kSampleRate;
  state.counters["mix_us_per_buffer"] = mix_seconds * 1e6 / static_cast<double>(state.iterations());
  state.counters["ratio"] = mix_seconds / audio_seconds;
}
BENCHMARK(BM_Mix16Sources)->Arg(44100)->Arg(22050);

}  // namespace

BENCHMARK_MAIN();
