#pragma once
// The asset kinds: text assets, textures, sprites, sprite atlases, audio clips (and prefabs, in
// prefab.h). Every loaded asset is an engine object owned by the asset layer (see docs/formats.md,
// "Ownership"): callers get raw pointers for the call and keep Ref<T> beyond it. An asset reads as
// destroyed once its bundle is unloaded with its objects, once Resources::UnloadAsset or
// Resources::UnloadUnusedAssets removed it, or once the engine that loaded it is gone.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/reflect/object.h"
#include "engine/reflect/value.h"

namespace engine {

class Asset : public Object {
 public:
  explicit Asset(std::string name) { SetName(std::move(name)); }
};

// Text and bytes of a text file (the same content; the text is the bytes read as UTF-8).
class TextAsset : public Asset {
 public:
  TextAsset(std::string name, Bytes bytes);
  const std::string& Text() const { return text_; }
  const Bytes& GetBytes() const { return bytes_; }

 private:
  Bytes bytes_;
  std::string text_;
};

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

// A texture: its size in pixels and, when it was decoded, its pixels: RGBA, 8 bits a channel,
// rows from the top of the image to its bottom (as in the image file). Texture coordinates have
// v = 0 at the bottom row. A texture without pixels draws as white.
class Texture2D : public Asset {
 public:
  Texture2D(std::string name, int width, int height) : Asset(std::move(name)), width_(width), height_(height) {}

  // Textures made at run time are owned by the asset layer like loaded ones (docs/formats.md,
  // "Ownership"): they live until Resources::UnloadAsset, until UnloadUnusedAssets finds nothing
  // that refers to them, or until the engine ends. Callers keep Ref<Texture2D>.
  //
  // An empty texture of that size (no pixels: it draws white until SetPixels); none, with an
  // error log, for a size that is not positive or above the limits of engine/assets/image.h.
  static Texture2D* Create(std::string name, int width, int height, FilterMode filter = FilterMode::Bilinear);
  // A texture decoded from PNG or JPEG bytes, keeping its pixels; none, with an error log naming
  // `name` and the reason, when the bytes are not such an image or it is too large.
  static Texture2D* FromImage(std::string name, std::span<const std::uint8_t> encoded,
                              FilterMode filter = FilterMode::Bilinear);
  // Replaces size and pixels with those of a PNG or JPEG image. False (nothing changes, the
  // reason in `error`) when the bytes cannot be decoded.
  bool LoadImage(std::span<const std::uint8_t> encoded, std::string* error = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Empty when no pixels are kept; otherwise Width() * Height() * 4 bytes.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // Replaces the pixels; a buffer of the wrong size is refused (false) and nothing changes.
  bool SetPixels(std::vector<std::uint8_t> rgba) {
    if (rgba.size() != static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4u) return false;
    pixels_ = std::move(rgba);
    ++pixels_version_;
    return true;
  }
  // Counts pixel changes, so a backend knows when to upload again.
  std::uint32_t PixelsVersion() const { return pixels_version_; }
  FilterMode GetFilterMode() const { return filter_; }
  void SetFilterMode(FilterMode f) { filter_ = f; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
  std::uint32_t pixels_version_ = 0;
  FilterMode filter_ = FilterMode::Bilinear;
};

// A rectangle of a texture. Coordinates are in texture pixels with the origin at the texture's
// bottom-left corner (authored files use the top-left corner; see docs/formats.md).
class Sprite : public Asset {
 public:
  Sprite(std::string name, Texture2D* texture, Rect texture_rect, Vector2 pivot, Vector4 border,
         float pixels_per_unit = 100.0f);

  // A sprite made at run time (owned by the asset layer, as Texture2D::Create): `rect` in texture
  // pixels from the bottom-left corner, `pivot` as a share of the rectangle's size from its
  // bottom-left corner ((0.5, 0.5) is the centre), `pixels_per_unit` (above 0) texture pixels to
  // one world unit. Named after the texture. None, with an error log, when the texture is gone,
  // the rectangle does not lie inside it or pixels_per_unit is not above 0.
  static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixels_per_unit = 100.0f,
                        Vector4 border = {});
  float PixelsPerUnit() const { return pixels_per_unit_; }
  // None once the texture is gone.
  Texture2D* GetTexture() const { return texture_.Get(); }
  Rect TextureRect() const { return rect_; }
  // In pixels from the bottom-left corner of the sprite's rectangle.
  Vector2 Pivot() const { return pivot_; }
  // Left, bottom, right, top, in pixels (the nine-slice borders).
  Vector4 Border() const { return border_; }
  // The rectangle in texture coordinates: (u min, v min, u max, v max), each 0..1.
  Vector4 OuterUV() const { return outer_uv_; }

 private:
  Ref<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  Vector4 border_;
  Vector4 outer_uv_;
  float pixels_per_unit_ = 100.0f;
};

// Sprites cut from one texture, in the order of the atlas description.
class SpriteAtlas : public Asset {
 public:
  SpriteAtlas(std::string name, Texture2D* texture, std::vector<Sprite*> sprites);
  int SpriteCount() const;
  std::vector<Sprite*> GetSprites() const;          // the sprites that are still alive
  Sprite* GetSprite(std::string_view name) const;   // the first with that name, or none
  Texture2D* GetTexture() const { return texture_.Get(); }

 private:
  Ref<Texture2D> texture_;
  std::vector<Ref<Sprite>> sprites_;
};

// The decoded samples of a sound: interleaved floats (-1..1), `channels` per frame. Shared and
// never changed once made, so the mixer may keep playing them on its own thread after the clip
// that held them is gone.
struct AudioSamples {
  int channels = 1;
  int frequency = 44100;   // frames per second
  std::vector<float> data; // Frames() * channels values
  std::int64_t Frames() const { return channels > 0 ? static_cast<std::int64_t>(data.size()) / channels : 0; }
};

// A sound: its samples, decoded when it is loaded (engine/assets/audio_decoder.h), and its length.
// The name may be changed (a renamed clip keeps its samples).
class AudioClip : public Asset {
 public:
  AudioClip(std::string name, std::shared_ptr<const AudioSamples> samples);
  // A clip made by code from interleaved samples (tests, generated sounds). Channels and
  // frequency below 1 count as 1; a trailing partial frame is dropped.
  static std::unique_ptr<AudioClip> Create(std::string name, int channels, int frequency, std::vector<float> data);

  // Seconds: frames / frequency. 0 for a clip without samples.
  float Length() const { return length_; }
  int Channels() const { return samples_->channels; }
  int Frequency() const { return samples_->frequency; }
  std::int64_t Samples() const { return samples_->Frames(); }  // frames, as the property says
  const std::shared_ptr<const AudioSamples>& SampleData() const { return samples_; }

 private:
  std::shared_ptr<const AudioSamples> samples_;
  float length_ = 0;
};

}  // namespace engine
