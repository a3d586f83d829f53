/*
 * Draws the image as a disc of triangles around a centre vertex and accepts rays inside the disc's
 * outline. OnPopulateMesh fixes the vertex count first, since both AddVertexs and AddTriangle
 * depend on it; AddVertexs also keeps the rim in uIVerticesList. AcceptsRaycastAt later counts
 * crossings with that stored rim, so hit testing follows the mesh last built.
 */
#include "adapt/circle_image.h"

#include <cmath>

#include "engine/ui/detail/ui_state.h"
#include "engine/ui/rect_transform.h"

namespace Example2_2 {

using engine::Color32;
using engine::Vector2;
using engine::Vector3;
using engine::ui::UIVertex;
using engine::ui::VertexHelper;

void CircleImage::SetSegementCount(int n) {
  segementCount = n;
  SetVerticesDirty();
}

void CircleImage::SetFillPercent(float f) {
  fillPercent = f;
  SetVerticesDirty();
}

UIVertex CircleImage::GetUIVertex(Vector2 pos, Vector2 uvPos, Color32 color) {
  UIVertex v;
  v.position = {pos.x, pos.y, 0};
  v.normal = {0, 0, 0};
  v.tangent = {0, 0, 0, 0};
  v.color = color;
  v.uv0 = {uvPos.x, uvPos.y, 0, 0};
  return v;
}

void CircleImage::OnPopulateMesh(VertexHelper& vh) {
  uIVerticesList.emplace();
  // One centre vertex plus segementCount + 1 rim vertices, the last of which closes the circle at
  // the first one's position: 100 segments need 102.
  circleVertexCount = segementCount + 2;
  // Single precision, rounded to the nearest integer with halves to even (52.5 -> 52).
  const float wanted = 2.0f + fillPercent * static_cast<float>(segementCount);
  // With 100 segments and fillPercent 0.5 this is 52, and AddVertexs tints the first 51 rim
  // vertices, which span 50 segments. A value that is not finite or too large for an int gives 0,
  // because converting it would be undefined.
  const int meshVertexCount = std::isfinite(wanted) && std::abs(wanted) < 2e9f ? static_cast<int>(std::nearbyint(wanted)) : 0;
  vh.Clear();
  AddVertexs(vh, meshVertexCount);
  AddTriangle(vh);
}

void CircleImage::AddVertexs(VertexHelper& vh, int meshVertexCount) {
  engine::ui::RectTransform* rt = GetRectTransform();
  const engine::Rect r = rt ? rt->GetRect() : engine::Rect{};
  const Vector2 pivot = rt ? rt->Pivot() : Vector2{0.5f, 0.5f};
  const float w = r.width, h = r.height;
  engine::Sprite* sprite = ActiveSprite();
  const engine::Vector4 uv = sprite ? sprite->OuterUV() : engine::Vector4{0, 0, 0, 0};
  const Vector2 centre{(0.5f - pivot.x) * w, (0.5f - pivot.y) * h};
  const float radius = 0.5f * w;
  const Vector2 uvCentre{(uv.x + uv.z) * 0.5f, (uv.y + uv.w) * 0.5f};
  const Vector2 uvScale{(uv.z - uv.x) / w, (uv.w - uv.y) / h};
  const Color32 tint = Color32::From(GetColor());
  Color32 centreColor = tint;
  // A partly filled disc gets a grey centre that brightens with the fill, 0.5 giving 127; the rim
  // beyond the filled part is black.
  if (fillPercent < 1) {
    const auto t = static_cast<std::uint8_t>(static_cast<int>(fillPercent * 255) & 0xFF);
    centreColor = {t, t, t, 255};
  }
  vh.AddVert(GetUIVertex(centre, uvCentre, centreColor));
  float angle = 0;
  const float step = 6.2831855f / static_cast<float>(segementCount);
  for (int i = 0; i < circleVertexCount - 1; ++i) {
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector2 pos{centre.x + radius * c, centre.y + radius * s};
    const Vector2 uvPos{uvCentre.x + uvScale.x * radius * c, uvCentre.y + uvScale.y * radius * s};
    const Color32 color = i < meshVertexCount - 1 ? tint : Color32{0, 0, 0, 255};
    UIVertex v = GetUIVertex(pos, uvPos, color);
    vh.AddVert(v);
    // The whole rim is stored, black part included, so the fill does not limit where rays hit.
    uIVerticesList->push_back(v);
    angle += step;
  }
}

void CircleImage::AddTriangle(VertexHelper& vh) {
  for (int i = 1; i < circleVertexCount - 1; ++i) vh.AddTriangle(i, 0, i + 1);
}

bool CircleImage::AcceptsRaycastAt(Vector2 screen_point, const engine::Camera* event_camera) {
  if (!uIVerticesList) Rebuild();  // the engine builds before drawing; a ray may come first
  Vector2 local{0, 0};
  if (engine::ui::RectTransform* rt = GetRectTransform()) {
    engine::ui::RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, screen_point, event_camera, local);
  }
  return ClickPointIsVaild(local);
}

// An odd number of crossings means the point is inside; before a mesh exists nothing is hit.
bool CircleImage::ClickPointIsVaild(Vector2 localPoint) const {
  if (!uIVerticesList) return false;
  return GetCrossPointNum(localPoint, *uIVerticesList) % 2 == 1;
}

// The lower end counts and the upper does not, so where one edge ends and the next goes on upward
// their shared corner counts once, and a level edge never counts.
bool CircleImage::IsYInRange(Vector2 p, Vector3 a, Vector3 b) {
  return (a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y);
}

// Casts a ray from p toward larger x. The modulo joins the last vertex to the first. For the edge
// (10, 0) to (0, 10) and p (2, 4), x is 6, which counts.
int CircleImage::GetCrossPointNum(Vector2 p, const std::vector<UIVertex>& vertices) {
  int count = 0;
  const std::size_t n = vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector3 a = vertices[i].position;
    const Vector3 b = vertices[(i + 1) % n].position;
    if (!IsYInRange(p, a, b)) continue;
    // Where the edge reaches the point's height (b.y != a.y inside a half-open range, so an
    // upright edge is handled too).
    const float x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x >= p.x) ++count;
  }
  return count;
}

}  // namespace Example2_2

using Example2_2::CircleImage;

// circleVertexCount has a getter alone, since OnPopulateMesh derives it from segementCount.
ENGINE_REGISTER_CLASS(CircleImage, "Example2_2.CircleImage") {
  c.Base<engine::ui::Image>().Factory();
  engine::ui::detail::SerializedProperty(c, "segementCount", &CircleImage::SegementCount, &CircleImage::SetSegementCount);
  engine::ui::detail::SerializedProperty(c, "fillPercent", &CircleImage::FillPercent, &CircleImage::SetFillPercent);
  c.Property("circleVertexCount", [](CircleImage& self) { return self.circleVertexCount; });
  c.Method("ClickPointIsVaild", &CircleImage::ClickPointIsVaild);
}

ENGINE_REGISTER_CLASS(Empty4Raycast, "Empty4Raycast") { c.Base<engine::ui::Graphic>().Factory(); }
