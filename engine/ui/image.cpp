/*
 * Builds the meshes that show a sprite or a raw texture in a rectangle. Setters drop equal values
 * and otherwise mark the mesh, which the base class later refills through OnPopulateMesh. For a
 * sprite, the image type then picks one quad, a grid of nine cells or a partly filled shape, all
 * appended to the same VertexHelper. The texture found at that moment is remembered, so
 * NeedsRebuild notices one that changes or disappears without a setter call. Preferred sizes,
 * native size and sliced borders share the scale from PixelsPerUnit.
 */
#include "engine/ui/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

// Packs uv as left, bottom, right, top. It appends without clearing, so the sliced path can call
// it once per cell.
void Quad(VertexHelper& mesh, Rect r, Vector4 uv, Color32 c) {
  int s = mesh.CurrentVertCount();
  mesh.AddVert({r.x, r.y, 0}, c, {uv.x, uv.y});
  mesh.AddVert({r.x, r.YMax(), 0}, c, {uv.x, uv.w});
  mesh.AddVert({r.XMax(), r.YMax(), 0}, c, {uv.z, uv.w});
  mesh.AddVert({r.XMax(), r.y, 0}, c, {uv.z, uv.y});
  mesh.AddTriangle(s, s + 1, s + 2);
  mesh.AddTriangle(s + 2, s + 3, s);
}

float Deg(float rad) { return rad * 180.0f / std::numbers::pi_v<float>; }
float Rad(float deg) { return deg * std::numbers::pi_v<float> / 180.0f; }

// Where the ray from `c` at `angle` degrees leaves the rectangle.
Vector2 BoundaryPoint(Rect r, Vector2 c, float angle) {
  float dx = std::cos(Rad(angle)), dy = std::sin(Rad(angle));
  // Takes the nearest edge ahead of the ray. From the centre (50, 25) of a 100 by 50 rectangle at
  // 45 degrees, the right edge is about 70.7 away and the top about 35.4, so the point is (75,
  // 50).
  float t = std::numeric_limits<float>::max();
  // Cosine and sine of right angles come out as tiny values rather than zero; the threshold keeps
  // them from being used as divisors.
  const float eps = 1e-6f;
  if (dx > eps) t = std::min(t, (r.XMax() - c.x) / dx);
  if (dx < -eps) t = std::min(t, (r.x - c.x) / dx);
  if (dy > eps) t = std::min(t, (r.YMax() - c.y) / dy);
  if (dy < -eps) t = std::min(t, (r.y - c.y) / dy);
  // With c beyond the edge it points at, t is negative and the result is c itself.
  if (t == std::numeric_limits<float>::max() || t < 0) t = 0;
  return {c.x + dx * t, c.y + dy * t};
}

}  // namespace

void Image::SetSprite(Sprite* s) {
  // A sprite that is gone also reads as null, so the pointer alone cannot tell it from none set.
  // The second test lets SetSprite(nullptr) through then, to clear had_sprite_.
  if (sprite_.Get() == s && had_sprite_ == (s != nullptr)) return;
  sprite_ = s;
  // False only when both sprites are null, which means a plain coloured rectangle. True with no
  // sprite left means draw nothing.
  had_sprite_ = s != nullptr || override_sprite_.Get() != nullptr;
  // Allows one fresh warning should the new sprite be lost as well.
  logged_missing_ = false;
  SetAllDirty();
}

void Image::SetOverrideSprite(Sprite* s) {
  if (override_sprite_.Get() == s) return;
  override_sprite_ = s;
  had_sprite_ = s != nullptr || sprite_.Get() != nullptr;
  logged_missing_ = false;
  SetAllDirty();
}

Sprite* Image::ActiveSprite() const {
  // An override that is gone reads as null, so the ordinary sprite shows again.
  if (Sprite* o = override_sprite_.Get()) return o;
  return sprite_.Get();
}

void Image::SetImageType(ImageType t) {
  if (t == type_) return;
  type_ = t;
  // Only the mesh is marked: the preferred size comes from the sprite and does not depend on the
  // type.
  SetVerticesDirty();
}
void Image::SetPreserveAspect(bool v) {
  if (v == preserve_aspect_) return;
  preserve_aspect_ = v;
  SetVerticesDirty();
}
void Image::SetFillCenter(bool v) {
  if (v == fill_center_) return;
  fill_center_ = v;
  SetVerticesDirty();
}
void Image::SetFillMethod(FillMethod m) {
  if (m == fill_method_) return;
  fill_method_ = m;
  SetVerticesDirty();
}
void Image::SetFillAmount(float a) {
  // NaN and both infinities become 0. A stored NaN would never equal itself, so each later call
  // would mark the mesh again.
  float c = std::clamp(std::isfinite(a) ? a : 0.0f, 0.0f, 1.0f);
  if (c == fill_amount_) return;
  fill_amount_ = c;
  SetVerticesDirty();
}
void Image::SetFillClockwise(bool v) {
  if (v == fill_clockwise_) return;
  fill_clockwise_ = v;
  SetVerticesDirty();
}
void Image::SetFillOrigin(int o) {
  if (o == fill_origin_) return;
  // Stored unchecked: linear fills treat any value but 1 as 0, and radial fills wrap it into 0..3.
  fill_origin_ = o;
  SetVerticesDirty();
}

// Sprite pixels per canvas unit, used as a divisor: a sprite at 200 on a canvas with reference 100
// gives 2, so 64 pixels become 32 units. Without a canvas or a sprite, 100 stands in for its
// value.
float Image::PixelsPerUnit() const {
  Canvas* canvas = GetCanvas();
  float reference = canvas ? canvas->ReferencePixelsPerUnit() : 100.0f;
  const Sprite* sprite = ActiveSprite();
  float sprite_ppu = sprite ? sprite->PixelsPerUnit() : 100.0f;
  return reference > 0 ? sprite_ppu / reference : 1.0f;
}

const Texture2D* Image::MainTexture() const {
  Sprite* s = ActiveSprite();
  return s ? s->GetTexture() : nullptr;
}

float Image::MinWidth() const { return 0; }
float Image::MinHeight() const { return 0; }
float Image::PreferredWidth() const {
  Sprite* s = ActiveSprite();
  return s ? s->TextureRect().width / PixelsPerUnit() : 0.0f;
}
float Image::PreferredHeight() const {
  Sprite* s = ActiveSprite();
  return s ? s->TextureRect().height / PixelsPerUnit() : 0.0f;
}

void Image::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  // Without a sprite the preferred size is 0 by 0, which would collapse the rectangle, so the size
  // is left alone.
  if (!rt || !ActiveSprite()) return;
  rt->SetSizeWithCurrentAnchors(Axis::Horizontal, PreferredWidth());
  rt->SetSizeWithCurrentAnchors(Axis::Vertical, PreferredHeight());
}

Rect Image::DrawingRect(bool preserve) const {
  RectTransform* rt = GetRectTransform();
  Rect r = rt ? rt->GetRect() : Rect{};
  Sprite* s = ActiveSprite();
  // Empty rectangles return before the ratios below divide by a height.
  if (!preserve || !s || r.width <= 0 || r.height <= 0) return r;
  Rect sr = s->TextureRect();
  if (sr.width <= 0 || sr.height <= 0) return r;
  float sprite_ratio = sr.width / sr.height, rect_ratio = r.width / r.height;
  Vector2 pivot = rt->Pivot();
  // The side that would overflow is kept at full length and the other shrinks, with the spare room
  // split by the pivot. A square sprite in a 200 by 100 rectangle becomes 100 wide, and pivot 0.5
  // moves it right by 50.
  if (sprite_ratio > rect_ratio) {
    float old = r.height;
    r.height = r.width / sprite_ratio;
    r.y += (old - r.height) * pivot.y;
  } else {
    float old = r.width;
    r.width = r.height * sprite_ratio;
    r.x += (old - r.width) * pivot.x;
  }
  return r;
}

void Image::OnPopulateMesh(VertexHelper& mesh) {
  mesh.Clear();
  // Recorded before the early return, so a missing texture is remembered too and does not ask for
  // a rebuild at each update.
  built_texture_ = MainTexture();
  Sprite* s = ActiveSprite();
  if (had_sprite_ && (!s || !s->GetTexture())) {
    // The sprite (or its texture) is gone: nothing is drawn rather than a white box.
    if (!logged_missing_) {
      Log::Warning("The image on '" + Name() + "' has lost its sprite (it was unloaded or never found); it draws nothing.");
      logged_missing_ = true;
    }
    return;
  }
  Vector4 uv = s ? s->OuterUV() : Vector4{0, 0, 1, 1};
  switch (type_) {
    case ImageType::Sliced:
    case ImageType::Tiled:
      // With no border there is nothing to slice, so one quad is drawn whatever fill_center_ says.
      if (s && !(s->Border() == Vector4{})) {
        PopulateSliced(mesh);
      } else {
        PopulateSimple(mesh, uv);
      }
      break;
    case ImageType::Filled:
      PopulateFilled(mesh, uv);
      break;
    case ImageType::Simple:
    default:
      PopulateSimple(mesh, uv);
      break;
  }
}

void Image::PopulateSimple(VertexHelper& mesh, Vector4 uv) { Quad(mesh, DrawingRect(preserve_aspect_), uv, Color32::From(color_)); }

void Image::PopulateSliced(VertexHelper& mesh) {
  // Used without a null check: OnPopulateMesh comes here only with a sprite that has a border.
  Sprite* s = ActiveSprite();
  const Texture2D* tex = s->GetTexture();
  // Passing false means sliced images ignore preserve_aspect_ and fill the whole rectangle.
  Rect r = DrawingRect(false);
  Vector4 outer = s->OuterUV();
  Vector4 b = s->Border();  // left, bottom, right, top (pixels)
  float tw = tex && tex->Width() > 0 ? static_cast<float>(tex->Width()) : 1.0f;
  float th = tex && tex->Height() > 0 ? static_cast<float>(tex->Height()) : 1.0f;
  // Uvs are fractions of the whole texture, so borders are divided by its size and not the
  // sprite's: 16 pixels of 256 move the cut by 0.0625.
  Vector4 inner{outer.x + b.x / tw, outer.y + b.y / th, outer.z - b.z / tw, outer.w - b.w / th};
  float ppu = PixelsPerUnit();
  float l = b.x / ppu, bt = b.y / ppu, rr = b.z / ppu, t = b.w / ppu;
  // Borders wider than the rectangle shrink together.
  if (l + rr > r.width && l + rr > 0) {
    // Borders of 30 and 10 in a width of 20 get k = 0.5 and become 15 and 5. The uv cuts stay as
    // they are, so the border art is squeezed, not cropped.
    float k = r.width / (l + rr);
    l *= k;
    rr *= k;
  }
  if (bt + t > r.height && bt + t > 0) {
    float k = r.height / (bt + t);
    bt *= k;
    t *= k;
  }
  // Four cuts per axis bound three columns and three rows; xs pairs with us and ys with vs, index
  // by index.
  float xs[4] = {r.x, r.x + l, r.XMax() - rr, r.XMax()};
  float ys[4] = {r.y, r.y + bt, r.YMax() - t, r.YMax()};
  float us[4] = {outer.x, inner.x, inner.z, outer.z};
  float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  Color32 c = Color32::From(color_);
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (x == 1 && y == 1 && !fill_center_) continue;
      Rect cell{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
      // Drops cells of a side without a border, and the middle ones when shrunken borders meet.
      if (cell.width <= 0 || cell.height <= 0) continue;
      Quad(mesh, cell, {us[x], vs[y], us[x + 1], vs[y + 1]}, c);
    }
  }
}

void Image::PopulateFilled(VertexHelper& mesh, Vector4 uv) {
  if (fill_amount_ <= 0) return;
  Rect r = DrawingRect(preserve_aspect_);
  Color32 c = Color32::From(color_);
  // Maps a point of r to its place in the sprite, so a partial fill reveals part of the picture
  // instead of squeezing all of it in.
  auto uv_at = [&](Vector2 p) -> Vector2 {
    float fx = r.width != 0 ? (p.x - r.x) / r.width : 0;
    float fy = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return {uv.x + (uv.z - uv.x) * fx, uv.y + (uv.w - uv.y) * fy};
  };
  float a = fill_amount_;
  if (fill_method_ == FillMethod::Horizontal || fill_method_ == FillMethod::Vertical) {
    Rect f = r;
    Vector4 fu = uv;
    if (fill_method_ == FillMethod::Horizontal) {
      f.width = r.width * a;
      // Origin 1 anchors the fill at the far edge: a width of 100 at 0.25 covers x from 75 to 100
      // and u from 0.75 to 1 of the sprite's span.
      if (fill_origin_ == 1) f.x = r.XMax() - f.width;
      fu.x = uv_at({f.x, r.y}).x;
      fu.z = uv_at({f.XMax(), r.y}).x;
    } else {
      f.height = r.height * a;
      if (fill_origin_ == 1) f.y = r.YMax() - f.height;
      fu.y = uv_at({r.x, f.y}).y;
      fu.w = uv_at({r.x, f.YMax()}).y;
    }
    Quad(mesh, f, fu, c);
    return;
  }
  // A full turn covers the whole rectangle, so a plain quad replaces the fan.
  if (fill_method_ == FillMethod::Radial360 && a >= 1.0f) {
    Quad(mesh, r, uv, c);
    return;
  }
  // Radial fills: the part of the rectangle swept by a ray turning about a centre.
  Vector2 centre;
  float start = 0, sweep = 0;
  // In C++ the remainder keeps the sign, so 4 is added before the second one: -1 becomes 3 and 5
  // becomes 1, which keeps the table lookups in range.
  int o = ((fill_origin_ % 4) + 4) % 4;
  if (fill_method_ == FillMethod::Radial360) {
    centre = {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
    const float starts[4] = {-90, 0, 90, 180};  // bottom, right, top, left
    start = starts[o];
    // Angles run counter-clockwise from the right, so clockwise sweeps are negative. From the top
    // at 0.25 the ray goes from 90 to 0 and fills the top-right quarter.
    sweep = (fill_clockwise_ ? -360.0f : 360.0f) * a;
  } else {
    float range = fill_method_ == FillMethod::Radial90 ? 90.0f : 180.0f;
    float lo = 0;
    if (fill_method_ == FillMethod::Radial90) {
      const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.YMax()}, {r.XMax(), r.YMax()}, {r.XMax(), r.y}};
      // Lowest angle of the quarter turn that looks into the rectangle from each corner: from the
      // top-left that is -90 to 0.
      const float los[4] = {0, -90, 180, 90};  // bottom-left, top-left, top-right, bottom-right
      centre = corners[o];
      lo = los[o];
    } else {
      const Vector2 mids[4] = {{r.x + r.width * 0.5f, r.y},
                               {r.x, r.y + r.height * 0.5f},
                               {r.x + r.width * 0.5f, r.YMax()},
                               {r.XMax(), r.y + r.height * 0.5f}};
      // The same for the half turn seen from the middle of each edge: from the left edge it is -90
      // to 90.
      const float los[4] = {0, -90, 180, 90};  // bottom, left, top, right
      centre = mids[o];
      lo = los[o];
    }
    // Clockwise fills begin at the high end and run down, so both directions cover the same range
    // at 1. Bottom-left, clockwise, at 0.5 goes from 90 to 45.
    start = fill_clockwise_ ? lo + range : lo;
    sweep = (fill_clockwise_ ? -range : range) * a;
  }
  // The outline is the centre, the start point, the corners passed on the way and the end point.
  std::vector<Vector2> poly{centre, BoundaryPoint(r, centre, start)};
  const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.YMax()}, {r.XMax(), r.YMax()}, {r.XMax(), r.y}};
  std::vector<std::pair<float, Vector2>> inside;
  float span = std::fabs(sweep);
  for (const Vector2& k : corners) {
    Vector2 d = k - centre;
    // A 90-degree fill is centred on a corner, which has no direction from itself.
    if (d.Magnitude() < 1e-4f) continue;
    float ang = Deg(std::atan2(d.y, d.x));
    // Degrees travelled from the start in the sweep's direction, brought into 0..360. Clockwise
    // from 90, a corner at 45 gives 45, while one at 135 gives -45 and so 315, beyond a quarter
    // sweep.
    float delta = sweep < 0 ? start - ang : ang - start;
    delta = std::fmod(delta, 360.0f);
    if (delta < 0) delta += 360.0f;
    // Corners lying on the start or end ray are left out, because BoundaryPoint already supplies
    // those points.
    if (delta > 1e-3f && delta < span - 1e-3f) inside.emplace_back(delta, k);
  }
  // The table lists corners in a fixed order, but the fan needs them in the order the ray meets
  // them.
  std::sort(inside.begin(), inside.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (const auto& [d, k] : inside) poly.push_back(k);
  poly.push_back(BoundaryPoint(r, centre, start + sweep));
  int base = mesh.CurrentVertCount();
  for (const Vector2& p : poly) mesh.AddVert({p.x, p.y, 0}, c, uv_at(p));
  // Fans out from the centre at base: 5 points give 3 triangles.
  for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i) mesh.AddTriangle(base, base + i, base + i + 1);
}

// ---------------------------------------------------------------------------------------------
// RawImage

void RawImage::SetTexture(Texture2D* t) {
  if (texture_.Get() == t) return;
  texture_ = t;
  SetAllDirty();
}

void RawImage::SetUvRect(Rect r) {
  if (r == uv_rect_) return;
  uv_rect_ = r;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  Texture2D* t = texture_.Get();
  if (!rt || !t) return;
  // One unit per texel, scaled by the part shown: a 256-wide texture with a uv width of 0.5
  // becomes 128 wide. Unlike Image, no pixels-per-unit scale applies.
  rt->SetSizeWithCurrentAnchors(Axis::Horizontal, static_cast<float>(t->Width()) * uv_rect_.width);
  rt->SetSizeWithCurrentAnchors(Axis::Vertical, static_cast<float>(t->Height()) * uv_rect_.height);
}

void RawImage::OnPopulateMesh(VertexHelper& mesh) {
  mesh.Clear();
  RectTransform* rt = GetRectTransform();
  if (!rt) return;
  // The quad is made even with no texture set, unlike an Image that has lost its sprite.
  Quad(mesh, rt->GetRect(), {uv_rect_.x, uv_rect_.y, uv_rect_.XMax(), uv_rect_.YMax()}, Color32::From(color_));
}

}  // namespace engine::ui

using engine::ui::FillMethod;
using engine::ui::Image;
using engine::ui::ImageType;
using engine::ui::RawImage;

ENGINE_REGISTER_ENUM(ImageType, "UI.Image.Type") {
  e.Value("Simple", ImageType::Simple).Value("Sliced", ImageType::Sliced).Value("Tiled", ImageType::Tiled);
  e.Value("Filled", ImageType::Filled);
}
ENGINE_REGISTER_ENUM(FillMethod, "UI.Image.FillMethod") {
  e.Value("Horizontal", FillMethod::Horizontal).Value("Vertical", FillMethod::Vertical);
  e.Value("Radial90", FillMethod::Radial90).Value("Radial180", FillMethod::Radial180).Value("Radial360", FillMethod::Radial360);
}

ENGINE_REGISTER_CLASS(Image, "UI.Image") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::ui::Graphic>().Factory();
  SerializedProperty(c, "sprite", &Image::GetSprite, &Image::SetSprite);
  SerializedProperty(c, "overrideSprite", &Image::GetOverrideSprite, &Image::SetOverrideSprite);
  SerializedProperty(c, "type", &Image::GetImageType, &Image::SetImageType);
  SerializedProperty(c, "preserveAspect", &Image::PreserveAspect, &Image::SetPreserveAspect);
  SerializedProperty(c, "fillCenter", &Image::FillCenter, &Image::SetFillCenter);
  SerializedProperty(c, "fillMethod", &Image::GetFillMethod, &Image::SetFillMethod);
  SerializedProperty(c, "fillAmount", &Image::FillAmount, &Image::SetFillAmount);
  SerializedProperty(c, "fillClockwise", &Image::FillClockwise, &Image::SetFillClockwise);
  SerializedProperty(c, "fillOrigin", &Image::FillOrigin, &Image::SetFillOrigin);
  // These have no setter, since the sizes are worked out from the active sprite at each read.
  c.Property("preferredWidth", [](Image& self) { return self.PreferredWidth(); });
  c.Property("preferredHeight", [](Image& self) { return self.PreferredHeight(); });
  c.Method("SetNativeSize", &Image::SetNativeSize);
}

ENGINE_REGISTER_CLASS(RawImage, "UI.RawImage") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::ui::Graphic>().Factory();
  SerializedProperty(c, "texture", &RawImage::GetTexture, &RawImage::SetTexture);
  SerializedProperty(c, "uvRect", &RawImage::UvRect, &RawImage::SetUvRect);
  // Reads uvRect at the time of the call, so a later change to uvRect does not resize the
  // rectangle.
  c.Method("SetNativeSize", &RawImage::SetNativeSize);
}
