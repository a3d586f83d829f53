// Textures decoded from image bytes at run time and by the loaders, and sprites made at run time.

#include <gtest/gtest.h>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/image.h"
#include "engine/assets/resources.h"
#include "tests/engine/assets/bundle_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace engine;
namespace fx = asset_fixtures;

using Pixels = std::vector<std::uint8_t>;

// The encoder hands over its output in pieces, so each call adds to the end of what is there.
// `context` must be the Pixels that the caller passed as `&out` or `&jpeg`, since the cast back
// from void* checks nothing.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<Pixels*>(context);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The stride of w * 4 means rows without padding, so `rgba` must hold w * h * 4 bytes: 16 for a 2
// x 2 image.
Pixels EncodePng(int w, int h, const Pixels& rgba) {
  Pixels out;
  stbi_write_png_to_func(&Append, &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// A 2 x 2 image: red, green on the top row; blue, white below.
const Pixels kQuad = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// The header of a PNG that claims a huge size, with nothing behind it.
Pixels HugePngHeader(int w, int h) {
  std::string header = testing_support::PngOfSize(1, 1);
  // The 33 bytes are 8 of signature, then the chunk's length (4), type (4), data (13) and check
  // sum (4).
  Pixels out(header.begin(), header.begin() + 33);  // signature and the IHDR chunk
  auto put = [&](std::size_t at, std::uint32_t v) {
    // PNG numbers are big-endian, so the highest byte goes first: 100000 is 0x000186A0 and is
    // stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // The IHDR data starts at byte 16, after the signature, length and type; the width comes first
  // and the height follows at 20.
  put(16, static_cast<std::uint32_t>(w));
  put(20, static_cast<std::uint32_t>(h));
  return out;  // the chunk's check sum no longer fits: the size check must come first anyway
}

class TextureTest : public fx::BundleTest {
 protected:
  // The resources root is global and outlives the test. Resetting it in the destructor also covers
  // a test that an ASSERT has ended early.
  ~TextureTest() override { Resources::SetRoot("data/resources/"); }
};

TEST_F(TextureTest, PngAndJpegBytesGiveTexturesThatKeepTheirPixelsTopRowFirst) {
  Texture2D* t = Texture2D::FromImage("quad", EncodePng(2, 2, kQuad), FilterMode::Point);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 2);
  EXPECT_EQ(t->Height(), 2);
  // An image decoded bottom row first would start with the blue pixel and fail here.
  EXPECT_EQ(t->Pixels(), kQuad);
  EXPECT_EQ(t->GetFilterMode(), FilterMode::Point);
  EXPECT_EQ(t->Name(), "quad");

  // Three channels, as JPEG has no alpha. One flat colour keeps the lossy coding close to the
  // input, so a tolerance of 4 is enough below.
  Pixels orange(8 * 8 * 3);
  for (std::size_t i = 0; i < orange.size(); i += 3) {
    orange[i] = 250;
    orange[i + 1] = 128;
    orange[i + 2] = 0;
  }
  Pixels jpeg;
  stbi_write_jpg_to_func(&Append, &jpeg, 8, 8, 3, orange.data(), 95);
  Texture2D* j = Texture2D::FromImage("photo", jpeg);
  ASSERT_NE(j, nullptr);
  // The texture holds four channels whatever the file had: 64 pixels give 256 bytes, not the 192
  // that were encoded.
  ASSERT_EQ(j->Pixels().size(), 8u * 8u * 4u);
  EXPECT_NEAR(j->Pixels()[0], 250, 4);
  EXPECT_NEAR(j->Pixels()[1], 128, 4);
  EXPECT_EQ(j->Pixels()[3], 255) << "a JPEG is opaque";
  EXPECT_EQ(j->GetFilterMode(), FilterMode::Bilinear);

  // LoadImage replaces size and pixels; SetPixels checks the size.
  std::uint32_t version = j->PixelsVersion();
  ASSERT_TRUE(j->LoadImage(EncodePng(2, 2, kQuad)));
  EXPECT_EQ(j->Width(), 2);
  EXPECT_GT(j->PixelsVersion(), version);
  // After LoadImage the texture is 2 x 2 and takes exactly 16 bytes, so 3 are refused and 16
  // accepted.
  EXPECT_FALSE(j->SetPixels(Pixels(3)));
  EXPECT_TRUE(j->SetPixels(Pixels(16, 7)));
}

TEST_F(TextureTest, BytesThatAreNotAnImageOrTooLargeAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    Pixels bytes;
    const char* reason;
  };
  Pixels truncated = EncodePng(2, 2, kQuad);
  // 40 bytes keep the whole 33-byte header and 7 bytes of the next chunk. The format and size are
  // therefore accepted, and the failure comes from decoding.
  truncated.resize(40);
  const Case cases[] = {
      {"text", Pixels{'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG image"},
      {"a gif", Pixels{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "not a PNG or JPEG image"},
      {"a cut-off png", truncated, "cannot be decoded"},
      {"a huge png", HugePngHeader(100000, 100000), "more than this build takes"},
      {"a long thin png", HugePngHeader(kMaxImageSide + 1, 1), "more than this build takes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a message logged for an earlier case could satisfy the checks of a later one.
    log_.Clear();
    EXPECT_EQ(Texture2D::FromImage("bad", c.bytes), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Cannot make the texture 'bad'")) << c.what;
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.reason)) << c.what;
  }
  Texture2D* keep = Texture2D::FromImage("keep", EncodePng(2, 2, kQuad));
  std::string error;
  EXPECT_FALSE(keep->LoadImage(HugePngHeader(50000, 50000), &error));
  EXPECT_EQ(keep->Width(), 2) << "a refused image changes nothing";
  EXPECT_EQ(keep->Pixels(), kQuad);
  EXPECT_EQ(Texture2D::Create("empty", 0, 4), nullptr);
  Texture2D* blank = Texture2D::Create("blank", 4, 4);
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->Pixels().empty()) << "draws white until given pixels";
}

TEST_F(TextureTest, SpritesMadeAtRunTimeHaveTheirRectPivotAndPixelsPerUnit) {
  Texture2D* t = Texture2D::Create("sheet", 64, 32, FilterMode::Point);
  Sprite* whole = Sprite::Create(t, Rect{0, 0, 64, 32}, Vector2{0.5f, 0.5f}, 100);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->GetTexture(), t);
  EXPECT_EQ(whole->TextureRect().width, 64);
  // The pivot goes in as a fraction of the rect and comes out in pixels: 0.5 of 64 and 0.5 of 32.
  EXPECT_EQ(whole->Pivot(), (Vector2{32, 16}));
  EXPECT_FLOAT_EQ(whole->PixelsPerUnit(), 100);
  Sprite* part = Sprite::Create(t, Rect{16, 8, 16, 8}, Vector2{0, 1}, 32);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->Pivot(), (Vector2{0, 8}));
  EXPECT_FLOAT_EQ(part->OuterUV().x, 0.25f);
  // `w` is the far edge, (8 + 8) / 32 = 0.5, not the height, which would be 8 / 32 = 0.25. `x` is
  // the near edge, 16 / 64.
  EXPECT_FLOAT_EQ(part->OuterUV().w, 0.5f);
  // This rect would reach 60 + 8 = 68 in a texture 64 wide. The next two calls fail on zero pixels
  // per unit and on a null texture, and each refusal logs one error.
  EXPECT_EQ(Sprite::Create(t, Rect{60, 0, 8, 8}, Vector2{}, 100), nullptr);
  EXPECT_EQ(Sprite::Create(t, Rect{0, 0, 8, 8}, Vector2{}, 0), nullptr);
  EXPECT_EQ(Sprite::Create(nullptr, Rect{0, 0, 8, 8}, Vector2{}, 100), nullptr);
  EXPECT_EQ(log_.Count(LogLevel::Error), 3u);

  // Made at run time, they belong to the asset layer: the unused-asset sweep takes them.
  Ref<Sprite> held(whole);
  // A Ref does not keep its object alive; it turns false once the object is gone, which makes it
  // fit to watch the sweep.
  Ref<Texture2D> texture(t);
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(held);
  EXPECT_FALSE(texture) << "nothing in the scenes refers to them";
}

TEST_F(TextureTest, ResourcesAndBundlesKeepTheDecodedPixelsAndRefuseHugeImages) {
  const Pixels png = EncodePng(2, 2, kQuad);
  fx::WriteBytes(dir_.Path() / "res/quad.png", png);
  fx::WriteBytes(dir_.Path() / "res/huge.png", HugePngHeader(60000, 60000));
  // The root must be set before the first Load, which takes the name relative to it and without
  // the extension.
  Resources::SetRoot((dir_.Path() / "res").string());
  Texture2D* r = Resources::Load<Texture2D>("quad");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Pixels(), kQuad);
  EXPECT_EQ(Resources::Load<Texture2D>("huge"), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "more than this build takes"));

  fx::WriteBytes(Src("quad.png"), png);
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);
  auto* b = dynamic_cast<Texture2D*>(bundle->LoadAsset("quad", *TypeRegistry::Get().Of<Texture2D>()));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Pixels(), kQuad);
}

}  // namespace
