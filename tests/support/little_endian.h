#pragma once
// Little-endian integers appended to a byte string, for tests and fuzz targets that build zip
// archives and other binary records by hand.

#include <cstdint>
#include <string>

namespace testing_support {

inline void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
inline void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v & 0xffffffffu));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace testing_support
