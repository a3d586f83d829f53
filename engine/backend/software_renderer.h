#pragma once
// The software renderer: draws a frame's draw list into an RGBA image, so tests and users can see
// a screen without a display (`--screenshot FILE`). Exact and simple: nearest-neighbour sampling,
// straight-alpha blending, pixel centres at half-pixel positions. docs/ui.md ("The software
// renderer") gives the rules.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

namespace engine {

// An RGBA image, 8 bits a channel, rows from top to bottom (as PNG files store them).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4

  RgbaImage() = default;
  RgbaImage(int w, int h, Color32 fill = {0, 0, 0, 255});
  // x from the left, y from the top.
  Color32 At(int x, int y) const;
  void Set(int x, int y, Color32 c);
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Draws the list over an image of the screen's size filled with `background`. Screen pixel (x, y)
// of the list (origin bottom-left, y up) lands on image pixel (x, height - 1 - y).
RgbaImage RenderDrawList(const ui::DrawList& list, int width, int height, Color32 background = {0, 0, 0, 255});

// Writes the image as a PNG file; false (and an error log naming the file) when it cannot.
bool WritePng(const RgbaImage& image, const std::string& path);

// Renders the list and writes it: the screenshot of a frame.
bool WriteScreenshot(const ui::DrawList& list, int width, int height, const std::string& path);

}  // namespace engine
