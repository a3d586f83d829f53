#pragma once
// Widgets that the pointer and the keys act on: Selectable (the base: interactable, colour
// transitions, selection), Button, Toggle and ToggleGroup, Slider and Scrollbar.
//
// A widget is interactable when its own `interactable` is on and every canvas group above it
// allows interaction (CanvasGroup::GroupsAllowInteraction); a widget that is not interactable
// ignores pointer and key events and shows its disabled colour.
//
// Events are persistent events (engine/core/persistent_event.h): scene files bind them to a
// registered method with a constant argument, code and scripts add run-time listeners
// (`button.onClick:AddListener(f)`); RemoveAllListeners leaves the scene-bound ones.

#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/persistent_event.h"
#include "engine/ui/event_handlers.h"

namespace engine::ui {

class Graphic;
class RectTransform;
class ToggleGroup;

enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };
enum class Transition { None = 0, ColorTint = 1 };

// The tint per state, multiplied into the target graphic's own colour (times the multiplier).
struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.961f, 0.961f, 0.961f, 1};
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color selectedColor{0.961f, 0.961f, 0.961f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;  // seconds of unscaled time a change of tint fades over (0: at once)
  friend bool operator==(const ColorBlock&, const ColorBlock&) = default;
};

// How the arrow keys move the selection away from a selectable. Automatic: to the nearest
// interactable selectable in the arrow's direction; Horizontal and Vertical: the same along one
// axis only; Explicit: to the selectable named for that arrow (none: the selection stays); None:
// never (and it is never chosen by another's automatic search either).
enum class NavigationMode { None = 0, Horizontal = 1, Vertical = 2, Automatic = 3, Explicit = 4 };

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IMoveHandler {
 public:
  bool Interactable() const { return interactable; }
  void SetInteractable(bool v);
  // Interactable, enabled and active, and allowed by the canvas groups above.
  bool IsInteractable() const;
  Transition GetTransition() const { return transition; }
  void SetTransition(Transition t);
  const ColorBlock& Colors() const { return colors; }
  void SetColors(const ColorBlock& c);
  Graphic* TargetGraphic() const { return targetGraphic.Get(); }
  void SetTargetGraphic(Graphic* g);
  SelectionState CurrentSelectionState() const { return state_; }
  // Makes this the event system's selected object.
  void Select();

  NavigationMode Navigation() const { return navigationMode; }
  void SetNavigation(NavigationMode m) { navigationMode = m; }
  // The explicit targets (used in Explicit mode).
  Selectable* SelectOnUp() const { return selectOnUp.Get(); }
  void SetSelectOnUp(Selectable* s) { selectOnUp = s; }
  Selectable* SelectOnDown() const { return selectOnDown.Get(); }
  void SetSelectOnDown(Selectable* s) { selectOnDown = s; }
  Selectable* SelectOnLeft() const { return selectOnLeft.Get(); }
  void SetSelectOnLeft(Selectable* s) { selectOnLeft = s; }
  Selectable* SelectOnRight() const { return selectOnRight.Get(); }
  void SetSelectOnRight(Selectable* s) { selectOnRight = s; }
  // Where an arrow moves the selection from this one, by the navigation mode; none when it stays.
  Selectable* FindSelectableOnLeft() const;
  Selectable* FindSelectableOnRight() const;
  Selectable* FindSelectableOnUp() const;
  Selectable* FindSelectableOnDown() const;
  // The interactable selectable whose centre lies nearest ahead of this one's edge in a direction
  // given in this one's own space (its rotation turns it); none when nothing lies ahead.
  Selectable* FindSelectable(Vector2 local_direction) const;
  // Every selectable that is switched on, in the order they were.
  static std::vector<Selectable*> AllSelectables();

  void OnPointerDown(PointerEventData* eventData) override;
  void OnPointerUp(PointerEventData* eventData) override;
  void OnPointerEnter(PointerEventData* eventData) override;
  void OnPointerExit(PointerEventData* eventData) override;
  void OnSelect(BaseEventData* eventData) override;
  void OnDeselect(BaseEventData* eventData) override;
  // An arrow key: the selection moves by the navigation mode.
  void OnMove(AxisEventData* eventData) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // Follows changes of the canvas groups above (interactable), which tell nobody, and runs the
  // colour fade.
  void Update() override;

 protected:
  void Refresh(bool instant = false);  // the state from the flags, and its tint (faded, unless instant)
  bool pointer_inside_ = false;
  bool pointer_down_ = false;
  bool has_selection_ = false;

 private:
  void ApplyTint(bool instant);
  void WriteTint(Color tint);
  Color StateTint() const;
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;
  NavigationMode navigationMode = NavigationMode::Automatic;
  Ref<Selectable> selectOnUp, selectOnDown, selectOnLeft, selectOnRight;
  SelectionState state_ = SelectionState::Normal;
  Color base_color_;        // the graphic's own colour
  Color applied_color_;     // what the tint last wrote
  bool tint_applied_ = false;
  bool last_interactable_ = true;
  // The fade: from the tint shown when it began to the state's tint, over the fade duration.
  Color shown_tint_{1, 1, 1, 1};
  Color fade_from_{1, 1, 1, 1};
  Color fade_to_{1, 1, 1, 1};
  double fade_start_ = 0;
  bool fading_ = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  PersistentEvent<> onClick;

  void OnPointerClick(PointerEventData* eventData) override;
  void OnSubmit(BaseEventData* eventData) override;
};

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  PersistentEvent<bool> onValueChanged;

  bool IsOn() const { return isOn; }
  // Sets the value; the value-changed event fires when it changed. Within a group that does not
  // allow switching off, the last toggle that is on stays on (and nothing fires).
  void SetIsOn(bool v) { Set(v, true); }
  void SetIsOnWithoutNotify(bool v) { Set(v, false); }
  ToggleGroup* Group() const { return group.Get(); }
  void SetGroup(ToggleGroup* g);
  // The check mark: shown (enabled) while on.
  Graphic* GetGraphic() const { return graphic.Get(); }
  void SetGraphic(Graphic* g);

  void OnPointerClick(PointerEventData* eventData) override;
  void OnSubmit(BaseEventData* eventData) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool v, bool send);
  void ShowGraphic();
  bool isOn = true;
  Ref<ToggleGroup> group;
  Ref<Graphic> graphic;
};

class ToggleGroup : public Component {
 public:
  bool AllowSwitchOff() const { return allowSwitchOff; }
  void SetAllowSwitchOff(bool v) { allowSwitchOff = v; }
  // The toggles of the group that are on, in the order they joined.
  std::vector<Toggle*> ActiveToggles() const;
  bool AnyTogglesOn() const;
  void SetAllTogglesOff(bool send = true);
  // A toggle of the group went on: the others go off.
  void NotifyToggleOn(Toggle* toggle, bool send = true);
  void RegisterToggle(Toggle* t);
  void UnregisterToggle(Toggle* t);
  std::vector<Toggle*> Toggles() const;

  // With switching off refused, one toggle is on after the group starts (the first that is).
  void Start() override;

 private:
  bool allowSwitchOff = false;
  std::vector<Ref<Toggle>> toggles_;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  PersistentEvent<float> onValueChanged;

  float MinValue() const { return minValue; }
  void SetMinValue(float v);
  float MaxValue() const { return maxValue; }
  void SetMaxValue(float v);
  bool WholeNumbers() const { return wholeNumbers; }
  void SetWholeNumbers(bool v);
  float GetValue() const;
  // Clamped to the range (rounded with whole numbers); the value-changed event fires when it
  // changed.
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float NormalizedValue() const;
  void SetNormalizedValue(float v);
  SliderDirection Direction() const { return direction; }
  void SetDirection(SliderDirection d);
  RectTransform* FillRect() const { return fillRect.Get(); }
  void SetFillRect(RectTransform* r);
  RectTransform* HandleRect() const { return handleRect.Get(); }
  void SetHandleRect(RectTransform* r);

  void OnPointerDown(PointerEventData* eventData) override;
  void OnDrag(PointerEventData* eventData) override;
  void OnInitializePotentialDrag(PointerEventData* eventData) override;
  // Arrows along the slider change its value; the others move the selection.
  void OnMove(AxisEventData* eventData) override;
  void OnEnable() override;

 private:
  void Set(float v, bool send);
  float ClampValue(float v) const;
  void UpdateVisuals();
  void UpdateFromPointer(PointerEventData* eventData);
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;
  SliderDirection direction = SliderDirection::LeftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
};

enum class ScrollbarDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// A bar with a handle: value 0..1, the handle's size 0..1 of the bar, optional steps.
class Scrollbar : public Selectable, public IDragHandler, public IBeginDragHandler, public IInitializePotentialDragHandler {
 public:
  PersistentEvent<float> onValueChanged;

  float GetValue() const;
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float GetSize() const { return size; }
  void SetSize(float s);
  int NumberOfSteps() const { return numberOfSteps; }
  void SetNumberOfSteps(int n);
  ScrollbarDirection Direction() const { return direction; }
  void SetDirection(ScrollbarDirection d);
  RectTransform* HandleRect() const { return handleRect.Get(); }
  void SetHandleRect(RectTransform* r);

  void OnBeginDrag(PointerEventData* eventData) override;
  void OnDrag(PointerEventData* eventData) override;
  void OnInitializePotentialDrag(PointerEventData* eventData) override;

 private:
  void Set(float v, bool send);
  void UpdateVisuals();
  float value = 0;
  float size = 0.2f;
  int numberOfSteps = 0;
  ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
  Ref<RectTransform> handleRect;
  Vector2 drag_offset_;
};

}  // namespace engine::ui

namespace engine {
template <>
struct ValueTraits<ui::ColorBlock> {
  static Value To(const ui::ColorBlock& c);
  static ui::ColorBlock From(const Value& v);
  static TypeDesc Desc() { return {TypeDesc::Kind::Record, typeid(ui::ColorBlock)}; }
};
}  // namespace engine
