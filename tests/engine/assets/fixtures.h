/*
 * Produces small asset files for tests entirely from code. The writers create the parent folders
 * and put bytes on disk, while the audio builders return byte vectors for a caller to hand to
 * WriteBytes. The builders append to one growing vector, so the order of the calls is the file
 * layout.
 */
#pragma once
// Source files for asset tests: PNG images, sounds and text, written into a test's folder.

#include <stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace asset_fixtures {

namespace fs = std::filesystem;

// Binary mode keeps newlines and zero bytes as given, which lets WriteBytes pass raw data through
// here. An existing file is replaced.
inline void WriteFile(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline void WritePng(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  // Four bytes per pixel: a 20 by 10 image takes 800 bytes, in rows of 80.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x80);
  stbi_write_png(path.string().c_str(), width, height, 4, pixels.data(), width * 4);
}

// Lowest byte first on every host: 44100 (0xAC44) becomes 44 AC 00 00.
inline void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutText(std::vector<std::uint8_t>& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// 16-bit mono PCM at 8000 Hz.
inline std::vector<std::uint8_t> Wav(double seconds) {
  // Two bytes per sample: 0.5 seconds gives 4000 samples and 8000 data bytes. A fraction of a
  // sample is dropped.
  const std::uint32_t rate = 8000, data = static_cast<std::uint32_t>(seconds * rate) * 2;
  std::vector<std::uint8_t> b;
  PutText(b, "RIFF");
  // Counts what follows this field: 36 more header bytes and the samples.
  Put32(b, 36 + data);
  PutText(b, "WAVEfmt ");
  Put32(b, 16);
  Put16(b, 1);
  Put16(b, 1);
  Put32(b, rate);
  Put32(b, rate * 2);
  Put16(b, 2);
  Put16(b, 16);
  PutText(b, "data");
  Put32(b, data);
  b.resize(b.size() + data, 0);
  return b;
}

// `frames` MPEG-1 layer III frames at 128 kbit/s and 44100 Hz (417 bytes, 1152 samples each),
// after an ID3v2 tag when asked.
inline std::vector<std::uint8_t> Mp3(int frames, bool id3 = false) {
  std::vector<std::uint8_t> b;
  if (id3) {
    PutText(b, "ID3");
    b.insert(b.end(), {4, 0, 0, 0, 0, 0, 20});  // version (2), flags, size 20 (syncsafe, 4)
    b.resize(b.size() + 20, 0);
  }
  for (int i = 0; i < frames; ++i) {
    // Four header bytes and 413 zeros make up the 417 of a frame.
    b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x00});
    b.resize(b.size() + 413, 0);
  }
  return b;
}

// A Vorbis stream of `samples` samples at 44100 Hz: the identification page and a last page.
inline std::vector<std::uint8_t> Ogg(std::uint64_t samples) {
  std::vector<std::uint8_t> b;
  auto page = [&](std::uint8_t type, std::uint64_t granule, std::uint32_t seq, const std::vector<std::uint8_t>& packet) {
    PutText(b, "OggS");
    b.push_back(0);
    b.push_back(type);
    Put32(b, static_cast<std::uint32_t>(granule));
    Put32(b, static_cast<std::uint32_t>(granule >> 32));
    Put32(b, 1234);
    Put32(b, seq);
    Put32(b, 0);
    b.push_back(1);
    // The page has a single segment, so a packet must stay under 255 bytes; the identification
    // packet has 30.
    b.push_back(static_cast<std::uint8_t>(packet.size()));
    b.insert(b.end(), packet.begin(), packet.end());
  };
  std::vector<std::uint8_t> ident;
  ident.push_back(1);
  PutText(ident, "vorbis");
  Put32(ident, 0);
  ident.push_back(2);
  Put32(ident, 44100);
  ident.resize(ident.size() + 14, 0);
  page(2, 0, 0, ident);
  // The granule position of the last page carries the sample count, from which a reader can tell
  // the length.
  page(4, samples, 1, std::vector<std::uint8_t>(10, 0));
  return b;
}

}  // namespace asset_fixtures
