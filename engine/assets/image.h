#pragma once
// Decoding encoded images (PNG, JPEG) into RGBA pixels, rows from the top of the image to its
// bottom, as Texture2D keeps them. The size the file declares is checked before anything is
// allocated, so a hostile file cannot make us allocate more than kMaxImagePixels * 4 bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

inline constexpr int kMaxImageSide = 8192;                     // pixels, either side
inline constexpr std::int64_t kMaxImagePixels = 32LL << 20;    // 32 Mi pixels: 128 MiB of RGBA

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// False, with the reason, when a texture of this size may not be made (not positive, or above
// the limits).
bool CheckImageSize(std::int64_t width, std::int64_t height, std::string* error = nullptr);

// How many of an encoded image's first bytes CheckImageHeader needs at most.
inline constexpr std::size_t kImageHeaderBytes = 256 * 1024;
// An encoded image carries at most this much beside twice its pixels at 16 bits per channel
// (text, colour profiles): a file larger than that for its size is not an image of that size.
inline constexpr std::uint64_t kMaxImageExtraBytes = std::uint64_t{16} << 20;

// Checks an encoded image from its first bytes (`start`: up to kImageHeaderBytes of them) and the
// whole file's size, before the file is read in full: a PNG or JPEG whose header lies there, a
// size within the limits, and a file no larger than an image of that size can be. False, with
// the reason, otherwise.
bool CheckImageHeader(std::span<const std::uint8_t> start, std::uint64_t file_size, std::string* error = nullptr);

// Decodes a PNG or JPEG image. None, with the reason in `error`, for another format, a damaged
// file or a declared size above the limits.
std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> data, std::string* error = nullptr);

}  // namespace engine
