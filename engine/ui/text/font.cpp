// Fonts through FreeType. Metrics come from the face's design units scaled linearly (no hinting),
// so a width at one size is the same on every machine and in every backend; glyph bitmaps are
// rendered unhinted and cached per code point, pixel size and style.

#include "engine/ui/text/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "engine/core/log.h"

namespace engine::ui {
namespace {

// Opens font faces through FreeType, scales their metrics and renders glyphs to 8-bit coverage.
// Font::Default looks in fixed paths, then asks fontconfig, and hands the file to Font::FromFile,
// which builds an Impl with the library, the regular face and an empty glyph cache; Default may
// then attach a bold face. Vertical metrics and kerning read the regular face directly, while
// Advance goes through Glyph, so measuring a character also renders and caches it. Const calls
// change the faces and the cache without a lock, so a Font must stay on one thread.
constexpr const char* kDefaultFamily = "DejaVu Sans";
constexpr const char* kRegularPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
constexpr const char* kBoldPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};
// Italic is a shear of the upright outline (x += 0.2 * y), the same on every machine whether or
// not an oblique file is installed.
constexpr double kItalicShear = 0.2;
// The largest pixel size a glyph is rendered at; larger requests render at this size.
constexpr int kMaxPixelSize = 1024;

bool IsBold(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldItalic; }
bool IsItalic(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldItalic; }

// A failed start leaves lib null, which OpenFace checks, so it shows up as a face that does not
// load. Copying is deleted because two owners would release the same library twice.
struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FreeTypeLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

struct FaceDeleter {
  void operator()(FT_FaceRec_* f) const {
    if (f) FT_Done_Face(f);
  }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

FacePtr OpenFace(FT_Library lib, const std::string& path) {
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), 0, &face) != 0) return nullptr;
  // Bitmap-only faces are refused because the metrics and the glyph rendering need design units
  // and outlines. No FacePtr owns the face yet, so it is closed by hand.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return FacePtr(face);
}

// The path of a family and style through fontconfig, when fontconfig knows it; empty otherwise.
std::string FindWithFontconfig(const char* family, bool bold) {
  std::string found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
  // Both substitutions must run before FcFontMatch, which expects a pattern with the
  // configuration's rules and the defaults filled in.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match) {
    FcChar8* got_family = nullptr;
    FcChar8* file = nullptr;
    int weight = 0;
    // Only the family asked for: fontconfig otherwise answers with whatever face it has.
    if (FcPatternGetString(match, FC_FAMILY, 0, &got_family) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(got_family)) == family &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        (weight >= FC_WEIGHT_BOLD) == bold) {
      // The string belongs to match, so it is copied before match is destroyed.
      found = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}

template <std::size_t N>
std::string FindDefault(const char* const (&paths)[N], bool bold) {
  // The error_code overload keeps is_regular_file from throwing; a path that cannot be examined
  // counts as not found.
  std::error_code ec;
  for (const char* p : paths) {
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return FindWithFontconfig(kDefaultFamily, bold);
}

// The size is the requested one, before Render's clamp: 1500 and 2000 get separate entries because
// their advances differ, though both bitmaps are rendered at 1024.
struct GlyphKey {
  char32_t code;
  int pixel_size;
  FontStyle style;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};
struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    return (static_cast<std::size_t>(k.code) * 1000003u) ^ (static_cast<std::size_t>(k.pixel_size) << 2) ^
           static_cast<std::size_t>(k.style);
  }
};

}  // namespace

// Member order matters: members are destroyed in reverse, so both faces are closed before the
// library they came from.
struct Font::Impl {
  FreeTypeLibrary library;
  FacePtr regular;
  FacePtr bold;  // none: bold is synthesised from the regular face
  std::string name;
  mutable std::unordered_map<GlyphKey, GlyphBitmap, GlyphKeyHash> glyphs;

  FT_Face FaceFor(FontStyle style) const { return IsBold(style) && bold ? bold.get() : regular.get(); }
  bool SynthBold(FontStyle style) const { return IsBold(style) && !bold; }
  // Pixels per design unit: at 16 px with 2048 units per em it is 1/128, so 1024 units measure 8
  // px.
  float Scale(FT_Face face, int pixel_size) const {
    return static_cast<float>(pixel_size) / static_cast<float>(face->units_per_EM);
  }
  // The outline's extra width of a synthesised bold, pixels.
  static float EmboldenStrength(int pixel_size) { return std::max(1.0f, pixel_size / 24.0f); }

  GlyphBitmap Render(char32_t code, int pixel_size, FontStyle style) const;
};

// Loads the glyph twice, unscaled for the advance and then at pixel size for the bitmap. Each
// early return keeps what is already filled in, so a glyph whose bitmap fails can still move the
// pen.
GlyphBitmap Font::Impl::Render(char32_t code, int pixel_size, FontStyle style) const {
  GlyphBitmap out;
  if (pixel_size <= 0) return out;
  FT_Face face = FaceFor(style);
  FT_UInt index = FT_Get_Char_Index(face, code);  // 0: the missing-glyph box
  // Advance from the design units, linear in the size (see the top of the file).
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) == 0) {
    out.advance = static_cast<float>(face->glyph->metrics.horiAdvance) * Scale(face, pixel_size);
  }
  // A synthesised bold widens the advance too: 2 px at 48, and at 14 the 0.58 is raised to 1 px.
  if (SynthBold(style)) out.advance += EmboldenStrength(pixel_size);

  int render_size = std::min(pixel_size, kMaxPixelSize);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(render_size)) != 0) return out;
  if (IsItalic(style)) {
    // 16.16 fixed point, where 0x10000 is 1. A point 10 px above the baseline moves 2 px right;
    // the advance, read earlier, is unaffected.
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kItalicShear * 0x10000), 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
  } else {
    FT_Set_Transform(face, nullptr, nullptr);
  }
  FT_Error err = FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  // The transform stays set on the face, which other styles share, so it is cleared before the
  // error check can return.
  FT_Set_Transform(face, nullptr, nullptr);
  if (err != 0) return out;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && SynthBold(style)) {
    // Outline units are 1/64 px, so a strength of 2 px is passed as 128. It follows render_size to
    // suit the clamped bitmap.
    FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(EmboldenStrength(render_size) * 64.0f));
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;
  const FT_Bitmap& bm = slot->bitmap;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.bearing_x = slot->bitmap_left;
  out.bearing_y = slot->bitmap_top;
  out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    // Rows may be padded, so they are copied one by one. A negative pitch is read as bottom row
    // first: with height 3, output row 0 comes from stored row 2.
    const unsigned char* row = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                                             : bm.buffer + static_cast<std::ptrdiff_t>(out.height - 1 - y) * -bm.pitch;
    std::copy(row, row + out.width, out.coverage.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

Font* Font::Default() {
  static std::unique_ptr<Font> font;
  static bool tried = false;
  if (tried) return font.get();
  // Set before the search, so a failure is remembered too: later calls return null without
  // searching or logging again.
  tried = true;
  std::string regular = FindDefault(kRegularPaths, false);
  if (!regular.empty()) font = FromFile(regular);
  if (!font) {
    Log::Error(
        "Font: the default face DejaVu Sans was not found (looked in /usr/share/fonts/truetype/dejavu and through "
        "fontconfig); install the Debian package fonts-dejavu-core. Text draws nothing until then.");
    return nullptr;
  }
  std::string bold = FindDefault(kBoldPaths, true);
  // Optional: without a bold face, SynthBold thickens the regular one. It must be opened with this
  // font's own library, which outlives it.
  if (!bold.empty()) font->impl_->bold = OpenFace(font->impl_->library.lib, bold);
  return font.get();
}

std::unique_ptr<Font> Font::FromFile(const std::string& path) {
  auto impl = std::make_unique<Impl>();
  // Only the regular face is opened here, so a font loaded from a file synthesises its bold unless
  // bold is attached afterwards.
  impl->regular = OpenFace(impl->library.lib, path);
  if (!impl->regular) {
    Log::ErrorF("Font: cannot load the font file '{0}': it is missing or not a scalable TrueType or OpenType face.",
                path);
    return nullptr;
  }
  FT_Face f = impl->regular.get();
  // A face may carry no family name; the file name without its extension then stands in, "Foo" for
  // "Foo.ttf".
  impl->name = f->family_name ? f->family_name : std::filesystem::path(path).stem().string();
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

const std::string& Font::Name() const { return impl_->name; }

float Font::Ascent(int pixel_size) const {
  FT_Face f = impl_->regular.get();
  return pixel_size <= 0 ? 0.0f : static_cast<float>(f->ascender) * impl_->Scale(f, pixel_size);
}

float Font::Descent(int pixel_size) const {
  FT_Face f = impl_->regular.get();
  // FreeType gives the descender as negative below the baseline, hence the sign flip: -480 units
  // of 2048 at 16 px give 3.75.
  return pixel_size <= 0 ? 0.0f : static_cast<float>(-f->descender) * impl_->Scale(f, pixel_size);
}

float Font::LineHeight(int pixel_size) const {
  FT_Face f = impl_->regular.get();
  return pixel_size <= 0 ? 0.0f : static_cast<float>(f->height) * impl_->Scale(f, pixel_size);
}

float Font::Advance(char32_t code, int pixel_size, FontStyle style) const {
  return Glyph(code, pixel_size, style).advance;
}

float Font::Kerning(char32_t left, char32_t right, int pixel_size) const {
  FT_Face f = impl_->regular.get();
  if (pixel_size <= 0 || !FT_HAS_KERNING(f)) return 0.0f;
  FT_Vector k{0, 0};
  // Unscaled kerning comes in design units, so the result does not depend on the pixel size Render
  // last set on the face. A negative value pulls the pair together.
  if (FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_UNSCALED, &k) != 0) {
    return 0.0f;
  }
  return static_cast<float>(k.x) * impl_->Scale(f, pixel_size);
}

const GlyphBitmap& Font::Glyph(char32_t code, int pixel_size, FontStyle style) const {
  GlyphKey key{code, pixel_size, style};
  auto it = impl_->glyphs.find(key);
  if (it != impl_->glyphs.end()) return it->second;
  // Failed renders are cached as well and not retried. Entries are not erased and unordered_map
  // keeps references valid when it grows, so the returned reference lasts as long as the Font.
  return impl_->glyphs.emplace(key, impl_->Render(code, pixel_size, style)).first->second;
}

}  // namespace engine::ui
