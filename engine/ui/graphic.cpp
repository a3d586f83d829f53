/*
 * Turns component settings into a triangle mesh, draws that mesh and tests pointer rays against
 * the component. Changes only set marks; UpdateMeshIfNeeded later decides whether Rebuild runs,
 * which fills mesh_, lets the modifiers edit it and flattens it into stream_. Emit reads nothing
 * but stream_, so it shows the state of the last rebuild and needs the update to come first.
 * Raycast works from the rectangle and the filters, not from the mesh.
 */
#include "engine/ui/graphic.h"

#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
// VertexHelper

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  // The count is taken before the vertices go in, so the indices point at the new ones: with 4
  // vertices present the triangles are 4, 5, 6 and 6, 7, 4.
  int start = CurrentVertCount();
  for (const UIVertex& v : quad) vertices_.push_back(v);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
  int start = CurrentVertCount();
  for (const UIVertex& v : stream) vertices_.push_back(v);
  // One or two leftover vertices get no triangle: a stream of 7 gives two, and the last vertex
  // stays unindexed. Writing i + 2 on the left avoids an unsigned wrap on an empty stream.
  for (std::size_t i = 0; i + 2 < stream.size(); i += 3) {
    int b = start + static_cast<int>(i);
    AddTriangle(b, b + 1, b + 2);
  }
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  // Shared vertices are repeated, so a quad of 4 comes out as 6. A modifier that feeds the stream
  // back must clear the mesh first, or the old triangles stay beside the new.
  stream.clear();
  for (int i : indices_) stream.push_back(vertices_.at(static_cast<std::size_t>(i)));
}

// ---------------------------------------------------------------------------------------------
// MeshModifier

void MeshModifier::OnEnable() {
  // Rebuild skips disabled modifiers, so switching one on or off shows only after another rebuild.
  for (Graphic* g : GetGameObject()->GetComponents<Graphic>()) g->SetVerticesDirty();
}
void MeshModifier::OnDisable() {
  for (Graphic* g : GetGameObject()->GetComponents<Graphic>()) g->SetVerticesDirty();
}

// ---------------------------------------------------------------------------------------------
// Graphic

Graphic::Graphic() = default;
Graphic::~Graphic() = default;

RectTransform* Graphic::GetRectTransform() const { return RectOf(this); }

Canvas* Graphic::GetCanvas() const {
  RectTransform* rt = GetRectTransform();
  return rt ? rt->GetCanvas() : nullptr;
}

void Graphic::SetColor(Color c) {
  // The colour is baked into the vertices, hence the rebuild for a real change and none for an
  // equal value.
  if (c == color_) return;
  color_ = c;
  SetVerticesDirty();
}

void Graphic::SetMaskable(bool v) {
  if (v == maskable_) return;
  maskable_ = v;
  detail::MarkChanged();
}

void Graphic::SetVerticesDirty() {
  mesh_dirty_ = true;
  detail::MarkGraphicChanged(this);
}

void Graphic::SetLayoutDirty() {
  if (RectTransform* rt = GetRectTransform()) LayoutRebuilder::MarkLayoutForRebuild(rt);
}

void Graphic::UpdateMeshIfNeeded() {
  RectTransform* rt = GetRectTransform();
  UpdateMeshIfNeeded(rt ? rt->GetRect() : Rect{});
}

// The whole rectangle is compared, position included, so a shifted origin rebuilds too. The
// argument serves only this comparison; Rebuild reads the rectangle from the transform again.
void Graphic::UpdateMeshIfNeeded(Rect rect) {
  if (mesh_dirty_ || !(rect == built_rect_) || NeedsRebuild()) Rebuild();
}

void Graphic::Rebuild() {
  RectTransform* rt = GetRectTransform();
  built_rect_ = rt ? rt->GetRect() : Rect{};
  // Cleared before the mesh is filled, so a mark set by OnPopulateMesh or a modifier survives for
  // the next update.
  mesh_dirty_ = false;
  mesh_.Clear();
  OnPopulateMesh(mesh_);
  if (GameObject* go = GetGameObject()) {
    for (MeshModifier* m : go->GetComponents<MeshModifier>()) {
      if (m->Enabled()) m->ModifyMesh(mesh_);
    }
  }
  stream_.clear();
  const auto& verts = mesh_.Vertices();
  for (int i : mesh_.Indices()) {
    // verts[] does no bounds check, so indices without a vertex are passed over.
    if (i < 0 || static_cast<std::size_t>(i) >= verts.size()) continue;
    const UIVertex& v = verts[static_cast<std::size_t>(i)];
    stream_.push_back({{v.position.x, v.position.y}, {v.uv0.x, v.uv0.y}, v.color});
  }
  ++detail::State().counters.meshes;
  // Runs last, when both mesh_ and stream_ are complete for the subclass to read.
  OnRebuilt();
}

void Graphic::OnPopulateMesh(VertexHelper& mesh) {
  mesh.Clear();
  RectTransform* rt = GetRectTransform();
  if (!rt) return;
  Rect r = rt->GetRect();
  Color32 c = Color32::From(color_);
  mesh.AddVert({r.x, r.y, 0}, c, {0, 0});
  mesh.AddVert({r.x, r.YMax(), 0}, c, {0, 1});
  mesh.AddVert({r.XMax(), r.YMax(), 0}, c, {1, 1});
  mesh.AddVert({r.XMax(), r.y, 0}, c, {1, 0});
  mesh.AddTriangle(0, 1, 2);
  mesh.AddTriangle(2, 3, 0);
}

void Graphic::Emit(const float (&m)[2][4], float alpha, EmitTarget& out) {
  if (alpha <= 0 || stream_.empty()) return;
  const bool full = alpha >= 1.0f;
  const std::size_t base = out.vertices.size();
  // Copied in (no zero-filling first), then mapped in place.
  out.vertices.insert(out.vertices.end(), stream_.begin(), stream_.end());
  DrawVertex* dst = out.vertices.data() + base;
  DrawVertex* const end = dst + stream_.size();
  for (; dst != end; ++dst) {
    const Vector2 p = dst->position;
    // Column 2 would scale z, which the flat stream does not carry; column 3 is the translation.
    dst->position = {m[0][0] * p.x + m[0][1] * p.y + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][3]};
    // Adding 0.5 rounds to nearest: 255 at alpha 0.5 becomes 128. Alphas of 1 and above skip this,
    // so the byte cannot overflow.
    if (!full) dst->color.a = static_cast<std::uint8_t>(dst->color.a * alpha + 0.5f);
  }
}

bool Graphic::Raycast(Vector2 screen_point, const Camera* event_camera) {
  if (!IsActiveAndEnabled() || !raycast_target_) return false;
  RectTransform* rt = GetRectTransform();
  if (!rt) return false;
  // The groups first: a lifted card's group lets rays through, and the cards it carries sit where
  // the pointer is (their rectangles would be tested for nothing).
  if (!CanvasGroup::GroupsBlockRaycasts(GetGameObject())) return false;
  if (!RectTransformUtility::RectangleContainsScreenPoint(*rt, screen_point, event_camera)) return false;
  if (!AcceptsRaycastAt(screen_point, event_camera)) return false;
  // Starts at the graphic's own object. One enabled filter that refuses is enough to reject the
  // point.
  for (Transform* t = rt; t; t = t->Parent()) {
    bool canvas = false;
    for (const auto& c : t->GetGameObject()->Components()) {
      const std::uint32_t roles = detail::RolesOf(*c);
      // The role bits spare a dynamic_cast for components that are no filters.
      if (roles & detail::kRaycastFilterRole) {
        auto* filter = dynamic_cast<RaycastFilter*>(c.get());
        if (filter && c->IsActiveAndEnabled() && !filter->AcceptsRaycastAt(screen_point, event_camera)) return false;
      }
      if (roles & detail::kCanvasRole) canvas = true;
    }
    // Checked after the component loop, so filters on the canvas's own object still count.
    if (canvas && t->GetGameObject()->GetComponent<Canvas>()) break;
  }
  return true;
}

void Graphic::OnEnable() {
  // Sets the flag without queuing the graphic through MarkGraphicChanged; the structure mark is
  // raised instead.
  mesh_dirty_ = true;
  detail::MarkStructureChanged();
  SetLayoutDirty();
}

void Graphic::OnDisable() {
  detail::MarkStructureChanged();
  SetLayoutDirty();
}

void Graphic::OnDestroy() { detail::MarkStructureChanged(); }

}  // namespace engine::ui

using engine::ui::Graphic;
using engine::ui::MeshModifier;

ENGINE_REGISTER_CLASS(Graphic, "UI.Graphic") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>();
  // Going through the setters keeps their equality checks and change marks for values written by
  // name.
  SerializedProperty(c, "color", &Graphic::GetColor, &Graphic::SetColor);
  SerializedProperty(c, "raycastTarget", &Graphic::RaycastTarget, &Graphic::SetRaycastTarget);
  SerializedProperty(c, "maskable", &Graphic::Maskable, &Graphic::SetMaskable);
  c.Property("canvas", &Graphic::GetCanvas);
  c.Property("rectTransform", &Graphic::GetRectTransform);
  c.Property("depth", &Graphic::Depth);
  c.Method("SetVerticesDirty", &Graphic::SetVerticesDirty);
  c.Method("SetLayoutDirty", &Graphic::SetLayoutDirty);
  c.Method("SetAllDirty", &Graphic::SetAllDirty);
}

ENGINE_REGISTER_CLASS(MeshModifier, "UI.MeshModifier") { c.Base<engine::Component>(); }
