// Atlas descriptions (.atlas files that the bundle builder reads).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/assets/asset_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto atlas = engine::asset_sources::ParseAtlas(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  // Both functions report through `error` and their results are dropped: rejecting an input is a
  // normal outcome, and a crash or sanitizer report is the finding.
  if (atlas) engine::asset_sources::CheckAtlasAgainstTexture(*atlas, {64, 64}, &error);
  return 0;
}
