#pragma once
// Internal to engine_assets: a zip archive held in memory, read the way bundles need it.
//
// Open reads the central directory once (names, sizes, offsets; zip64 records where the archive
// has them) and checks that every record lies inside the archive. Read gives one member's bytes:
// stored or deflated members only, declared sizes checked against what the archive can hold
// before anything is allocated, the CRC-32 checked after. Nothing here touches engine state, so
// it runs on any thread; one archive is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/reflect/value.h"

namespace engine::detail {

// The largest member a bundle may hold, whatever its archive declares.
inline constexpr std::uint64_t kMaxBundleMemberBytes = std::uint64_t{1} << 30;

struct ZipMember {
  std::string_view name;  // inside the archive's bytes
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint64_t local_header = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

class ZipArchive {
 public:
  // None, with the reason in `error`, when `bytes` is not a zip archive this reader can use.
  static std::unique_ptr<ZipArchive> Open(std::shared_ptr<const Bytes> bytes, std::string* error);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The first member of that name, or none.
  const ZipMember* Find(std::string_view name) const;
  const std::vector<ZipMember>& Members() const { return members_; }
  std::uint64_t ArchiveSize() const { return bytes_->size(); }

  // The member's bytes; none with the reason in `error` (missing, damaged, forged sizes, an
  // unsupported method or encryption). May throw std::bad_alloc for a size within the limits.
  std::optional<Bytes> Read(std::string_view name, std::string* error) const;
  std::optional<Bytes> Read(const ZipMember& member, std::string* error) const;
  // Whether Read may be tried: the checks it makes before reading (none with the reason).
  bool CanRead(const ZipMember& member, std::string* error) const { return Locate(member, error) != nullptr; }
  // The member's first `count` bytes (all of them when it is shorter), inflating no more than
  // that; checked as Read checks, except for the CRC-32, which needs the whole member.
  std::optional<Bytes> ReadStart(const ZipMember& member, std::size_t count, std::string* error) const;

  // The bytes that Read and ReadStart have given so far (for tests and diagnostics).
  std::uint64_t BytesGiven() const { return bytes_given_; }

 private:
  struct Inflater;
  explicit ZipArchive(std::shared_ptr<const Bytes> bytes);
  // Checks the member's sizes, method and records; its compressed bytes, or none with the reason.
  const std::uint8_t* Locate(const ZipMember& m, std::string* error) const;
  // Inflates the member's data into `out` (of out.size() bytes, at most the member's size); with
  // `whole`, the data must end exactly there.
  bool Inflate(const ZipMember& m, const std::uint8_t* in, Bytes& out, bool whole, std::string* error) const;

  std::shared_ptr<const Bytes> bytes_;
  std::vector<ZipMember> members_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
  std::unique_ptr<Inflater> inflater_;  // made on the first deflated member, then reused
  mutable std::uint64_t bytes_given_ = 0;
};

}  // namespace engine::detail
