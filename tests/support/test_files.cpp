#include "tests/support/test_files.h"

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

std::string PngOfSize(int width, int height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string chunk = "IHDR";
  PutBigEndian(chunk, static_cast<std::uint32_t>(width));
  PutBigEndian(chunk, static_cast<std::uint32_t>(height));
  chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  PutBigEndian(png, 13);
  png += chunk;
  PutBigEndian(png, Crc32(chunk));
  return png;
}

}  // namespace testing_support
