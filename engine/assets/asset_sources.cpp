/*
 * Sorts source files into asset kinds by extension and reads just enough of their bytes to
 * describe them: the size of a PNG, the length in seconds of a WAV, Ogg or MP3 sound, the sprites
 * of an atlas. The parsers work on data already in memory and keep no state between calls. On
 * failure they return no value, or false, and leave a message in `error` if the caller passed one.
 * An atlas takes two steps: ParseAtlas checks the text by itself, then CheckAtlasAgainstTexture
 * compares its rectangles with the image size, which the text does not hold. FlipToBottomLeft
 * turns a rectangle measured from the top of the image into one measured from the bottom.
 */
#include "engine/assets/asset_sources.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

namespace engine::asset_sources {

namespace {

// `error` may be null, for callers that only need to know that the call failed.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char gives for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

constexpr std::array kTextExtensions{".txt", ".json", ".bytes", ".xml", ".csv", ".yaml",
                                     ".yml", ".html", ".htm",   ".fnt", ".lua"};
constexpr std::array kAudioExtensions{".wav", ".ogg", ".mp3", ".flac"};

// These readers build the value byte by byte, so the pointer needs no alignment and the host's
// byte order does not matter. They check no bounds: the caller must know that the bytes are there.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint64_t Le64(const std::uint8_t* p) { return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32; }
std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Walks the RIFF chunks from byte 12, remembers the byte rate from "fmt " and divides the size of
// "data" by it. With 176400 bytes per second, 352800 bytes of data give 2 seconds.
std::optional<float> WavLength(std::span<const std::uint8_t> d, std::string* error) {
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
    SetError(error, "not a RIFF/WAVE file");
    return std::nullopt;
  }
  std::uint32_t byte_rate = 0;
  std::size_t pos = 12;
  while (pos + 8 <= d.size()) {
    const std::uint8_t* chunk = d.data() + pos;
    std::uint64_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && pos + 8 + 16 <= d.size()) {
      // The byte rate is 8 bytes into the format chunk's body, which itself follows an 8-byte
      // chunk header.
      byte_rate = Le32(chunk + 8 + 8);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The length cannot be worked out from data that comes before a usable format chunk, so this
      // ends in the error below.
      if (byte_rate == 0) break;
      // A streamed file may carry a placeholder size; count what is there.
      std::uint64_t available = d.size() - (pos + 8);
      return static_cast<float>(static_cast<double>(std::min(size, available)) / byte_rate);
    }
    // Chunks are padded to an even length, and the pad byte is not counted in the size: a chunk of
    // size 5 moves on by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  SetError(error, "the WAV file has no format or data chunk");
  return std::nullopt;
}

// Takes the sample rate from the first packet and the sample count from the last page that has a
// position, so the audio is never decoded.
std::optional<float> OggLength(std::span<const std::uint8_t> d, std::string* error) {
  // Page header: "OggS", version, type, granule (8), serial (4), sequence (4), crc (4), segments.
  constexpr std::size_t kHeader = 27;
  if (d.size() < kHeader || std::memcmp(d.data(), "OggS", 4) != 0) {
    SetError(error, "not an Ogg file");
    return std::nullopt;
  }
  // Byte 26 counts the entries of the segment table, one byte each, and the first packet starts
  // right after that table.
  std::size_t segments = d[26];
  std::size_t packet = kHeader + segments;
  // 19 bytes is the size of the smallest Opus header and also covers the Vorbis fields read below.
  if (packet + 19 > d.size()) {
    SetError(error, "the Ogg file is cut short");
    return std::nullopt;
  }
  double rate = 0;
  std::uint64_t pre_skip = 0;
  const std::uint8_t* p = d.data() + packet;
  if (p[0] == 1 && std::memcmp(p + 1, "vorbis", 6) == 0) {
    rate = Le32(p + 12);
  } else if (std::memcmp(p, "OpusHead", 8) == 0) {
    // Opus positions count at 48 kHz whatever the rate of the original recording. The pre-skip
    // samples are decoder warm-up and are not heard: position 96312 with a pre-skip of 312 gives
    // 96000 / 48000 = 2 seconds.
    rate = 48000;
    pre_skip = Le16(p + 10);
  } else {
    SetError(error, "the Ogg file holds neither Vorbis nor Opus");
    return std::nullopt;
  }
  if (rate <= 0) {
    SetError(error, "the Ogg file gives no sample rate");
    return std::nullopt;
  }
  // The last page's granule position counts the samples of the stream.
  for (std::size_t i = d.size() - kHeader + 1; i-- > 0;) {
    // The search runs backwards from the last place where a whole page header still fits, so
    // reading the position at offset 6 stays inside the data.
    if (std::memcmp(d.data() + i, "OggS", 4) == 0) {
      std::uint64_t granule = Le64(d.data() + i + 6);
      // All bits set means that no packet ends on this page, so an earlier page has to give the
      // position.
      if (granule == ~std::uint64_t(0)) continue;
      return static_cast<float>(static_cast<double>(granule > pre_skip ? granule - pre_skip : 0) / rate);
    }
  }
  SetError(error, "the Ogg file has no page with a position");
  return std::nullopt;
}

// What one frame header tells: the frame's size in bytes with its header, the samples per channel
// it decodes to, and the sample rate in Hz.
struct Mp3Frame {
  std::size_t length = 0;
  int samples = 0;
  int rate = 0;
};

// Decodes the 4-byte header at `p`, which the caller must have checked to be in range. None means
// that no usable frame starts here.
std::optional<Mp3Frame> ReadMp3Frame(const std::uint8_t* p) {
  std::uint32_t h = Be32(p);
  // The top 11 bits of a frame header are all ones; this is the sync pattern.
  if ((h & 0xFFE00000u) != 0xFFE00000u) return std::nullopt;
  int version = (h >> 19) & 3;  // 0: 2.5, 2: 2, 3: 1
  int layer = (h >> 17) & 3;    // 1: III, 2: II, 3: I
  int bitrate_index = (h >> 12) & 15;
  int rate_index = (h >> 10) & 3;
  int padding = (h >> 9) & 1;
  // Refuses reserved values and the free-format bitrate (index 0), which gives no frame length. It
  // also keeps the table lookups below in range, as index 15 and rate index 3 have no entry.
  if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return std::nullopt;
  static constexpr int kRates[3] = {44100, 48000, 32000};
  int rate = kRates[rate_index];
  // MPEG 2 halves the MPEG 1 rates and 2.5 quarters them: 44100 becomes 22050 or 11025.
  if (version == 2) rate /= 2;
  if (version == 0) rate /= 4;
  static constexpr int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},   // v1 layer I
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},      // v1 layer II
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},      // v1 layer III
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},      // v2 layer I
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},           // v2 layer II
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};         // v2 layer III
  bool v1 = version == 3;
  int layer_index = 3 - layer;  // 0: I, 1: II, 2: III
  int bitrate = kBitrates[v1 ? 0 : 1][layer_index][bitrate_index] * 1000;
  Mp3Frame f;
  f.rate = rate;
  if (layer_index == 0) {
    f.samples = 384;
    f.length = static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
  } else {
    f.samples = (layer_index == 2 && !v1) ? 576 : 1152;
    // For MPEG 1 layer III at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 = 417 after rounding
    // down, or 418 with padding.
    f.length = static_cast<std::size_t>(f.samples / 8 * bitrate / rate + padding);
  }
  return f;
}

// Uses the frame count in the first frame if there is one; otherwise steps from header to header
// and adds up the samples, which also suits variable bitrates.
std::optional<float> Mp3Length(std::span<const std::uint8_t> d, std::string* error) {
  std::size_t pos = 0;
  if (d.size() >= 10 && std::memcmp(d.data(), "ID3", 3) == 0) {
    // ID3v2 sizes hold 7 bits per byte: 00 00 02 01 is 2 * 128 + 1 = 257. The size leaves out the
    // 10-byte header and the optional 10-byte footer, so the audio search then starts at 267.
    std::size_t size = (d[6] & 0x7F) << 21 | (d[7] & 0x7F) << 14 | (d[8] & 0x7F) << 7 | (d[9] & 0x7F);
    pos = 10 + size + ((d[5] & 0x10) ? 10 : 0);
  }
  std::uint64_t samples = 0;
  int rate = 0;
  bool first = true;
  while (pos + 4 <= d.size()) {
    auto frame = ReadMp3Frame(d.data() + pos);
    // Requiring at least 4 bytes makes each pass move forward.
    if (!frame || frame->length < 4) {
      // After at least one frame, "TAG" marks the ID3v1 block at the end; stopping here keeps its
      // text from being searched for frames.
      if (rate != 0 && pos + 3 <= d.size() && std::memcmp(d.data() + pos, "TAG", 3) == 0) break;
      ++pos;  // resynchronise
      continue;
    }
    if (first) {
      first = false;
      rate = frame->rate;
      // A Xing or Info frame at the start gives the frame count of the whole stream.
      std::size_t end = std::min(d.size(), pos + frame->length);
      // The marker's offset varies with the frame's version and channel mode, so it is searched
      // for. The bound leaves room for the marker, the flags and the count within the frame.
      for (std::size_t i = pos + 4; i + 12 <= end; ++i) {
        if (std::memcmp(d.data() + i, "Xing", 4) == 0 || std::memcmp(d.data() + i, "Info", 4) == 0) {
          std::uint32_t flags = Be32(d.data() + i + 4);
          // Bit 0 of the flags says that the count is present. 1000 frames of 1152 samples at
          // 44100 Hz give about 26.1 seconds. Without the bit, the frames are counted one by one.
          if (flags & 1) return static_cast<float>(static_cast<double>(Be32(d.data() + i + 8)) * frame->samples / rate);
          break;
        }
      }
    }
    samples += static_cast<std::uint64_t>(frame->samples);
    pos += frame->length;
  }
  if (rate == 0) {
    SetError(error, "no MP3 frame was found");
    return std::nullopt;
  }
  return static_cast<float>(static_cast<double>(samples) / rate);
}

// Wants exactly `count` numbers, whole or fractional. On failure `out` may be partly written, so
// callers must not use it.
bool ReadNumbers(const nlohmann::json& j, std::size_t count, float* out) {
  if (!j.is_array() || j.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

}  // namespace

SourceKind KindOfFile(const std::filesystem::path& file) {
  std::string name = file.filename().string();
  // Dot files are skipped before the extension is looked at, so they are Ignored and not Unknown.
  if (name.empty() || name[0] == '.') return SourceKind::Ignored;
  std::string ext = Lower(file.extension().string());
  if (ext == ".png") return SourceKind::Texture;
  if (ext == ".atlas") return SourceKind::Atlas;
  if (ext == ".prefab") return SourceKind::Prefab;
  if (ext == ".asset") return SourceKind::Data;
  // `ext` is a std::string, so the entries are compared by their text and not as pointers.
  if (std::find(kTextExtensions.begin(), kTextExtensions.end(), ext) != kTextExtensions.end()) return SourceKind::Text;
  if (std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) != kAudioExtensions.end()) return SourceKind::Audio;
  return SourceKind::Unknown;
}

// The text and audio parts are built from the same lists that KindOfFile searches, so a new entry
// there shows up here too.
std::string SupportedExtensions() {
  std::string out = ".png (texture and sprite), .atlas (sprite atlas), .prefab (prefab), ";
  for (const char* e : kTextExtensions) out += std::string(e) + " ";
  out += "(text), ";
  for (const char* e : kAudioExtensions) out += std::string(e) + " ";
  out += "(audio), .asset (data asset)";
  return out;
}

// Only the last extension is dropped: "card.big.png" gives "card.big".
std::string AssetNameOf(const std::filesystem::path& file) { return file.stem().string(); }

// Accepts only parts joined by single forward slashes, with no empty, "." or ".." part:
// "ui/card.png" passes, while "/ui", "ui//card.png" and "ui/../card.png" do not.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  // `<=` lets the loop see the empty part after a trailing slash, so "ui/" is refused.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::optional<ImageSize> PngSize(std::span<const std::uint8_t> data, std::string* error) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0) {
    SetError(error, "not a PNG image");
    return std::nullopt;
  }
  int w = 0, h = 0, comp = 0;
  // stb_image takes the length as an int, so larger data is turned away before the cast. Only the
  // image information is read; the pixels are not decoded.
  if (data.size() > static_cast<std::size_t>(INT32_MAX) ||
      !stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &comp) || w <= 0 || h <= 0) {
    SetError(error, "the PNG header cannot be read");
    return std::nullopt;
  }
  return ImageSize{w, h};
}

// `extension` includes its dot and may be in any case. It alone picks the parser, so an Ogg file
// named ".wav" fails as not being RIFF.
std::optional<float> AudioLength(std::span<const std::uint8_t> data, std::string_view extension, std::string* error) {
  std::string ext = Lower(std::string(extension));
  if (ext == ".wav") return WavLength(data, error);
  if (ext == ".ogg") return OggLength(data, error);
  if (ext == ".mp3") return Mp3Length(data, error);
  SetError(error, "unsupported audio format '" + ext + "'");
  return std::nullopt;
}

// Stops at the first problem and returns nothing, never a partial atlas. Messages name a sprite by
// its index until its name is known.
std::optional<AtlasDescription> ParseAtlas(std::string_view text, std::string* error) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
  // catches.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    SetError(error, "the atlas description is not a JSON object");
    return std::nullopt;
  }
  AtlasDescription atlas;
  auto texture = j.find("texture");
  if (texture == j.end() || !texture->is_string() || texture->get<std::string>().empty()) {
    SetError(error, "the atlas description needs \"texture\": the path of its image");
    return std::nullopt;
  }
  atlas.texture = texture->get<std::string>();
  if (std::filesystem::path(atlas.texture).is_absolute()) {
    SetError(error, "the atlas texture must be a relative path");
    return std::nullopt;
  }
  auto sprites = j.find("sprites");
  if (sprites == j.end() || !sprites->is_array()) {
    SetError(error, "the atlas description needs \"sprites\": a list of sprites");
    return std::nullopt;
  }
  std::set<std::string> names;
  for (std::size_t i = 0; i < sprites->size(); ++i) {
    const auto& s = (*sprites)[i];
    std::string where = "sprite " + std::to_string(i);
    // `contains` has to come first: operator[] on a const JSON object requires the key to exist.
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty()) {
      SetError(error, where + " needs a \"name\"");
      return std::nullopt;
    }
    AtlasSprite sprite;
    sprite.name = s["name"].get<std::string>();
    where = "sprite '" + sprite.name + "'";
    if (!names.insert(sprite.name).second) {
      SetError(error, where + " is listed twice");
      return std::nullopt;
    }
    float r[4];
    // The origin may be 0 but the size may not. The far edges are left to
    // CheckAtlasAgainstTexture, which knows the image size.
    if (!s.contains("rect") || !ReadNumbers(s["rect"], 4, r) || r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0) {
      SetError(error, where + " needs \"rect\": [x, y, width, height] with a positive size");
      return std::nullopt;
    }
    sprite.rect = {r[0], r[1], r[2], r[3]};
    // Pivot and border are optional; without them the sprite keeps the defaults of AtlasSprite.
    // The pivot's values are not limited to a range.
    if (s.contains("pivot")) {
      float p[2];
      if (!ReadNumbers(s["pivot"], 2, p)) {
        SetError(error, where + ": \"pivot\" is [x, y]");
        return std::nullopt;
      }
      sprite.pivot = {p[0], p[1]};
    }
    if (s.contains("border")) {
      float b[4];
      if (!ReadNumbers(s["border"], 4, b) || b[0] < 0 || b[1] < 0 || b[2] < 0 || b[3] < 0) {
        SetError(error, where + ": \"border\" is [left, bottom, right, top], none negative");
        return std::nullopt;
      }
      sprite.border = {b[0], b[1], b[2], b[3]};
    }
    for (const auto& [key, value] : s.items()) {
      // An unknown key is an error, so a misspelt "pivto" is reported and does not silently leave
      // the default pivot.
      if (key != "name" && key != "rect" && key != "pivot" && key != "border") {
        SetError(error, where + " has an unknown entry \"" + key + "\"");
        return std::nullopt;
      }
    }
    atlas.sprites.push_back(std::move(sprite));
  }
  return atlas;
}

// A sprite may end exactly on the texture's edge. Negative origins are not looked for here, as
// ParseAtlas has refused them.
bool CheckAtlasAgainstTexture(const AtlasDescription& atlas, ImageSize texture, std::string* error) {
  for (const auto& s : atlas.sprites) {
    if (s.rect.XMax() > static_cast<float>(texture.width) || s.rect.YMax() > static_cast<float>(texture.height)) {
      SetError(error, "sprite '" + s.name + "' reaches outside its texture (" + std::to_string(texture.width) + "x" +
                          std::to_string(texture.height) + ")");
      return false;
    }
  }
  return true;
}

// Only y changes: in a texture 256 high, a rectangle at y 10 with height 50 moves to 256 - 10 - 50
// = 196. Applying it twice with the same height gives back the first rectangle, so it must be done
// once.
Rect FlipToBottomLeft(Rect top_left, int texture_height) {
  return {top_left.x, static_cast<float>(texture_height) - top_left.y - top_left.height, top_left.width,
          top_left.height};
}

}  // namespace engine::asset_sources
