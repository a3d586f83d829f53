/*
 * Writes fixture files to disk and builds a complete PNG in memory without an image or compression
 * library. PngOfSize assembles a header, one image data chunk and an end marker, and PutChunk
 * frames each with its length and checksum. The pixel rows go uncompressed into a zlib stream, so
 * the only arithmetic needed is the block framing and two checksums.
 */
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace testing_support {

namespace {
void PutBigEndian(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // Subtracting the low bit from zero gives all ones or all zeros, so the polynomial is mixed in
    // only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
}  // namespace

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

void PutChunk(std::string& png, const std::string& chunk) {  // chunk: type and data
  // The length field leaves out the four type letters while the checksum covers them, so "IEND"
  // alone is written with length 0.
  PutBigEndian(png, static_cast<std::uint32_t>(chunk.size() - 4));
  png += chunk;
  PutBigEndian(png, Crc32(chunk));
}

std::string PngOfSize(int width, int height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header = "IHDR";
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, which would otherwise end the string after two
  // bytes.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  PutChunk(png, header);
  // Opaque white pixels, each row with filter 0, in a zlib stream of stored blocks.
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    raw.append(static_cast<std::size_t>(width) * 4u, '\xff');
  }
  std::string data = "IDAT";
  data += "\x78\x01";
  std::size_t at = 0;
  // A stored block holds at most 65535 bytes: 128 x 128 pixels make 128 * 513 = 65664 raw bytes,
  // so blocks of 65535 and 129. Testing at the end still writes a final block when there are no
  // rows.
  do {
    std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    data += static_cast<char>(last ? 1 : 0);
    data += static_cast<char>(n & 0xFF);
    data += static_cast<char>(n >> 8);
    data += static_cast<char>(~n & 0xFF);
    data += static_cast<char>((~n >> 8) & 0xFF);
    data.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;  // Adler-32 of the raw rows
  for (unsigned char c : raw) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBigEndian(data, (b << 16) | a);
  PutChunk(png, data);
  PutChunk(png, "IEND");
  return png;
}

}  // namespace testing_support
