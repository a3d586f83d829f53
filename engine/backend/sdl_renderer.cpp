/*
 * Puts a UI draw list on screen through an SDL renderer in one of two ways. In software mode the
 * whole list is rasterised into one image, which is streamed to a single texture and copied over
 * the window. Otherwise the commands become SDL geometry, drawn in list order from cached copies
 * of the textures and a shared glyph atlas. A frame drawn whole is remembered, so that an
 * identical one can be recognised later. Draw lists have y pointing up and SDL has it pointing
 * down, so positions and clip rectangles are flipped on the way.
 */
#include "engine/backend/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/log.h"
#include "engine/reflect/object.h"
#include "engine/ui/text/font.h"

namespace engine {

namespace {

constexpr int kAtlasSize = 1024;

// A glyph is cached per size and style, so the same character at two sizes takes two slots. Fonts
// are told apart by address.
struct GlyphKey {
  const ui::Font* font;
  char32_t code;
  int pixel_size;
  ui::FontStyle style;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};

struct GlyphKeyHash {
  std::size_t operator()(const GlyphKey& k) const {
    std::size_t h = std::hash<const void*>()(k.font);
    h = h * 1000003u ^ std::hash<std::uint32_t>()(static_cast<std::uint32_t>(k.code));
    // Size and style share one number: size 20 with style 1 gives 81. A clash here costs only a
    // longer lookup, since equality compares the fields themselves.
    h = h * 1000003u ^ std::hash<int>()(k.pixel_size * 4 + static_cast<int>(k.style));
    return h;
  }
};

// Where a glyph's bitmap sits in the atlas; an empty one draws nothing.
struct AtlasSlot {
  int x = 0, y = 0, width = 0, height = 0;
  // Offsets from the snapped pen to the bitmap's left and top edges; y is up, so a positive
  // bearing_y lifts the top above the pen.
  int bearing_x = 0, bearing_y = 0;
};

// The pixels a command may touch, screen pixels y up: the rule of the software renderer (a pixel
// is kept when its centre is inside the clip rectangle).
struct PixelBox {
  // Half open: x0 and y0 are inside, x1 and y1 are just outside.
  int x0, y0, x1, y1;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelBox BoxFor(const ui::ClipRect& clip, int width, int height) {
  PixelBox box{0, 0, width, height};
  if (clip.enabled) {
    // The first pixel whose centre is at or past the edge: 10.5 gives 10 (centre 10.5), 10.6 gives
    // 11. Using it for both ends means that two rectangles sharing an edge never both claim a
    // pixel. The clamp keeps huge edges within int.
    auto lo = [](float v) {
      double r = std::ceil(static_cast<double>(v) - 0.5);
      return static_cast<int>(std::clamp(r, -1e9, 1e9));
    };
    box.x0 = std::max(box.x0, lo(clip.rect.x));
    box.y0 = std::max(box.y0, lo(clip.rect.y));
    box.x1 = std::min(box.x1, lo(clip.rect.XMax()));
    box.y1 = std::min(box.y1, lo(clip.rect.YMax()));
  }
  return box;
}

}  // namespace

struct SdlDrawListRenderer::Impl {
  SDL_Renderer* renderer = nullptr;
  Mode mode = Mode::kAuto;
  bool software = false;  // frames drawn by our software renderer
  SDL_Texture* frame = nullptr;  // the software frame, streamed each frame
  int frame_w = 0, frame_h = 0;

  // In auto mode our own rasteriser takes over when SDL reports its "software" renderer. If SDL
  // cannot describe the renderer, the geometry path is used.
  void ChooseMode() {
    software = mode == Mode::kSoftware;
    if (mode == Mode::kAuto && renderer) {
      SDL_RendererInfo info{};
      software = SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::string_view(info.name) == "software";
    }
  }

  // What the streamed frame shows: a copy of its list, its background and the textures it
  // sampled at their pixel versions. A frame like the last one is not drawn again.
  ui::DrawList last_list;
  Color32 last_background;
  std::vector<std::pair<Ref<Texture2D>, std::uint32_t>> last_textures;
  // True only while the last_ fields describe a frame that was drawn completely; a failure on the
  // way leaves it false, so the next frame is drawn again.
  bool frame_valid = false;

  template <class T>
  static bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    // Padding bytes may differ where the values do not: that only draws a frame again.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
  }

  int last_w = 0, last_h = 0;

  // The commands hold textures by pointer, so equal bytes do not prove equal pixels: a texture
  // repainted in place shows up only through its version. A texture that is gone also counts as a
  // change.
  bool SameAsLast(const ui::DrawList& list, int width, int height, Color32 background) const {
    if (!frame_valid || width != last_w || height != last_h || !(background == last_background)) return false;
    if (!SameBytes(list.vertices, last_list.vertices) || !SameBytes(list.glyphs, last_list.glyphs) ||
        !SameBytes(list.commands, last_list.commands)) {
      return false;
    }
    for (const auto& [texture, version] : last_textures) {
      const Texture2D* t = texture.Get();
      if (!t || t->PixelsVersion() != version) return false;
    }
    return true;
  }

  void RememberFrame(const ui::DrawList& list, int width, int height, Color32 background) {
    last_w = width;
    last_h = height;
    last_list.vertices = list.vertices;
    last_list.glyphs = list.glyphs;
    last_list.commands = list.commands;
    last_background = background;
    last_textures.clear();
    for (const ui::DrawCommand& cmd : list.commands) {
      if (!cmd.texture) continue;
      // Each texture is noted once, however many commands use it. The Ref lets a later comparison
      // see that the asset has gone, which a bare pointer could not.
      bool known = std::any_of(last_textures.begin(), last_textures.end(),
                               [&](const auto& e) { return e.first.Get() == cmd.texture; });
      if (!known) last_textures.emplace_back(Ref<Texture2D>(const_cast<Texture2D*>(cmd.texture)), cmd.texture->PixelsVersion());
    }
    frame_valid = true;
  }

  bool DrawSoftware(const ui::DrawList& list, int width, int height, Color32 background) {
    // The streamed texture still holds the last image, so an unchanged frame costs one copy. The
    // copy is still needed, because Draw has already cleared the target.
    if (frame && frame_w == width && frame_h == height && SameAsLast(list, width, height, background)) {
      return SDL_RenderCopy(renderer, frame, nullptr, nullptr) == 0;
    }
    frame_valid = false;
    RgbaImage image = RenderDrawList(list, width, height, background);
    if (!frame || frame_w != width || frame_h != height) {
      if (frame) SDL_DestroyTexture(frame);
      frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
      frame_w = width;
      frame_h = height;
      if (!frame) return false;
      // The image already contains the background, so it replaces what is there and must not be
      // blended a second time.
      SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    }
    if (SDL_UpdateTexture(frame, nullptr, image.pixels.data(), width * 4) != 0) return false;
    RememberFrame(list, width, height, background);
    return SDL_RenderCopy(renderer, frame, nullptr, nullptr) == 0;
  }

  struct CachedTexture {
    Ref<Texture2D> asset;  // reads as none once the texture is gone
    std::uint32_t version = 0;
    // A failed upload stays cached as none, so it is tried again only when the pixel version
    // changes, not on each frame.
    SDL_Texture* texture = nullptr;  // none: the upload failed, drawn white
  };
  // The key is only an address for lookup; whether the asset still lives is asked of the entry's
  // Ref.
  std::unordered_map<const Texture2D*, CachedTexture> textures;
  // Counts attempts, failed ones included, and carries on through a Reset.
  std::uint64_t uploads = 0;
  bool upload_error_logged = false;

  SDL_Texture* atlas = nullptr;
  std::unordered_map<GlyphKey, AtlasSlot, GlyphKeyHash> glyphs;
  // The atlas is filled in rows from left to right: shelf_x and shelf_y are the next free corner,
  // and shelf_height is the tallest glyph of the current row with its gap.
  int shelf_x = 0, shelf_y = 0, shelf_height = 0;
  std::uint64_t atlas_generation = 0;  // counts the atlas's fresh starts

  std::vector<SDL_Vertex> vertices;
  std::vector<AtlasSlot> slots;
  std::vector<int> indices;

  // This hands textures back to SDL, so the renderer must still exist here, or Reset must have
  // forgotten its textures first.
  ~Impl() { DropTextures(); }

  void DropTextures() {
    if (frame) SDL_DestroyTexture(frame);
    frame = nullptr;
    frame_valid = false;
    for (auto& [key, t] : textures) {
      if (t.texture) SDL_DestroyTexture(t.texture);
    }
    textures.clear();
    if (atlas) SDL_DestroyTexture(atlas);
    atlas = nullptr;
    glyphs.clear();
    shelf_x = shelf_y = shelf_height = 0;
  }

  // The textures whose assets are gone are let go.
  void Sweep() {
    for (auto it = textures.begin(); it != textures.end();) {
      if (!it->second.asset.Get()) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
  }

  SDL_Texture* Upload(const Texture2D& t) {
    ++uploads;
    // SDL's software renderer samples a texture two texels wide or high as its first texel only:
    // such a texture goes up at twice its size (the same texels under nearest sampling).
    int w = t.Width(), h = t.Height();
    const std::uint8_t* pixels = t.Pixels().data();
    std::vector<std::uint8_t> doubled;
    if (w == 2 || h == 2) {
      // Twice the width, twice the height and 4 bytes a pixel make 16 bytes per source texel: 2 x
      // 3 becomes 4 x 6 in 96 bytes. The buffer is declared outside this block because `pixels`
      // points into it until the upload below.
      doubled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 16u);
      for (int y = 0; y < h * 2; ++y) {
        for (int x = 0; x < w * 2; ++x) {
          const std::uint8_t* src = pixels + (static_cast<std::size_t>(y / 2) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x / 2)) * 4u;
          std::copy(src, src + 4, doubled.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w * 2) + static_cast<std::size_t>(x)) * 4u);
        }
      }
      w *= 2;
      h *= 2;
      pixels = doubled.data();
    }
    SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex || SDL_UpdateTexture(tex, nullptr, pixels, w * 4) != 0) {
      if (!upload_error_logged) {
        Log::ErrorF("Window: cannot upload the texture '{0}' ({1} x {2}): {3}. It is drawn white.", t.Name(), t.Width(),
                    t.Height(), SDL_GetError());
        upload_error_logged = true;
      }
      if (tex) SDL_DestroyTexture(tex);
      return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, t.GetFilterMode() == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    return tex;
  }

  // The texture to draw `t` with: none draws white (no texture, or one without pixels).
  SDL_Texture* TextureFor(const Texture2D* t) {
    // The byte count must match the size exactly, since SDL reads width * height * 4 bytes from
    // the pointer without knowing where the buffer ends.
    if (!t || t->Width() <= 0 || t->Height() <= 0 ||
        t->Pixels().size() != static_cast<std::size_t>(t->Width()) * static_cast<std::size_t>(t->Height()) * 4u) {
      return nullptr;
    }
    auto it = textures.find(t);
    if (it != textures.end()) {
      CachedTexture& c = it->second;
      // The same address may hold a new texture once the old one is gone.
      if (c.asset.Get() == t && c.version == t->PixelsVersion()) return c.texture;
      if (c.texture) SDL_DestroyTexture(c.texture);
      c = CachedTexture{Ref<Texture2D>(const_cast<Texture2D*>(t)), t->PixelsVersion(), Upload(*t)};
      return c.texture;
    }
    CachedTexture c{Ref<Texture2D>(const_cast<Texture2D*>(t)), t->PixelsVersion(), Upload(*t)};
    return textures.emplace(t, std::move(c)).first->second.texture;
  }

  bool EnsureAtlas() {
    if (atlas) return true;
    atlas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kAtlasSize, kAtlasSize);
    if (!atlas) {
      Log::ErrorF("Window: cannot make the glyph atlas: {0}. Text is not drawn.", SDL_GetError());
      return false;
    }
    SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
    // Glyph quads sit on whole pixels at one texel per pixel, so nearest sampling reproduces the
    // bitmap exactly.
    SDL_SetTextureScaleMode(atlas, SDL_ScaleModeNearest);
    return true;
  }

  // The glyph's place in the atlas, rasterised and uploaded on first use. When the atlas is full
  // it starts again empty (what was drawn before is already flushed by SDL's texture update).
  const AtlasSlot* Glyph(const ui::Font& font, const ui::DrawGlyph& g) {
    // The returned pointer lasts only until the atlas starts again, which clears the map; a caller
    // that asks for more glyphs must copy the slot.
    GlyphKey key{&font, g.code, g.pixel_size, g.style};
    auto it = glyphs.find(key);
    if (it != glyphs.end()) return &it->second;
    const ui::GlyphBitmap& bm = font.Glyph(g.code, g.pixel_size, g.style);
    AtlasSlot slot;
    slot.bearing_x = bm.bearing_x;
    slot.bearing_y = bm.bearing_y;
    // Glyphs without pixels, such as spaces, and those too big for the atlas skip this block and
    // are cached as empty slots. The extra 1 is a gap that keeps neighbours apart.
    if (bm.width > 0 && bm.height > 0 && bm.width + 1 <= kAtlasSize && bm.height + 1 <= kAtlasSize && EnsureAtlas()) {
      // At shelf_x 1000 a glyph 30 wide would need 1031 of 1024 pixels, so it opens a new row
      // below the tallest glyph of this one.
      if (shelf_x + bm.width + 1 > kAtlasSize) {
        shelf_x = 0;
        shelf_y += shelf_height;
        shelf_height = 0;
      }
      if (shelf_y + bm.height + 1 > kAtlasSize) {
        glyphs.clear();
        shelf_x = shelf_y = shelf_height = 0;
        // Slots handed out earlier now point at space that will be overwritten; DrawGlyphs notices
        // this by comparing the count.
        ++atlas_generation;
      }
      // White pixels with the coverage as alpha: the vertex colour tints them, so one slot serves
      // text of any colour.
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(bm.width) * static_cast<std::size_t>(bm.height) * 4u, 255);
      for (std::size_t i = 0; i < bm.coverage.size() && i * 4 + 3 < rgba.size(); ++i) rgba[i * 4 + 3] = bm.coverage[i];
      SDL_Rect r{shelf_x, shelf_y, bm.width, bm.height};
      if (SDL_UpdateTexture(atlas, &r, rgba.data(), bm.width * 4) == 0) {
        slot.x = shelf_x;
        slot.y = shelf_y;
        slot.width = bm.width;
        slot.height = bm.height;
      }
      shelf_x += bm.width + 1;
      shelf_height = std::max(shelf_height, bm.height + 1);
    }
    return &glyphs.emplace(key, slot).first->second;
  }

  static SDL_Color ToSdl(Color32 c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

  bool DrawTriangles(const ui::DrawList& list, const ui::DrawCommand& cmd, int height) {
    std::size_t first = cmd.first;
    // The range is cut to the vertices that exist, and the sum is made in size_t. The next steps
    // drop an incomplete last triangle: 8 vertices draw as 6.
    std::size_t end = std::min<std::size_t>(list.vertices.size(), std::size_t{cmd.first} + cmd.count);
    if (first >= end) return true;
    end = first + (end - first) / 3 * 3;
    vertices.clear();
    for (std::size_t i = first; i < end; ++i) {
      const ui::DrawVertex& v = list.vertices[i];
      // One position that is not finite drops the whole command, which still counts as drawn.
      if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) return true;
      // With a height of 600, y 0 lands at 600, the bottom edge. The texture coordinate is flipped
      // too, so uv.y 1 samples the first stored row.
      vertices.push_back(SDL_Vertex{SDL_FPoint{v.position.x, static_cast<float>(height) - v.position.y}, ToSdl(v.color),
                                    SDL_FPoint{v.uv.x, 1.0f - v.uv.y}});
    }
    if (vertices.empty()) return true;
    SDL_Texture* tex = TextureFor(cmd.texture);
    return SDL_RenderGeometry(renderer, tex, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0) == 0;
  }

  bool DrawGlyphs(const ui::DrawList& list, const ui::DrawCommand& cmd, const PixelBox& box, int height) {
    const ui::Font* font = cmd.font ? cmd.font : ui::Font::Default();
    if (!font) return true;
    std::size_t first = std::min<std::size_t>(cmd.first, list.glyphs.size());
    std::size_t end = std::min<std::size_t>(list.glyphs.size(), std::size_t{cmd.first} + cmd.count);
    // The run's glyphs are placed first; when the atlas had to start again on the way, once more,
    // so that every slot of the run is from the same atlas.
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::uint64_t generation = atlas_generation;
      slots.clear();
      for (std::size_t i = first; i < end; ++i) {
        const ui::DrawGlyph& g = list.glyphs[i];
        bool drawable = g.pixel_size > 0 && std::isfinite(g.pen.x) && std::isfinite(g.pen.y);
        // Copied, because a later glyph of the run may clear the map. Undrawable glyphs get an
        // empty slot so that slots[i - first] still matches glyph i.
        slots.push_back(drawable ? *Glyph(*font, g) : AtlasSlot{});
      }
      if (generation == atlas_generation) break;
    }
    vertices.clear();
    indices.clear();
    for (std::size_t i = first; i < end; ++i) {
      const ui::DrawGlyph& g = list.glyphs[i];
      const AtlasSlot* slot = &slots[i - first];
      if (slot->width <= 0) continue;
      // As the software renderer: the pen snaps to the nearest pixel corner.
      double left = std::floor(g.pen.x + 0.5) + slot->bearing_x;
      double top = std::floor(g.pen.y + 0.5) + slot->bearing_y;
      // A rough test that skips glyphs wholly outside the box; SDL's clip rectangle does the exact
      // cutting.
      if (left > box.x1 || top < box.y0 || left + slot->width < box.x0 || top - slot->height > box.y1) continue;
      float x0 = static_cast<float>(left), x1 = static_cast<float>(left + slot->width);
      // With height 600, top 100 and a glyph 12 high, the quad runs from y 500 to 512 in SDL's
      // coordinates.
      float y0 = static_cast<float>(height - top), y1 = static_cast<float>(height - top + slot->height);
      float u0 = static_cast<float>(slot->x) / kAtlasSize, u1 = static_cast<float>(slot->x + slot->width) / kAtlasSize;
      float v0 = static_cast<float>(slot->y) / kAtlasSize, v1 = static_cast<float>(slot->y + slot->height) / kAtlasSize;
      SDL_Color c = ToSdl(g.color);
      int base = static_cast<int>(vertices.size());
      vertices.push_back({{x0, y0}, c, {u0, v0}});
      vertices.push_back({{x1, y0}, c, {u1, v0}});
      vertices.push_back({{x1, y1}, c, {u1, v1}});
      vertices.push_back({{x0, y1}, c, {u0, v1}});
      // Two triangles share the corners 0 and 2 of the quad; `base` shifts them to this glyph's
      // four vertices.
      for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(base + k);
    }
    if (vertices.empty() || !atlas) return true;
    return SDL_RenderGeometry(renderer, atlas, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                              static_cast<int>(indices.size())) == 0;
  }
};

SdlDrawListRenderer::SdlDrawListRenderer(SDL_Renderer* renderer, Mode mode) : impl_(std::make_unique<Impl>()) {
  impl_->renderer = renderer;
  impl_->mode = mode;
  impl_->ChooseMode();
}

bool SdlDrawListRenderer::DrawsInSoftware() const { return impl_->software; }

SdlDrawListRenderer::~SdlDrawListRenderer() = default;

// Moves to a new renderer and keeps the mode, but auto chooses again, as the new renderer may be
// of another kind. Textures and glyphs are uploaded anew when next drawn.
void SdlDrawListRenderer::Reset(SDL_Renderer* renderer) {
  // The old renderer's textures went with it: forget them without destroying them again.
  impl_->textures.clear();
  impl_->atlas = nullptr;
  impl_->frame = nullptr;
  impl_->frame_valid = false;
  impl_->glyphs.clear();
  impl_->shelf_x = impl_->shelf_y = impl_->shelf_height = 0;
  impl_->renderer = renderer;
  impl_->ChooseMode();
}

// Returns false when there is no renderer or when clearing or drawing fails. An empty size is only
// cleared and counts as success.
bool SdlDrawListRenderer::Draw(const ui::DrawList& list, int width, int height, Color32 background) {
  Impl& m = *impl_;
  if (!m.renderer) return false;
  if (!m.software) m.frame_valid = false;  // until this frame is drawn whole
  m.Sweep();
  SDL_RenderSetClipRect(m.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(m.renderer, background.r, background.g, background.b, background.a);
  if (SDL_RenderClear(m.renderer) != 0) return false;
  SDL_SetRenderDrawBlendMode(m.renderer, SDL_BLENDMODE_BLEND);  // what untextured triangles blend with
  if (width <= 0 || height <= 0) return true;
  if (m.software) return m.DrawSoftware(list, width, height, background);
  // A failed command does not stop the later ones, but it keeps the frame from being remembered.
  bool ok = true;
  ui::ClipRect current_clip;
  for (const ui::DrawCommand& cmd : list.commands) {
    PixelBox box = BoxFor(cmd.clip, width, height);
    if (box.Empty()) continue;
    if (!(cmd.clip == current_clip)) {
      current_clip = cmd.clip;
      if (cmd.clip.enabled) {
        // SDL's rectangle starts at its top edge: with height 600, a box from y 100 to 150 becomes
        // y 450 with height 50.
        SDL_Rect r{box.x0, height - box.y1, box.x1 - box.x0, box.y1 - box.y0};
        SDL_RenderSetClipRect(m.renderer, &r);
      } else {
        SDL_RenderSetClipRect(m.renderer, nullptr);
      }
    }
    bool drawn = cmd.kind == ui::DrawCommand::Kind::Triangles ? m.DrawTriangles(list, cmd, height)
                                                               : m.DrawGlyphs(list, cmd, box, height);
    ok = ok && drawn;
  }
  SDL_RenderSetClipRect(m.renderer, nullptr);
  if (ok) {
    m.RememberFrame(list, width, height, background);
  } else {
    m.frame_valid = false;
  }
  return ok;
}

// Answers from the remembered frame alone; it cannot tell whether the window's contents were lost
// or covered since.
bool SdlDrawListRenderer::ShowsAlready(const ui::DrawList& list, int width, int height, Color32 background) const {
  return impl_->SameAsLast(list, width, height, background);
}

// Reads SDL's current render target, so it belongs after drawing and before SDL_RenderPresent,
// which leaves the back buffer undefined. Gives an empty image on failure.
RgbaImage SdlDrawListRenderer::ReadBack(int width, int height) {
  RgbaImage img(width, height);
  if (!impl_->renderer || img.width == 0 || img.height == 0) return RgbaImage();
  if (SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, img.pixels.data(), img.width * 4) != 0) {
    Log::ErrorF("Window: cannot read back what it drew: {0}.", SDL_GetError());
    return RgbaImage();
  }
  return img;
}

// Counts cached entries, including those whose upload failed; the glyph atlas and the streamed
// frame are not among them.
std::size_t SdlDrawListRenderer::TextureCount() const { return impl_->textures.size(); }
std::uint64_t SdlDrawListRenderer::Uploads() const { return impl_->uploads; }

}  // namespace engine
