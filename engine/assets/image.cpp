/*
 * Recognises PNG and JPEG data by its leading bytes, bounds the size it declares and has stb_image
 * turn it into RGBA bytes. CheckImageHeader and DecodeImage go through the same steps in order:
 * signature, the PNG's own size fields, the decoder's header read, then CheckImageSize. The first
 * ends by weighing the file's length against that size; the second decodes and copies the pixels
 * out. Nothing is kept between calls, and a failure leaves its reason in `error` when the caller
 * passed one.
 */
#include "engine/assets/image.h"

#include <stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

namespace engine {

namespace {
void SetError(std::string* error, std::string what) {
  if (error) *error = std::move(what);
}

bool IsPng(std::span<const std::uint8_t> d) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return d.size() >= 8 && std::memcmp(d.data(), kSignature, 8) == 0;
}
bool IsJpeg(std::span<const std::uint8_t> d) { return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
}  // namespace

namespace {
// The size a PNG's header declares, read before the decoder's own look so that an oversized image
// is named as such (the decoder refuses it only as an unreadable header).
bool CheckPngDeclaredSize(std::span<const std::uint8_t> data, std::string* error) {
  // The signature takes 8 bytes and the chunk length 4, so the type "IHDR" stands at 12, the width
  // at 16 and the height at 20, which needs 24 bytes. True here means no verdict: the decoder's
  // header read, which follows in both callers, judges such data.
  if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) return true;
  auto be32 = [&](std::size_t at) {
    // Widening each byte before the shift keeps the value positive: FF FF FF FF becomes 4294967295
    // and is refused as too large, not as negative.
    return (std::int64_t{data[at]} << 24) | (std::int64_t{data[at + 1]} << 16) | (std::int64_t{data[at + 2]} << 8) |
           std::int64_t{data[at + 3]};
  };
  return CheckImageSize(be32(16), be32(20), error);
}
}  // namespace

bool CheckImageSize(std::int64_t width, std::int64_t height, std::string* error) {
  if (width <= 0 || height <= 0) {
    SetError(error, "the image size " + std::to_string(width) + " x " + std::to_string(height) + " is not positive");
    return false;
  }
  // The sides are tested first, so the product is formed from values of at most 8192. 8192 x 4096
  // is exactly 33554432 pixels and passes; 8192 x 4097 does not.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
    SetError(error, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels, more than this build takes (at most " + std::to_string(kMaxImageSide) +
                        " pixels a side and " + std::to_string(kMaxImagePixels) + " pixels in all)");
    return false;
  }
  return true;
}

bool CheckImageHeader(std::span<const std::uint8_t> start, std::uint64_t file_size, std::string* error) {
  const bool png = IsPng(start);
  if (!png && !IsJpeg(start)) {
    SetError(error, "not a PNG or JPEG image");
    return false;
  }
  const char* kind = png ? "PNG" : "JPEG";
  // A caller may pass more than the header bytes. Cutting the span also keeps its length within
  // the int that the decoder takes.
  if (start.size() > kImageHeaderBytes) start = start.first(kImageHeaderBytes);
  if (png && !CheckPngDeclaredSize(start, error)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(start.data(), static_cast<int>(start.size()), &w, &h, &comp)) {
    SetError(error, std::string("the ") + kind + " header cannot be read from the file's first " +
                        std::to_string(start.size()) + " bytes");
    return false;
  }
  // For a JPEG this is the first size check; a PNG has usually passed one already.
  if (!CheckImageSize(w, h, error)) return false;
  // One byte per row plus 8 per pixel (four channels of 16 bits). For 100 x 50 that is 50 * 801 =
  // 40050, so `most` is 80100 + 16777216 = 16857316 bytes.
  const std::uint64_t pixels = static_cast<std::uint64_t>(h) * (1 + static_cast<std::uint64_t>(w) * 8);
  const std::uint64_t most = 2 * pixels + kMaxImageExtraBytes;
  if (file_size > most) {
    SetError(error, std::string("the ") + kind + " file has " + std::to_string(file_size) + " bytes, more than an image of " +
                        std::to_string(w) + " x " + std::to_string(h) + " pixels takes (at most " +
                        std::to_string(most) + ")");
    return false;
  }
  return true;
}

std::optional<DecodedImage> DecodeImage(std::span<const std::uint8_t> data, std::string* error) {
  const bool png = IsPng(data);
  if (!png && !IsJpeg(data)) {
    SetError(error, "not a PNG or JPEG image");
    return std::nullopt;
  }
  const char* kind = png ? "PNG" : "JPEG";
  // stb_image takes the length as an int, so a longer span must be refused before the cast below.
  if (data.size() > static_cast<std::size_t>(INT_MAX)) {
    SetError(error, std::string("the ") + kind + " file is too large");
    return std::nullopt;
  }
  const int length = static_cast<int>(data.size());
  if (png && !CheckPngDeclaredSize(data, error)) return std::nullopt;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data.data(), length, &w, &h, &comp)) {
    SetError(error, std::string("the ") + kind + " header cannot be read");
    return std::nullopt;
  }
  if (!CheckImageSize(w, h, error)) return std::nullopt;
  // Asking for 4 channels gives RGBA whatever the file holds; `comp` still receives the file's own
  // channel count. The deleter frees the decoder's buffer on each return, and also if the copy
  // into the vector throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(data.data(), length, &w, &h, &comp, 4),
                                                   &stbi_image_free);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    SetError(error, std::string("the ") + kind + " image cannot be decoded" + (why ? std::string(" (") + why + ")" : ""));
    return std::nullopt;
  }
  // The decoder reads the size again; it must be the one checked.
  if (!CheckImageSize(w, h, error)) return std::nullopt;
  DecodedImage out;
  out.width = w;
  out.height = h;
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4u;
  out.rgba.assign(pixels.get(), pixels.get() + bytes);
  return out;
}

}  // namespace engine
