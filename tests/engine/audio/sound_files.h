#pragma once
// Sound files that tests write with libsndfile into their own folders.

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sound_files {

enum class Format { Wav16, Wav32Float, OggVorbis, Flac, Mp3 };

inline int SfFormat(Format f) {
  switch (f) {
    case Format::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case Format::Wav32Float: return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case Format::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case Format::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case Format::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

// Writes `frames` frames of `channels` channels at `rate` Hz; `sample(frame, channel)` gives each
// value (a constant 0.5 by default). Returns the reason when the file cannot be written.
inline std::string Write(const std::filesystem::path& path, Format format, int channels, int rate, long frames,
                         std::function<float(long, int)> sample = {}) {
  std::filesystem::create_directories(path.parent_path());
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = SfFormat(format);
  SNDFILE* sf = sf_open(path.string().c_str(), SFM_WRITE, &info);
  if (!sf) return sf_strerror(nullptr);
  std::vector<float> data(static_cast<std::size_t>(frames) * channels);
  for (long i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) data[i * channels + c] = sample ? sample(i, c) : 0.5f;
  }
  sf_writef_float(sf, data.data(), frames);
  sf_close(sf);
  return {};
}

// A sine of `hz` at amplitude 0.5.
inline std::function<float(long, int)> Sine(double hz, int rate) {
  return [hz, rate](long i, int) { return static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate)); };
}

}  // namespace sound_files
