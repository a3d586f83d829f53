/*
 * Opens a zip archive held in memory by finding its end record, following the zip64 records where
 * the values call for them, and walking the central directory into a member list and a name index.
 * Reads then go through Locate, which checks one member's declared sizes, method and local header
 * and gives a pointer to its compressed bytes, to be copied or inflated. The archive shares
 * ownership of the bytes, and member names and index keys point into them. Const reads still
 * change the shared inflater and the byte counter.
 */
#include "engine/assets/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine::detail {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// These are the sizes of the records' fixed parts. Names, extra fields and comments follow them,
// so a fixed part is bounds-checked before the lengths inside it are read.
constexpr std::size_t kEndBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Little-endian fields at `at`; the caller has checked the bounds.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const std::uint8_t* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }

// True when [offset, offset + length) lies inside `size` bytes.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Subtracting instead of adding keeps huge values from wrapping. With offset 100, length 2^64 -
  // 50 and size 200, the sum would wrap to 50 and seem to fit; here the length is compared with
  // 100 and refused.
  return offset <= size && length <= size - offset;
}

// Fills the zip64 fields of a central record from its extra field (id 1): each value that the
// record marks as "in the extra field" comes from there, in the order the format gives.
bool ReadZip64Extra(const std::uint8_t* extra, std::size_t length, ZipMember& m, bool need_size, bool need_comp,
                    bool need_offset) {
  std::size_t at = 0;
  // The extra field is a run of entries, each with a 2-byte id, a 2-byte length and that many
  // bytes of data. Entries with other ids are stepped over.
  while (at + 4 <= length) {
    const std::uint16_t id = U16(extra + at);
    const std::uint16_t n = U16(extra + at + 2);
    if (at + 4 + n > length) return false;
    if (id == 1) {
      const std::uint8_t* p = extra + at + 4;
      std::size_t left = n;
      auto take = [&](std::uint64_t& out) {
        if (left < 8) return false;
        out = U64(p);
        p += 8;
        left -= 8;
        return true;
      };
      // Only the marked values are present, packed without gaps, so the order of these calls
      // matters. If the offset alone is marked, the entry's first 8 bytes are the offset; if size
      // and offset are, the offset is the second 8.
      if (need_size && !take(m.size)) return false;
      if (need_comp && !take(m.compressed)) return false;
      if (need_offset && !take(m.local_header)) return false;
      return true;
    }
    at += 4 + n;
  }
  // Reached when there is no entry with id 1. Open calls this with at least one value wanted, so
  // for it this means failure.
  return !need_size && !need_comp && !need_offset;
}

}  // namespace

struct ZipArchive::Inflater {
  z_stream stream{};
  // Set once inflateInit2 has succeeded, so that inflateEnd runs only on a stream that was
  // started.
  bool ready = false;
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

ZipArchive::ZipArchive(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}
// Defined here because destroying the unique_ptr needs the complete Inflater type, which the
// header only declares.
ZipArchive::~ZipArchive() = default;

std::unique_ptr<ZipArchive> ZipArchive::Open(std::shared_ptr<const Bytes> bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::unique_ptr<ZipArchive> {
    if (error) *error = why;
    return nullptr;
  };
  if (!bytes) return fail("there are no bytes");
  const std::uint8_t* data = bytes->data();
  const std::uint64_t size = bytes->size();
  if (size < kEndBytes) return fail("it is too short for a zip archive");

  // The end record: the last signature that leaves room for its comment.
  std::uint64_t end = size - kEndBytes;
  // The archive comment's length is a 16-bit field, so the end record starts at most 65535 bytes
  // before its last possible place. For 100000 bytes the search runs from 99978 down to 34443; a
  // small archive is searched down to 0.
  const std::uint64_t lowest = size > kEndBytes + 0xffff ? size - kEndBytes - 0xffff : 0;
  while (true) {
    // The signature bytes may also occur inside the comment. Such a match is passed over when the
    // comment length read after it would run past the end of the data.
    if (U32(data + end) == kEndSignature && end + kEndBytes + U16(data + end + 20) <= size) break;
    if (end == lowest) return fail("it has no end of central directory record");
    --end;
  }
  const std::uint8_t* e = data + end;
  if (U16(e + 4) != 0 || U16(e + 6) != 0) return fail("archives split over several disks are not supported");
  std::uint64_t count = U16(e + 10);
  std::uint64_t dir_size = U32(e + 12);
  std::uint64_t dir_offset = U32(e + 16);
  std::uint64_t dir_end_limit = end;  // the directory ends before the end records
  // A field filled with ones says that the real value is in the zip64 end record.
  if (count == 0xffff || dir_size == 0xffffffff || dir_offset == 0xffffffff) {
    // Zip64: the locator right before the end record names the zip64 end record.
    if (end < kLocatorBytes || U32(data + end - kLocatorBytes) != kZip64LocatorSignature) {
      if (count == 0xffff && dir_size != 0xffffffff && dir_offset != 0xffffffff) {
        // 65535 members exactly, without zip64 records.
      } else {
        return fail("its zip64 end record is missing");
      }
    } else {
      const std::uint64_t at = U64(data + end - kLocatorBytes + 8);
      // The record must lie wholly before the locator, which also keeps the reads up to `at` + 56
      // in bounds.
      if (!Inside(at, kZip64EndBytes, end - kLocatorBytes) || U32(data + at) != kZip64EndSignature) {
        return fail("its zip64 end record is damaged");
      }
      if (U32(data + at + 16) != 0 || U32(data + at + 20) != 0) {
        return fail("archives split over several disks are not supported");
      }
      count = U64(data + at + 32);
      dir_size = U64(data + at + 40);
      dir_offset = U64(data + at + 48);
      // The zip64 end record comes before the ordinary one, so the directory has to end before it.
      dir_end_limit = at;
    }
  }
  if (!Inside(dir_offset, dir_size, dir_end_limit)) return fail("its central directory lies outside the archive");
  // A record takes at least 46 bytes, so a directory of 460 bytes can hold at most 10. This ties
  // the count to bytes that exist before the reserve calls below allocate for it.
  if (count > dir_size / kCentralBytes) return fail("its central directory is shorter than its member count");

  // `bytes` is moved from here on, but `data` stays valid because the archive now holds the same
  // buffer. The constructor is private, which rules out make_unique.
  std::unique_ptr<ZipArchive> archive(new ZipArchive(std::move(bytes)));
  archive->members_.reserve(static_cast<std::size_t>(count));
  archive->by_name_.reserve(static_cast<std::size_t>(count));
  std::uint64_t at = dir_offset;
  const std::uint64_t dir_end = dir_offset + dir_size;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!Inside(at, kCentralBytes, dir_end) || U32(data + at) != kCentralSignature) {
      return fail("its central directory is damaged");
    }
    const std::uint8_t* c = data + at;
    ZipMember m;
    m.flags = U16(c + 8);
    m.method = U16(c + 10);
    m.crc = U32(c + 16);
    m.compressed = U32(c + 20);
    m.size = U32(c + 24);
    const std::size_t name_length = U16(c + 28);
    const std::size_t extra_length = U16(c + 30);
    const std::size_t comment_length = U16(c + 32);
    m.local_header = U32(c + 42);
    const std::uint64_t record = kCentralBytes + name_length + extra_length + comment_length;
    // The first check covered the fixed 46 bytes; this one covers the whole record, before the
    // name and extra field are used.
    if (!Inside(at, record, dir_end)) return fail("its central directory is damaged");
    // A view, not a copy: the name is valid only while the archive's bytes are alive.
    m.name = std::string_view(reinterpret_cast<const char*>(c + kCentralBytes), name_length);
    const bool need_size = m.size == 0xffffffff;
    const bool need_comp = m.compressed == 0xffffffff;
    const bool need_offset = m.local_header == 0xffffffff;
    if ((need_size || need_comp || need_offset) &&
        !ReadZip64Extra(c + kCentralBytes + name_length, extra_length, m, need_size, need_comp, need_offset)) {
      return fail("a zip64 field of its central directory is damaged");
    }
    // A repeated name still gets its own entry in members_, so Members() lists both while Find
    // gives the earlier one.
    archive->by_name_.emplace(m.name, archive->members_.size());  // the first of a name wins
    archive->members_.push_back(m);
    at += record;
  }
  return archive;
}

const ZipMember* ZipArchive::Find(std::string_view name) const {
  auto it = by_name_.find(name);
  // Members do not change after Open, so the pointer stays good for the archive's lifetime.
  return it == by_name_.end() ? nullptr : &members_[it->second];
}

std::optional<Bytes> ZipArchive::Read(std::string_view name, std::string* error) const {
  if (const ZipMember* m = Find(name)) return Read(*m, error);
  if (error) *error = "member '" + std::string(name) + "' is missing";
  return std::nullopt;
}

// Works from the sizes and method of the central directory and takes only the position of the data
// from the local header. Read and ReadStart call it before they allocate, so a forged size costs
// no memory.
const std::uint8_t* ZipArchive::Locate(const ZipMember& m, std::string* error) const {
  auto fail = [&](const std::string& why) -> const std::uint8_t* {
    if (error) *error = "member '" + std::string(m.name) + "' " + why;
    return nullptr;
  };
  const std::uint64_t archive = bytes_->size();
  // Deflate expands at most 1032 times; a stored member is as large as its compressed bytes.
  constexpr std::uint64_t kMaxRatio = 1032;
  const bool fits = m.compressed <= archive && m.compressed <= std::numeric_limits<uInt>::max();
  // Both factors are below 2^32 once `fits` holds, so the product does not overflow.
  const std::uint64_t possible = m.method == kStored ? m.compressed : m.compressed * kMaxRatio + 64;
  if (!fits || m.size > possible || m.size > kMaxBundleMemberBytes) {
    return fail("declares " + std::to_string(m.size) + " bytes, more than the archive of " + std::to_string(archive) +
                " bytes can hold (a damaged or forged bundle; rebuild it)");
  }
  // Bit 0 of the flags marks an encrypted member.
  if (m.flags & 1) return fail("is encrypted, which bundles never are");
  if (m.method != kStored && m.method != kDeflated) {
    return fail("uses compression method " + std::to_string(m.method) + "; bundles use stored or deflated members");
  }
  const std::uint8_t* data = bytes_->data();
  if (!Inside(m.local_header, kLocalBytes, archive) || U32(data + m.local_header) != kLocalSignature) {
    return fail("cannot be read: its local header is damaged");
  }
  // The local header has its own name and extra lengths, which may differ from the central
  // record's, so the start is worked out from these. With the header at 0, a name of 8 bytes and
  // no extra field, the data starts at 38.
  const std::uint64_t start =
      m.local_header + kLocalBytes + U16(data + m.local_header + 26) + U16(data + m.local_header + 28);
  if (!Inside(start, m.compressed, archive)) return fail("cannot be read: its data lies outside the archive");
  // Reads of stored members copy up to `size` bytes, while the bounds check above covered
  // `compressed` bytes; equal sizes make that check hold for the copy.
  if (m.method == kStored && m.compressed != m.size) return fail("cannot be read: a stored member with two sizes");
  return data + start;
}

bool ZipArchive::Inflate(const ZipMember& m, const std::uint8_t* in, Bytes& out, bool whole, std::string* error) const {
  auto fail = [&](const char* why) {
    if (error) *error = "member '" + std::string(m.name) + "' " + why;
    return false;
  };
  // inflater_ is not mutable, so this const method casts to create it on first use. Later members
  // reset the same stream instead of allocating a new one.
  if (!inflater_) const_cast<ZipArchive*>(this)->inflater_ = std::make_unique<Inflater>();
  Inflater& z = *inflater_;
  if (!z.ready) {
    // Negative window bits select raw deflate data, since zip members carry no zlib header or
    // trailer.
    if (inflateInit2(&z.stream, -MAX_WBITS) != Z_OK) return fail("cannot be read: the inflater cannot start");
    z.ready = true;
  } else if (inflateReset(&z.stream) != Z_OK) {
    return fail("cannot be read: the inflater cannot restart");
  }
  // Both sizes fit zlib's counters (checked by Locate).
  std::uint8_t none = 0;
  z.stream.next_in = const_cast<Bytef*>(in);
  z.stream.avail_in = static_cast<uInt>(m.compressed);
  z.stream.next_out = out.empty() ? &none : out.data();
  z.stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z.stream, whole ? Z_FINISH : Z_NO_FLUSH);
  // The whole member ends exactly at its size; a start only fills what was asked for.
  const bool ok = whole ? status == Z_STREAM_END && z.stream.total_out == m.size
                        : (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) &&
                              z.stream.total_out == out.size();
  if (!ok) return fail("cannot be read: its compressed data is damaged or holds another size than it declares");
  return true;
}

std::optional<Bytes> ZipArchive::Read(const ZipMember& m, std::string* error) const {
  const std::uint8_t* in = Locate(m, error);
  if (!in) return std::nullopt;
  // Locate has limited the size to kMaxBundleMemberBytes by now.
  Bytes out(static_cast<std::size_t>(m.size));
  if (m.method == kStored) {
    if (!out.empty()) std::memcpy(out.data(), in, out.size());
  } else if (!Inflate(m, in, out, true, error)) {
    return std::nullopt;
  }
  bytes_given_ += out.size();
  // An empty member has the checksum 0, which crc32_z also gives for a null buffer.
  const auto crc = static_cast<std::uint32_t>(crc32_z(0, out.data(), out.size()));
  if (crc != m.crc) {
    if (error) {
      *error = "member '" + std::string(m.name) + "' cannot be read: its checksum does not match (a damaged bundle; "
               "rebuild it)";
    }
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> ZipArchive::ReadStart(const ZipMember& m, std::size_t count, std::string* error) const {
  const std::uint8_t* in = Locate(m, error);
  if (!in) return std::nullopt;
  // The minimum is taken in 64 bits, before narrowing. A count of 1000 gives 300 bytes of a
  // 300-byte member and 1000 of a 5000-byte one.
  Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(count, m.size)));
  if (m.method == kStored) {
    if (!out.empty()) std::memcpy(out.data(), in, out.size());
  } else if (!Inflate(m, in, out, out.size() == m.size, error)) {
    return std::nullopt;
  }
  bytes_given_ += out.size();
  return out;
}

}  // namespace engine::detail
