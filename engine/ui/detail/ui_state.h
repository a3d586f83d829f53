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
  // Per graphic, as drawn: its first command in `commands` and how many it gave (0 to 2), so that
  // a moved or changed graphic is written again in place.
  struct Slot {
    std::uint32_t command = 0;
    std::uint8_t commands = 0;
  };
  std::vector<Slot> slots;
  // The root canvas's scale factor while this batch was walked.
  float scale = 0;
  // Where this batch begins in the draw list (set when the list is made from the batches).
  std::uint32_t list_vertex = 0, list_glyph = 0, list_command = 0;
};

// A graphic written again in place by a patch: its batch and its slot there.
struct PatchedSlot {
  std::uint32_t batch = 0;
  std::uint32_t slot = 0;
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
  // The incremental path. A change that only moves objects (position, rotation, scale) or changes
  // a graphic's mesh, colour or texture is queued, and the next canvas update writes just those
  // graphics again into the batches and the draw list. Anything else (`full`) walks every canvas.
  bool full = true;
  std::uint64_t walk_gen = 1;       // counts full walks: what a graphic or object recorded of one
  std::uint64_t update_stamp = 1;   // counts canvas updates (queued once per update)
  std::vector<Ref<RectTransform>> moved;
  std::vector<Ref<Graphic>> dirty_graphics;
  // The graphics patched since the boxes' epoch began (the raycaster brings just their boxes up
  // to date); a full walk, or a log grown long, starts a new epoch.
  std::uint64_t box_epoch = 1;
  std::vector<PatchedSlot> patched;
};

// The state of the running engine's run (made fresh for each engine).
UiState& State();
void MarkChanged();
// Something changed which graphics are drawn or their order (objects or graphics switched on or
// off, children added, removed or moved, canvases): the canvases' graphics lists are made again.
void MarkStructureChanged();
// An object moved, rotated or scaled (its rectangle's size unchanged).
void MarkMoved(RectTransform* rt);
// A graphic's mesh, colour or texture changed.
void MarkGraphicChanged(Graphic* g);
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
