/*
 * Builds the asset objects that code makes at run time and registers the asset classes with the
 * type registry. Textures and sprites go through static factories that check their input first,
 * log and return null when it is bad, and otherwise hand the finished object to the asset store's
 * loose list, so the caller receives a pointer it does not own. Clips go back to the caller as an
 * owning unique_ptr instead. Sprites and atlases hold other assets as Ref, so their getters must
 * cope with a texture or sprite that has since gone.
 */
#include "engine/assets/asset.h"

#include <algorithm>

#include "engine/assets/asset_store.h"
#include "engine/assets/image.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

TextAsset::TextAsset(std::string name, Bytes bytes)
    : Asset(std::move(name)), bytes_(std::move(bytes)), text_(bytes_.begin(), bytes_.end()) {}

namespace {
// Moves ownership into the store's loose list and returns the plain pointer, which is taken before
// the move because the unique_ptr is empty afterwards.
template <class T>
T* Keep(std::unique_ptr<T> asset) {
  T* raw = asset.get();
  detail::AssetStore::Get().Loose().push_back(std::move(asset));
  return raw;
}
}  // namespace

Texture2D* Texture2D::Create(std::string name, int width, int height, FilterMode filter) {
  std::string error;
  if (!CheckImageSize(width, height, &error)) {
    Log::Error("Cannot make the texture '" + name + "': " + error + ".");
    return nullptr;
  }
  auto texture = std::make_unique<Texture2D>(std::move(name), width, height);
  texture->SetFilterMode(filter);
  return Keep(std::move(texture));
}

Texture2D* Texture2D::FromImage(std::string name, std::span<const std::uint8_t> encoded, FilterMode filter) {
  std::string error;
  auto image = DecodeImage(encoded, &error);
  if (!image) {
    Log::Error("Cannot make the texture '" + name + "' from " + std::to_string(encoded.size()) + " bytes: " + error +
               ".");
    return nullptr;
  }
  // The texture takes its size from the decoded image before SetPixels runs, since SetPixels
  // compares the buffer with width * height * 4: a 2 x 2 image must bring 16 bytes.
  auto texture = std::make_unique<Texture2D>(std::move(name), image->width, image->height);
  texture->SetFilterMode(filter);
  texture->SetPixels(std::move(image->rgba));
  return Keep(std::move(texture));
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> encoded, std::string* error) {
  auto image = DecodeImage(encoded, error);
  if (!image) return false;
  width_ = image->width;
  height_ = image->height;
  pixels_ = std::move(image->rgba);
  // This path assigns the members directly, so it has to count the change itself; otherwise a
  // backend comparing versions would keep the old upload.
  ++pixels_version_;
  return true;
}

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixels_per_unit, Vector4 border) {
  auto fail = [&](const std::string& why) -> Sprite* {
    Log::Error("Cannot make a sprite: " + why + ".");
    return nullptr;
  };
  if (!engine::IsAlive(texture)) return fail("its texture is gone (or none was given)");
  const float w = static_cast<float>(texture->Width());
  const float h = static_cast<float>(texture->Height());
  // Written as a negated conjunction so that a NaN coordinate fails too. Touching the edge is
  // allowed: in a texture 64 wide, x = 32 with width 32 ends at 64 and passes, width 33 does not.
  if (!(rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 && rect.XMax() <= w && rect.YMax() <= h)) {
    return fail("the rectangle (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
                std::to_string(rect.width) + ", " + std::to_string(rect.height) + ") does not lie inside the texture '" +
                texture->Name() + "' of " + std::to_string(texture->Width()) + " x " +
                std::to_string(texture->Height()) + " pixels");
  }
  if (!(pixels_per_unit > 0)) return fail("pixels per unit must be above 0");
  // The caller's pivot is a share, the stored one is in pixels: (0.5, 0) of a 64 x 32 rectangle
  // becomes (32, 0).
  return Keep(std::make_unique<Sprite>(texture->Name(), texture, rect,
                                       Vector2{pivot.x * rect.width, pivot.y * rect.height}, border, pixels_per_unit));
}

Sprite::Sprite(std::string name, Texture2D* texture, Rect texture_rect, Vector2 pivot, Vector4 border,
               float pixels_per_unit)
    : Asset(std::move(name)),
      texture_(texture),
      rect_(texture_rect),
      pivot_(pivot),
      border_(border),
      pixels_per_unit_(pixels_per_unit) {
  float w = texture ? static_cast<float>(texture->Width()) : 0.0f;
  float h = texture ? static_cast<float>(texture->Height()) : 0.0f;
  // Worked out once, from the texture's size at this moment. A 256 x 128 texture with the
  // rectangle (64, 32, 64, 32) gives (0.25, 0.25, 0.5, 0.5). Without a texture the division is
  // skipped.
  if (w > 0 && h > 0) {
    outer_uv_ = {rect_.x / w, rect_.y / h, rect_.XMax() / w, rect_.YMax() / h};
  }
}

SpriteAtlas::SpriteAtlas(std::string name, Texture2D* texture, std::vector<Sprite*> sprites)
    : Asset(std::move(name)), texture_(texture) {
  sprites_.reserve(sprites.size());
  for (Sprite* s : sprites) sprites_.emplace_back(s);
}

int SpriteAtlas::SpriteCount() const {
  return static_cast<int>(std::count_if(sprites_.begin(), sprites_.end(), [](const Ref<Sprite>& s) { return s.Get(); }));
}

std::vector<Sprite*> SpriteAtlas::GetSprites() const {
  std::vector<Sprite*> out;
  for (const auto& s : sprites_) {
    if (Sprite* p = s.Get()) out.push_back(p);
  }
  return out;
}

Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
  for (const auto& s : sprites_) {
    if (Sprite* p = s.Get(); p && p->Name() == name) return p;
  }
  return nullptr;
}

// A null pointer is replaced by an empty AudioSamples, so samples_ is not null and the getters can
// read through it unchecked.
AudioClip::AudioClip(std::string name, std::shared_ptr<const AudioSamples> samples)
    : Asset(std::move(name)), samples_(samples ? std::move(samples) : std::make_shared<const AudioSamples>()) {
  if (samples_->frequency > 0) {
    // Divided as doubles and narrowed at the end: 66150 frames at 44100 a second give 1.5.
    length_ = static_cast<float>(static_cast<double>(samples_->Frames()) / samples_->frequency);
  }
}

std::unique_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> data) {
  auto s = std::make_shared<AudioSamples>();
  s->channels = std::max(channels, 1);
  s->frequency = std::max(frequency, 1);
  // The channel count is at least 1 by now, so the remainder is defined. Seven values in two
  // channels lose one and leave three whole frames.
  data.resize(data.size() - data.size() % static_cast<std::size_t>(s->channels));
  s->data = std::move(data);
  return std::make_unique<AudioClip>(std::move(name), std::move(s));
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(Asset, "Asset") {
  c.Property("name", [](Asset& self) { return self.Name(); }, [](Asset& self, std::string n) { self.SetName(n); });
}

ENGINE_REGISTER_CLASS(TextAsset, "TextAsset") {
  c.Base<Asset>();
  c.Property("text", [](TextAsset& self) { return self.Text(); });
  c.Property("bytes", [](TextAsset& self) { return self.GetBytes(); });
}

ENGINE_REGISTER_ENUM(FilterMode, "FilterMode") {
  e.Value("Point", FilterMode::Point).Value("Bilinear", FilterMode::Bilinear).Value("Trilinear", FilterMode::Trilinear);
}

ENGINE_REGISTER_CLASS(Texture2D, "Texture2D") {
  c.Base<Asset>();
  // Goes through Create, so a bad size gives null and a log line, and the asset layer owns the
  // result.
  c.Constructor([](int width, int height) { return Texture2D::Create("Texture2D", width, height); });
  c.Property("width", &Texture2D::Width);
  c.Property("height", &Texture2D::Height);
  c.Property("filterMode", &Texture2D::GetFilterMode, &Texture2D::SetFilterMode);
  c.Method("LoadImage", [](Texture2D& self, Bytes data) { return self.LoadImage(data); });
  c.Method("GetPixels", [](Texture2D& self) { return self.Pixels(); });
  c.Method("SetPixels", [](Texture2D& self, Bytes rgba) { return self.SetPixels(std::move(rgba)); });
  c.StaticMethod("FromImage", [](std::string name, Bytes data, FilterMode filter) {
    return Texture2D::FromImage(std::move(name), data, filter);
  });
}

ENGINE_REGISTER_CLASS(Sprite, "Sprite") {
  c.Base<Asset>();
  c.Property("texture", &Sprite::GetTexture);
  c.Property("rect", &Sprite::TextureRect);
  c.Property("textureRect", &Sprite::TextureRect);
  c.Property("pivot", &Sprite::Pivot);
  c.Property("border", &Sprite::Border);
  c.Property("outerUV", &Sprite::OuterUV);
  c.Property("pixelsPerUnit", &Sprite::PixelsPerUnit);
  // Default arguments do not carry over into a lambda, so the forms with three and four arguments
  // are registered one by one; neither takes a border.
  c.StaticMethod("Create", [](Texture2D* texture, Rect rect, Vector2 pivot) { return Sprite::Create(texture, rect, pivot); });
  c.StaticMethod("Create", [](Texture2D* texture, Rect rect, Vector2 pivot, float pixels_per_unit) {
    return Sprite::Create(texture, rect, pivot, pixels_per_unit);
  });
}

ENGINE_REGISTER_CLASS(SpriteAtlas, "SpriteAtlas") {
  c.Base<Asset>();
  c.Property("spriteCount", &SpriteAtlas::SpriteCount);
  c.Property("texture", &SpriteAtlas::GetTexture);
  c.Method("GetSprites", &SpriteAtlas::GetSprites);
  c.Method("GetSprite", [](SpriteAtlas& self, std::string name) { return self.GetSprite(name); });
}

ENGINE_REGISTER_CLASS(AudioClip, "AudioClip") {
  c.Base<Asset>();
  c.Property("length", &AudioClip::Length);
  c.Property("channels", &AudioClip::Channels);
  c.Property("frequency", &AudioClip::Frequency);
  c.Property("samples", &AudioClip::Samples);
}

}  // namespace engine
