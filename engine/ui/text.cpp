/*
 * Draws a string as positioned glyphs and measures how large it wants to be. The setters drop
 * cached sizes and flag the graphic as dirty; OnPopulateMesh then lays the string out into
 * layout_, and Emit turns that stored layout into draw glyphs without laying it out again. Drawing
 * and both preferred sizes take their inputs from Settings, so they agree on font, style and
 * canvas scale. layout_scale_ ties the steps together: it records the scale of the last layout,
 * which NeedsRebuild compares and Emit divides by.
 */
#include "engine/ui/text.h"

#include <cmath>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text/font.h"

namespace engine::ui {

namespace {
// Fonts loaded from files, kept for the whole process (the draw list points at them).
const Font* FontFromFile(const std::string& path) {
  static std::map<std::string, std::unique_ptr<Font>> loaded;
  // A path that failed once stays here until the process ends, so a missing font is not read and
  // logged again on every GetFont call, and a file added later is not picked up.
  static std::set<std::string> failed;
  if (auto it = loaded.find(path); it != loaded.end()) return it->second.get();
  if (failed.count(path)) return nullptr;
  std::unique_ptr<Font> font = Font::FromFile(path);  // logs why it failed
  if (!font) {
    failed.insert(path);
    return nullptr;
  }
  // The map owns the font through a unique_ptr, so the returned raw pointer stays valid when
  // further fonts are added.
  return loaded.emplace(path, std::move(font)).first->second.get();
}
}  // namespace

// Starts as an opaque dark grey, about 0.196 per channel.
Text::Text() { color_ = {50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f}; }

const Font* Text::GetFont() const { return font_path_.empty() ? Font::Default() : FontFromFile(font_path_); }

// For changes that can alter the text's measurements: -1 marks both cached sizes as unknown, since
// a real size may be 0.
void Text::Changed() {
  preferred_width_ = -1;
  preferred_height_ = -1;
  SetVerticesDirty();
  SetLayoutDirty();
}

void Text::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}
void Text::SetFontSize(int size) {
  if (size == font_size_) return;
  // A negative size is stored as 0.
  font_size_ = std::max(0, size);
  Changed();
}
void Text::SetFontStyle(FontStyle s) {
  if (s == font_style_) return;
  font_style_ = s;
  Changed();
}
void Text::SetAlignment(TextAnchor a) {
  if (a == alignment_) return;
  alignment_ = a;
  // Alignment moves the glyphs inside the rectangle but leaves the preferred sizes alone, so the
  // caches and the parent layout are kept.
  SetVerticesDirty();
}
void Text::SetLineSpacing(float s) {
  if (s == line_spacing_) return;
  line_spacing_ = s;
  Changed();
}
void Text::SetSupportRichText(bool v) {
  if (v == rich_text_) return;
  rich_text_ = v;
  Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode m) {
  if (m == horizontal_overflow_) return;
  horizontal_overflow_ = m;
  Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode m) {
  if (m == vertical_overflow_) return;
  vertical_overflow_ = m;
  Changed();
}
void Text::SetFontPath(std::string path) {
  if (path == font_path_) return;
  font_path_ = std::move(path);
  Changed();
}

TextSettings Text::Settings(Vector2 extents) const {
  TextSettings s;
  s.font = GetFont();
  s.font_size = font_size_;
  s.style = font_style_;
  s.color = color_;
  s.rich_text = rich_text_;
  s.alignment = alignment_;
  s.line_spacing = line_spacing_;
  s.horizontal_overflow = horizontal_overflow_;
  s.vertical_overflow = vertical_overflow_;
  s.extents = extents;
  Canvas* canvas = GetCanvas();
  // Without a canvas the text is laid out at scale 1.
  s.scale_factor = canvas ? canvas->ScaleFactor() : 1.0f;
  return s;
}

float Text::PreferredWidth() const {
  if (preferred_width_ < 0) {
    // Measured with zero extents, so the rectangle's current width plays no part. A missing font
    // gives 0, which is cached too.
    preferred_width_ = GetFont() ? ui::PreferredWidth(text_, Settings({0, 0})) : 0.0f;
  }
  return preferred_width_;
}

float Text::PreferredHeight() const {
  RectTransform* rt = GetRectTransform();
  float width = rt ? rt->Size().x : 0.0f;
  // Wrapping makes the height depend on the width, so the cache holds for one width only: measured
  // at 200 and then asked for at 150, it is computed again.
  if (preferred_height_ < 0 || preferred_height_for_ != width) {
    preferred_height_ = GetFont() ? ui::PreferredHeight(text_, Settings({width, 0})) : 0.0f;
    preferred_height_for_ = width;
  }
  return preferred_height_;
}

void Text::OnEnable() {
  // Cleared before the base class runs, so that whatever enabling sets off measures afresh.
  preferred_width_ = -1;
  preferred_height_ = -1;
  Graphic::OnEnable();
}

void Text::OnPopulateMesh(VertexHelper& mesh) {
  mesh.Clear();  // glyphs are drawn as glyph runs, not triangles
  RectTransform* rt = GetRectTransform();
  TextSettings s = Settings(rt ? rt->Size() : Vector2{});
  // Stored before the early return; otherwise an empty text would keep reporting in NeedsRebuild
  // that its scale is out of date.
  layout_scale_ = s.scale_factor;
  if (!s.font || text_.empty()) {
    layout_ = TextLayout{};
    return;
  }
  layout_ = LayoutText(text_, s);
}

bool Text::NeedsRebuild() const {
  // Inside the canvas walk the scale of the canvas being walked is known (no search upwards).
  const float walked = detail::State().walk_scale;
  if (walked > 0) return walked != layout_scale_;
  Canvas* canvas = GetCanvas();
  float scale = canvas ? canvas->ScaleFactor() : 1.0f;
  return scale != layout_scale_;
}

void Text::Emit(const float (&m)[2][4], float alpha, EmitTarget& out) {
  Graphic::Emit(m, alpha, out);
  if (alpha <= 0 || !GetFont() || layout_.glyphs.empty()) return;
  RectTransform* rt = GetRectTransform();
  Rect r = rt ? rt->GetRect() : Rect{};
  // Screen pixels per local unit, upwards: the glyphs are rasterised at that size.
  float up = std::sqrt(m[0][1] * m[0][1] + m[1][1] * m[1][1]);
  // Glyph sizes in the layout already include the layout scale, so only the remaining ratio is
  // applied. Laid out at scale 2 and drawn at 3 pixels per unit, k is 1.5 and a 28 pixel glyph is
  // rasterised at 42.
  float k = layout_scale_ > 0 ? up / layout_scale_ : up;
  for (const LaidOutGlyph& g : layout_.glyphs) {
    int px = static_cast<int>(std::lround(static_cast<float>(g.pixel_size) * k));
    // Glyphs that round to zero pixels are left out.
    if (px <= 0) continue;
    DrawGlyph d;
    d.code = g.code;
    d.style = g.style;
    d.pixel_size = px;
    // Pens are relative to the rectangle's origin, so it is added before the matrix takes the
    // point to the screen.
    d.pen = detail::Apply(m, r.x + g.pen.x, r.y + g.pen.y);
    Color c = g.color;
    c.a *= alpha;
    d.color = Color32::From(c);
    out.glyphs.push_back(d);
  }
}

}  // namespace engine::ui

using engine::ui::FontStyle;
using engine::ui::HorizontalWrapMode;
using engine::ui::Text;
using engine::ui::TextAnchor;
using engine::ui::VerticalWrapMode;

ENGINE_REGISTER_ENUM(FontStyle, "FontStyle") {
  e.Value("Normal", FontStyle::Normal).Value("Bold", FontStyle::Bold).Value("Italic", FontStyle::Italic);
  // The registered name differs from the enumerator, so look for both when renaming.
  e.Value("BoldAndItalic", FontStyle::BoldItalic);
}
ENGINE_REGISTER_ENUM(TextAnchor, "TextAnchor") {
  e.Value("UpperLeft", TextAnchor::UpperLeft).Value("UpperCenter", TextAnchor::UpperCenter);
  e.Value("UpperRight", TextAnchor::UpperRight).Value("MiddleLeft", TextAnchor::MiddleLeft);
  e.Value("MiddleCenter", TextAnchor::MiddleCenter).Value("MiddleRight", TextAnchor::MiddleRight);
  e.Value("LowerLeft", TextAnchor::LowerLeft).Value("LowerCenter", TextAnchor::LowerCenter);
  e.Value("LowerRight", TextAnchor::LowerRight);
}
ENGINE_REGISTER_ENUM(HorizontalWrapMode, "HorizontalWrapMode") {
  e.Value("Wrap", HorizontalWrapMode::Wrap).Value("Overflow", HorizontalWrapMode::Overflow);
}
ENGINE_REGISTER_ENUM(VerticalWrapMode, "VerticalWrapMode") {
  e.Value("Truncate", VerticalWrapMode::Truncate).Value("Overflow", VerticalWrapMode::Overflow);
}

ENGINE_REGISTER_CLASS(Text, "UI.Text") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::ui::Graphic>().Factory();
  // Values are written through the setter, so loading a text drops the cached sizes just as a call
  // from code does.
  SerializedProperty(c, "text", &Text::GetText, [](Text& self, std::string s) { self.SetText(std::move(s)); });
  SerializedProperty(c, "fontSize", &Text::FontSize, &Text::SetFontSize);
  SerializedProperty(c, "fontStyle", &Text::GetFontStyle, &Text::SetFontStyle);
  SerializedProperty(c, "alignment", &Text::Alignment, &Text::SetAlignment);
  SerializedProperty(c, "lineSpacing", &Text::LineSpacing, &Text::SetLineSpacing);
  SerializedProperty(c, "supportRichText", &Text::SupportRichText, &Text::SetSupportRichText);
  SerializedProperty(c, "horizontalOverflow", &Text::HorizontalOverflow, &Text::SetHorizontalOverflow);
  SerializedProperty(c, "verticalOverflow", &Text::VerticalOverflow, &Text::SetVerticalOverflow);
  SerializedProperty(c, "font", &Text::FontPath, [](Text& self, std::string s) { self.SetFontPath(std::move(s)); });
  // The preferred sizes have a getter only; reading one may trigger a measurement.
  c.Property("preferredWidth", [](Text& self) { return self.PreferredWidth(); });
  c.Property("preferredHeight", [](Text& self) { return self.PreferredHeight(); });
}
