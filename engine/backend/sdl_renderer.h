#pragma once
// Draws a frame's draw list with an SDL renderer: the desktop window's drawing. The same rules as
// the software renderer (docs/ui.md, "The software renderer"), done by SDL: textured triangles
// with vertex colours, straight-alpha blending in drawing order, clip rectangles, glyphs from
// FreeType (engine/ui/text/font.h) kept in an atlas texture.
//
// Textures are uploaded on first use and kept while their asset lives; a texture whose pixels
// changed (Texture2D::PixelsVersion) is uploaded again. Main thread only. No SDL header here.
//
// SDL's own software renderer samples the textures of triangles wrongly (a texture two texels
// wide shows its first texel only; texel positions drift). With it, the frame is drawn by our
// software renderer (engine/backend/software_renderer.h) into one streaming texture that is
// copied to the window: the same pixels as a screenshot.

#include <cstdint>
#include <memory>

#include "engine/backend/software_renderer.h"
#include "engine/ui/draw_list.h"

struct SDL_Renderer;

namespace engine {

class SdlDrawListRenderer {
 public:
  enum class Mode {
    kAuto,       // triangles, unless the renderer is SDL's software renderer
    kTriangles,  // the list's triangles and glyphs drawn by SDL (uploaded textures, glyph atlas)
    kSoftware,   // the frame drawn by our software renderer, then copied
  };
  // Draws with `renderer`, which must outlive this object (or be handed over with Reset).
  explicit SdlDrawListRenderer(SDL_Renderer* renderer, Mode mode = Mode::kAuto);
  ~SdlDrawListRenderer();
  SdlDrawListRenderer(const SdlDrawListRenderer&) = delete;
  SdlDrawListRenderer& operator=(const SdlDrawListRenderer&) = delete;

  // Clears the target (width x height pixels, the screen's size) to `background` and draws the
  // list over it. Does not present. False when the renderer refused to draw (a lost device).
  bool Draw(const ui::DrawList& list, int width, int height, Color32 background = {0, 0, 0, 255});
  // Whether the last Draw drew this very frame (the same list, size and background, and the
  // textures it sampled unchanged): a window whose contents were kept need not draw it again.
  bool ShowsAlready(const ui::DrawList& list, int width, int height, Color32 background = {0, 0, 0, 255}) const;
  // Reads back what the target holds now (after Draw, before presenting). Empty on failure.
  RgbaImage ReadBack(int width, int height);

  // The renderer was lost and made again: every texture it held is gone. Draws with the new one.
  void Reset(SDL_Renderer* renderer);

  // Whether frames are drawn by our software renderer (Mode, and for kAuto the renderer's kind).
  bool DrawsInSoftware() const;
  // Textures held (the glyph atlas and the software frame not counted), and uploads made so far.
  std::size_t TextureCount() const;
  std::uint64_t Uploads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
