/*
 * Turns the UI objects of the scene into one flat draw list, and repairs that list in place when
 * little has changed. Changes are marked in a shared UiState; the canvas-update hook then refits
 * root canvases, runs queued layout, and either patches the queued objects or walks every canvas
 * and joins the batches again. A walk leaves on each object and graphic what a patch needs,
 * stamped with a generation number that tells whether the record is current. Canvas, CanvasScaler
 * and CanvasGroup supply the scale, order and alpha that the walk reads.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <cmath>
#include <numbers>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
// State and the canvas update

namespace detail {

namespace {
UiState*& StatePtr() {
  static UiState* state = nullptr;
  return state;
}
}  // namespace

// The state belongs to one engine epoch: when the number differs, everything left from the former
// one is dropped at the first access. The storage is assigned over and not replaced, so references
// to it stay good.
UiState& State() {
  static UiState storage;
  UiState*& s = StatePtr();
  if (!s) s = &storage;
  if (s->epoch != Engine::Epoch()) {
    *s = UiState{};
    s->epoch = Engine::Epoch();
  }
  return *s;
}

// Asks for a full walk at the next update. It leaves structure_changed alone, so the walk keeps
// each canvas's graphic list; a change in which graphics are drawn, or in their order, needs
// MarkStructureChanged.
void MarkChanged() {
  UiState& s = State();
  s.changed = true;
  s.full = true;
}
// Beyond the full walk, this has the canvases' graphic lists made again and keeps PatchQueued from
// using slots that may no longer fit.
void MarkStructureChanged() {
  UiState& s = State();
  s.changed = true;
  s.full = true;
  s.structure_changed = true;
}

namespace {
// Past this many queued objects or graphics in one update, a full walk is the cheaper way.
constexpr std::size_t kMaxQueued = 512;

// Queues a changed item once per update; past kMaxQueued the update walks everything instead.
template <class T>
void QueueOnce(std::vector<Ref<T>>& queue, T* item, std::uint64_t& item_stamp) {
  UiState& s = State();
  s.changed = true;
  // An item carries the stamp of the update it was last queued for, so an equal stamp means that
  // it is in the queue already. Raising update_stamp lets all items queue again without touching
  // them. With a full walk due, queueing has no use.
  if (s.full || item_stamp == s.update_stamp) return;
  if (queue.size() >= kMaxQueued) {
    s.full = true;
    return;
  }
  item_stamp = s.update_stamp;
  queue.emplace_back(item);
}
}  // namespace

void MarkMoved(RectTransform* rt) {
  if (!rt) {
    // With no object to queue, the update still runs but gets nothing to patch from this call.
    State().changed = true;
    return;
  }
  QueueOnce(State().moved, rt, rt->moved_stamp_);
}

void MarkGraphicChanged(Graphic* g) {
  if (!g) {
    State().changed = true;
    return;
  }
  QueueOnce(State().dirty_graphics, g, g->dirty_stamp_);
}

namespace {
// What the casts found for one concrete class. An entry is made when the class is first seen and
// is not removed afterwards.
struct KnownClass {
  const std::type_info* type;
  std::uint32_t roles;
  std::ptrdiff_t source_offset;  // from the component to its LayoutSource part
};
const KnownClass& Classify(const Component& c) {
  static std::deque<KnownClass> known;  // stable places: the cache below points into it
  // A direct-mapped cache on the class's type, in front of the search (the walk asks for every
  // component of every object it visits).
  static std::array<const KnownClass*, 256> cache{};
  const std::type_info* type = &typeid(c);
  // The type's address spread over the slots (nearby addresses would share low bits).
  const std::size_t slot = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(type) * 0x9E3779B97F4A7C15ull) >> 56);
  // The top 8 bits of the product give a slot from 0 to 255, the size of the cache. Two classes
  // can fall on one slot, so the type is compared before the entry is used.
  if (const KnownClass* k = cache[slot]; k && k->type == type) return *k;
  for (const KnownClass& k : known) {
    if (k.type == type) {
      cache[slot] = &k;
      return k;
    }
  }
  Component* p = const_cast<Component*>(&c);
  std::uint32_t roles = 0;
  if (dynamic_cast<Canvas*>(p)) roles |= kCanvasRole;
  if (dynamic_cast<CanvasGroup*>(p)) roles |= kCanvasGroupRole;
  if (dynamic_cast<RectMask2D*>(p)) roles |= kRectMaskRole;
  if (dynamic_cast<Mask*>(p)) roles |= kMaskRole;
  if (dynamic_cast<Graphic*>(p)) roles |= kGraphicRole;
  std::ptrdiff_t offset = 0;
  if (auto* source = dynamic_cast<LayoutSource*>(p)) {
    roles |= kLayoutSourceRole;
    // The LayoutSource part may sit at another address than the component. Its distance in bytes
    // is kept so that AsLayoutSource can do without a dynamic_cast.
    offset = reinterpret_cast<char*>(source) - reinterpret_cast<char*>(p);
  }
  if (dynamic_cast<LayoutElement*>(p)) roles |= kLayoutElementRole;
  if (dynamic_cast<LayoutGroup*>(p)) roles |= kLayoutGroupRole;
  if (dynamic_cast<RaycastFilter*>(p)) roles |= kRaycastFilterRole;
  if (dynamic_cast<MeshModifier*>(p)) roles |= kMeshModifierRole;
  known.push_back({type, roles, offset});
  cache[slot] = &known.back();
  return known.back();
}
}  // namespace

std::uint32_t RolesOf(const Component& c) { return Classify(c).roles; }

LayoutSource* AsLayoutSource(Component& c) {
  const KnownClass& k = Classify(c);
  // The classes here inherit without virtual bases, so the offset is the same for every object
  // of one class.
  return (k.roles & kLayoutSourceRole) ? reinterpret_cast<LayoutSource*>(reinterpret_cast<char*>(&c) + k.source_offset)
                                       : nullptr;
}

// Multiplies the parent's map by the child's local one. An Affine has two rows, screen x and
// screen y, each with factors for local x, y and z and a constant; depth is not kept. `out` must
// not be the same array as `p`, because a row of `p` is still read after the first value of that
// row of `out` is written.
void Compose(const Affine& p, const Transform& child, Affine& out) {
  // child local: T * R * S
  Quaternion q = child.LocalRotation();
  Vector3 s = child.LocalScale();
  Vector3 t = child.LocalPosition();
  Vector3 cx{s.x, 0, 0}, cy{0, s.y, 0}, cz{0, 0, s.z};
  if (q.x != 0 || q.y != 0 || q.z != 0 || q.w != 1) {  // most UI objects are not rotated
    cx = q * cx;
    cy = q * cy;
    cz = q * cz;
  }
  // Under a parent that scales by 3 and sits at (100, 50), a child at (10, 5) with scale 2 gets
  // the factor 6 and the place (130, 65).
  for (int r = 0; r < 2; ++r) {
    out[r][0] = p[r][0] * cx.x + p[r][1] * cx.y + p[r][2] * cx.z;
    out[r][1] = p[r][0] * cy.x + p[r][1] * cy.y + p[r][2] * cy.z;
    out[r][2] = p[r][0] * cz.x + p[r][1] * cz.y + p[r][2] * cz.z;
    out[r][3] = p[r][0] * t.x + p[r][1] * t.y + p[r][2] * t.z + p[r][3];
  }
}

// All four corners are mapped, since under a rotation or a negative scale any of them can be the
// outermost. The result is the upright box around them, so a rotated mask clips to that larger box
// and not to its own edges.
Rect ScreenBounds(const Affine& m, Rect r) {
  Vector2 c[4] = {Apply(m, r.x, r.y), Apply(m, r.x, r.YMax()), Apply(m, r.XMax(), r.YMax()), Apply(m, r.XMax(), r.y)};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

ClipRect Intersect(ClipRect a, Rect r) {
  // A clip that is not enabled means no limit, so the first rectangle is taken as it is.
  if (!a.enabled) return {true, r};
  float x0 = std::max(a.rect.x, r.x), y0 = std::max(a.rect.y, r.y);
  float x1 = std::min(a.rect.XMax(), r.XMax()), y1 = std::min(a.rect.YMax(), r.YMax());
  // Rectangles that do not meet give a size of 0 with the clip still enabled: 0 to 100 and 150 to
  // 200 give width 0, not -50. That is an empty clip, not an open one.
  return {true, {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)}};
}

namespace {

// RectTransform::GetRect with the parent's rectangle known.
Rect RectIn(const RectTransform& rt, Rect parent) {
  // The rectangle is in the object's own space, with the pivot at the origin. In a parent 200
  // wide, anchors 0 and 1, a size delta of -20 and a pivot of 0.5 give the width 200 * 1 - 20 =
  // 180 and x = -90.
  const Vector2 span = rt.AnchorMax() - rt.AnchorMin(), delta = rt.SizeDelta(), pivot = rt.Pivot();
  const Vector2 size{parent.width * span.x + delta.x, parent.height * span.y + delta.y};
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// What a walk keeps on an object, so that a later patch can start below it.
void RecordWalk(RectTransform& rt, const Affine& m, Rect rect, float alpha, ClipRect clip, bool is_root,
                std::uint64_t gen) {
  // The alpha and clip stored here are those handed down by the parent. What the object's own
  // graphic is drawn with goes to the walk_draw_ fields: Patcher::Moved starts from the first
  // pair, Patcher::Changed from the second.
  std::copy(&m[0][0], &m[0][0] + 8, &rt.walk_m_[0][0]);
  rt.walk_rect_ = rect;
  rt.walk_alpha_ = alpha;
  rt.walk_clip_ = clip;
  rt.walk_root_ = is_root;
  rt.walk_gen_ = gen;
}

// The path of sibling indices from the scene root, for ordering root canvases by hierarchy.
std::vector<int> HierarchyPath(const Transform* t) {
  std::vector<int> path;
  for (; t; t = t->Parent()) path.push_back(t->GetSiblingIndex());
  // Root first, so that comparing paths element by element gives hierarchy order: {1, 4} before
  // {2, 0}, and a parent's {1} before its child's {1, 4}.
  std::reverse(path.begin(), path.end());
  return path;
}

}  // namespace

// Goes through a canvas's tree depth first and fills the batches. A root canvas opens a batch, and
// so does a nested one that overrides sorting; anything else draws into the batch handed down to
// it. The order of visiting is the order of drawing inside a batch.
struct Walker {
  UiState& s;
  std::vector<Batch> batches;
  std::vector<Batch> pool;  // the previous walk's batches: their buffers are used again

  void Begin(Canvas* canvas) {
    Batch b;
    if (!pool.empty()) {
      b = std::move(pool.back());
      pool.pop_back();
      b.drawn.clear();
      b.textures.clear();
      b.boxes.clear();
      b.vertices.clear();
      b.glyphs.clear();
      b.commands.clear();
    }
    b.slots.clear();
    // A reused batch still has its former list_vertex, list_glyph and list_command here;
    // ProduceDrawList sets them anew.
    b.canvas = canvas;
    b.sorting_order = canvas->SortingOrder();
    // Kept so that Patcher::Write can put walk_scale back to this canvas's value before it updates
    // a mesh.
    b.scale = s.walk_scale;
    batches.push_back(std::move(b));
  }

  // `parent_rect`: the parent's rectangle (none when the parent is no RectTransform), handed down
  // so that each rectangle is found once per walk and not again through the chain of parents.
  void Node(Transform* t, const Affine& m, float alpha, ClipRect clip, std::size_t batch, bool is_root,
            Rect parent_rect) {
    GameObject* go = t->GetGameObject();
    // This ends the whole branch. The objects in it keep the walk_gen_ of an earlier walk, so a
    // patch does not take their records as current.
    if (!go->ActiveInHierarchy() || go->IsDestroyRequested()) return;
    Graphic* graphic = nullptr;
    ClipRect child_clip = clip;
    ClipRect own_clip = clip;
    bool hide_own = false;
    RectTransform* rt = AsRect(t);
    Rect rect{};
    if (rt) {
      rect = is_root ? rt->GetRect() : RectIn(*rt, parent_rect);
      // Recorded before the loop below multiplies groups into alpha. Moved hands the stored value
      // to Node again, and with the object's own group already in it that group would count twice.
      RecordWalk(*rt, m, rect, alpha, clip, is_root, s.walk_gen);
    }
    // walk_specials_ counts components that need more than the short path: a Canvas counts from
    // Awake to OnDestroy, a CanvasGroup while it is enabled. At 0 the loop may stop at the first
    // enabled graphic. A root takes the long path in any case.
    const bool plain = rt && rt->walk_specials_ == 0 && !is_root;
    for (const auto& owned : go->Components()) {
      Component* c = owned.get();
      if (plain && c == t) continue;
      const std::uint32_t roles = RolesOf(*c);
      if (roles == 0) continue;
      if (plain) {
        // Nothing but graphics here: the first enabled one is all the walk needs.
        if ((roles & kGraphicRole) && c->Enabled()) {
          graphic = static_cast<Graphic*>(c);
          break;
        }
        continue;
      }
      if ((roles & kCanvasRole) && !is_root) {
        auto* canvas = static_cast<Canvas*>(c);
        if (!canvas->Enabled()) return;  // a switched-off canvas hides what is under it
        // The new batch is sorted on its own after the walk. The object's graphic is emitted after
        // this loop, so it goes into the new batch too, wherever the canvas stands among the
        // components.
        if (canvas->OverrideSorting()) {
          Begin(canvas);
          batch = batches.size() - 1;
        }
      } else if (roles & kCanvasGroupRole) {
        auto* group = static_cast<CanvasGroup*>(c);
        // Alphas multiply down the tree: two nested groups of 0.5 give 0.25. A group that ignores
        // its parents starts again from its own value.
        if (group->Enabled()) alpha = group->IgnoreParentGroups() ? group->Alpha() : alpha * group->Alpha();
      } else if ((roles & kRectMaskRole) && rt) {
        if (c->Enabled()) {
          child_clip = Intersect(child_clip, ScreenBounds(m, rect));
          own_clip = Intersect(own_clip, ScreenBounds(m, rect));
        }
      } else if ((roles & kMaskRole) && rt) {
        auto* mask = static_cast<Mask*>(c);
        if (mask->Enabled()) {
          child_clip = Intersect(child_clip, ScreenBounds(m, rect));
          hide_own = !mask->ShowMaskGraphic();
        }
      } else if (roles & kGraphicRole) {
        auto* g = static_cast<Graphic*>(c);
        if (!graphic && g->Enabled()) graphic = g;
      }
    }
    if (rt) {
      // These are the values after the object's own groups and masks, so that Patcher::Changed can
      // write one graphic again without asking its parents.
      rt->walk_draw_alpha_ = alpha;
      rt->walk_draw_clip_ = own_clip;
      rt->walk_hide_ = hide_own;
    }
    if (graphic) {
      // A mask's clip applies to the graphics below it; a rectangle mask clips its own graphic too.
      graphic->UpdateMeshIfNeeded(rect);
      // The batch is handed around as an index because Begin can move the vector's elements. This
      // reference is taken anew for each graphic and is good only until the next Begin.
      Batch& b = batches[batch];
      // The depth is the graphic's index into drawn, slots, textures and boxes alike. Each of them
      // must get exactly one entry per graphic, also for a hidden one or one that draws nothing,
      // or later indices would point at the wrong graphic.
      graphic->SetDepth(static_cast<int>(b.drawn.size()));
      graphic->walk_gen_ = s.walk_gen;
      b.drawn.push_back(graphic);
      b.slots.push_back({static_cast<std::uint32_t>(b.commands.size()), 0});
      const Texture2D* texture = graphic->MainTexture();
      b.textures.push_back(texture);
      b.boxes.push_back(rt ? ScreenBounds(m, rect) : Rect{0, 0, -1, -1});
      if (!hide_own && graphic->DrawsItself()) {
        // A graphic that is not maskable drops the whole clip, also what masks further up have
        // added.
        ClipRect gclip = graphic->Maskable() ? own_clip : ClipRect{};
        // A graphic may write triangles, glyphs, both or neither; the sizes before and after Emit
        // give the ranges. With 40 vertices before and 44 after, the command gets first 40 and
        // count 4. These numbers count from the start of the batch until ProduceDrawList shifts
        // its copies.
        const std::size_t v0 = b.vertices.size(), g0 = b.glyphs.size();
        Graphic::EmitTarget out{b.vertices, b.glyphs};
        graphic->Emit(m, alpha, out);
        DrawCommand cmd;
        cmd.clip = gclip;
        cmd.sorting_order = b.sorting_order;
        cmd.source = graphic;
        if (b.vertices.size() > v0) {
          cmd.kind = DrawCommand::Kind::Triangles;
          cmd.texture = texture;
          cmd.first = static_cast<std::uint32_t>(v0);
          cmd.count = static_cast<std::uint32_t>(b.vertices.size() - v0);
          b.commands.push_back(cmd);
        }
        if (b.glyphs.size() > g0) {
          cmd.kind = DrawCommand::Kind::Glyphs;
          // The same struct may just have served the triangles, so their texture is taken out
          // again.
          cmd.texture = nullptr;
          cmd.font = graphic->GlyphFont();
          cmd.first = static_cast<std::uint32_t>(g0);
          cmd.count = static_cast<std::uint32_t>(b.glyphs.size() - g0);
          b.commands.push_back(cmd);
        }
        // At most two commands are added above, so the count fits the narrow field.
        b.slots.back().commands = static_cast<std::uint8_t>(b.commands.size() - b.slots.back().command);
      }
    }
    Affine cm;
    // Children come after the object's own graphic and so are drawn over it. They get child_clip,
    // which holds a Mask's rectangle where own_clip does not, and the alpha and batch as changed
    // above.
    for (Transform* child : t->Children()) {
      Compose(m, *child, cm);
      Node(child, cm, alpha, child_clip, batch, false, rect);
    }
  }
};

void WalkCanvases() {
  UiState& s = State();
  std::vector<Canvas*> roots;
  // Only root canvases start a walk; a nested one is reached from its root, and starting there too
  // would draw it twice.
  for (const auto& r : s.canvases) {
    Canvas* c = r.Get();
    if (c && c->IsActiveAndEnabled() && c->IsRootCanvas() && !c->GetGameObject()->IsDestroyRequested()) {
      roots.push_back(c);
    }
  }
  // Scene roots first in their scene order; kept objects after the active scene's.
  std::vector<std::pair<std::vector<int>, Canvas*>> keyed;
  for (Canvas* c : roots) {
    std::vector<int> path = HierarchyPath(c->GetTransform());
    // The leading number outweighs the place in the scene: {0, 7} sorts before {1, 0}.
    path.insert(path.begin(), c->GetGameObject()->GetScene() == SceneManager::GetActiveScene() ? 0 : 1);
    keyed.emplace_back(std::move(path), c);
  }
  // Equal paths keep the order in which the canvases were enabled.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // The new generation makes all earlier records out of date at once; the objects and graphics
  // this walk reaches are stamped with it.
  ++s.walk_gen;
  ++s.update_stamp;  // what was queued is in this walk: objects and graphics may queue again
  ++s.box_epoch;
  s.patched.clear();
  s.moved.clear();
  s.dirty_graphics.clear();
  // The old batches become the pool, so s.batches cannot be used again until the end of this
  // function.
  Walker w{s, {}, std::move(s.batches)};
  // Clears walk_scale on each way out, an exception included, so that no canvas's scale outlives
  // the walk.
  struct EndWalk {
    UiState& s;
    ~EndWalk() { s.walk_scale = 0; }
  } end_walk{s};
  float sw = static_cast<float>(Screen::Width()), sh = static_cast<float>(Screen::Height());
  for (auto& [path, canvas] : keyed) {
    (void)path;
    Transform* t = canvas->GetTransform();
    Affine m;
    if (canvas->GetRenderMode() == RenderMode::WorldSpace) {
      // A world-space canvas is drawn with one world unit to the pixel, as seen from the front.
      std::vector<Transform*> chain;
      // Collected from the canvas up to the scene root, then composed in reverse, because each map
      // has to be applied inside its parent's.
      for (Transform* p = t; p; p = p->Parent()) chain.push_back(p);
      Affine acc = {{1, 0, 0, 0}, {0, 1, 0, 0}};
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        // Compose cannot write over its own input, so each step goes through a second map.
        Affine next;
        Compose(acc, **it, next);
        std::copy(&next[0][0], &next[0][0] + 8, &acc[0][0]);
      }
      std::copy(&acc[0][0], &acc[0][0] + 8, &m[0][0]);
    } else {
      // Both screen modes are drawn straight in pixels, without the canvas's own transform. The
      // root's pivot is its middle, so its origin goes to the middle of the screen. At 1920 x 1080
      // with factor 2 the rectangle is 960 x 540, and its corner (-480, -270) lands on (2 * -480 +
      // 960, 2 * -270 + 540) = (0, 0).
      float f = canvas->ScaleFactor();
      m[0][0] = f, m[0][1] = 0, m[0][2] = 0, m[0][3] = sw * 0.5f;
      m[1][0] = 0, m[1][1] = f, m[1][2] = 0, m[1][3] = sh * 0.5f;
    }
    // Set before Begin, which copies it into the batch, and before Node, which updates meshes
    // under it.
    s.walk_scale = canvas->ScaleFactor();
    w.Begin(canvas);
    w.Node(t, m, 1.0f, ClipRect{}, w.batches.size() - 1, true, Rect{});
  }
  // Stable, so batches of equal order stay in hierarchy order, with a nested canvas's batch behind
  // that of its root.
  std::stable_sort(w.batches.begin(), w.batches.end(),
                   [](const Batch& a, const Batch& b) { return a.sorting_order < b.sorting_order; });
  // The batches' places after sorting, for what the objects and graphics recorded.
  for (std::size_t i = 0; i < w.batches.size(); ++i) {
    for (Graphic* g : w.batches[i].drawn) g->walk_batch_ = static_cast<std::uint32_t>(i);
  }
  // Each canvas lists what it draws, for raycasts (a nested canvas without override sorting
  // draws with its parent's).
  // When only places, sizes or colours changed, the lists are as they were.
  if (s.structure_changed) {
    s.structure_changed = false;
    // Every canvas is emptied first: one that got no batch in this walk would otherwise keep its
    // old list.
    for (const auto& r : s.canvases) {
      if (Canvas* c = r.Get()) c->MutableGraphics().clear();
    }
    for (Batch& b : w.batches) {
      Canvas* c = b.canvas.Get();
      if (!c) continue;
      auto& list = c->MutableGraphics();
      list.clear();
      list.reserve(b.drawn.size());
      for (Graphic* g : b.drawn) list.emplace_back(g);
    }
  }
  // These are plain pointers, so they are not kept past the walk. From here on the canvases' lists
  // of Refs stand for them, in the same order as the slots.
  for (Batch& b : w.batches) b.drawn.clear();
  s.batches = std::move(w.batches);
}

// Joins the sorted batches into one list of vertices, glyphs and commands. Each batch notes where
// its part begins, which lets Patcher::Write find both copies of a graphic later.
void ProduceDrawList() {
  UiState& s = State();
  DrawList& list = s.list;
  list.Clear();
  // Counted first so that each array is grown at most once.
  std::size_t nv = 0, ng = 0, nc = 0;
  for (const Batch& b : s.batches) {
    nv += b.vertices.size();
    ng += b.glyphs.size();
    nc += b.commands.size();
  }
  list.vertices.reserve(nv);
  list.glyphs.reserve(ng);
  list.commands.reserve(nc);
  for (Batch& b : s.batches) {
    const auto vbase = static_cast<std::uint32_t>(list.vertices.size());
    const auto gbase = static_cast<std::uint32_t>(list.glyphs.size());
    b.list_vertex = vbase;
    b.list_glyph = gbase;
    b.list_command = static_cast<std::uint32_t>(list.commands.size());
    list.vertices.insert(list.vertices.end(), b.vertices.begin(), b.vertices.end());
    list.glyphs.insert(list.glyphs.end(), b.glyphs.begin(), b.glyphs.end());
    const std::size_t c0 = list.commands.size();
    list.commands.insert(list.commands.end(), b.commands.begin(), b.commands.end());
    // Commands count from the start of their batch and are shifted here. Behind 40 vertices and 10
    // glyphs, a triangle command with first 4 becomes 44 and a glyph command with first 4 becomes
    // 14. Only the list's copies change; those in the batch stay relative.
    if (vbase != 0 || gbase != 0) {
      for (std::size_t i = c0; i < list.commands.size(); ++i) {
        DrawCommand& c = list.commands[i];
        c.first += c.kind == DrawCommand::Kind::Triangles ? vbase : gbase;
      }
    }
  }
  ++s.counters.draw_lists;
}

// Writes the queued graphics again in place: those below each moved object (from the map, rectangle,
// alpha and clip the last walk recorded on its parent) and each changed one. False when the queue
// holds something that changes more than the graphics' own vertices, glyphs and textures (a
// graphic not drawn at the last walk, a mesh of another size, a mask, canvas or group below a
// moved object, a root canvas moved): the caller walks every canvas then. Whatever was written
// before such a refusal is made again by that walk.
struct Patcher {
  UiState& s;
  std::vector<DrawVertex> vertices;
  std::vector<DrawGlyph> glyphs;
  // The number the queued items were stamped with. The shared update_stamp has already moved on
  // when the patcher runs.
  std::uint64_t stamp;

  bool Write(Graphic* g, const Affine& m, float alpha, ClipRect clip, bool hide, Rect rect, const RectTransform* rt) {
    // The batch index and the depth mean something only if the last walk set them; otherwise they
    // could name another graphic's slot.
    if (g->walk_gen_ != s.walk_gen || g->walk_batch_ >= s.batches.size()) return false;
    Batch& b = s.batches[g->walk_batch_];
    const auto slot = static_cast<std::size_t>(g->Depth());
    if (g->Depth() < 0 || slot >= b.slots.size() || b.canvas.Get() == nullptr) return false;
    // The mesh update gets the same scale as during the walk, and the scale is cleared straight
    // after.
    s.walk_scale = b.scale;
    g->UpdateMeshIfNeeded(rect);
    s.walk_scale = 0;
    vertices.clear();
    glyphs.clear();
    // Emitted into scratch buffers first, so that the sizes can be compared before a stored vertex
    // is overwritten.
    if (!hide && g->DrawsItself()) {
      Graphic::EmitTarget out{vertices, glyphs};
      g->Emit(m, alpha, out);
    }
    const Batch::Slot& sl = b.slots[slot];
    std::size_t want_v = 0, want_g = 0;
    DrawCommand* tri = nullptr;
    DrawCommand* gly = nullptr;
    for (std::uint32_t i = sl.command; i < sl.command + sl.commands; ++i) {
      DrawCommand& c = b.commands[i];
      (c.kind == DrawCommand::Kind::Triangles ? tri : gly) = &c;
    }
    if (tri) want_v = tri->count;
    if (gly) want_g = gly->count;
    // The ranges in the batch and list are packed and cannot grow or shrink: a text that goes from
    // 3 glyphs to 4 is refused here. A graphic without commands expects 0 of both, so one that
    // starts to draw is refused as well.
    if (vertices.size() != want_v || glyphs.size() != want_g) return false;
    const Texture2D* texture = g->MainTexture();
    b.textures[slot] = texture;
    b.boxes[slot] = rt ? ScreenBounds(m, rect) : Rect{0, 0, -1, -1};
    const ClipRect gclip = g->Maskable() ? clip : ClipRect{};
    // The graphic's commands are held twice, in the batch and in the list, and both are written so
    // that they stay alike. With a batch that begins at command 10 and a slot at 3, the list's
    // copy is number 13. The two have different `first` values, so each copies to its own.
    const std::uint32_t first_command = b.list_command + sl.command;
    for (std::uint32_t i = 0; i < sl.commands; ++i) {
      DrawCommand& c = b.commands[sl.command + i];
      DrawCommand* listed = first_command + i < s.list.commands.size() ? &s.list.commands[first_command + i] : nullptr;
      c.clip = gclip;
      if (listed) listed->clip = gclip;
      if (c.kind == DrawCommand::Kind::Triangles) {
        c.texture = texture;
        std::copy(vertices.begin(), vertices.end(), b.vertices.begin() + c.first);
        if (listed) {
          listed->texture = texture;
          std::copy(vertices.begin(), vertices.end(), s.list.vertices.begin() + listed->first);
        }
      } else {
        c.font = g->GlyphFont();
        std::copy(glyphs.begin(), glyphs.end(), b.glyphs.begin() + c.first);
        if (listed) {
          listed->font = c.font;
          std::copy(glyphs.begin(), glyphs.end(), s.list.glyphs.begin() + listed->first);
        }
      }
    }
    g->written_stamp_ = stamp;  // a queued change of it needs nothing more in this update
    s.patched.push_back({g->walk_batch_, static_cast<std::uint32_t>(slot)});
    ++s.counters.patched_graphics;
    return true;
  }

  // The walk's Node below a moved object: the same groups, masks and graphic, in a subtree whose
  // graphics all sit in the batches already (a canvas below it refuses).
  bool Node(RectTransform* rt, const Affine& m, Rect parent_rect, float alpha, ClipRect clip) {
    GameObject* go = rt->GetGameObject();
    // True here means that there is nothing to write, not a refusal.
    if (!go->ActiveInHierarchy() || go->IsDestroyRequested()) return true;
    const Rect rect = RectIn(*rt, parent_rect);
    // Recorded under the current generation, so that the next patch starts from the new place and
    // not from the one of the last full walk.
    RecordWalk(*rt, m, rect, alpha, clip, false, s.walk_gen);
    Graphic* graphic = nullptr;
    ClipRect child_clip = clip, own_clip = clip;
    bool hide_own = false;
    const bool plain = rt->walk_specials_ == 0;
    // This loop has to treat groups, masks and graphics as Walker::Node does. A change to one
    // needs the same change in the other, or a patched frame would look different from a walked
    // one.
    for (const auto& owned : go->Components()) {
      Component* c = owned.get();
      if (c == rt) continue;
      const std::uint32_t roles = RolesOf(*c);
      if (roles == 0) continue;
      if (plain) {
        if ((roles & kGraphicRole) && c->Enabled()) {
          graphic = static_cast<Graphic*>(c);
          break;
        }
        continue;
      }
      // A canvas may draw into another batch with its own order, which this descent does not
      // follow.
      if (roles & kCanvasRole) return false;
      if (roles & kCanvasGroupRole) {
        auto* group = static_cast<CanvasGroup*>(c);
        if (group->Enabled()) alpha = group->IgnoreParentGroups() ? group->Alpha() : alpha * group->Alpha();
      } else if (roles & kRectMaskRole) {
        if (c->Enabled()) {
          child_clip = Intersect(child_clip, ScreenBounds(m, rect));
          own_clip = Intersect(own_clip, ScreenBounds(m, rect));
        }
      } else if (roles & kMaskRole) {
        auto* mask = static_cast<Mask*>(c);
        if (mask->Enabled()) {
          child_clip = Intersect(child_clip, ScreenBounds(m, rect));
          hide_own = !mask->ShowMaskGraphic();
        }
      } else if (roles & kGraphicRole) {
        if (!graphic && c->Enabled()) graphic = static_cast<Graphic*>(c);
      }
    }
    rt->walk_draw_alpha_ = alpha;
    rt->walk_draw_clip_ = own_clip;
    rt->walk_hide_ = hide_own;
    if (graphic && !Write(graphic, m, alpha, own_clip, hide_own, rect, rt)) return false;
    Affine cm;
    for (Transform* child : rt->Children()) {
      RectTransform* crt = AsRect(child);
      // A child without a RectTransform has no walk record to renew, so it is left to the full
      // walk.
      if (!crt) return false;
      Compose(m, *child, cm);
      if (!Node(crt, cm, rect, alpha, child_clip)) return false;
    }
    return true;
  }

  bool Moved(RectTransform* rt) {
    // Switched off: nothing of it shows (switching it on walks every canvas).
    if (!rt->GetGameObject() || !rt->GetGameObject()->ActiveInHierarchy()) return true;
    // An outdated record cannot be a starting point. A root canvas gets its map from the screen or
    // its chain of parents in WalkCanvases, not from a parent's record.
    if (rt->walk_gen_ != s.walk_gen || rt->walk_root_) return false;
    // Under an object moved in this update too: written with it.
    for (Transform* p = rt->Parent(); p; p = p->Parent()) {
      if (RectTransform* prt = AsRect(p); prt && prt->moved_stamp_ == stamp) return true;
    }
    RectTransform* parent = AsRect(rt->Parent());
    if (!parent || parent->walk_gen_ != s.walk_gen) return false;
    Affine m;
    Compose(parent->walk_m_, *rt, m);
    // A move changes the object's map and rectangle but not the alpha and clip its parent hands
    // down, so those come from its own record.
    return Node(rt, m, parent->walk_rect_, rt->walk_alpha_, rt->walk_clip_);
  }

  bool Changed(Graphic* g) {
    if (g->written_stamp_ == stamp) return true;  // already written below a moved object
    if (g->walk_gen_ != s.walk_gen) {
      // Not drawn at the last walk (off, or behind another graphic of its object): nothing shows.
      return true;
    }
    RectTransform* rt = g->GetRectTransform();
    if (!rt || rt->walk_gen_ != s.walk_gen) return false;
    // The object itself stayed where it was, so everything but the graphic's mesh comes from the
    // record and no parent is visited.
    return Write(g, rt->walk_m_, rt->walk_draw_alpha_, rt->walk_draw_clip_, rt->walk_hide_, rt->walk_rect_, rt);
  }
};

// Patches the draw list for the queued changes; false when a full walk must be made instead.
bool PatchQueued(std::vector<Ref<RectTransform>>& moved, std::vector<Ref<Graphic>>& dirty, std::uint64_t stamp) {
  UiState& s = State();
  // Without batches there is nothing to patch, and after a structure change the slots may not
  // match the graphics any more.
  if (s.structure_changed || s.batches.empty()) return false;
  Patcher p{s, {}, {}, stamp};
  struct EndPatch {
    UiState& s;
    ~EndPatch() { s.walk_scale = 0; }
  } end_patch{s};
  // Moved objects go first. Their graphics are written at the new place and stamped, and Changed
  // then skips them; the other way round, a graphic would be written with its object's old map
  // first.
  for (const auto& r : moved) {
    if (RectTransform* rt = r.Get(); rt && !p.Moved(rt)) return false;
  }
  for (const auto& r : dirty) {
    if (Graphic* g = r.Get(); g && !p.Changed(g)) return false;
  }
  // A long log of patched slots: the raycaster takes all boxes again instead.
  if (s.patched.size() > 4 * kMaxQueued) {
    // The log is cleared together with a new box_epoch, as in WalkCanvases. The limit is 4 * 512 =
    // 2048 slots.
    ++s.box_epoch;
    s.patched.clear();
  }
  ++s.counters.draw_lists;
  ++s.counters.patched_draw_lists;
  return true;
}

// The steps run in the order in which they feed each other: screen size, cameras, layout, drawing.
// Each may mark changes that the later ones have to pick up in the same update.
void RunCanvasUpdate() {
  UiState& s = State();
  // A call from inside the update, such as ForceUpdateCanvases in code it runs, returns without
  // work; the marks it made stay for this update or the next.
  if (s.in_update) return;
  s.in_update = true;
  struct Reset {
    UiState& s;
    ~Reset() { s.in_update = false; }
  } reset{s};
  int w = Screen::Width(), h = Screen::Height();
  if (w != s.screen_w || h != s.screen_h) {
    s.screen_w = w;
    s.screen_h = h;
    // Goes over a copy, so that canvases may be enabled or disabled while the setters run.
    for (const auto& r : std::vector<Ref<Canvas>>(s.canvases)) {
      Canvas* c = r.Get();
      if (!c) continue;
      // The scaler comes first because DriveRootRect divides by its factor. DriveRootRect is still
      // called by itself: SetScaleFactor returns early when the factor is the same, though the
      // screen size is not.
      if (auto* scaler = c->GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled()) scaler->Apply();
      c->DriveRootRect();
    }
    s.changed = true;
  }
  for (const auto& r : s.canvases) {
    Canvas* c = r.Get();
    // Camera changes are found by looking at each update; FollowCamera returns early when the view
    // is as before.
    if (c && c->GetRenderMode() == RenderMode::ScreenSpaceCamera && c->WorldCamera()) c->FollowCamera();
  }
  // Runs before the changed flag is read, so that what the layout moves is drawn in this update.
  if (!s.layout_queue.empty()) LayoutRebuilder::RebuildMarked();
  if (!s.changed) return;
  s.changed = false;
  // What was queued until now; marks made from here on are for the next update.
  const bool full = s.full;
  std::vector<Ref<RectTransform>> moved = std::move(s.moved);
  std::vector<Ref<Graphic>> dirty = std::move(s.dirty_graphics);
  s.moved.clear();
  s.dirty_graphics.clear();
  s.full = false;
  // Keeps the number the queued items carry for the patcher and raises the shared one, so that the
  // same items can be queued again while this update works.
  const std::uint64_t stamp = s.update_stamp++;
  if (full || !PatchQueued(moved, dirty, stamp)) {
    WalkCanvases();
    ProduceDrawList();
  }
  // The buffers are used again by the next update's queue.
  if (s.moved.empty()) {
    // Given back only when nothing new was queued meanwhile, since the assignment would throw
    // those entries away.
    moved.clear();
    s.moved = std::move(moved);
  }
  if (s.dirty_graphics.empty()) {
    dirty.clear();
    s.dirty_graphics = std::move(dirty);
  }
  // Work done above may have marked more (a graphic's rebuild reading a layout); the next frame
  // takes it.
}

void EngineEnded() {
  UiState& s = State();
  s = UiState{};
  // The largest value is put in place of a real epoch, so that the next State() call finds a
  // mismatch and starts anew.
  s.epoch = ~std::uint64_t{0};
}

}  // namespace detail

const DrawList& LastDrawList() {
  detail::UiState& s = detail::State();
  // The list points at graphics and textures: if one of them went since it was made (an unloaded
  // bundle), make it again now rather than hand out a stale pointer.
  bool stale = false;
  for (const detail::Batch& b : s.batches) {
    const Canvas* canvas = b.canvas.Get();
    if (!canvas) {
      // Without its canvas the batch has no list of Refs to check against, so any command left in
      // it counts as stale.
      stale = !b.commands.empty();
    } else {
      const auto& graphics = canvas->GraphicsInDrawOrder();
      stale = graphics.size() != b.textures.size();
      // Compares entry by entry, which relies on the canvas's list and the batch's textures having
      // the same order. One graphic gone, or one with another texture, is enough.
      for (std::size_t i = 0; i < graphics.size() && !stale; ++i) {
        const Graphic* g = graphics[i].Get();
        stale = !g || g->MainTexture() != b.textures[i];
      }
    }
    if (stale) break;
  }
  // Not inside an update: a walk started there would take the batches away from the walk or patch
  // that is running.
  if (stale && !s.in_update) {
    detail::WalkCanvases();
    detail::ProduceDrawList();
  }
  return s.list;
}

void CanvasUpdate::ForceRebuildLayoutImmediate(RectTransform* rect) { LayoutRebuilder::ForceRebuildLayoutImmediate(rect); }
void CanvasUpdate::ForceUpdateCanvases() {
  // Without this mark RunCanvasUpdate would return early when nothing has changed.
  detail::MarkChanged();
  detail::RunCanvasUpdate();
}
void CanvasUpdate::MarkChanged() { detail::MarkChanged(); }
CanvasUpdate::Counters CanvasUpdate::GetCounters() { return detail::State().counters; }

// ---------------------------------------------------------------------------------------------
// Canvas

void Canvas::Awake() {
  detail::MarkStructureChanged();
  // Counted for the canvas's whole life and not just while enabled: the walk must also notice a
  // switched-off canvas, because it hides what is under it. OnDestroy takes the count back.
  if (RectTransform* rt = RectOf(this)) ++rt->walk_specials_;
}

void Canvas::OnDestroy() {
  detail::MarkStructureChanged();
  if (RectTransform* rt = RectOf(this)) --rt->walk_specials_;
}

void Canvas::OnEnable() {
  detail::MarkStructureChanged();
  auto& list = detail::State().canvases;
  list.emplace_back(this);
  // The scaler's factor has to be in place before DriveRootRect turns the screen size into canvas
  // units.
  if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled()) scaler->Apply();
  DriveRootRect();
  detail::MarkChanged();
}

void Canvas::OnDisable() {
  detail::MarkStructureChanged();
  auto& list = detail::State().canvases;
  // Entries whose canvas has gone are swept out along with this one.
  list.erase(std::remove_if(list.begin(), list.end(), [this](const Ref<Canvas>& r) { return !r || r.Get() == this; }),
             list.end());
  // Emptied now and not at the next walk, so that until then nothing is found through a disabled
  // canvas.
  graphics_.clear();
  detail::MarkChanged();
}

void Canvas::SetRenderMode(RenderMode m) {
  if (renderMode == m) return;
  renderMode = m;
  DriveRootRect();
  detail::MarkStructureChanged();
}

void Canvas::SetWorldCamera(Camera* c) {
  worldCamera = c;
  DriveRootRect();
  detail::MarkChanged();
}

void Canvas::SetPlaneDistance(float d) {
  planeDistance = d;
  DriveRootRect();
}

// A nested canvas reports its root's factor. Its own stored value has no effect here until it is a
// root itself.
float Canvas::ScaleFactor() const {
  const Canvas* root = RootCanvas();
  return root && root != this ? root->ScaleFactor() : scaleFactor;
}

void Canvas::SetScaleFactor(float f) {
  // Written as !(f > 0) so that NaN is caught too, for which f <= 0 would be false. DriveRootRect
  // divides by the factor.
  if (!(f > 0) || !std::isfinite(f)) {
    Log::Warning("The scale factor of the canvas on '" + Name() + "' must be above 0; " + std::to_string(f) +
                 " is ignored.");
    return;
  }
  if (f == scaleFactor) return;
  scaleFactor = f;
  DriveRootRect();
  detail::MarkChanged();
}

void Canvas::SetReferencePixelsPerUnit(float v) {
  referencePixelsPerUnit = v;
  detail::MarkChanged();
}

void Canvas::SetOverrideSorting(bool v) {
  overrideSorting = v;
  detail::MarkStructureChanged();
}

// The order is that of the nearest canvas, from this one upwards, that overrides sorting, or else
// of the root. A nested canvas with 5 stored and no override, under a root with 1, reports 1.
int Canvas::SortingOrder() const {
  const Canvas* s = SortingCanvas();
  return s == this || !s ? sortingOrder : s->SortingOrder();
}

void Canvas::SetSortingOrder(int order) {
  sortingOrder = order;
  detail::MarkStructureChanged();
}

namespace {
// The nearest active and enabled canvas above `c`, which is itself left out. Disabled ones are
// passed over, so a canvas with nothing but disabled canvases above it counts as a root.
Canvas* ParentCanvas(const Canvas* c) {
  const Transform* t = c->GetTransform();
  for (t = t ? t->Parent() : nullptr; t; t = t->Parent()) {
    for (Canvas* p : t->GetGameObject()->GetComponents<Canvas>()) {
      if (p->IsActiveAndEnabled()) return p;
    }
  }
  return nullptr;
}
}  // namespace

bool Canvas::IsRootCanvas() const { return ParentCanvas(this) == nullptr; }

Canvas* Canvas::RootCanvas() const {
  const Canvas* c = this;
  while (Canvas* p = ParentCanvas(c)) c = p;
  return const_cast<Canvas*>(c);
}

const Canvas* Canvas::SortingCanvas() const {
  const Canvas* c = this;
  while (!c->overrideSorting) {
    Canvas* p = ParentCanvas(c);
    if (!p) break;
    c = p;
  }
  return c;
}

// The root decides, whatever mode or camera a nested canvas has stored. Null stands for an overlay
// and also for a root whose camera is not set or has gone.
Camera* Canvas::EventCamera() const {
  const Canvas* root = RootCanvas();
  if (root->renderMode == RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera.Get();
}

// Fits a root canvas to the screen, or to the plane in front of its camera. Nested, disabled and
// world-space canvases keep the rectangle they have.
void Canvas::DriveRootRect() {
  if (!IsActiveAndEnabled() || !IsRootCanvas() || renderMode == RenderMode::WorldSpace) return;
  auto* rt = detail::AsRect(GetTransform());
  if (!rt) return;
  float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
  float f = scaleFactor;
  // With both anchors on one point the parent's size drops out and the size delta is the whole
  // size. At 1920 x 1080 with factor 2 that is 960 x 540 canvas units.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0.5f, 0.5f});
  rt->SetSizeDelta({w / f, h / f});
  Camera* cam = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
  Vector3 position{w * 0.5f, h * 0.5f, 0};
  Quaternion rotation = Quaternion::Identity();
  float world_scale = f;
  if (cam && cam->GetTransform()) {
    Transform* ct = cam->GetTransform();
    camera_position_ = ct->Position();
    camera_rotation_ = ct->Rotation();
    // One number tells both kinds of camera apart: a perspective field is stored negative, so
    // switching between size 60 and field 60 shows as 60 against -60.
    camera_view_ = cam->Orthographic() ? cam->OrthographicSize() : -cam->FieldOfView();
    rotation = ct->Rotation();
    position = ct->Position() + rotation * Vector3{0, 0, planeDistance};
    // The height of the world the camera sees at the canvas. Orthographic size 5 gives 10; a field
    // of 60 degrees at distance 100 gives 2 * 100 * tan(30°), about 115.5.
    float view_height = cam->Orthographic()
                            ? 2.0f * cam->OrthographicSize()
                            : 2.0f * planeDistance * std::tan(cam->FieldOfView() * 0.5f * std::numbers::pi_v<float> / 180.0f);
    // The canvas is h / f units high and has to fill view_height. With 10 world units, 1000 pixels
    // and factor 2 the scale is 0.02, and 500 units * 0.02 = 10. A screen without height falls
    // back to the factor.
    world_scale = h > 0 ? view_height / h * f : f;
  }
  // Set only on a real difference, so that driving a canvas that already fits leaves its transform
  // alone.
  if (!Approximately(rt->Position(), position)) rt->SetPosition(position);
  if (!(rt->Rotation() == rotation)) rt->SetRotation(rotation);
  // Only the local scale can be set, so the parent's world scale is divided out of it. An axis on
  // which the parent's scale is 0 keeps the undivided value.
  Vector3 parent_scale = rt->Parent() ? rt->Parent()->LossyScale() : Vector3::One();
  auto div = [](float a, float b) { return b == 0 ? a : a / b; };
  Vector3 local_scale{div(world_scale, parent_scale.x), div(world_scale, parent_scale.y), div(world_scale, parent_scale.z)};
  if (!Approximately(rt->LocalScale(), local_scale)) rt->SetLocalScale(local_scale);
}

void Canvas::FollowCamera() {
  Camera* cam = worldCamera.Get();
  if (!cam || !cam->GetTransform()) return;
  Transform* ct = cam->GetTransform();
  float view = cam->Orthographic() ? cam->OrthographicSize() : -cam->FieldOfView();
  // The values compared are those DriveRootRect stored last, so a camera that stands still costs
  // only this test.
  if (view == camera_view_ && ct->Position() == camera_position_ && ct->Rotation() == camera_rotation_) return;
  DriveRootRect();
}

// ---------------------------------------------------------------------------------------------
// CanvasScaler

float CanvasScaler::ComputeScaleFactor(float screen_width, float screen_height) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  // Keeps zero and negative sizes away from the divisions and logarithms below; with 1 a canvas
  // unit is a pixel.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen_width <= 0 || screen_height <= 0) return 1.0f;
  float rw = screen_width / referenceResolution.x, rh = screen_height / referenceResolution.y;
  switch (screenMatchMode) {
    case ScreenMatchMode::Expand:
      // The smaller ratio lets the whole reference area fit. A 1600 x 1200 screen with reference
      // 800 x 400 has the ratios 2 and 3, and gives 2.
      return std::min(rw, rh);
    case ScreenMatchMode::Shrink:
      // The larger ratio keeps the canvas from exceeding the reference area: the same screen gives
      // 3, so about 533 x 400 units.
      return std::max(rw, rh);
    case ScreenMatchMode::MatchWidthOrHeight:
    default: {
      float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
      // Blended as logarithms, so that twice the width and half the height cancel out: ratios 2
      // and 0.5 at a match of 0.5 give 2^0 = 1, where a plain average gives 1.25. A match of 0
      // follows the width alone, 1 the height alone.
      float log_w = std::log2(rw), log_h = std::log2(rh);
      return std::pow(2.0f, log_w + (log_h - log_w) * m);
    }
  }
}

void CanvasScaler::Apply() {
  Canvas* canvas = GetComponent<Canvas>();
  if (!canvas) return;
  float f = ComputeScaleFactor(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
  // A factor that the canvas would refuse with a warning is dropped quietly here, and the canvas
  // keeps the one it has.
  if (f > 0 && std::isfinite(f)) canvas->SetScaleFactor(f);
  canvas->SetReferencePixelsPerUnit(referencePixelsPerUnit);
}

void CanvasScaler::OnEnable() { Apply(); }

// The value is stored in any case but reaches the canvas only while the scaler is enabled;
// OnEnable applies whatever was set before. The other setters below work the same way.
void CanvasScaler::SetUiScaleMode(ScaleMode m) {
  uiScaleMode = m;
  if (IsActiveAndEnabled()) Apply();
}
void CanvasScaler::SetScaleFactor(float f) {
  scaleFactor = f;
  if (IsActiveAndEnabled()) Apply();
}
void CanvasScaler::SetReferenceResolution(Vector2 r) {
  referenceResolution = r;
  if (IsActiveAndEnabled()) Apply();
}
void CanvasScaler::SetScreenMatchMode(ScreenMatchMode m) {
  screenMatchMode = m;
  if (IsActiveAndEnabled()) Apply();
}
void CanvasScaler::SetMatchWidthOrHeight(float m) {
  matchWidthOrHeight = m;
  if (IsActiveAndEnabled()) Apply();
}
void CanvasScaler::SetReferencePixelsPerUnit(float v) {
  referencePixelsPerUnit = v;
  if (IsActiveAndEnabled()) Apply();
}

// ---------------------------------------------------------------------------------------------
// CanvasGroup

void CanvasGroup::SetAlpha(float a) {
  float clamped = std::clamp(a, 0.0f, 1.0f);
  // The clamped value is compared, so setting 1.5 on a group that is already at 1 asks for no
  // update.
  if (clamped == alpha) return;
  alpha = clamped;
  detail::MarkChanged();
}
// No change is marked for this flag or the next: the walk does not read them, and the queries
// below ask the groups directly each time.
void CanvasGroup::SetInteractable(bool v) { interactable = v; }
void CanvasGroup::SetBlocksRaycasts(bool v) { blocksRaycasts = v; }
void CanvasGroup::SetIgnoreParentGroups(bool v) {
  ignoreParentGroups = v;
  detail::MarkChanged();
}
void CanvasGroup::OnEnable() {
  // Counted only while enabled, since the walk passes over a disabled group. MarkChanged is enough
  // because a group alters alpha, not which graphics are drawn.
  if (RectTransform* rt = RectOf(this)) ++rt->walk_specials_;
  detail::MarkChanged();
}
void CanvasGroup::OnDisable() {
  if (RectTransform* rt = RectOf(this)) --rt->walk_specials_;
  detail::MarkChanged();
}

namespace {
// Asked for every graphic a pointer ray tests and every selectable each frame: objects are told
// apart by the UI's class roles, and a UI object without an enabled group is passed over at once.
template <class F>
void ForGroupsAbove(const GameObject* go, F&& visit) {
  // Starts at the object itself, so its own group counts too. Without an object nothing is visited
  // and the callers keep their starting values.
  for (const Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent()) {
    // Only an object with a RectTransform keeps the count; others have their components searched.
    if (const RectTransform* rt = detail::AsRect(t); rt && rt->walk_specials_ == 0) continue;
    bool stop = false;
    for (const auto& owned : t->GetGameObject()->Components()) {
      Component* c = owned.get();
      if (!(detail::RolesOf(*c) & detail::kCanvasGroupRole) || !c->IsActiveAndEnabled()) continue;
      const auto& g = static_cast<const CanvasGroup&>(*c);
      visit(g);
      // The loop goes on, so further groups on the same object are still visited; only the objects
      // above are left out.
      if (g.IgnoreParentGroups()) stop = true;
    }
    if (stop) return;
  }
}
}  // namespace

float CanvasGroup::GroupAlpha(const GameObject* go) {
  float a = 1.0f;
  ForGroupsAbove(go, [&](const CanvasGroup& g) { a *= g.Alpha(); });
  return a;
}

// One group that says no is enough, up to and including the first that ignores its parents. With
// no group the answer is yes.
bool CanvasGroup::GroupsAllowInteraction(const GameObject* go) {
  bool ok = true;
  ForGroupsAbove(go, [&](const CanvasGroup& g) { ok = ok && g.Interactable(); });
  return ok;
}

bool CanvasGroup::GroupsBlockRaycasts(const GameObject* go) {
  bool ok = true;
  ForGroupsAbove(go, [&](const CanvasGroup& g) { ok = ok && g.BlocksRaycasts(); });
  return ok;
}

namespace {
// A constant made only for its initialiser, which registers both hooks during static
// initialisation. Its value is not used.
const bool kHooked = [] {
  Engine::AddHook(Engine::Hook::kCanvasUpdate, "canvas update", &detail::RunCanvasUpdate);
  Engine::AddHook(Engine::Hook::kEngineEnd, "UI state", &detail::EngineEnded);
  return true;
}();
}  // namespace

}  // namespace engine::ui

using engine::ui::Canvas;
using engine::ui::CanvasGroup;
using engine::ui::CanvasScaler;
using engine::ui::RenderMode;
using engine::ui::ScaleMode;
using engine::ui::ScreenMatchMode;

ENGINE_REGISTER_ENUM(RenderMode, "RenderMode") {
  e.Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
      .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Value("WorldSpace", RenderMode::WorldSpace);
}
ENGINE_REGISTER_ENUM(ScaleMode, "CanvasScaler.ScaleMode") {
  e.Value("ConstantPixelSize", ScaleMode::ConstantPixelSize).Value("ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize);
}
ENGINE_REGISTER_ENUM(ScreenMatchMode, "CanvasScaler.ScreenMatchMode") {
  e.Value("MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight)
      .Value("Expand", ScreenMatchMode::Expand)
      .Value("Shrink", ScreenMatchMode::Shrink);
}

ENGINE_REGISTER_CLASS(Canvas, "Canvas") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "renderMode", &Canvas::GetRenderMode, &Canvas::SetRenderMode);
  SerializedProperty(c, "worldCamera", &Canvas::WorldCamera, &Canvas::SetWorldCamera);
  SerializedProperty(c, "planeDistance", &Canvas::PlaneDistance, &Canvas::SetPlaneDistance);
  // The canvas's own value is registered, because ScaleFactor would give a nested canvas its
  // root's factor. The same goes for the sorting order below.
  SerializedProperty(c, "scaleFactor", &Canvas::OwnScaleFactor, &Canvas::SetScaleFactor);
  SerializedProperty(c, "referencePixelsPerUnit", &Canvas::ReferencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit);
  SerializedProperty(c, "overrideSorting", &Canvas::OverrideSorting, &Canvas::SetOverrideSorting);
  SerializedProperty(c, "sortingOrder", &Canvas::OwnSortingOrder, &Canvas::SetSortingOrder);
  c.Property("isRootCanvas", &Canvas::IsRootCanvas);
  c.Property("rootCanvas", &Canvas::RootCanvas);
  c.StaticMethod("ForceUpdateCanvases", [] { engine::ui::CanvasUpdate::ForceUpdateCanvases(); });
}

ENGINE_REGISTER_CLASS(CanvasScaler, "CanvasScaler") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "uiScaleMode", &CanvasScaler::UiScaleMode, &CanvasScaler::SetUiScaleMode);
  SerializedProperty(c, "scaleFactor", &CanvasScaler::GetScaleFactor, &CanvasScaler::SetScaleFactor);
  SerializedProperty(c, "referenceResolution", &CanvasScaler::ReferenceResolution, &CanvasScaler::SetReferenceResolution);
  SerializedProperty(c, "screenMatchMode", &CanvasScaler::GetScreenMatchMode, &CanvasScaler::SetScreenMatchMode);
  SerializedProperty(c, "matchWidthOrHeight", &CanvasScaler::MatchWidthOrHeight, &CanvasScaler::SetMatchWidthOrHeight);
  SerializedProperty(c, "referencePixelsPerUnit", &CanvasScaler::ReferencePixelsPerUnit,
                     &CanvasScaler::SetReferencePixelsPerUnit);
}

ENGINE_REGISTER_CLASS(CanvasGroup, "CanvasGroup") {
  using engine::ui::detail::SerializedProperty;
  c.Base<engine::Component>().Factory();
  // Registered with its setter, so an alpha set this way is clamped to 0 to 1 as well.
  SerializedProperty(c, "alpha", &CanvasGroup::Alpha, &CanvasGroup::SetAlpha);
  SerializedProperty(c, "interactable", &CanvasGroup::Interactable, &CanvasGroup::SetInteractable);
  SerializedProperty(c, "blocksRaycasts", &CanvasGroup::BlocksRaycasts, &CanvasGroup::SetBlocksRaycasts);
  SerializedProperty(c, "ignoreParentGroups", &CanvasGroup::IgnoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
}
