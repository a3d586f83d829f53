// The index of a bundle: the input becomes index.json of a well-formed archive that also holds a
// few members, which the index may name; the bundle is opened and every object loaded.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/bundle_impl.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/little_endian.h"

namespace {

using testing_support::Put16;
using testing_support::Put32;

// A zip archive of stored (uncompressed) members.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  // `out` takes local headers and bodies while `central` collects the matching directory entries,
  // which zip places after the last member.
  std::string out, central;
  for (const auto& [name, body] : members) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    // Taken before the header is written, since the directory entry must point at the header. The
    // first member is at 0; with an empty index.json the second is at 40, after 30 header bytes
    // and a 10-byte name.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto n = static_cast<std::uint32_t>(body.size());
    Put32(out, 0x04034b50);
    // Version 2.0, no flags, method 0 (stored), zero time and date.
    Put16(out, 20); Put16(out, 0); Put16(out, 0); Put16(out, 0); Put16(out, 0);
    // Stored data has the same compressed and uncompressed size, so `n` is written twice.
    Put32(out, crc); Put32(out, n); Put32(out, n);
    Put16(out, static_cast<std::uint32_t>(name.size())); Put16(out, 0);
    out += name;
    out += body;
    Put32(central, 0x02014b50);
    Put16(central, 20); Put16(central, 20); Put16(central, 0); Put16(central, 0); Put16(central, 0); Put16(central, 0);
    Put32(central, crc); Put32(central, n); Put32(central, n);
    Put16(central, static_cast<std::uint32_t>(name.size()));
    Put16(central, 0); Put16(central, 0); Put16(central, 0); Put16(central, 0);
    // External attributes, then the offset that leads back to the local header.
    Put32(central, 0); Put32(central, offset);
    central += name;
  }
  // Must be read before `central` is appended: the end record needs the position where the
  // directory starts.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0); Put16(out, 0);
  // Entries on this disk and in total, equal because the archive is a single part.
  Put16(out, static_cast<std::uint32_t>(members.size())); Put16(out, static_cast<std::uint32_t>(members.size()));
  Put32(out, static_cast<std::uint32_t>(central.size())); Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

// A 2 x 2 PNG image.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x08, 0x19, 0x00, 0x1f, 0xee,
    0x03, 0xfd, 0x95, 0x9b, 0x63, 0x86, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused by later ones; the static engine lives until the process
  // exits, so the pointer stays valid.
  static engine::Engine* running = [] {
    engine::Log::SetEnabled(false);
    static engine::Engine e;
    return &e;
  }();
  // Sizes and checksums are computed anew for each input, so the archive stays consistent whatever
  // bytes index.json holds, and mutations are spent on the index itself.
  const std::string zip = StoredZip({
      {"index.json", std::string(reinterpret_cast<const char*>(data), size)},
      {"files/t.txt", "text"},
      {"files/i.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng)},
      {"files/p.prefab", R"({"objects": [{"name": "P", "children": [{"name": "C"}]}]})"},
      {"files/a.wav", "RIFF"},
  });
  auto bytes = std::make_shared<engine::Bytes>(zip.begin(), zip.end());
  engine::detail::BundleReadResult result = engine::detail::ReadBundleBytes(bytes);
  if (engine::AssetBundle* bundle = engine::detail::FinishOpening("fuzz_index.ab", std::move(result))) {
    bundle->LoadAllAssets();
    // The engine outlives this input, so the bundle and what it loaded are released before the
    // next input opens one under the same name.
    bundle->Unload(true);
  }
  // One frame runs even when no bundle opened.
  running->Step(1.0 / 30);
  return 0;
}
