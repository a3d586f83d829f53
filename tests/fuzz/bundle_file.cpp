// A whole bundle file: read from memory, opened in a running engine, every object loaded, unloaded.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/assets/bundle_impl.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::Engine* running = [] {
    engine::Log::SetEnabled(false);
    static engine::Engine e;
    return &e;
  }();
  auto bytes = std::make_shared<engine::Bytes>(data, data + size);
  engine::detail::BundleReadResult result = engine::detail::ReadBundleBytes(bytes);
  if (engine::AssetBundle* bundle = engine::detail::FinishOpening("fuzz.ab", std::move(result))) {
    bundle->LoadAllAssets();
    bundle->Unload(true);
  }
  running->Step(1.0 / 30);
  return 0;
}
