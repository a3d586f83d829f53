/*
 * Finds what lies under each pointer and turns pointer and key input into calls on event handlers.
 * Each frame the current event system's Update runs its input module, which sends keys to the
 * selection, then feeds posted steps and after them touches or the mouse through one step routine:
 * raycast, exit and enter, then press or drag, release, scroll. A raycast scans flat arrays of
 * screen boxes, top first, and puts just the boxes holding the point to the exact test. The boxes
 * belong to one count of the canvas update's draw lists and are patched or made again when that
 * count moves on. Handlers may switch off or destroy the event system, so the steps ask Gone()
 * after calling out.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/application.h"
#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

// NaN fails every box comparison, and once stored as a pointer's position it would make the next
// delta NaN as well, so points are tested before they get that far.
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// A pointer step posted by code instead of the platform. It waits in EventState::injected until
// the module's next Process takes the whole queue. `delta` is the wheel movement and is read for
// Scroll alone; Remove carries no position, as Process uses the pointer's last one.
struct Injected {
  enum class Kind { Press, Move, Release, Scroll, Remove } kind;
  int id = 0;
  Vector2 position;
  Vector2 delta;
  InputButton button = InputButton::Left;
};

// The raycaster's view of the UI: each drawn graphic's screen box (top first), made again
// whenever the canvas update made a new draw list.
constexpr std::size_t kBlock = 64;

// Four parallel arrays, always pushed to together. Index i is also the index into
// EventState::meta, up to the padding: 70 graphics give 70 metas but 128 boxes. The padded boxes
// hold no point, so a scan never asks for a meta that isn't there.
struct Boxes {
  std::vector<float> x0, y0, x1, y1;  // apart, so that a scan tests several at once
  void Clear() {
    x0.clear(), y0.clear(), x1.clear(), y1.clear();
  }
  std::size_t Size() const { return x0.size(); }
};
// What the exact test needs to know about the box at the same index. Graphic and canvas are held
// as Refs, so one destroyed after the boxes were made reads as null in Hits and is passed over.
struct BoxMeta {
  Ref<Graphic> graphic;
  Ref<Canvas> canvas;
  Camera* camera;  // checked through `canvas` before use
  int sorting_order;
  int depth;
  bool ignore_reversed;
};

struct EventState {
  std::uint64_t epoch = 0;
  std::vector<Ref<EventSystem>> systems;  // enabled, in order of enabling
  std::vector<Injected> injected;
  // The draw list count the boxes were made for. The start value of all ones equals no count
  // reached in practice, so the first refresh does its work; with box_epoch at 0 and the UI's own
  // starting at 1, that refresh takes the full path.
  std::uint64_t cache_generation = ~std::uint64_t{0};
  Boxes boxes;
  std::vector<BoxMeta> meta;
  // For patching boxes in place: the UI's box epoch the boxes were made in, how much of its log of
  // patched graphics they took in, and per batch and graphic the box's index (-1: none).
  std::uint64_t box_epoch = 0;
  std::size_t patched_seen = 0;
  // Outer index: the batch in drawing order. Inner index: the graphic's place in its canvas's
  // list. The values run the other way, since boxes are stored top first: a single canvas with
  // three boxed graphics gives {2, 1, 0}.
  std::vector<std::vector<std::int32_t>> box_of;
  Ref<EventSystem> known;  // an event system seen switched off: no other is made
};

EventState g_state;

// The first call in a new engine run replaces the whole state, so handles, boxes and posted steps
// of an earlier engine do not carry over.
EventState& State() {
  if (g_state.epoch != Engine::Epoch()) {
    g_state = EventState{};
    g_state.epoch = Engine::Epoch();
  }
  return g_state;
}

// The state as it stands, for the per-frame path of a live event system: it was made fresh for
// this engine when the event system was enabled, and stays so for as long as that engine runs.
EventState& LiveState() { return g_state; }

// Goes through State() so that a step posted before any event system exists lands in this run's
// queue; written to a stale state it would be wiped by the next State() call.
void Post(Injected e) { State().injected.push_back(e); }

// Patched draw lists are counted here too, so an equal number means that no graphic's place on the
// screen was written again in between.
std::uint64_t UiGeneration() { return ui::detail::State().counters.draw_lists; }

struct Box {
  float x0, y0, x1, y1;
};

// The screen box of the graphic at `index` in its canvas's list, with the margin; false for a
// graphic without a RectTransform. `walked`: the batch's boxes are the canvas list's.
bool BoxOf(const ui::detail::Batch& b, bool walked, std::size_t index, Graphic* g, Camera* camera, Box& box) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMargin = 0.5f;  // float error of the corners against the exact test
  // Without an event camera a graphic's screen box is its world box, which the walk has just
  // found (its local-to-screen map is the world's x and y then): taken as it stands when the
  // canvas's list is the batch's (each graphic's depth its place in the batch).
  if (walked && g->Depth() == static_cast<int>(index)) {
    // A rectangle at x 10 with width 20 becomes the box 9.5 to 30.5. The box may be slightly too
    // large, because Hits decides exactly; too small, it would lose real hits at the edge.
    const Rect& r = b.boxes[index];
    if (r.width < 0) return false;  // no RectTransform
    box = {r.x - kMargin, r.y - kMargin, r.XMax() + kMargin, r.YMax() + kMargin};
    return true;
  }
  RectTransform* rt = g->GetRectTransform();
  if (!rt) return false;
  // Starts inside out, so that the first corner sets all four sides.
  box = {kInf, kInf, -kInf, -kInf};
  bool behind = false;
  for (const Vector3& corner : rt->GetWorldCorners()) {
    Vector2 p;
    if (camera) {
      Vector3 sp = camera->WorldToScreenPoint(corner);
      // A corner at or behind the camera's plane has no meaningful screen point, so a box built
      // from it could miss the graphic.
      behind = behind || sp.z <= 0;
      p = {sp.x, sp.y};
    } else {
      p = {corner.x, corner.y};
    }
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
  }
  // Covers the whole plane instead and leaves the answer to the exact test. The margin below does
  // not change infinite sides.
  if (behind) box = {-kInf, -kInf, kInf, kInf};
  box = {box.x0 - kMargin, box.y0 - kMargin, box.x1 + kMargin, box.y1 + kMargin};
  return true;
}

// The boxes of graphics the canvas update wrote again in place (moved ones), in their places.
void PatchBoxes(EventState& s, const ui::detail::UiState& ui_state) {
  // Handles just the tail of the log, from patched_seen on. The batch and slot numbers in it fit
  // box_of because both belong to the same box epoch; a full walk starts a new one, and then
  // RefreshBoxes makes everything again.
  const auto& batches = ui_state.batches;
  // The log runs a batch at a time: its canvas's camera is found once for each run.
  std::uint32_t camera_batch = ~std::uint32_t{0};
  Camera* camera = nullptr;
  for (std::size_t i = s.patched_seen; i < ui_state.patched.size(); ++i) {
    const ui::detail::PatchedSlot& p = ui_state.patched[i];
    // Also passes over canvases whose raycaster is switched off or that are gone: their table in
    // box_of was left empty, so every slot lies outside it.
    if (p.batch >= batches.size() || p.batch >= s.box_of.size() || p.slot >= s.box_of[p.batch].size()) continue;
    const std::int32_t at = s.box_of[p.batch][p.slot];
    // The graphic got no box when the boxes were made: it was gone or had no RectTransform.
    if (at < 0) continue;
    const ui::detail::Batch& b = batches[p.batch];
    Canvas* canvas = b.canvas.Get();
    if (!canvas) continue;
    const auto& graphics = canvas->GraphicsInDrawOrder();
    Graphic* g = p.slot < graphics.size() ? graphics[p.slot].Get() : nullptr;
    if (!g) continue;
    // The start value of all ones matches no batch, so the first entry looks its camera up. For
    // entries of batches 0, 0, 0, 2, 2 the camera is looked up twice, not five times.
    if (p.batch != camera_batch) {
      camera_batch = p.batch;
      camera = canvas->EventCamera();
    }
    Box box;
    if (!BoxOf(b, !camera && b.boxes.size() == graphics.size(), p.slot, g, camera, box)) continue;
    const auto k = static_cast<std::size_t>(at);
    // Only the four sides are written. Graphic, canvas, order and depth in `meta` stand, as a
    // patch changes neither which graphics are drawn nor their order.
    s.boxes.x0[k] = box.x0;
    s.boxes.y0[k] = box.y0;
    s.boxes.x1[k] = box.x1;
    s.boxes.y1[k] = box.y1;
  }
  s.patched_seen = ui_state.patched.size();
}

// Brings the canvases up to date when something changed since the last canvas update (a handler
// moved a card this frame), then the boxes: those of moved graphics alone when the canvas update
// only patched its draw list since, else all again.
void RefreshBoxes() {
  // Must come before the generation is read, since the update may make a new draw list and raise
  // the count.
  if (ui::detail::State().changed) ui::detail::RunCanvasUpdate();
  EventState& s = State();
  const std::uint64_t gen = UiGeneration();
  if (gen == s.cache_generation) return;
  s.cache_generation = gen;
  const ui::detail::UiState& ui_state = ui::detail::State();
  // The second test guards the tail arithmetic: a log shorter than what was already taken in
  // cannot be continued, so the boxes are made again.
  if (ui_state.box_epoch == s.box_epoch && s.patched_seen <= ui_state.patched.size()) {
    PatchBoxes(s, ui_state);
    return;
  }
  s.box_epoch = ui_state.box_epoch;
  s.patched_seen = ui_state.patched.size();
  s.boxes.Clear();
  // The entries are written over in place: when the same graphics are drawn as before (only
  // places or sizes changed) no handle is copied.
  std::size_t count = 0;
  // Writes the meta for the box just pushed. It must be called exactly once per box, in the same
  // order, or the indices of `meta` and `boxes` drift apart.
  auto put = [&](const Ref<Graphic>& graphic, Graphic* g, const Ref<Canvas>& canvas, Canvas* c, Camera* camera,
                 int sorting_order, bool ignore_reversed) {
    if (count < s.meta.size()) {
      BoxMeta& m = s.meta[count];
      if (m.graphic.Get() != g) m.graphic = graphic;
      if (m.canvas.Get() != c) m.canvas = canvas;
      m.camera = camera;
      m.sorting_order = sorting_order;
      m.depth = g->Depth();
      m.ignore_reversed = ignore_reversed;
    } else {
      s.meta.push_back({graphic, canvas, camera, sorting_order, g->Depth(), ignore_reversed});
    }
    ++count;
  };
  const auto& batches = ui_state.batches;
  s.box_of.resize(batches.size());
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Batches and their graphics are walked from last drawn to first, so the topmost graphic gets
  // the lowest index and the first hit of a scan is the one on top.
  for (auto b = batches.rbegin(); b != batches.rend(); ++b) {
    // Turns the reverse iterator into the batch's forward index: with three batches the first
    // round gives 3 - 0 - 1 = 2.
    auto& box_of = s.box_of[static_cast<std::size_t>(batches.rend() - b) - 1];
    box_of.clear();
    Canvas* canvas = b->canvas.Get();
    if (!canvas) continue;
    // A canvas without a raycaster component still takes hits, with reversed graphics ignored.
    // Only a component that is switched off takes the canvas out.
    auto* raycaster = canvas->GetComponent<GraphicRaycaster>();
    if (raycaster && !raycaster->Enabled()) continue;
    const bool ignore_reversed = !raycaster || raycaster->IgnoreReversedGraphics();
    Camera* camera = canvas->EventCamera();
    const auto& graphics = canvas->GraphicsInDrawOrder();
    box_of.assign(graphics.size(), -1);
    // The batch's stored boxes stand in for world corners only without an event camera, and only
    // while they match the canvas's list one to one.
    const bool walked = !camera && b->boxes.size() == graphics.size();
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
      Graphic* g = it->Get();
      if (!g) continue;
      const std::size_t index = static_cast<std::size_t>(graphics.rend() - it) - 1;
      Box box;
      if (!BoxOf(*b, walked, index, g, camera, box)) continue;
      // Taken before the pushes below, so the current size is the index this box is about to get.
      box_of[index] = static_cast<std::int32_t>(s.boxes.Size());
      s.boxes.x0.push_back(box.x0);
      s.boxes.y0.push_back(box.y0);
      s.boxes.x1.push_back(box.x1);
      s.boxes.y1.push_back(box.y1);
      put(*it, g, b->canvas, canvas, camera, b->sorting_order, ignore_reversed);
    }
  }
  // Drops entries left over from a longer list last time. Before the padding, `count` equals the
  // number of boxes.
  s.meta.resize(count);
  // Padding to whole blocks: boxes that hold no point (min above max).
  while (s.boxes.Size() % kBlock) {
    s.boxes.x0.push_back(kInf);
    s.boxes.y0.push_back(kInf);
    s.boxes.x1.push_back(-kInf);
    s.boxes.y1.push_back(-kInf);
  }
}

// The exact test of one candidate: the graphic's own ray test, and (when asked) that it faces the
// viewer.
bool Hits(const BoxMeta& m, Vector2 point, RaycastResult& out) {
  // The box was only a coarse filter; this decides. `out` is written after every test has passed,
  // so a rejected candidate leaves the caller's result as it was.
  Graphic* g = m.graphic.Get();
  Canvas* canvas = m.canvas.Get();
  if (!g || !canvas) return false;
  Camera* camera = canvas->EventCamera();
  if (!g->Raycast(point, camera)) return false;
  if (m.ignore_reversed) {
    // The graphic faces the viewer when its forward axis points the same way as the view. Turned
    // 180 degrees about y it becomes (0, 0, -1), the dot product is -1 and the hit is refused;
    // edge-on gives 0 and is refused too. Without a camera the view is the world's z axis.
    Vector3 normal = g->GetTransform()->Rotation() * Vector3{0, 0, 1};
    Vector3 view{0, 0, 1};
    if (camera) view = camera->GetTransform()->Rotation() * Vector3{0, 0, 1};
    if (normal.x * view.x + normal.y * view.y + normal.z * view.z <= 0) return false;
  }
  out.gameObject = g->GetGameObject();
  out.graphic = g;
  out.canvas = canvas;
  out.sortingOrder = m.sorting_order;
  out.depth = m.depth;
  out.screenPosition = point;
  // Stands as the world point for a graphic without a RectTransform.
  Vector3 world{point.x, point.y, 0};
  if (RectTransform* rt = g->GetRectTransform()) {
    RectTransformUtility::ScreenPointToWorldPointInRectangle(*rt, point, camera, world);
  }
  out.worldPosition = world;
  return true;
}

// Calls `found(i)` for each box that holds the point, top first, until it returns true. Boxes are
// counted 64 at a time without branches (as a flat loop of rectangle tests would), and only a
// block with a hit is looked at one by one.
template <class F>
bool ScanBoxes(const Boxes& b, Vector2 p, F&& found) {
  const std::size_t n = b.Size();  // a multiple of kBlock (padded with boxes that hold nothing)
  const float *x0 = b.x0.data(), *y0 = b.y0.data(), *x1 = b.x1.data(), *y1 = b.y1.data();
  const float px = p.x, py = p.y;
  for (std::size_t base = 0; base < n; base += kBlock) {
    int any = 0;
    for (std::size_t j = 0; j < kBlock; ++j) {
      const std::size_t i = base + j;
      // Plain & instead of && evaluates all four comparisons each time, which keeps the loop free
      // of branches and easy to vectorise.
      any += (px >= x0[i]) & (px <= x1[i]) & (py >= y0[i]) & (py <= y1[i]);
    }
    if (!any) continue;
    const std::size_t end = base + kBlock;
    for (std::size_t i = base; i < end; ++i) {
      // Edges count as inside. When `found` refuses a box, the scan goes on to the next one below
      // it.
      if (px >= x0[i] && px <= x1[i] && py >= y0[i] && py <= y1[i] && found(i)) return true;
    }
  }
  return false;
}

}  // namespace

// The record is a snapshot: isValid tells whether the object existed when the record was made and
// does not follow it afterwards.
Value RaycastResultValue(const RaycastResult& r) {
  return Value(Value::Record{{"gameObject", ValueTraits<GameObject*>::To(r.gameObject.Get())},
                             {"depth", Value(r.depth)},
                             {"sortingOrder", Value(r.sortingOrder)},
                             {"index", Value(r.index)},
                             {"screenPosition", ValueTraits<Vector2>::To(r.screenPosition)},
                             {"worldPosition", ValueTraits<Vector3>::To(r.worldPosition)},
                             {"isValid", Value(r.IsValid())}});
}

namespace detail {
// The component may be null, because Execute reads its Ref again after the throw and the handler
// may have destroyed its own component first.
void LogHandlerException(std::exception_ptr e, const char* event, const Component* c) {
  std::string where = std::string(event) + " of '" + (c ? c->Name() : std::string("(gone)")) + "'";
  Log::Exception(e, "the " + where + " threw; the other handlers still get the event");
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Event data

BaseEventData::BaseEventData(EventSystem* system) : system_(system) {}

// Nothing is stored in the event data: the answer is the event system's selection at the moment of
// asking, which an earlier handler of the same event may have changed.
GameObject* BaseEventData::SelectedObject() const {
  EventSystem* s = system_.Get();
  return s ? s->CurrentSelectedGameObject() : nullptr;
}

// Passes itself on, so the select and deselect handlers receive this very event, its used flag
// included.
void BaseEventData::SetSelectedObject(GameObject* go) {
  if (EventSystem* s = system_.Get()) s->SetSelectedGameObject(go, this);
}

// ---------------------------------------------------------------------------------------------
// EventSystem

EventSystem* EventSystem::Current() {
  // The list is in order of enabling, so the earliest one still usable wins. A later one stays
  // listed and takes over when those before it are switched off or destroyed.
  for (const auto& r : State().systems) {
    EventSystem* s = r.Get();
    if (s && s->IsActiveAndEnabled() && !s->GetGameObject()->IsDestroyRequested()) return s;
  }
  return nullptr;
}

// Both components go on the same object because they find each other with GetComponent.
EventSystem* EventSystem::Ensure() {
  if (EventSystem* s = Current()) return s;
  GameObject* go = GameObject::Create("EventSystem");
  auto* s = go->AddComponent<EventSystem>();
  go->AddComponent<StandaloneInputModule>();
  return s;
}

void EventSystem::OnEnable() {
  auto& list = State().systems;
  std::erase_if(list, [](const Ref<EventSystem>& r) { return !r; });
  list.emplace_back(this);
  if (list.size() > 1 && Current() != this) {
    Log::Warning("A second EventSystem ('" + Name() + "') was enabled; only the first one ('" + Current()->Name() +
                 "') handles input. Keep one event system per scene.");
  }
}

void EventSystem::OnDisable() {
  auto& list = State().systems;
  // Leaves the list before the pointers are released, so exit and up handlers running below no
  // longer find this one through Current().
  std::erase_if(list, [this](const Ref<EventSystem>& r) { return !r || r.Get() == this; });
  if (StandaloneInputModule* m = InputModule()) m->ReleasePointers();
}

StandaloneInputModule* EventSystem::InputModule() const {
  // The module is looked up once and kept in a Ref; the search runs again only while none is known
  // or after the known one was destroyed.
  if (StandaloneInputModule* m = module_.Get()) return m;
  module_ = GetComponent<StandaloneInputModule>();
  return module_.Get();
}

void EventSystem::Update() {
  const auto& systems = LiveState().systems;
  // Being first in the list settles the usual case without a search. Current() is asked only when
  // another stands in front, which may be inactive or on its way out.
  if (systems.empty() || (systems.front().Get() != this && Current() != this)) return;
  StandaloneInputModule* m = module_.Get();
  if (!m) m = InputModule();
  // `live_` is kept by the module's own OnEnable and OnDisable, which saves asking the hierarchy
  // each frame.
  if (m && m->live_) m->Process();
}

void EventSystem::SetSelectedGameObject(GameObject* go, BaseEventData* data) {
  // Without this a select handler that selects something else would nest a second round of events
  // inside the first and leave the outer round reporting an outdated selection.
  if (selecting_) {
    Log::Warning("SetSelectedGameObject was called while a selection change is running (from a select or "
                 "deselect handler); the call is ignored. Select from a later event instead.");
    return;
  }
  if (go == selected_.Get()) return;
  selecting_ = true;
  // Clears the flag on every way out, an exception included; left set, it would block all later
  // selection changes.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{selecting_};
  BaseEventData local(this);
  BaseEventData* d = data ? data : &local;
  Ref<GameObject> old = selected_;
  // Deselect handlers still see the old object as the selection, select handlers already see the
  // new one, because the assignment stands between the two calls.
  ExecuteEvents::Execute<IDeselectHandler>(old.Get(), d);
  selected_ = go;
  ExecuteEvents::Execute<ISelectHandler>(go, d);
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 point) {
  std::vector<RaycastResult> out;
  if (!Finite(point)) return out;
  RefreshBoxes();
  EventState& s = State();
  ScanBoxes(s.boxes, point, [&](std::size_t i) {
    RaycastResult r;
    if (Hits(s.meta[i], point, r)) {
      r.index = static_cast<int>(out.size());
      out.push_back(std::move(r));
    }
    // Never stops the scan, so every box that holds the point is tested. `index` counts accepted
    // hits only: 0 is the topmost, whatever boxes were refused before it.
    return false;
  });
  return out;
}

RaycastResult EventSystem::RaycastTop(Vector2 point) {
  RaycastResult r;
  if (!Finite(point)) return r;
  RefreshBoxes();
  EventState& s = State();
  // Ends at the first candidate that passes the exact test, which is the topmost.
  if (ScanBoxes(s.boxes, point, [&](std::size_t i) { return Hits(s.meta[i], point, r); })) return r;
  return RaycastResult{};
}

// Answers from the pointer's last step and does no raycast of its own. An unknown pointer id is
// over nothing.
bool EventSystem::IsPointerOverGameObject(int pointer_id) const {
  StandaloneInputModule* m = InputModule();
  PointerEventData* d = m ? m->GetPointerData(pointer_id) : nullptr;
  return d && d->pointerEnter.Get();
}

bool EventSystem::IsPointerOverGameObject() const {
  StandaloneInputModule* m = InputModule();
  if (!m) return false;
  for (int id : m->LivePointers()) {
    if (IsPointerOverGameObject(id)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// StandaloneInputModule

StandaloneInputModule::Pointer& StandaloneInputModule::GetOrMake(int id) {
  // The event data is made at the pointer's first step and lasts until the pointer is removed or
  // the module is disabled. That is how press handler, click count and hover list survive from
  // frame to frame.
  auto it = pointers_.find(id);
  if (it == pointers_.end()) {
    Pointer p;
    p.data = std::make_unique<PointerEventData>(System());
    p.data->pointerId = id;
    it = pointers_.emplace(id, std::move(p)).first;
    it->second.raycast_generation = ~std::uint64_t{0} - 1;  // new: delta 0, raycast forced
  }
  return it->second;
}

PointerEventData* StandaloneInputModule::GetPointerData(int id) const {
  auto it = pointers_.find(id);
  return it == pointers_.end() ? nullptr : it->second.data.get();
}

std::vector<int> StandaloneInputModule::LivePointers() const {
  std::vector<int> out;
  for (const auto& [id, p] : pointers_) out.push_back(id);
  return out;
}

EventSystem* StandaloneInputModule::System() const {
  if (EventSystem* s = system_.Get()) return s;
  system_ = GetComponent<EventSystem>();
  return system_.Get();
}

// Asked after handler calls, since a handler may have destroyed or switched off either component.
// Disabling runs ReleasePointers, which empties `pointers_`, so there is nothing left for the step
// in progress to carry on with.
bool StandaloneInputModule::Gone() const {
  EventSystem* system = System();
  return GetGameObject()->IsDestroyRequested() || !IsActiveAndEnabled() || !system || !system->IsActiveAndEnabled();
}

void StandaloneInputModule::Raycast(Pointer& p, bool force) {
  PointerEventData& d = *p.data;
  const std::uint64_t gen = UiGeneration();
  // An unforced call keeps the last hit while the UI is unchanged and was last raycast at this
  // very draw list.
  if (!force && !ui::detail::State().changed && p.raycast_generation == gen) return;
  auto* system = System();
  d.pointerCurrentRaycast = system ? system->RaycastTop(d.position) : RaycastResult{};
  // The count is read again because the raycast may have run the canvas update. If it went from 7
  // to 8, storing 7 would cause another needless raycast next frame.
  p.raycast_generation = UiGeneration();
}

void StandaloneInputModule::HandleEnterExit(PointerEventData& d, GameObject* target) {
  GameObject* old = d.pointerEnter.Get();
  // Both may be null while `hovered` still has entries: the object under the pointer was
  // destroyed, but its ancestors were entered too and are still owed their exit.
  if (old == target && (target || d.hovered.empty())) return;
  if (!target || !old) {
    // Everything hovered gets its exit (the old object may be gone).
    std::vector<Ref<GameObject>> hovered = std::move(d.hovered);
    d.hovered.clear();
    // Objects are entered from the target upwards, so going backwards sends the exits from the
    // outermost object inwards.
    for (auto it = hovered.rbegin(); it != hovered.rend(); ++it) {
      ExecuteEvents::Execute<IPointerExitHandler>(it->Get(), &d);
    }
    d.pointerEnter = nullptr;
    if (!target) return;
    old = nullptr;
  }
  // The nearest common ancestor stays hovered; below it, the old chain exits and the new enters.
  Transform* common = nullptr;
  if (old) {
    // Climbs from the old object to the first transform that is the target or lies above it. Going
    // from Panel/A/Icon to Panel/B stops at Panel: Icon and A exit, B enters, and Panel hears
    // nothing. Going from a child to its parent, only the child exits.
    for (Transform* t = old->GetTransform(); t && !common; t = t->Parent()) {
      if (target->GetTransform() == t || target->GetTransform()->IsChildOf(t)) common = t;
    }
  }
  std::vector<Ref<GameObject>> exits, enters;
  // Both chains are collected before any handler runs, because a handler may reparent or destroy
  // objects and so break a walk in progress.
  for (Transform* t = old ? old->GetTransform() : nullptr; t && t != common; t = t->Parent()) {
    exits.emplace_back(t->GetGameObject());
  }
  for (Transform* t = target->GetTransform(); t && t != common; t = t->Parent()) enters.emplace_back(t->GetGameObject());
  for (const Ref<GameObject>& g : exits) {
    std::erase(d.hovered, g);
    ExecuteEvents::Execute<IPointerExitHandler>(g.Get(), &d);
  }
  // Set between the two rounds: exit handlers still find the old object here, enter handlers the
  // new one.
  d.pointerEnter = target;
  for (const Ref<GameObject>& g : enters) {
    d.hovered.push_back(g);
    ExecuteEvents::Execute<IPointerEnterHandler>(g.Get(), &d);
  }
}

void StandaloneInputModule::Press(PointerEventData& d, GameObject* hit) {
  d.eligibleForClick = true;
  d.delta = {};
  d.dragging = false;
  d.useDragThreshold = true;
  d.pressPosition = d.position;
  // A copy, so the place of the press stays readable while the current raycast moves on with the
  // pointer.
  d.pointerPressRaycast = d.pointerCurrentRaycast;
  Canvas* canvas = d.pointerCurrentRaycast.canvas.Get();
  d.pressEventCamera = canvas ? canvas->EventCamera() : nullptr;

  // A press elsewhere than the selection's handler clears the selection.
  if (auto* system = System()) {
    // The handler search climbs from the hit, so pressing a child of the selected object finds
    // that object and keeps the selection.
    GameObject* select_handler = ExecuteEvents::GetEventHandler<ISelectHandler>(hit);
    if (system->CurrentSelectedGameObject() && select_handler != system->CurrentSelectedGameObject()) {
      system->SetSelectedGameObject(nullptr, &d);
    }
  }
  Ref<GameObject> pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(hit, &d);
  if (Gone()) {
    d.pointerPress = pressed;
    return;
  }
  // An object that handles clicks but not presses still becomes the pressed one; otherwise Release
  // would have nothing to match the click against.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
  const double now = Time::UnscaledTime();
  // `clickTime` is still the previous press here. Presses of one handler at 1.0, 1.2 and 1.6
  // seconds count 1, 2, 1, as the last gap is not under 0.3. Unscaled time keeps this independent
  // of the game's time scale.
  if (pressed && pressed == d.lastPress && now - d.clickTime < 0.3) {
    ++d.clickCount;
  } else {
    d.clickCount = 1;
  }
  d.clickTime = now;
  d.pointerPress = pressed;
  d.rawPointerPress = hit;
  // This may be another object than the pressed one, such as a draggable parent around a button;
  // Drag deals with that case.
  d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(hit);
  // Sent before any movement, so the handler can clear useDragThreshold and have the drag begin at
  // the first move. Each press sets the flag again.
  if (GameObject* drag = d.pointerDrag.Get()) ExecuteEvents::Execute<IInitializePotentialDragHandler>(drag, &d);
}

void StandaloneInputModule::Drag(PointerEventData& d) {
  GameObject* drag = d.pointerDrag.Get();
  if (!drag) return;
  auto* system = System();
  const float threshold = system ? static_cast<float>(system->PixelDragThreshold()) : 10.0f;
  if (!d.dragging) {
    Vector2 moved = d.position - d.pressPosition;
    // Compares squares, which saves the root. With a threshold of 10, a move of (6, 7) gives 85 <
    // 100 and waits; (6, 8) gives 100 and begins the drag.
    if (d.useDragThreshold && moved.x * moved.x + moved.y * moved.y < threshold * threshold) return;
    ExecuteEvents::Execute<IBeginDragHandler>(drag, &d);
    d.dragging = true;
    if (Gone()) return;
  }
  // When the drag belongs to another object than the press, the press ends here: its handler gets
  // the pointer up, and clearing eligibleForClick means the later release sends no click.
  if (d.pointerPress.Get() != d.pointerDrag.Get()) {
    ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.Get(), &d);
    d.eligibleForClick = false;
    d.lastPress = d.pointerPress;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    if (Gone()) return;
  }
  ExecuteEvents::Execute<IDragHandler>(d.pointerDrag.Get(), &d);
}

void StandaloneInputModule::Release(PointerEventData& d, GameObject* hit) {
  Ref<GameObject> pressed = d.pointerPress;
  ExecuteEvents::Execute<IPointerUpHandler>(pressed.Get(), &d);
  if (Gone()) return;
  // A click needs the release to be over an object whose nearest click handler is the pressed one,
  // so sliding off a button before letting go cancels it.
  GameObject* up_handler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(hit);
  const bool dragging = d.pointerDrag.Get() && d.dragging;
  // A drop is sent only when no click was. An object that handles both press and drag and is let
  // go over itself therefore gets a click, even after a drag.
  if (pressed.Get() && pressed.Get() == up_handler && d.eligibleForClick) {
    ExecuteEvents::Execute<IPointerClickHandler>(pressed.Get(), &d);
  } else if (dragging) {
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(hit, &d);
  }
  d.eligibleForClick = false;
  d.lastPress = pressed;
  d.pointerPress = nullptr;
  d.rawPointerPress = nullptr;
  if (Gone()) return;
  // Comes after the drop, so a drop handler can still read the dragged object from pointerDrag; it
  // is cleared only below.
  if (dragging) ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag.Get(), &d);
  d.dragging = false;
  d.pointerDrag = nullptr;
}

// Ends a pointer that disappears without a proper release: the up and end-drag events are sent, so
// that handlers can let go, but no click and no drop.
void StandaloneInputModule::ReleaseAll(PointerEventData& d) {
  if (d.pointerPress.Get()) ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.Get(), &d);
  if (d.dragging && d.pointerDrag.Get()) ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag.Get(), &d);
  d.pointerPress = nullptr;
  d.rawPointerPress = nullptr;
  d.pointerDrag = nullptr;
  d.dragging = false;
  d.eligibleForClick = false;
  HandleEnterExit(d, nullptr);
}

// A pointer that does not hover only records what it is over. The right and middle buttons share
// the left button's position, so sending enter and exit for them would report the same crossing
// again.
void StandaloneInputModule::SetEnter(Pointer& p, GameObject* target) {
  if (p.hover) {
    HandleEnterExit(*p.data, target);
  } else {
    p.data->pointerEnter = target;
  }
}

void StandaloneInputModule::ProcessStep(const PointerStep& step) {
  if (!Finite(step.position)) {
    Log::Warning(Format("Pointer {0} was reported at a position that is not a number ({1}, {2}); the step is "
                        "ignored. The platform layer must report finite screen points.",
                        step.id, step.position.x, step.position.y));
    return;
  }
  // Must be asked before GetOrMake, which adds the pointer.
  const bool is_new = pointers_.find(step.id) == pointers_.end();
  Pointer& p = GetOrMake(step.id);
  PointerEventData& d = *p.data;
  Vector2 delta = is_new ? Vector2{} : step.position - d.position;
  // The difference of two finite floats can still overflow to infinity.
  if (!Finite(delta)) delta = {};
  d.position = step.position;
  d.delta = delta;
  // The button is fixed when the pointer is new or goes down. Posted moves and releases carry Left
  // as a filler, which must not replace the button of a running press.
  if (is_new || step.pressed) d.button = step.button;
  p.hover = step.hover;
  d.scrollDelta = Finite(step.scroll) ? step.scroll : Vector2{};
  // The same event object serves every step of the pointer, so the used flag of the last step has
  // to go.
  d.Reset();

  const bool off = step.position.x < 0 || step.position.y < 0 || step.position.x > static_cast<float>(Screen::Width()) ||
                   step.position.y > static_cast<float>(Screen::Height());
  if (off && !p.offscreen_logged) {
    Log::Info(Format("Pointer {0} is outside the screen at ({1}, {2}); it is over nothing until it comes back.",
                     step.id, step.position.x, step.position.y));
  }
  // Remembered so that the message appears once per trip off the screen, not at each step.
  p.offscreen_logged = off;

  const bool moved = d.IsPointerMoving();
  Raycast(p, is_new || step.pressed || step.released || moved || step.remove);
  // Held as a Ref because handlers below may destroy the object; later uses then see null instead
  // of a dangling pointer.
  Ref<GameObject> hit = d.pointerCurrentRaycast.gameObject;
  Canvas* canvas = d.pointerCurrentRaycast.canvas.Get();
  d.enterEventCamera = canvas ? canvas->EventCamera() : nullptr;

  if (step.pressed) {
    // A second press without a release between them: the first press is finished before the new
    // one begins, so each handler that got a down also gets its up.
    if (p.held) {
      Release(d, hit.Get());
      if (Gone()) return;
    }
    SetEnter(p, hit.Get());
    if (Gone()) return;
    Press(d, hit.Get());
    p.held = true;
  } else {
    SetEnter(p, hit.Get());
    if (Gone()) return;
    if (p.held && moved) Drag(d);
  }
  if (Gone()) return;
  // Stands apart from the press branch, so one step can both press and release: a tap within a
  // single frame gives down, up and click.
  if (step.released && p.held) {
    p.held = false;
    Release(d, hit.Get());
    if (Gone()) return;
  }
  if (d.IsScrolling()) {
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(hit.Get(), &d);
    if (Gone()) return;
  }
  if (step.remove) {
    // Looked up again, as the handlers called above may have changed the map.
    auto it = pointers_.find(step.id);
    if (it == pointers_.end()) return;
    // Still held means that this step brought no release, so the press is broken off without a
    // click.
    if (it->second.held) ReleaseAll(d);
    SetEnter(it->second, nullptr);
    pointers_.erase(step.id);
  } else {
    // Handlers of this step may have destroyed the object hit. `hit` is then null, and what is
    // still hovered gets its exit in this step.
    SetEnter(p, hit.Get());
  }
}

void StandaloneInputModule::ProcessKeys() {
  auto* system = System();
  if (!system) return;
  GameObject* selected = system->CurrentSelectedGameObject();
  if (!selected) return;
  BaseEventData base(system);
  // Sent in every frame with a selection, keys or not; Quiet() returns false while something is
  // selected for this reason.
  ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, &base);
  // A handler that used the update (a focused input field taking the keys) keeps them.
  if (base.Used() || !system->SendNavigationEvents() || Gone() || !Input::AnyInputThisFrame()) return;
  struct Arrow {
    KeyCode key;
    MoveDirection dir;
    Vector2 v;
  };
  static constexpr Arrow kArrows[] = {{KeyCode::LeftArrow, MoveDirection::Left, {-1, 0}},
                                      {KeyCode::UpArrow, MoveDirection::Up, {0, 1}},
                                      {KeyCode::RightArrow, MoveDirection::Right, {1, 0}},
                                      {KeyCode::DownArrow, MoveDirection::Down, {0, -1}}};
  for (const Arrow& a : kArrows) {
    if (!Input::GetKeyDown(a.key)) continue;
    AxisEventData axis(system);
    axis.moveDir = a.dir;
    axis.moveVector = a.v;
    // The selection is read again for each event, since a move handler usually selects something
    // else. With an arrow and Return in one frame, the submit goes to the newly selected object.
    ExecuteEvents::Execute<IMoveHandler>(system->CurrentSelectedGameObject(), &axis);
    if (Gone()) return;
  }
  if (Input::GetKeyDown(KeyCode::Return)) {
    BaseEventData d(system);
    ExecuteEvents::Execute<ISubmitHandler>(system->CurrentSelectedGameObject(), &d);
    if (Gone()) return;
  }
  if (Input::GetKeyDown(KeyCode::Escape)) {
    BaseEventData d(system);
    ExecuteEvents::Execute<ICancelHandler>(system->CurrentSelectedGameObject(), &d);
  }
}

void StandaloneInputModule::ProcessTouches() {
  const int n = Input::TouchCount();
  for (int i = 0; i < n && !Gone(); ++i) {
    Touch t = Input::GetTouch(i);
    PointerStep step;
    step.id = t.finger_id;
    step.position = t.position;
    step.pressed = t.phase == TouchPhase::Began;
    step.released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    // The pointer goes away with the finger, so the next touch starts with fresh data and its
    // click count begins at 1.
    step.remove = step.released;
    ProcessStep(step);
  }
}

void StandaloneInputModule::ProcessMouse() {
  const Vector2 pos = Input::MousePosition();
  const Vector2 wheel = Input::MouseScrollDelta();
  const bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0);
  // Compared with the position of the last step taken, so a resting mouse makes no steps.
  const bool moved = pos != last_mouse_;
  // A mouse that did nothing this frame needs no step (what moves under it is followed below).
  if (moved || down || up || wheel.x != 0 || wheel.y != 0 || (!mouse_seen_ && Input::GetMouseButton(0))) {
    mouse_seen_ = true;
    last_mouse_ = pos;
    PointerStep step;
    step.id = kMouseLeftId;
    step.position = pos;
    step.pressed = down;
    step.released = up;
    step.scroll = wheel;
    ProcessStep(step);
  }
  // The right and middle buttons: pointers that live from their first press, stepped while they
  // go down, are held or go up.
  struct Other {
    int button;
    int id;
    InputButton which;
  };
  static constexpr Other kOthers[] = {{1, kMouseRightId, InputButton::Right}, {2, kMouseMiddleId, InputButton::Middle}};
  for (const Other& o : kOthers) {
    const bool o_down = Input::GetMouseButtonDown(o.button), o_up = Input::GetMouseButtonUp(o.button);
    // Without a press or release this frame, the pointer is stepped only if it is held and the
    // mouse has moved since its last step, which is what a drag needs.
    if (!o_down && !o_up) {
      auto it = pointers_.find(o.id);
      if (it == pointers_.end() || !it->second.held || it->second.data->position == pos) continue;
    }
    if (Gone()) return;
    PointerStep step;
    step.id = o.id;
    step.button = o.which;
    step.position = pos;
    step.pressed = o_down;
    step.released = o_up;
    step.hover = false;
    ProcessStep(step);
  }
}

void StandaloneInputModule::OnEnable() {
  live_ = true;
  // Both states are kept as pointers so that Quiet() can test them each frame without lookups.
  // With no engine the input state stays null, and Quiet() then never claims that there is nothing
  // to do.
  ui_state_ = &ui::detail::State();
  Engine* engine = Engine::Current();
  input_state_ = engine ? &engine->InputStateRef() : nullptr;
}

void StandaloneInputModule::OnDisable() {
  live_ = false;
  ReleasePointers();
}

bool StandaloneInputModule::Quiet() const {
  // Nothing posted, no key or pointer input this frame (the mouse looked at once), no selection
  // to send the update-selected event to, and the UI under every pointer as it was raycast.
  if (!input_state_ || input_state_->any_input || !mouse_checked_ || !LiveState().injected.empty()) return false;
  const EventSystem* system = system_.Get();
  if (!system || system->selected_.Get()) return false;
  const ui::detail::UiState& ui_state = *ui_state_;
  // A changed UI matters only to pointers that might now be over something else; without any, the
  // frame is still quiet.
  if (ui_state.changed) return pointers_.empty();
  const std::uint64_t gen = ui_state.counters.draw_lists;
  for (const auto& [id, p] : pointers_) {
    if (p.raycast_generation != gen) return false;
  }
  return true;
}

void StandaloneInputModule::Process() {
  if (Quiet()) return;
  EventSystem* system = system_.Get();
  if (!system && !(system = System())) return;
  // The event system's Update found both switched on; either may be on its way out.
  if (GetGameObject()->IsDestroyRequested() || system->GetGameObject()->IsDestroyRequested()) return;
  if (system->CurrentSelectedGameObject()) {
    ProcessKeys();
    if (Gone()) return;
  }
  EventState& s = State();
  std::vector<Injected> injected;
  // The queue is swapped out, so steps that handlers post during the loop wait for the next
  // Process instead of altering the vector being walked.
  if (!s.injected.empty()) injected.swap(s.injected);
  for (const Injected& e : injected) {
    if (Gone()) return;
    PointerStep step;
    step.id = e.id;
    step.button = e.button;
    auto it = pointers_.find(e.id);
    // A removal happens where the pointer last was, so its delta is zero and no drag is sent.
    step.position = e.kind == Injected::Kind::Remove && it != pointers_.end() ? it->second.data->position : e.position;
    switch (e.kind) {
      case Injected::Kind::Press: step.pressed = true; break;
      case Injected::Kind::Move: break;
      case Injected::Kind::Release: step.released = true; break;
      case Injected::Kind::Scroll: step.scroll = e.delta; break;
      case Injected::Kind::Remove:
        // Without this, ProcessStep would create the pointer just to remove it. The `continue`
        // goes on with the next posted step.
        if (it == pointers_.end()) continue;
        step.remove = true;
        break;
    }
    ProcessStep(step);
  }
  // Whether this module or its event system went is asked only after something ran that could
  // have ended them (the caller found both running).
  bool ran = !injected.empty();
  if (ran && Gone()) return;
  // A frame without input needs no platform step once the mouse has been looked at: it rests
  // where the last look left it, with no button going down or up, and no touch is live.
  if (Input::AnyInputThisFrame() || !mouse_checked_) {
    ran = true;
    if (Input::TouchCount() > 0) {
      // While fingers are down the mouse is not read. Clearing this makes the first frame without
      // touches look at the mouse again, even when that frame has no input.
      mouse_checked_ = false;
      ProcessTouches();
    } else {
      mouse_checked_ = true;
      ProcessMouse();
    }
  }
  if (ran && Gone()) return;
  // Pointers whose state did not change this frame still follow the UI under them (something
  // moved under a resting mouse).
  if (pointers_.empty()) return;
  const ui::detail::UiState& ui_state = ui::detail::State();
  const std::uint64_t gen = ui_state.counters.draw_lists;
  // Read before the loop because the first raycast may run the canvas update and clear the flag;
  // the other pointers still have to be looked at then.
  const bool changed = ui_state.changed;
  for (auto& [id, p] : pointers_) {
    if (p.raycast_generation == gen && !changed) continue;
    if (Gone()) return;
    Raycast(p, false);
    SetEnter(p, p.data->pointerCurrentRaycast.gameObject.Get());
  }
}

void StandaloneInputModule::ReleasePointers() {
  // The map is emptied before any handler runs, so a handler that disables something and leads
  // back here finds no pointers, and none is released twice.
  auto pointers = std::move(pointers_);
  pointers_.clear();
  for (auto& [id, p] : pointers) {
    if (p.held) {
      ReleaseAll(*p.data);
    } else {
      HandleEnterExit(*p.data, nullptr);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Injection

void InjectedPointers::Press(Vector2 position, int id, InputButton button) {
  Post({Injected::Kind::Press, id, position, {}, button});
}
// Left is a filler: the button counts only if this step creates the pointer.
void InjectedPointers::Move(Vector2 position, int id) { Post({Injected::Kind::Move, id, position, {}, InputButton::Left}); }
void InjectedPointers::Release(Vector2 position, int id) {
  Post({Injected::Kind::Release, id, position, {}, InputButton::Left});
}
void InjectedPointers::Scroll(Vector2 position, Vector2 delta, int id) {
  Post({Injected::Kind::Scroll, id, position, delta, InputButton::Left});
}
void InjectedPointers::Remove(int id) { Post({Injected::Kind::Remove, id, {}, {}, InputButton::Left}); }
// Both steps are taken from the queue in the same Process, in this order. The pointer lives on
// afterwards, hovering where it was tapped, until it is removed.
void InjectedPointers::Tap(Vector2 position, int id) {
  Press(position, id);
  Release(position, id);
}

namespace {
// An event system is made for the first canvas of a run that has none to serve it.
void EnsureEventSystem() {
  EventState& s = State();
  // `known` is a Ref, so once that event system is destroyed it reads as empty and the search
  // below runs again.
  if (s.known) return;  // one exists (the current one, or one switched off on purpose)
  if (EventSystem* current = EventSystem::Current()) {
    s.known = current;
    return;
  }
  bool any_canvas = false;
  for (const auto& r : ui::detail::State().canvases) {
    Canvas* c = r.Get();
    if (c && c->IsActiveAndEnabled() && !c->GetGameObject()->IsDestroyRequested()) any_canvas = true;
  }
  if (!any_canvas) return;
  // Current() found nothing usable, so one found here is switched off or otherwise not serving. It
  // is remembered rather than doubled.
  if (EventSystem* existing = FindObjectOfType<EventSystem>()) {
    s.known = existing;
    return;
  }
  EventSystem::Ensure();
}

// The initialiser runs during static initialisation and registers the hook; the constant exists
// only to carry that call.
const bool kHooked = [] {
  Engine::AddHook(Engine::Hook::kCanvasUpdate, "event system", &EnsureEventSystem);
  return true;
}();
}  // namespace

}  // namespace engine::ui

using engine::ui::AxisEventData;
using engine::ui::BaseEventData;
using engine::ui::EventSystem;
using engine::ui::GraphicRaycaster;
using engine::ui::PointerEventData;
using engine::ui::StandaloneInputModule;

ENGINE_REGISTER_ENUM(engine::ui::MoveDirection, "UI.MoveDirection") {
  using M = engine::ui::MoveDirection;
  e.Value("Left", M::Left).Value("Up", M::Up).Value("Right", M::Right).Value("Down", M::Down).Value("None", M::None);
}

ENGINE_REGISTER_ENUM(engine::ui::InputButton, "UI.InputButton") {
  using B = engine::ui::InputButton;
  e.Value("Left", B::Left).Value("Right", B::Right).Value("Middle", B::Middle);
}

ENGINE_REGISTER_CLASS(BaseEventData, "UI.BaseEventData") {
  c.Method("Use", &BaseEventData::Use);
  c.Property("used", &BaseEventData::Used);
  c.Property("selectedObject", &BaseEventData::SelectedObject, &BaseEventData::SetSelectedObject);
  c.Property("currentInputModule", [](BaseEventData& d) -> engine::Component* {
    EventSystem* s = d.GetEventSystem();
    return s ? s->InputModule() : nullptr;
  });
}

ENGINE_REGISTER_CLASS(AxisEventData, "UI.AxisEventData") {
  c.Base<BaseEventData>();
  c.Field("moveVector", &AxisEventData::moveVector);
  c.Field("moveDir", &AxisEventData::moveDir);
}

ENGINE_REGISTER_CLASS(PointerEventData, "UI.PointerEventData") {
  c.Base<BaseEventData>();
  c.Field("pointerId", &PointerEventData::pointerId);
  c.Field("button", &PointerEventData::button);
  c.Field("position", &PointerEventData::position);
  c.Field("delta", &PointerEventData::delta);
  c.Field("pressPosition", &PointerEventData::pressPosition);
  c.Field("scrollDelta", &PointerEventData::scrollDelta);
  c.Field("clickCount", &PointerEventData::clickCount);
  c.Field("clickTime", &PointerEventData::clickTime);
  c.Field("eligibleForClick", &PointerEventData::eligibleForClick);
  c.Field("dragging", &PointerEventData::dragging);
  c.Field("useDragThreshold", &PointerEventData::useDragThreshold);
  c.Field("pointerEnter", &PointerEventData::pointerEnter);
  c.Field("pointerPress", &PointerEventData::pointerPress);
  c.Field("lastPress", &PointerEventData::lastPress);
  c.Field("rawPointerPress", &PointerEventData::rawPointerPress);
  c.Field("pointerDrag", &PointerEventData::pointerDrag);
  c.Field("enterEventCamera", &PointerEventData::enterEventCamera);
  c.Field("pressEventCamera", &PointerEventData::pressEventCamera);
  // Offered as a read-only property: each read builds a new record, so changing that record in a
  // script does not alter the event.
  c.Property("pointerCurrentRaycast",
             [](PointerEventData& d) { return engine::ui::RaycastResultValue(d.pointerCurrentRaycast); });
  c.Property("pointerPressRaycast",
             [](PointerEventData& d) { return engine::ui::RaycastResultValue(d.pointerPressRaycast); });
  c.Method("IsPointerMoving", &PointerEventData::IsPointerMoving);
  c.Method("IsScrolling", &PointerEventData::IsScrolling);
}

ENGINE_REGISTER_CLASS(EventSystem, "UI.EventSystem") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("current", [] { return EventSystem::Current(); });
  c.Property("currentSelectedGameObject", &EventSystem::CurrentSelectedGameObject);
  c.Property("firstSelectedGameObject", &EventSystem::FirstSelectedGameObject, &EventSystem::SetFirstSelectedGameObject);
  engine::ui::detail::SerializedProperty(c, "pixelDragThreshold", &EventSystem::PixelDragThreshold,
                                         &EventSystem::SetPixelDragThreshold);
  engine::ui::detail::SerializedProperty(c, "sendNavigationEvents", &EventSystem::SendNavigationEvents,
                                         &EventSystem::SetSendNavigationEvents);
  c.Property("alreadySelecting", &EventSystem::AlreadySelecting);
  // The script form takes no event data, so the handlers get a BaseEventData made for this one
  // call.
  c.Method("SetSelectedGameObject", [](EventSystem& s, engine::GameObject* go) { s.SetSelectedGameObject(go); });
  c.Method("IsPointerOverGameObject", [](EventSystem& s) { return s.IsPointerOverGameObject(); });
  c.Method("IsPointerOverGameObject", [](EventSystem& s, int id) { return s.IsPointerOverGameObject(id); });
}

ENGINE_REGISTER_CLASS(GraphicRaycaster, "UI.GraphicRaycaster") {
  c.Base<engine::Component>().Factory();
  engine::ui::detail::SerializedProperty(c, "ignoreReversedGraphics", &GraphicRaycaster::IgnoreReversedGraphics,
                                         &GraphicRaycaster::SetIgnoreReversedGraphics);
}

ENGINE_REGISTER_CLASS(StandaloneInputModule, "UI.StandaloneInputModule") { c.Base<engine::Component>().Factory(); }
