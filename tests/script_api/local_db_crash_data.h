#pragma once
// What the crash test's child writes, shared by the child and the test.

#include <string>

#include "engine/reflect/value.h"

namespace local_db_test {

constexpr int kCrashRecords = 5;

inline std::string CrashKey(int n, int j) { return std::to_string(n) + "_" + std::to_string(j); }

// Large enough that one transaction spans several pages of the file.
inline engine::Bytes CrashRecordData(int n, int j) {
  engine::Bytes data(20000, static_cast<std::uint8_t>('a' + (n + j) % 26));
  std::string tag = CrashKey(n, j);
  data.insert(data.begin(), tag.begin(), tag.end());
  return data;
}

}  // namespace local_db_test
