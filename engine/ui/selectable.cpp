/*
 * Runs the interactive widgets: a shared base that turns press, hover, selection and usability
 * into one state and a tint, and the button, toggle, slider and scrollbar built on it. Event
 * handlers set flags and call Refresh, which picks the state and starts a tint that Update then
 * fades. Input and code change a widget's value through its Set method, which limits or settles
 * the value, updates the visuals and then notifies listeners. Enabled selectables share one list,
 * which directional navigation searches. Widgets that override OnEnable or OnDisable call the base
 * version first, so that list and the state stay right.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/detail/ui_state.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
// Each channel, alpha included, is held to 0..1 after scaling: 0.8 times 1.5 gives 1, not 1.2.
Color Scale(Color c, float s) {
  auto k = [s](float v) { return std::clamp(v * s, 0.0f, 1.0f); };
  return {k(c.r), k(c.g), k(c.b), k(c.a)};
}

const Camera* EventCameraOf(const Component* c) {
  RectTransform* rt = RectOf(c);
  Canvas* canvas = rt ? rt->GetCanvas() : nullptr;
  return canvas ? canvas->EventCamera() : nullptr;
}

// The fraction 0..1 of `rect` along an axis at a screen point; false when the point does not
// meet the rectangle's plane or the rectangle has no size.
bool FractionAt(const RectTransform* rect, Vector2 screen_point, const Camera* camera, int axis, float& out) {
  if (!rect) return false;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, screen_point, camera, local)) return false;
  Rect r = rect->GetRect();
  const float size = axis == 0 ? r.width : r.height;
  // Guards the division below, and the negated form turns away a NaN size as well.
  if (!(size > 0)) return false;
  // The local origin is the pivot, so the distance is taken from the rectangle's lower edge. With
  // r.x -50, width 200 and local.x 100 the fraction is 150 / 200 = 0.75.
  const float offset = axis == 0 ? local.x - r.x : local.y - r.y;
  out = std::clamp(offset / size, 0.0f, 1.0f);
  return std::isfinite(out);
}

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Color Lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The selectables switched on (for navigation), fresh with each engine.
struct SelectableList {
  std::uint64_t epoch = 0;
  std::vector<Ref<Selectable>> list;
};
std::vector<Ref<Selectable>>& Selectables() {
  static SelectableList s;
  // The static list outlives an engine, so a changed epoch throws away the entries of the previous
  // one. Entries can also turn empty when their object goes, so readers must test each one.
  if (s.epoch != Engine::Epoch()) {
    s = SelectableList{};
    s.epoch = Engine::Epoch();
  }
  return s.list;
}

// Places a rectangle between two fractions of its parent along one axis and stretches it over the
// whole parent across it. For axis 0 with 0 and 0.4 the anchors become (0, 0) and (0.4, 1). Only
// anchors are set, so the size delta still adds its margin.
void SetAxisAnchors(RectTransform* rt, int axis, float min, float max) {
  if (!rt) return;
  Vector2 amin = rt->AnchorMin(), amax = rt->AnchorMax();
  if (axis == 0) {
    amin = {min, 0};
    amax = {max, 1};
  } else {
    amin = {0, min};
    amax = {1, max};
  }
  rt->SetAnchorMin(amin);
  rt->SetAnchorMax(amax);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Selectable

void Selectable::SetInteractable(bool v) {
  if (interactable == v) return;
  interactable = v;
  Refresh();
}

// Three things must hold: the object's own switch, being active and enabled, and the consent of
// the canvas groups. The last can change without any call to this object, which is why Update asks
// again each frame.
bool Selectable::IsInteractable() const {
  return interactable && IsActiveAndEnabled() && CanvasGroup::GroupsAllowInteraction(GetGameObject());
}

void Selectable::SetTransition(Transition t) {
  transition = t;
  Refresh();
}

void Selectable::SetColors(const ColorBlock& c) {
  colors = c;
  Refresh();
}

void Selectable::SetTargetGraphic(Graphic* g) {
  targetGraphic = g;
  // Makes the new graphic's present colour the base, and lets the tint show at once instead of
  // fading from a tint the old graphic had.
  tint_applied_ = false;
  Refresh();
}

void Selectable::Select() {
  EventSystem* es = EventSystem::Current();
  // Selecting raises events whose handlers may call Select again. A change already under way is
  // left to finish.
  if (!es || es->AlreadySelecting()) return;
  es->SetSelectedGameObject(GetGameObject());
}

void Selectable::Awake() {
  // Only a default: a graphic that was assigned before stays.
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  auto& list = Selectables();
  // Dropping this object's own entry first keeps it in the list once however often it is enabled,
  // and clears out empty entries on the way. It is added at the end, so the list is in order of
  // enabling.
  std::erase_if(list, [this](const Ref<Selectable>& r) { return !r || r.Get() == this; });
  list.emplace_back(this);
  last_interactable_ = IsInteractable();
  Refresh(true);
}

void Selectable::OnDisable() {
  std::erase_if(Selectables(), [this](const Ref<Selectable>& r) { return !r || r.Get() == this; });
  // The matching up, exit and deselect events may not reach an object that is off, so the flags
  // are cleared here. Otherwise it could come back looking pressed or highlighted.
  pointer_down_ = pointer_inside_ = has_selection_ = false;
  if (EventSystem* es = EventSystem::Current(); es && es->CurrentSelectedGameObject() == GetGameObject()) {
    // The selection is given up so that it does not rest on an object that is off, unless the
    // event system is in the middle of changing it.
    if (!es->AlreadySelecting()) es->SetSelectedGameObject(nullptr);
  }
  Refresh(true);
}

void Selectable::Update() {
  const bool now = IsInteractable();
  // Catches changes from outside, such as a canvas group above being switched. Refresh stores the
  // new answer, so this fires once per change.
  if (now != last_interactable_) Refresh();
  if (!fading_) return;
  Graphic* g = targetGraphic.Get();
  if (!g || transition != Transition::ColorTint) {
    fading_ = false;
    return;
  }
  const float duration = colors.fadeDuration;
  // Progress comes from the start time, not from added frame steps, so the fade takes the same
  // time at any frame rate. With a duration of 0.1 s, 0.025 s after the start t is 0.25.
  const double elapsed = Time::UnscaledTime() - fade_start_;
  const float t = duration > 0 ? static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0)) : 1.0f;
  WriteTint(Lerp(fade_from_, fade_to_, t));
  if (t >= 1) fading_ = false;
}

void Selectable::Refresh(bool instant) {
  const bool usable = IsInteractable();
  last_interactable_ = usable;
  // The order of these tests is the priority: a pressed object that is also selected and hovered
  // shows Pressed, and a selected one under the pointer shows Selected. Disabled is for an active
  // object that cannot be used; one that is switched off falls through to its flags, which
  // OnDisable has cleared.
  if (!usable && IsActiveAndEnabled()) {
    state_ = SelectionState::Disabled;
  } else if (pointer_down_) {
    state_ = SelectionState::Pressed;
  } else if (has_selection_) {
    state_ = SelectionState::Selected;
  } else if (pointer_inside_) {
    state_ = SelectionState::Highlighted;
  } else {
    state_ = SelectionState::Normal;
  }
  ApplyTint(instant);
}

Color Selectable::StateTint() const {
  switch (state_) {
    case SelectionState::Normal: return colors.normalColor;
    case SelectionState::Highlighted: return colors.highlightedColor;
    case SelectionState::Pressed: return colors.pressedColor;
    case SelectionState::Selected: return colors.selectedColor;
    case SelectionState::Disabled: return colors.disabledColor;
  }
  // Reached only when the state holds a value outside the enumerators.
  return colors.normalColor;
}

// Every tint is multiplied onto the base colour, not onto what the graphic shows, or repeated
// writes would darken it further. With a base of 0.8 and a tint of 0.5 it writes 0.4. If other
// code then sets 1.0, the next write sees that this is not 0.4, takes 1.0 as the base and writes
// 0.5.
void Selectable::WriteTint(Color tint) {
  Graphic* g = targetGraphic.Get();
  if (!g) return;
  // The graphic's own colour is the base; code that changed it since the last tint set a new one.
  if (!tint_applied_ || g->GetColor() != applied_color_) base_color_ = g->GetColor();
  shown_tint_ = tint;
  applied_color_ = Mul(base_color_, tint);
  tint_applied_ = true;
  g->SetColor(applied_color_);
}

void Selectable::ApplyTint(bool instant) {
  Graphic* g = targetGraphic.Get();
  // Ending the fade here keeps Update from working on a graphic that is gone or no longer tinted.
  if (!g || transition != Transition::ColorTint) {
    fading_ = false;
    return;
  }
  const Color target = Scale(StateTint(), colors.colorMultiplier);
  // At once: on enabling and disabling, without a fade duration, or before any tint was shown.
  if (instant || !tint_applied_ || !(colors.fadeDuration > 0) || !IsActiveAndEnabled()) {
    fading_ = false;
    WriteTint(target);
    return;
  }
  // Refresh runs on many events that leave the state as it was. Restarting the clock for the same
  // target would keep putting off the end of the fade.
  if (fading_ && target == fade_to_) return;
  // The tint is already right, but writing it again picks up a base colour that changed meanwhile.
  if (!fading_ && target == shown_tint_) {
    WriteTint(target);
    return;
  }
  // A fade runs from what is shown now; the first step is written at once (the base colour may
  // have changed).
  fade_from_ = shown_tint_;
  // A target that changes during a fade starts a new one of full duration from the half-way tint,
  // so the colour does not jump.
  fade_to_ = target;
  fade_start_ = Time::UnscaledTime();
  fading_ = true;
  WriteTint(shown_tint_);
}

// ---------------------------------------------------------------------------------------------
// Navigation

std::vector<Selectable*> Selectable::AllSelectables() {
  std::vector<Selectable*> out;
  // Gives a copy, so the caller may enable or disable selectables while going through it. Those
  // that are enabled but not interactable are included.
  for (const auto& r : Selectables()) {
    if (Selectable* s = r.Get()) out.push_back(s);
  }
  return out;
}

Selectable* Selectable::FindSelectable(Vector2 local_direction) const {
  RectTransform* rt = RectOf(this);
  if (!rt || !Finite(local_direction) || (local_direction.x == 0 && local_direction.y == 0)) return nullptr;
  // From the point on this one's edge in that direction, along the direction turned into the world.
  const Rect r = rt->GetRect();
  const Vector2 centre{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  // Dividing by the larger component stretches the direction until it touches the rectangle's
  // edge: (1, 0) gives the middle of the right side, (1, 1) the upper right corner, and (2, 1) a
  // point on the right side halfway between the two.
  const float m = std::max(std::abs(local_direction.x), std::abs(local_direction.y));
  const Vector2 unit{local_direction.x / m, local_direction.y / m};
  const Vector3 from =
      rt->TransformPoint({centre.x + unit.x * r.width * 0.5f, centre.y + unit.y * r.height * 0.5f, 0});
  // The difference of two transformed points carries the object's rotation and scale but not its
  // position. A scale of zero leaves no length, and the search ends without a result.
  const Vector3 c0 = rt->TransformPoint({centre.x, centre.y, 0});
  const Vector3 c1 = rt->TransformPoint({centre.x + local_direction.x, centre.y + local_direction.y, 0});
  Vector3 dir{c1.x - c0.x, c1.y - c0.y, c1.z - c0.z};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (!(len > 0)) return nullptr;
  dir = {dir.x / len, dir.y / len, dir.z / len};
  // The best is the one with the highest closeness along the direction over the distance squared:
  // near, and ahead rather than off to the side.
  Selectable* best = nullptr;
  // Candidates that get as far as a score have one above 0, so any of them beats the start. On a
  // tie the one enabled earlier stays.
  float best_score = 0;
  for (const auto& ref : Selectables()) {
    Selectable* other = ref.Get();
    if (!other || other == this || !other->IsInteractable() || other->navigationMode == NavigationMode::None) continue;
    // An object waiting to be destroyed may still be in the list, and selecting it would lose the
    // selection a moment later.
    if (other->GetGameObject()->IsDestroyRequested()) continue;
    RectTransform* ort = RectOf(other);
    if (!ort) continue;
    const Rect o = ort->GetRect();
    const Vector3 oc = ort->TransformPoint({o.x + o.width * 0.5f, o.y + o.height * 0.5f, 0});
    const Vector3 v{oc.x - from.x, oc.y - from.y, oc.z - from.z};
    const float ahead = dir.x * v.x + dir.y * v.y + dir.z * v.z;
    // Leaves out what is beside or behind, and also a centre lying exactly on the start point,
    // which would divide by zero below.
    if (!(ahead > 0)) continue;
    // This equals the cosine of the angle over the distance. A target 100 straight ahead scores
    // 100 / 10000 = 0.01; one 60 ahead and 60 to the side scores 60 / 7200, about 0.0083, and
    // loses although it is nearer.
    const float score = ahead / (v.x * v.x + v.y * v.y + v.z * v.z);
    if (score > best_score) {
      best_score = score;
      best = other;
    }
  }
  return best;
}

namespace {
// None and Explicit match neither axis, so they yield false and no search is made. Explicit is
// dealt with by the callers first.
bool Along(NavigationMode m, bool horizontal) {
  if (m == NavigationMode::Automatic) return true;
  return horizontal ? m == NavigationMode::Horizontal : m == NavigationMode::Vertical;
}
}  // namespace

// An explicit link is returned as it is, even when empty or not usable now; OnMove does the
// checking. The searched directions are in this object's own space, so on a rotated object left
// turns with it. The other three work alike.
Selectable* Selectable::FindSelectableOnLeft() const {
  if (navigationMode == NavigationMode::Explicit) return selectOnLeft.Get();
  return Along(navigationMode, true) ? FindSelectable({-1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnRight() const {
  if (navigationMode == NavigationMode::Explicit) return selectOnRight.Get();
  return Along(navigationMode, true) ? FindSelectable({1, 0}) : nullptr;
}
Selectable* Selectable::FindSelectableOnUp() const {
  if (navigationMode == NavigationMode::Explicit) return selectOnUp.Get();
  return Along(navigationMode, false) ? FindSelectable({0, 1}) : nullptr;
}
Selectable* Selectable::FindSelectableOnDown() const {
  if (navigationMode == NavigationMode::Explicit) return selectOnDown.Get();
  return Along(navigationMode, false) ? FindSelectable({0, -1}) : nullptr;
}

void Selectable::OnMove(AxisEventData* d) {
  if (!d) return;
  Selectable* next = nullptr;
  switch (d->moveDir) {
    case MoveDirection::Left: next = FindSelectableOnLeft(); break;
    case MoveDirection::Right: next = FindSelectableOnRight(); break;
    case MoveDirection::Up: next = FindSelectableOnUp(); break;
    case MoveDirection::Down: next = FindSelectableOnDown(); break;
    case MoveDirection::None: break;
  }
  // An explicit target that cannot take the selection now leaves it where it is.
  if (!next || !next->IsInteractable() || next->GetGameObject()->IsDestroyRequested()) return;
  EventSystem* es = d->GetEventSystem();
  // While the event system is changing the selection, the move is dropped, not queued.
  if (!es || es->AlreadySelecting()) return;
  es->SetSelectedGameObject(next->GetGameObject(), d);
}

void Selectable::OnPointerDown(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  if (!IsInteractable()) return;
  // Selecting comes first, so selection handlers run before the press is recorded. The Refresh
  // below then settles on Pressed, which outranks Selected. A null event counts as a left press.
  Select();
  pointer_down_ = true;
  Refresh();
}

void Selectable::OnPointerUp(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  // There is no check of usability here: an object made unusable during a press must still drop
  // the flag, or it would show Pressed once it is usable again.
  pointer_down_ = false;
  Refresh();
}

void Selectable::OnPointerEnter(PointerEventData*) {
  // Recorded even while the object is unusable, so the highlight is right as soon as it can be
  // used again.
  pointer_inside_ = true;
  Refresh();
}

void Selectable::OnPointerExit(PointerEventData*) {
  pointer_inside_ = false;
  Refresh();
}

void Selectable::OnSelect(BaseEventData*) {
  has_selection_ = true;
  Refresh();
}

void Selectable::OnDeselect(BaseEventData*) {
  has_selection_ = false;
  Refresh();
}

// ---------------------------------------------------------------------------------------------
// Button

void Button::OnPointerClick(PointerEventData* d) {
  // Clicks of other buttons are ignored, while a null event counts as a left click. Usability is
  // asked again at the click, since it may have changed since the press.
  if (d && d->button != InputButton::Left) return;
  if (!IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnSubmit(BaseEventData*) {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

// ---------------------------------------------------------------------------------------------
// Toggle

void Toggle::Set(bool v, bool send) {
  if (isOn == v) return;
  const bool before = isOn;
  // The new value is stored before the group is asked, because the group counts the toggles that
  // are on, this one included.
  isOn = v;
  ToggleGroup* g = group.Get();
  if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
    // In a group that must keep one on, turning off the last puts it straight back on; `before`
    // then equals isOn and no event is sent. Turning on B while A is on switches A off first, and
    // A's off is allowed because B already counts as on. A's event therefore comes before B's.
    if (isOn || (!g->AnyTogglesOn() && !g->AllowSwitchOff())) {
      isOn = true;
      g->NotifyToggleOn(this, send);
    }
  }
  ShowGraphic();
  if (send && isOn != before) onValueChanged.Invoke(isOn);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.Get()) g->SetEnabled(isOn);
}

void Toggle::SetGroup(ToggleGroup* g) {
  ToggleGroup* old = group.Get();
  if (old == g) return;
  if (old) old->UnregisterToggle(this);
  group = g;
  // An inactive toggle is only linked for now; OnEnable registers it later. One that joins while
  // on turns the others of an active group off.
  if (g && IsActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (isOn && g->IsActiveAndEnabled()) g->NotifyToggleOn(this);
  }
}

void Toggle::SetGraphic(Graphic* g) {
  graphic = g;
  ShowGraphic();
}

void Toggle::OnPointerClick(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  if (!IsInteractable()) return;
  SetIsOn(!isOn);
}

void Toggle::OnSubmit(BaseEventData*) {
  if (!IsInteractable()) return;
  SetIsOn(!isOn);
}

void Toggle::OnEnable() {
  // The base comes first so that the state is current before the group starts calling other
  // toggles. A toggle that is on when enabled takes over from whichever was on in the group.
  Selectable::OnEnable();
  if (ToggleGroup* g = group.Get()) {
    g->RegisterToggle(this);
    if (isOn && g->IsActiveAndEnabled()) g->NotifyToggleOn(this);
  }
  ShowGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  // Leaving the group does not change isOn, so the toggle comes back as it was. OnDestroy does the
  // same once more, which is harmless for a toggle no longer registered.
  if (ToggleGroup* g = group.Get()) g->UnregisterToggle(this);
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group.Get()) g->UnregisterToggle(this);
}

// ---------------------------------------------------------------------------------------------
// ToggleGroup

void ToggleGroup::RegisterToggle(Toggle* t) {
  std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
  // Both SetGroup and OnEnable register, so a toggle may arrive twice, yet it is listed once. The
  // order of registering decides which one Start prefers.
  if (t && std::find(toggles_.begin(), toggles_.end(), Ref<Toggle>(t)) == toggles_.end()) toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
  std::erase_if(toggles_, [t](const Ref<Toggle>& r) { return !r || r.Get() == t; });
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  // Callers loop over this copy, so listeners that register or unregister toggles on the way do
  // not upset the loop.
  for (const auto& r : toggles_) {
    if (Toggle* t = r.Get()) out.push_back(t);
  }
  return out;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (Toggle* t : Toggles()) {
    // Active means switched on here; whether the toggle's object is active is not asked.
    if (t->IsOn()) out.push_back(t);
  }
  return out;
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

// The given toggle must already be on. Each Set(false) below asks the group whether any is still
// on, and without one the last toggle turned off would switch itself back on.
void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool send) {
  for (Toggle* t : Toggles()) {
    if (t != toggle && t->IsOn()) t->Set(false, send);
  }
}

void ToggleGroup::SetAllTogglesOff(bool send) {
  const bool old = allowSwitchOff;
  // Lifted for the length of the loop, or the last toggle would turn itself on again. The old
  // setting is then put back.
  allowSwitchOff = true;
  for (Toggle* t : Toggles()) t->Set(false, send);
  allowSwitchOff = old;
}

void ToggleGroup::Start() {
  // Brings the group to its rule at the start: with none on and none not allowed, the first
  // registered is turned on; with several on, the first of them stays and the rest go off.
  std::vector<Toggle*> on = ActiveToggles();
  if (!allowSwitchOff && on.empty() && !toggles_.empty()) {
    if (Toggle* first = Toggles().empty() ? nullptr : Toggles().front()) first->SetIsOn(true);
  } else if (on.size() > 1) {
    NotifyToggleOn(on.front());
  }
}

// ---------------------------------------------------------------------------------------------
// Slider

float Slider::ClampValue(float v) const {
  // NaN and infinities become the minimum.
  if (!std::isfinite(v)) v = minValue;
  // The limits are sorted because minValue may be the larger one, and std::clamp needs them in
  // order. With whole numbers 2.5 becomes 2 and 3.5 becomes 4.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::nearbyint(v);  // halves to even
  return v;
}

float Slider::GetValue() const { return wholeNumbers ? std::nearbyint(value) : value; }

void Slider::Set(float v, bool send) {
  const float next = ClampValue(v);
  // Nothing is redrawn or sent for an equal value. Callers that change the range or the rounding
  // therefore update the visuals themselves.
  if (next == value) return;
  value = next;
  UpdateVisuals();
  if (send) onValueChanged.Invoke(value);
}

void Slider::SetMinValue(float v) {
  if (!std::isfinite(v) || v == minValue) return;
  minValue = v;
  // Limits the value to the new range and tells listeners if it moved: with value 3, a new minimum
  // of 5 makes it 5. If it did not move, its fraction of the range may still have changed, hence
  // the update below.
  Set(value, true);
  UpdateVisuals();
}

void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v) || v == maxValue) return;
  maxValue = v;
  // Value 5 in 0..10 stands at 0.5; with a maximum of 20 it is still 5 but stands at 0.25, so the
  // visuals must follow even when Set does nothing.
  Set(value, true);
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
  if (wholeNumbers == v) return;
  wholeNumbers = v;
  Set(value, true);
  UpdateVisuals();
}

float Slider::NormalizedValue() const {
  if (minValue == maxValue) return 0;
  // Works for a reversed range too, as both differences change sign: from 10 to 0, the value 7
  // gives -3 / -10 = 0.3.
  return std::clamp((GetValue() - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
  if (!std::isfinite(n)) return;
  SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f));
}

void Slider::SetDirection(SliderDirection d) {
  direction = d;
  UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* r) {
  fillRect = r;
  UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* r) {
  handleRect = r;
  UpdateVisuals();
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Written directly, so limiting the value on enabling sends no event.
  value = ClampValue(value);
  UpdateVisuals();
}

// The fill reaches from the starting side to the value, and the handle's two anchors meet at the
// value. With 0.3 and RightToLeft the fill covers 0.7..1 and the handle sits at 0.7; BottomToTop
// gives 0..0.3 and 0.3 on the vertical axis.
void Slider::UpdateVisuals() {
  const int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
  const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  const float n = NormalizedValue();
  if (RectTransform* fill = fillRect.Get()) {
    reverse ? SetAxisAnchors(fill, axis, 1 - n, 1) : SetAxisAnchors(fill, axis, 0, n);
  }
  if (RectTransform* handle = handleRect.Get()) {
    const float at = reverse ? 1 - n : n;
    SetAxisAnchors(handle, axis, at, at);
  }
}

void Slider::UpdateFromPointer(PointerEventData* d) {
  if (!d) return;
  RectTransform* area = nullptr;
  // The handle's and the fill's anchors are fractions of their parent, so the pointer is measured
  // in that same rectangle and its fraction is the value's. The handle's parent goes before the
  // fill's, and the slider's own rectangle is the last resort.
  if (RectTransform* h = handleRect.Get()) area = dynamic_cast<RectTransform*>(h->Parent());
  if (!area) {
    if (RectTransform* f = fillRect.Get()) area = dynamic_cast<RectTransform*>(f->Parent());
  }
  if (!area) area = RectOf(this);
  const int axis = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
  const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  float f = 0;
  // A pointer that misses the plane or an area without size leaves the value as it was.
  if (!FractionAt(area, d->position, EventCameraOf(this), axis, f)) return;
  SetNormalizedValue(reverse ? 1 - f : f);
}

void Slider::OnPointerDown(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  // Tested here as well as in the base, since the base returning early would not stop the value
  // from jumping to the pointer.
  if (!IsInteractable()) return;
  Selectable::OnPointerDown(d);
  UpdateFromPointer(d);
}

void Slider::OnDrag(PointerEventData* d) {
  if (d && d->button != InputButton::Left) return;
  if (!IsInteractable()) return;
  UpdateFromPointer(d);
}

void Slider::OnInitializePotentialDrag(PointerEventData* d) {
  // Lets the handle follow the smallest movement, without waiting for the drag threshold.
  if (d) d->useDragThreshold = false;
}

void Slider::OnMove(AxisEventData* d) {
  if (!d || !IsInteractable()) return;
  const bool horizontal = direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
  const bool along = horizontal ? d->moveDir == MoveDirection::Left || d->moveDir == MoveDirection::Right
                                : d->moveDir == MoveDirection::Up || d->moveDir == MoveDirection::Down;
  // Moves across the slider go on to navigation; moves along it change the value and keep the
  // selection.
  if (!along) {
    Selectable::OnMove(d);
    return;
  }
  const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
  float step = wholeNumbers ? 1.0f : (maxValue - minValue) * 0.1f;
  // Turning the step round makes the handle follow the key on screen: for 0..10 from RightToLeft
  // at 5, Right takes 1 off and the value becomes 4, which lies further right.
  if (reverse) step = -step;
  if (horizontal && d->moveDir == MoveDirection::Left) SetValue(GetValue() - step);
  if (horizontal && d->moveDir == MoveDirection::Right) SetValue(GetValue() + step);
  if (!horizontal && d->moveDir == MoveDirection::Down) SetValue(GetValue() - step);
  if (!horizontal && d->moveDir == MoveDirection::Up) SetValue(GetValue() + step);
}

// ---------------------------------------------------------------------------------------------
// Scrollbar

float Scrollbar::GetValue() const {
  // The raw value is kept and only what is read is snapped. With 5 steps 0.3 becomes round(1.2) /
  // 4 = 0.25. Counts of 0 and 1 mean no snapping, which also keeps the divisor above zero.
  if (numberOfSteps > 1) return std::round(value * (numberOfSteps - 1)) / (numberOfSteps - 1);
  return value;
}

void Scrollbar::Set(float v, bool send) {
  if (!std::isfinite(v)) return;
  const float before = GetValue();
  value = std::clamp(v, 0.0f, 1.0f);
  UpdateVisuals();
  // Snapped values are compared, so moving from 0.3 to 0.35 with 5 steps stores the new value but
  // sends nothing, as both read as 0.25.
  if (send && GetValue() != before) onValueChanged.Invoke(GetValue());
}

void Scrollbar::SetSize(float s) {
  if (!std::isfinite(s)) return;
  size = std::clamp(s, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::SetNumberOfSteps(int n) {
  numberOfSteps = std::clamp(n, 0, 11);
  // Run again so that the handle is drawn at the step the new count gives.
  Set(value, true);
}

void Scrollbar::SetDirection(ScrollbarDirection d) {
  direction = d;
  UpdateVisuals();
}

void Scrollbar::SetHandleRect(RectTransform* r) {
  handleRect = r;
  UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = handleRect.Get();
  if (!handle) return;
  const int axis = direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft ? 0 : 1;
  const bool reverse = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
  const float v = reverse ? 1 - GetValue() : GetValue();
  // The size takes part of the track, so the value is spread over what is left. With size 0.2,
  // value 0.5 puts the handle at 0.4..0.6 and value 1 at 0.8..1, never beyond the end.
  const float min = v * (1 - size);
  SetAxisAnchors(handle, axis, min, min + size);
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData* d) {
  if (d) d->useDragThreshold = false;
}

void Scrollbar::OnBeginDrag(PointerEventData* d) {
  // Cleared first, so that a press outside the handle leaves no offset and the handle's centre
  // goes to the pointer.
  drag_offset_ = {};
  RectTransform* handle = handleRect.Get();
  if (!d || !handle || !IsInteractable()) return;
  Vector2 local;
  if (RectTransformUtility::RectangleContainsScreenPoint(*handle, d->pressPosition, EventCameraOf(this)) &&
      RectTransformUtility::ScreenPointToLocalPointInRectangle(*handle, d->pressPosition, EventCameraOf(this), local)) {
    Rect r = handle->GetRect();
    // How far from the handle's centre it was gripped. OnDrag takes this away again, so the handle
    // does not jump to centre itself under the pointer. The press position is used because the
    // pointer may have moved since.
    drag_offset_ = {local.x - (r.x + r.width * 0.5f), local.y - (r.y + r.height * 0.5f)};
  }
}

void Scrollbar::OnDrag(PointerEventData* d) {
  RectTransform* handle = handleRect.Get();
  if (!d || !handle || !IsInteractable()) return;
  auto* area = dynamic_cast<RectTransform*>(handle->Parent());
  if (!area) return;
  Vector2 local;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*area, d->position, EventCameraOf(this), local)) return;
  const int axis = direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft ? 0 : 1;
  const bool reverse = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
  Rect r = area->GetRect();
  const float length = axis == 0 ? r.width : r.height;
  const float room = length * (1 - size);
  // A handle as long as its track has nowhere to go, and dividing by the room would fail.
  if (!(room > 0)) return;
  // Finds where the handle's near edge should be. On a track of 200 with size 0.25 the room is
  // 150; a centre wanted at 100 puts the edge at 75, which gives the value 0.5.
  const float at = (axis == 0 ? local.x - drag_offset_.x - r.x : local.y - drag_offset_.y - r.y) - length * size * 0.5f;
  const float v = std::clamp(at / room, 0.0f, 1.0f);
  SetValue(reverse ? 1 - v : v);
}

}  // namespace engine::ui

// ---------------------------------------------------------------------------------------------

namespace engine {
Value ValueTraits<ui::ColorBlock>::To(const ui::ColorBlock& c) {
  // The keys must stay the same as those read in From, which passes over a key it does not find
  // without an error.
  return Value(Value::Record{{"normalColor", ValueTraits<Color>::To(c.normalColor)},
                             {"highlightedColor", ValueTraits<Color>::To(c.highlightedColor)},
                             {"pressedColor", ValueTraits<Color>::To(c.pressedColor)},
                             {"selectedColor", ValueTraits<Color>::To(c.selectedColor)},
                             {"disabledColor", ValueTraits<Color>::To(c.disabledColor)},
                             {"colorMultiplier", Value(c.colorMultiplier)},
                             {"fadeDuration", Value(c.fadeDuration)}});
}
ui::ColorBlock ValueTraits<ui::ColorBlock>::From(const Value& v) {
  ui::ColorBlock c;
  if (v.GetKind() != Value::Kind::Record) throw ValueError("a colour block is a record of its colours");
  // A missing key leaves the default of ColorBlock in place, so a record may name just the colours
  // it changes. Anything but a record throws above.
  auto color = [&](const char* key, Color& out) {
    if (const Value* e = v.Find(key)) out = ValueTraits<Color>::From(*e);
  };
  color("normalColor", c.normalColor);
  color("highlightedColor", c.highlightedColor);
  color("pressedColor", c.pressedColor);
  color("selectedColor", c.selectedColor);
  color("disabledColor", c.disabledColor);
  if (const Value* e = v.Find("colorMultiplier")) c.colorMultiplier = ValueTraits<float>::From(*e);
  if (const Value* e = v.Find("fadeDuration")) c.fadeDuration = ValueTraits<float>::From(*e);
  return c;
}
}  // namespace engine

using engine::ui::Button;
using engine::ui::Scrollbar;
using engine::ui::Selectable;
using engine::ui::Slider;
using engine::ui::Toggle;
using engine::ui::ToggleGroup;
using engine::ui::detail::SerializedProperty;

ENGINE_REGISTER_ENUM(engine::ui::Transition, "UI.Selectable.Transition") {
  e.Value("None", engine::ui::Transition::None).Value("ColorTint", engine::ui::Transition::ColorTint);
}
ENGINE_REGISTER_ENUM(engine::ui::NavigationMode, "UI.Navigation.Mode") {
  using N = engine::ui::NavigationMode;
  e.Value("None", N::None).Value("Horizontal", N::Horizontal).Value("Vertical", N::Vertical);
  e.Value("Automatic", N::Automatic).Value("Explicit", N::Explicit);
}
ENGINE_REGISTER_ENUM(engine::ui::SelectionState, "UI.Selectable.SelectionState") {
  using S = engine::ui::SelectionState;
  e.Value("Normal", S::Normal).Value("Highlighted", S::Highlighted).Value("Pressed", S::Pressed);
  e.Value("Selected", S::Selected).Value("Disabled", S::Disabled);
}
ENGINE_REGISTER_ENUM(engine::ui::SliderDirection, "UI.Slider.Direction") {
  using D = engine::ui::SliderDirection;
  e.Value("LeftToRight", D::LeftToRight).Value("RightToLeft", D::RightToLeft);
  e.Value("BottomToTop", D::BottomToTop).Value("TopToBottom", D::TopToBottom);
}
ENGINE_REGISTER_ENUM(engine::ui::ScrollbarDirection, "UI.Scrollbar.Direction") {
  using D = engine::ui::ScrollbarDirection;
  e.Value("LeftToRight", D::LeftToRight).Value("RightToLeft", D::RightToLeft);
  e.Value("BottomToTop", D::BottomToTop).Value("TopToBottom", D::TopToBottom);
}

ENGINE_REGISTER_CLASS(Selectable, "UI.Selectable") {
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "interactable", &Selectable::Interactable, &Selectable::SetInteractable);
  SerializedProperty(c, "transition", &Selectable::GetTransition, &Selectable::SetTransition);
  SerializedProperty(c, "colors", &Selectable::Colors, &Selectable::SetColors);
  SerializedProperty(c, "targetGraphic", &Selectable::TargetGraphic, &Selectable::SetTargetGraphic);
  SerializedProperty(c, "navigationMode", &Selectable::Navigation, &Selectable::SetNavigation);
  SerializedProperty(c, "selectOnUp", &Selectable::SelectOnUp, &Selectable::SetSelectOnUp);
  SerializedProperty(c, "selectOnDown", &Selectable::SelectOnDown, &Selectable::SetSelectOnDown);
  SerializedProperty(c, "selectOnLeft", &Selectable::SelectOnLeft, &Selectable::SetSelectOnLeft);
  SerializedProperty(c, "selectOnRight", &Selectable::SelectOnRight, &Selectable::SetSelectOnRight);
  c.Method("IsInteractable", &Selectable::IsInteractable);
  c.Method("Select", &Selectable::Select);
  c.Method("FindSelectableOnLeft", &Selectable::FindSelectableOnLeft);
  c.Method("FindSelectableOnRight", &Selectable::FindSelectableOnRight);
  c.Method("FindSelectableOnUp", &Selectable::FindSelectableOnUp);
  c.Method("FindSelectableOnDown", &Selectable::FindSelectableOnDown);
  // Registered with a getter alone: the state follows from the flags and is not set from outside.
  c.Property("currentSelectionState", &Selectable::CurrentSelectionState);
}

ENGINE_REGISTER_CLASS(Button, "UI.Button") {
  c.Base<Selectable>().Factory();
  c.Field("onClick", &Button::onClick);
}

ENGINE_REGISTER_CLASS(Toggle, "UI.Toggle") {
  c.Base<Selectable>().Factory();
  SerializedProperty(c, "isOn", &Toggle::IsOn, &Toggle::SetIsOn);
  SerializedProperty(c, "group", &Toggle::Group, &Toggle::SetGroup);
  SerializedProperty(c, "graphic", &Toggle::GetGraphic, &Toggle::SetGraphic);
  c.Field("onValueChanged", &Toggle::onValueChanged);
  c.Method("SetIsOnWithoutNotify", &Toggle::SetIsOnWithoutNotify);
}

ENGINE_REGISTER_CLASS(ToggleGroup, "UI.ToggleGroup") {
  c.Base<engine::Component>().Factory();
  SerializedProperty(c, "allowSwitchOff", &ToggleGroup::AllowSwitchOff, &ToggleGroup::SetAllowSwitchOff);
  c.Method("ActiveToggles", &ToggleGroup::ActiveToggles);
  c.Method("AnyTogglesOn", &ToggleGroup::AnyTogglesOn);
  // Two forms under one name, told apart by their arguments: without one, the toggles' listeners
  // are told.
  c.Method("SetAllTogglesOff", [](ToggleGroup& g) { g.SetAllTogglesOff(true); });
  c.Method("SetAllTogglesOff", [](ToggleGroup& g, bool send) { g.SetAllTogglesOff(send); });
  // Called by name, this always tells the listeners of the toggles it turns off.
  c.Method("NotifyToggleOn", [](ToggleGroup& g, Toggle* t) { g.NotifyToggleOn(t, true); });
  c.Method("RegisterToggle", &ToggleGroup::RegisterToggle);
  c.Method("UnregisterToggle", &ToggleGroup::UnregisterToggle);
}

ENGINE_REGISTER_CLASS(Slider, "UI.Slider") {
  c.Base<Selectable>().Factory();
  SerializedProperty(c, "minValue", &Slider::MinValue, &Slider::SetMinValue);
  SerializedProperty(c, "maxValue", &Slider::MaxValue, &Slider::SetMaxValue);
  SerializedProperty(c, "wholeNumbers", &Slider::WholeNumbers, &Slider::SetWholeNumbers);
  SerializedProperty(c, "direction", &Slider::Direction, &Slider::SetDirection);
  SerializedProperty(c, "fillRect", &Slider::FillRect, &Slider::SetFillRect);
  SerializedProperty(c, "handleRect", &Slider::HandleRect, &Slider::SetHandleRect);
  // Goes through GetValue and SetValue, so a value set by name is limited and rounded like any
  // other.
  SerializedProperty(c, "value", &Slider::GetValue, &Slider::SetValue);
  c.Property("normalizedValue", &Slider::NormalizedValue, &Slider::SetNormalizedValue);
  c.Field("onValueChanged", &Slider::onValueChanged);
  c.Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify);
}

ENGINE_REGISTER_CLASS(Scrollbar, "UI.Scrollbar") {
  c.Base<Selectable>().Factory();
  SerializedProperty(c, "handleRect", &Scrollbar::HandleRect, &Scrollbar::SetHandleRect);
  SerializedProperty(c, "direction", &Scrollbar::Direction, &Scrollbar::SetDirection);
  SerializedProperty(c, "size", &Scrollbar::GetSize, &Scrollbar::SetSize);
  SerializedProperty(c, "numberOfSteps", &Scrollbar::NumberOfSteps, &Scrollbar::SetNumberOfSteps);
  // Reads give the snapped value, not the raw one, so what is read here can differ from what was
  // set.
  SerializedProperty(c, "value", &Scrollbar::GetValue, &Scrollbar::SetValue);
  c.Field("onValueChanged", &Scrollbar::onValueChanged);
  c.Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify);
}
