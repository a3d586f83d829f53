#include "engine/assets/asset.h"

#include <algorithm>

#include "engine/reflect/type_registry.h"

namespace engine {

TextAsset::TextAsset(std::string name, Bytes bytes)
    : Asset(std::move(name)), bytes_(std::move(bytes)), text_(bytes_.begin(), bytes_.end()) {}

Sprite::Sprite(std::string name, Texture2D* texture, Rect texture_rect, Vector2 pivot, Vector4 border)
    : Asset(std::move(name)), texture_(texture), rect_(texture_rect), pivot_(pivot), border_(border) {
  float w = texture ? static_cast<float>(texture->Width()) : 0.0f;
  float h = texture ? static_cast<float>(texture->Height()) : 0.0f;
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

AudioClip::AudioClip(std::string name, std::shared_ptr<const AudioSamples> samples)
    : Asset(std::move(name)), samples_(samples ? std::move(samples) : std::make_shared<const AudioSamples>()) {
  if (samples_->frequency > 0) {
    length_ = static_cast<float>(static_cast<double>(samples_->Frames()) / samples_->frequency);
  }
}

std::unique_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> data) {
  auto s = std::make_shared<AudioSamples>();
  s->channels = std::max(channels, 1);
  s->frequency = std::max(frequency, 1);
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

ENGINE_REGISTER_CLASS(Texture2D, "Texture2D") {
  c.Base<Asset>();
  c.Property("width", &Texture2D::Width);
  c.Property("height", &Texture2D::Height);
}

ENGINE_REGISTER_CLASS(Sprite, "Sprite") {
  c.Base<Asset>();
  c.Property("texture", &Sprite::GetTexture);
  c.Property("rect", &Sprite::TextureRect);
  c.Property("textureRect", &Sprite::TextureRect);
  c.Property("pivot", &Sprite::Pivot);
  c.Property("border", &Sprite::Border);
  c.Property("outerUV", &Sprite::OuterUV);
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
