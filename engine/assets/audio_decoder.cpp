/*
 * Decodes a whole sound file held in memory into interleaved float samples. libsndfile pulls the
 * bytes through the callbacks here, which share one MemoryFile and its read position. DecodeAudio
 * opens the file, checks its declared properties, then reads blocks until the decoder gives no
 * more. A failure gives null, with the reason in error if the caller passed one.
 */
#include "engine/assets/audio_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace engine::asset_sources {

namespace {

// libsndfile reads through these callbacks from a buffer in memory.
struct MemoryFile {
  std::span<const std::uint8_t> data;
  sf_count_t pos = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); }

// For 100 bytes, SEEK_END with offset -10 gives 90; 100 itself is allowed, while 101 returns -1
// and leaves the position alone.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? Length(user) : 0;
  sf_count_t to = base + offset;
  if (to < 0 || to > Length(user)) return -1;
  f->pos = to;
  return f->pos;
}

sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  // At position 90 of 100, a request for 64 bytes gives 10; at the end it gives 0.
  sf_count_t n = std::clamp<sf_count_t>(Length(user) - f->pos, 0, std::max<sf_count_t>(count, 0));
  if (n > 0) std::memcpy(ptr, f->data.data() + f->pos, static_cast<std::size_t>(n));
  f->pos += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->pos; }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Sounds longer than this are refused rather than filling memory (an hour of stereo at 48 kHz is
// about 1.4 GB of floats).
constexpr sf_count_t kMaxFrames = sf_count_t(48000) * 60 * 60;

}  // namespace

std::shared_ptr<const AudioSamples> DecodeAudio(std::span<const std::uint8_t> data, std::string* error) {
  if (data.empty()) {
    SetError(error, "the sound file is empty");
    return nullptr;
  }
  MemoryFile file{data};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) {
    SetError(error, std::string("the sound cannot be decoded (") + sf_strerror(nullptr) + ")");
    return nullptr;
  }
  // Declared after the memory file, so on every return the handle is closed before the state its
  // callbacks use goes away.
  struct Closer {
    SNDFILE* sf;
    ~Closer() { sf_close(sf); }
  } closer{sf};
  if (info.channels <= 0 || info.samplerate <= 0) {
    SetError(error, "the sound has no channels or no sample rate");
    return nullptr;
  }
  if (info.frames > kMaxFrames) {
    SetError(error, "the sound is longer than an hour; split it or stream it");
    return nullptr;
  }
  auto out = std::make_shared<AudioSamples>();
  out->channels = info.channels;
  out->frequency = info.samplerate;
  // The frame count of some formats (MP3) is an estimate: read until the decoder stops.
  std::vector<float>& samples = out->data;
  const auto channels = static_cast<std::size_t>(info.channels);
  samples.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)) * channels);
  std::vector<float> chunk(4096 * channels);
  sf_count_t total = 0;
  for (;;) {
    // The call counts frames, not floats: 4096 stereo frames fill 8192 floats.
    sf_count_t got = sf_readf_float(sf, chunk.data(), 4096);
    if (got <= 0) break;
    total += got;
    // Tested before the append, because the declared count checked above may be too low.
    if (total > kMaxFrames) {
      SetError(error, "the sound is longer than an hour; split it or stream it");
      return nullptr;
    }
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got * info.channels));
  }
  // The loop stops the same way at the end of the file and on a failure; this check tells them
  // apart, and on a failure the samples read so far are dropped.
  if (sf_error(sf) != SF_ERR_NO_ERROR) {
    SetError(error, std::string("the sound cannot be decoded (") + sf_strerror(sf) + ")");
    return nullptr;
  }
  return out;
}

}  // namespace engine::asset_sources
