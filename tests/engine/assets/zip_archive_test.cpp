/*
 * Tests the zip reader on an archive written by libzip and on archives put together byte by byte,
 * where single fields can be falsified. MakeZip turns Member records into local headers, a central
 * directory and end records; Open passes the bytes to the reader, and the tests then read members
 * or match the error text. Failures come in two stages: a damaged directory stops the open, while
 * a false size, checksum or method is reported only when that member is read.
 */
#include "engine/assets/zip_archive.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/assets/bundle_fixture.h"
#include "tests/support/little_endian.h"

namespace {

using engine::Bytes;
using engine::detail::ZipArchive;

using testing_support::Put16;
using testing_support::Put32;
using testing_support::Put64;

// Compresses the text as a zip member stores it: the negative window size asks zlib for a bare
// deflate stream, without its own header and checksum.
std::string RawDeflate(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound covers the worst case, so the single deflate call with Z_FINISH can write
  // everything. The surplus is cut off afterwards using total_out.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One member as an archive writer would put it, with the fields a test may falsify.
struct Member {
  std::string name;
  std::string text;
  bool deflate = false;
  std::uint16_t method = 0xffff;  // 0xffff: stored or deflated, as `deflate` says
  std::int64_t size = -1;         // the declared size; -1: the real one
  std::int64_t crc = -1;          // -1: the real one
  bool zip64 = false;             // sizes in a zip64 extra field, with a zip64 end record
};

// Writes the member data to one string and the directory entries to another, then joins them. The
// directory has to follow the data because each entry records where its member's local header
// starts.
Bytes MakeZip(const std::vector<Member>& members) {
  std::string out, central;
  // A single zip64 member is enough to switch the end records of the whole archive to the zip64
  // form.
  bool any64 = false;
  for (const Member& m : members) {
    const std::string body = m.deflate ? RawDeflate(m.text) : m.text;
    const auto crc = m.crc >= 0 ? static_cast<std::uint32_t>(m.crc)
                                : static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.text.data()),
                                                                   static_cast<uInt>(m.text.size())));
    // An explicit method changes only the number in the headers. The body stays as the deflate
    // flag made it, so method 12 can be declared over plainly stored text.
    const std::uint16_t method = m.method != 0xffff ? m.method : (m.deflate ? 8 : 0);
    const std::uint64_t size = m.size >= 0 ? static_cast<std::uint64_t>(m.size) : m.text.size();
    // Taken before the local header is appended, since the directory must point at the start of
    // that header.
    const auto offset = static_cast<std::uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20); Put16(out, 0); Put16(out, method); Put16(out, 0); Put16(out, 0);
    // The order is checksum, compressed size, real size. A falsified size is written here and in
    // the directory alike, but this field keeps only its low 32 bits, so 2^62 becomes 0 here.
    Put32(out, crc); Put32(out, static_cast<std::uint32_t>(body.size())); Put32(out, static_cast<std::uint32_t>(size));
    Put16(out, static_cast<std::uint32_t>(m.name.size())); Put16(out, 0);
    out += m.name + body;
    std::string extra;
    if (m.zip64) {
      any64 = true;
      // The extra field has tag 1 and 16 bytes of data: the uncompressed size first, then the
      // compressed one, in the order the zip64 format requires.
      Put16(extra, 1); Put16(extra, 16); Put64(extra, size); Put64(extra, body.size());
    }
    Put32(central, 0x02014b50);
    Put16(central, 45); Put16(central, 45); Put16(central, 0); Put16(central, method); Put16(central, 0); Put16(central, 0);
    Put32(central, crc);
    // All bits set tells the reader to take the size from the zip64 extra field instead.
    Put32(central, m.zip64 ? 0xffffffff : static_cast<std::uint32_t>(body.size()));
    Put32(central, m.zip64 ? 0xffffffff : static_cast<std::uint32_t>(size));
    Put16(central, static_cast<std::uint32_t>(m.name.size())); Put16(central, static_cast<std::uint32_t>(extra.size()));
    Put16(central, 0); Put16(central, 0); Put16(central, 0); Put32(central, 0); Put32(central, offset);
    central += m.name + extra;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  const auto count = static_cast<std::uint32_t>(members.size());
  if (any64) {
    const auto record = static_cast<std::uint64_t>(out.size());
    // The 44 is the length of what follows it in this record: 2 + 2 + 4 + 4 and four 8-byte
    // numbers. The locator written next holds the record's offset, which is how a reader finds it.
    Put32(out, 0x06064b50); Put64(out, 44); Put16(out, 45); Put16(out, 45); Put32(out, 0); Put32(out, 0);
    Put64(out, count); Put64(out, count); Put64(out, central.size()); Put64(out, central_offset);
    Put32(out, 0x07064b50); Put32(out, 0); Put64(out, record); Put32(out, 1);
  }
  Put32(out, 0x06054b50);
  Put16(out, 0); Put16(out, 0);
  // In a zip64 archive the counts and the directory offset hold all-ones markers, so a reader that
  // ignores the zip64 record cannot find the directory. The directory size stays real.
  Put16(out, any64 ? 0xffff : count); Put16(out, any64 ? 0xffff : count);
  Put32(out, static_cast<std::uint32_t>(central.size())); Put32(out, any64 ? 0xffffffff : central_offset);
  Put16(out, 0);
  return Bytes(out.begin(), out.end());
}

// The bytes are moved into a shared constant buffer, so the caller need not keep anything alive
// while the archive is used.
std::unique_ptr<ZipArchive> Open(Bytes bytes, std::string* error) {
  return ZipArchive::Open(std::make_shared<const Bytes>(std::move(bytes)), error);
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ZipArchiveTest, ReadsWhatTheArchiveWriterWrote) {
  // Written by the library the bundle builder uses: stored, deflated and empty members, an extra
  // field, and a comment after the directory.
  testing_support::TempDir dir;
  const auto path = dir.Path() / "a.zip";
  const std::string big(100000, 'x'), plain = "plain text", empty;  // the writer reads them at close
  {
    int err = 0;
    zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    auto add = [&](const char* name, const std::string& data, bool store, bool with_extra) {
      zip_source_t* s = zip_source_buffer(z, data.data(), data.size(), 0);
      const zip_int64_t at = zip_file_add(z, name, s, 0);
      ASSERT_GE(at, 0);
      if (store) zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
      // Attaches a two-byte extra field with an arbitrary tag to both headers. The reader must
      // step over it by its length to find the member's data and the next directory entry.
      if (with_extra) zip_file_extra_field_set(z, static_cast<zip_uint64_t>(at), 0x1234, ZIP_EXTRA_FIELD_NEW, reinterpret_cast<const zip_uint8_t*>("ab"), 2, ZIP_FL_CENTRAL | ZIP_FL_LOCAL);
    };
    add("stored.txt", plain, true, false);
    add("files/big.txt", big, false, false);
    add("empty.txt", empty, false, true);
    // The comment sits behind the end record, so that record is no longer the last 22 bytes and
    // has to be searched for.
    zip_set_archive_comment(z, "a comment", 9);
    ASSERT_EQ(zip_close(z), 0);
  }
  std::ifstream in(path, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  auto archive = Open(std::move(bytes), &error);
  ASSERT_NE(archive, nullptr) << error;
  ASSERT_EQ(archive->Members().size(), 3u);
  EXPECT_EQ(Text(*archive->Read("stored.txt", &error)), "plain text");
  EXPECT_EQ(Text(*archive->Read("files/big.txt", &error)), big);
  EXPECT_EQ(Text(*archive->Read("empty.txt", &error)), "");
  EXPECT_FALSE(archive->Read("nothing.txt", &error));
  EXPECT_NE(error.find("'nothing.txt' is missing"), std::string::npos) << error;

  // The start of a member, inflating no more of it than asked for.
  const std::uint64_t before = archive->BytesGiven();
  EXPECT_EQ(Text(*archive->ReadStart(*archive->Find("files/big.txt"), 5, &error)), "xxxxx") << error;
  EXPECT_EQ(Text(*archive->ReadStart(*archive->Find("stored.txt"), 5, &error)), "plain") << error;
  EXPECT_EQ(Text(*archive->ReadStart(*archive->Find("stored.txt"), 500, &error)), "plain text") << error;
  EXPECT_EQ(Text(*archive->ReadStart(*archive->Find("empty.txt"), 5, &error)), "") << error;
  // The four partial reads gave 5 + 5 + 10 + 0 bytes. Asking for 500 counts only the 10 that
  // exist, and the 100000-byte member adds just 5.
  EXPECT_EQ(archive->BytesGiven() - before, 20u);
}

TEST(ZipArchiveTest, Zip64RecordsAreRead) {
  std::string error;
  // The second member has ordinary 32-bit sizes, so both forms have to work side by side in one
  // directory.
  auto archive = Open(MakeZip({{"a.txt", "zip64 text", true, 0xffff, -1, -1, true}, {"b.txt", "short"}}), &error);
  ASSERT_NE(archive, nullptr) << error;
  EXPECT_EQ(Text(*archive->Read("a.txt", &error)), "zip64 text") << error;
  EXPECT_EQ(Text(*archive->Read("b.txt", &error)), "short") << error;
}

TEST(ZipArchiveTest, DamagedOrForgedArchivesAreRefusedWithAReason) {
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    const char* open_error;  // null: opens, and reading "m" fails with `read_error`
    const char* read_error;
  };
  // Drops the last n bytes, and n must not exceed the length. Removing one byte already leaves the
  // 22-byte end record incomplete.
  auto cut = [](Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  const Case cases[] = {
      {"not a zip", [] { return Bytes(100, 'z'); }, "no end of central directory", nullptr},
      {"empty", [] { return Bytes(); }, "too short", nullptr},
      {"truncated", [&] { return cut(MakeZip({{"m", "text"}}), 1); }, "no end of central directory", nullptr},
      {"directory past the end",
       [] {
         Bytes b = MakeZip({{"m", "text"}});
         // The end record closes with a 4-byte offset and a 2-byte comment length, so this is the
         // offset's lowest byte. It changes from 35 to 127, which is past the end of this 104-byte
         // archive.
         b[b.size() - 6] = 0x7f;  // the directory's offset
         return b;
       },
       "outside the archive", nullptr},
      {"more members than the directory holds",
       [] {
         Bytes b = MakeZip({{"m", "text"}});
         // This is the low byte of the total count. The directory is 47 bytes long, and nine
         // entries of at least 46 bytes cannot fit in it.
         b[b.size() - 12] = 9;  // the member count
         return b;
       },
       "shorter than its member count", nullptr},
      {"a checksum that does not match", [] { return MakeZip({{"m", "text", false, 0xffff, -1, 1234}}); }, nullptr,
       "checksum does not match"},
      {"deflated data of another size", [] { return MakeZip({{"m", "some text", true, 0xffff, 5}}); }, nullptr,
       "another size"},
      {"a stored member with two sizes", [] { return MakeZip({{"m", "some text", false, 0xffff, 4}}); }, nullptr,
       "two sizes"},
      {"an unsupported method", [] { return MakeZip({{"m", "text", false, 12}}); }, nullptr, "compression method 12"},
      // Within the size cap, but more than the member's bytes can give: refused before anything
      // is allocated for it.
      {"a stored member declaring 600 MB", [] { return MakeZip({{"m", "text", false, 0xffff, 600'000'000}}); }, nullptr,
       "more than the archive"},
      {"a deflated member declaring 100 MB", [] { return MakeZip({{"m", "some text", true, 0xffff, 100'000'000}}); },
       nullptr, "more than the archive"},
      {"a 4 GB member in a tiny archive", [] { return MakeZip({{"m", "text", false, 0xffff, 0xfffffff0}}); }, nullptr,
       "more than the archive"},
      {"a zip64 member of 2^62 bytes", [] { return MakeZip({{"m", "text", false, 0xffff, std::int64_t{1} << 62, -1, true}}); },
       nullptr, "more than the archive"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto archive = Open(c.make(), &error);
    if (c.open_error) {
      EXPECT_EQ(archive, nullptr) << c.what;
      EXPECT_NE(error.find(c.open_error), std::string::npos) << c.what << ": " << error;
      continue;
    }
    ASSERT_NE(archive, nullptr) << c.what << ": " << error;
    // Each remaining archive has a usable directory, so the open succeeds and the fault has to
    // surface in the read.
    EXPECT_FALSE(archive->Read("m", &error)) << c.what;
    EXPECT_NE(error.find(c.read_error), std::string::npos) << c.what << ": " << error;
    // Reading a start as long as the member refuses the same, the checksum aside.
    const bool refused = !archive->ReadStart(*archive->Find("m"), std::size_t{1} << 20, &error);
    // The checksum covers the complete text and is not checked for a partial read, so that one
    // case succeeds here. Wrapping the text in a string_view compares characters, not pointers.
    EXPECT_EQ(refused, std::string_view(c.read_error) != "checksum does not match") << c.what;
  }
}

}  // namespace
