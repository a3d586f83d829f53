#pragma once
// The source files of assets, shared by the bundle builder and Resources: which kind a file is,
// the asset name it gives, image sizes, audio lengths and atlas descriptions
// (docs/formats.md, "Bundle sources").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine::asset_sources {

enum class SourceKind {
  Texture,  // .png
  Atlas,    // .atlas (JSON)
  Prefab,   // .prefab (JSON)
  Text,     // .txt .json .bytes .xml .csv .yaml .yml .html .htm .fnt .lua
  Audio,    // .wav .ogg .mp3 .flac (decoded by audio_decoder.h)
  Data,     // .asset (JSON naming its kind in "type"; see data_asset.h)
  Ignored,  // names that start with "."
  Unknown,
};

SourceKind KindOfFile(const std::filesystem::path& file);
// The extensions accepted, for error messages.
std::string SupportedExtensions();

// The asset name of a source file: its file name without the last extension ("card.png" gives
// "card", "a.b.txt" gives "a.b").
std::string AssetNameOf(const std::filesystem::path& file);

// True for a relative path of plain names separated by "/" (no "..", ".", empty, absolute or
// backslash parts): such a path stays inside the folder it is taken from.
bool IsSafeRelativePath(std::string_view path);

struct ImageSize {
  int width = 0;
  int height = 0;
};
// The size of a PNG image from its header.
std::optional<ImageSize> PngSize(std::span<const std::uint8_t> data, std::string* error = nullptr);

// The length in seconds of a WAV, Ogg (Vorbis or Opus) or MP3 file, read from its headers without
// decoding. `extension` is the file's extension with its dot (".wav").
std::optional<float> AudioLength(std::span<const std::uint8_t> data, std::string_view extension,
                                 std::string* error = nullptr);

struct AtlasSprite {
  std::string name;
  Rect rect;           // texture pixels, origin at the image's top-left corner
  Vector2 pivot{0.5f, 0.5f};  // share of the sprite's size from its bottom-left corner
  Vector4 border;      // left, bottom, right, top, in pixels
};
struct AtlasDescription {
  std::string texture;  // path of the image, relative to the atlas file's folder
  std::vector<AtlasSprite> sprites;
};
// Parses an atlas description. With `texture_size`, checks that every sprite lies inside it.
std::optional<AtlasDescription> ParseAtlas(std::string_view json, std::string* error = nullptr);
bool CheckAtlasAgainstTexture(const AtlasDescription& atlas, ImageSize texture, std::string* error);

// The sprite rectangle in the engine's convention (origin at the bottom-left corner).
Rect FlipToBottomLeft(Rect top_left, int texture_height);

}  // namespace engine::asset_sources
