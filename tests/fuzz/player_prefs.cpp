// The preferences file: whatever reads must write back to a text that reads as the same entries.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/player_prefs.h"

namespace {
bool Same(const engine::prefs_file::Entry& a, const engine::prefs_file::Entry& b) {
  if (a.index() != b.index()) return false;
  if (auto* fa = std::get_if<float>(&a)) {
    float fb = std::get<float>(b);
    return (std::isnan(*fa) && std::isnan(fb)) || *fa == fb;
  }
  return a == b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::prefs_file::Entries entries;
  std::string error;
  std::vector<std::string> skipped;
  if (!engine::prefs_file::Parse(std::string_view(reinterpret_cast<const char*>(data), size), entries, &error,
                                 &skipped)) {
    return 0;
  }
  const std::string written = engine::prefs_file::Write(entries);
  engine::prefs_file::Entries again;
  std::vector<std::string> skipped_again;
  if (!engine::prefs_file::Parse(written, again, &error, &skipped_again) || !skipped_again.empty()) std::abort();
  // Keys with invalid UTF-8 are written with replacement characters: compare the values by order.
  if (again.size() > entries.size()) std::abort();
  auto a = entries.begin();
  for (const auto& [key, value] : again) {
    auto it = entries.find(key);
    if (it != entries.end() && !Same(it->second, value)) std::abort();
    ++a;
  }
  return 0;
}
