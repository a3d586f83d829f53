// The bundle manifest (manifest.txt of the streaming assets).
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/bundle_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  BundleManifest::Parse(std::string(reinterpret_cast<const char*>(data), size), &error);
  return 0;
}
