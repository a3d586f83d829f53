#pragma once
// Text: a string laid out in the rectangle with the text-layout functions (rich-text tags, font
// size, style, colour, alignment, line spacing, wrapping and overflow), drawn as glyph runs. Its
// preferred width and height come from the font's real metrics, so layout groups can size to it.

#include <memory>
#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text/text_layout.h"

namespace engine::ui {

class Font;

class Text : public Graphic, public LayoutSource {
 public:
  Text();

  const std::string& GetText() const { return text_; }
  void SetText(std::string text);
  int FontSize() const { return font_size_; }
  void SetFontSize(int size);
  FontStyle GetFontStyle() const { return font_style_; }
  void SetFontStyle(FontStyle s);
  TextAnchor Alignment() const { return alignment_; }
  void SetAlignment(TextAnchor a);
  float LineSpacing() const { return line_spacing_; }
  void SetLineSpacing(float s);
  bool SupportRichText() const { return rich_text_; }
  void SetSupportRichText(bool v);
  HorizontalWrapMode HorizontalOverflow() const { return horizontal_overflow_; }
  void SetHorizontalOverflow(HorizontalWrapMode m);
  VerticalWrapMode VerticalOverflow() const { return vertical_overflow_; }
  void SetVerticalOverflow(VerticalWrapMode m);
  // The font file ("" for the default face, DejaVu Sans). A file that cannot be loaded draws
  // nothing; the error is logged once per file.
  const std::string& FontPath() const { return font_path_; }
  void SetFontPath(std::string path);
  const Font* GetFont() const;

  // LayoutSource: the size the text needs on one line per explicit break (width), and wrapped to
  // the rectangle's width (height).
  float PreferredWidth() const override;
  float PreferredHeight() const override;

  // The last layout (local units from the rectangle's bottom-left corner).
  const TextLayout& Layout() const { return layout_; }

  void Emit(const float (&m)[2][4], float alpha, EmitTarget& out) override;
  const Font* GlyphFont() const override { return GetFont(); }

 protected:
  void OnPopulateMesh(VertexHelper& mesh) override;
  bool NeedsRebuild() const override;
  void OnEnable() override;

 private:
  TextSettings Settings(Vector2 extents) const;
  void Changed();

  std::string text_;
  int font_size_ = 14;
  FontStyle font_style_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::UpperLeft;
  float line_spacing_ = 1.0f;
  bool rich_text_ = true;
  HorizontalWrapMode horizontal_overflow_ = HorizontalWrapMode::Wrap;
  VerticalWrapMode vertical_overflow_ = VerticalWrapMode::Truncate;
  std::string font_path_;
  TextLayout layout_;
  float layout_scale_ = 1.0f;
  // Cached preferred sizes (-1: to be measured).
  mutable float preferred_width_ = -1;
  mutable float preferred_height_ = -1;
  mutable float preferred_height_for_ = -1;
};

}  // namespace engine::ui
