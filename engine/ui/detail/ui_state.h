#pragma once
// The UI layer's per-run state and the canvas update (inside engine_ui only, and its benchmark).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/rect_transform.h"
#include <typeinfo>

namespace engine {
class Texture2D;
}
namespace engine::ui {
class Graphic;
class LayoutGroup;
class LayoutSource;
class RectTransform;
}  // namespace engine::ui

namespace engine::ui::detail {

// What one sorting canvas draws: its screen vertices, glyphs and commands (offsets within the
// batch), made by the walk; the draw list is the batches one after the other.
struct Batch {
  Ref<Canvas> canvas;
  int sorting_order = 0;
  std::vector<Graphic*> drawn;             // within one walk only (emptied at its end)
  std::vector<const Texture2D*> textures;  // per graphic, as drawn (to notice one going away)
  // Per graphic, as drawn: its rectangle's bounding box through the walk's local-to-screen map
  // (a negative width for a graphic without a RectTransform). The raycaster takes
  // these for canvases without an event camera, where that map is the world's x and y.
  std::vector<Rect> boxes;
  std::vector<DrawVertex> vertices;
  std::vector<DrawGlyph> glyphs;
  std::vector<DrawCommand> commands;
};

struct UiState {
  std::uint64_t epoch = 0;
  bool changed = true;
  bool structure_changed = true;  // which graphics each canvas draws, or their order, may differ
  bool in_update = false;
  // While the walk is inside a root canvas: that canvas's scale factor, which every canvas
  // under it reports (0 outside the walk).
  float walk_scale = 0;
  int screen_w = -1, screen_h = -1;
  std::vector<Ref<Canvas>> canvases;               // enabled canvases
  std::vector<Ref<RectTransform>> layout_queue;    // layout roots to rebuild
  std::vector<Batch> batches;                      // in drawing order (sorted)
  DrawList list;
  CanvasUpdate::Counters counters;
};

// The state of the running engine's run (made fresh for each engine).
UiState& State();
void MarkChanged();
// Something changed which graphics are drawn or their order (objects or graphics switched on or
// off, children added, removed or moved, canvases): the canvases' graphics lists are made again.
void MarkStructureChanged();
// The canvas update (the engine's hook after LateUpdate).
void RunCanvasUpdate();
// Walks the canvases: meshes brought up to date, screen vertices and the batches made.
void WalkCanvases();
// Fills the draw list from the batches.
void ProduceDrawList();

// What a component is to the UI, found once per class (dynamic casts across libraries are slow,
// and the walk and the layout passes ask for every component).
enum Role : std::uint32_t {
  kCanvasRole = 1u << 0,
  kCanvasGroupRole = 1u << 1,
  kRectMaskRole = 1u << 2,
  kMaskRole = 1u << 3,
  kGraphicRole = 1u << 4,
  kLayoutSourceRole = 1u << 5,
  kLayoutElementRole = 1u << 6,
  kLayoutGroupRole = 1u << 7,
  kRaycastFilterRole = 1u << 8,
  kMeshModifierRole = 1u << 9,
};
std::uint32_t RolesOf(const Component& c);
// The component's LayoutSource part, or none.
LayoutSource* AsLayoutSource(Component& c);

// The transform as a RectTransform, or none (exact class test; nothing derives from it).
inline RectTransform* AsRect(const Transform* t) {
  return t && typeid(*t) == typeid(RectTransform) ? static_cast<RectTransform*>(const_cast<Transform*>(t)) : nullptr;
}
// The first enabled layout group on the transform's object, or none.
LayoutGroup* EnabledLayoutGroup(const Transform* t);

// Registers a property that scene files read and write as a field, through its setter (so the UI
// notices the change).
template <class T, class G, class S>
void SerializedProperty(ClassBuilder<T>& c, std::string name, G getter, S setter) {
  c.Property(std::move(name), getter, setter);
  auto& props = const_cast<std::vector<PropertyInfo>&>(c.Info().OwnProperties());
  props.back().is_field = true;
}

// 2x4 affine rows (local to screen, x and y).
using Affine = float[2][4];
void Compose(const Affine& parent, const Transform& child, Affine& out);
inline Vector2 Apply(const Affine& m, float x, float y) {
  return {m[0][0] * x + m[0][1] * y + m[0][3], m[1][0] * x + m[1][1] * y + m[1][3]};
}
// The screen-pixel bounding box of a local rectangle.
Rect ScreenBounds(const Affine& m, Rect local);
ClipRect Intersect(ClipRect a, Rect r);

}  // namespace engine::ui::detail
