#pragma once
// UIEventTrigger: the component through which scripts receive the pointer and selection events of
// a UI object. Each event goes to a script delegate in a public field (a null delegate is skipped).
// Its own rules: a click cool-down (a repeated click on the same trigger within clickIntervalTime
// seconds of game time is swallowed, unless a trigger with another number was clicked in between),
// a long press reported once when the pointer is held for more than 1 s of game time (the click
// that ends it is swallowed), drags handed to a scroll view when `scrollRect` is set, numbers for
// the triggers that GetComponent adds, and ToggleEventForLua for a toggle's value changes.
//
// Game time is the engine's scaled time: at time scale 0 neither the cool-down nor the long press
// advances. A trigger whose object a delegate destroys gets no further call, and the trigger keeps
// nothing of it (its delegates are dropped, the last-clicked object no longer names it).

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_handlers.h"

namespace engine::ui {
class ScrollRect;
class Toggle;
}  // namespace engine::ui

class UIEventTrigger : public engine::Component,
                       public engine::ui::IPointerClickHandler,
                       public engine::ui::IPointerDownHandler,
                       public engine::ui::IPointerUpHandler,
                       public engine::ui::IPointerEnterHandler,
                       public engine::ui::IPointerExitHandler,
                       public engine::ui::IBeginDragHandler,
                       public engine::ui::IDragHandler,
                       public engine::ui::IEndDragHandler,
                       public engine::ui::IDropHandler,
                       public engine::ui::IScrollHandler,
                       public engine::ui::IUpdateSelectedHandler,
                       public engine::ui::ISelectHandler,
                       public engine::ui::IDeselectHandler,
                       public engine::ui::IMoveHandler,
                       public engine::ui::ISubmitHandler,
                       public engine::ui::ICancelHandler {
 public:
  using PointerEventData = engine::ui::PointerEventData;
  using BaseEventData = engine::ui::BaseEventData;
  using AxisEventData = engine::ui::AxisEventData;
  using EventProcessDelegate = engine::Callback<void(engine::GameObject*, PointerEventData*)>;
  using BaseEvtCallBackFunc = engine::Callback<void(engine::GameObject*, BaseEventData*)>;
  using AxisEvtCallBackFunc = engine::Callback<void(engine::GameObject*, AxisEventData*)>;
  using ToggleEvtCallBack = engine::Callback<void(engine::GameObject*, bool)>;

  EventProcessDelegate onClick, onDown, onEnter, onExit, onUp, onLongPress, onBeginDrag, onDrag, onEndDrag, onDrop,
      onScroll;
  BaseEvtCallBackFunc onUpdateSelect, onDeselect, onSubmit, onCancel, onSelect;
  AxisEvtCallBackFunc onMove;
  ToggleEvtCallBack onToggleEvent;  // held for the scripts; never called here
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  bool enableClickInterval = true;
  float clickIntervalTime = 0.8f;
  int eventTriggerNum = 0;

  // Statics (per run of the engine): triggers added by GetComponent, the object of the trigger
  // clicked last, and a value for the scripts.
  static int EventTriggerSum();
  static void SetEventTriggerSum(int v);
  static engine::GameObject* LastClickEventTriggerGo();
  static void SetLastClickEventTriggerGo(engine::GameObject* go);
  static int Test();
  static void SetTest(int v);

  // The trigger on the transform's object, added when missing (see GetComponent).
  static UIEventTrigger* Get(engine::Transform* trans);
  // The trigger already on `go`; otherwise a new one, numbered with the incremented sum.
  static UIEventTrigger* GetComponent(engine::GameObject* go);
  // Replaces the toggle's run-time value-changed listeners with one that calls `onToggleEvent`
  // with (the toggle's object, the new value); scene-bound listeners stay.
  static void ToggleEventForLua(engine::ui::Toggle* tg, ToggleEvtCallBack onToggleEvent);
  static void TestFunc(engine::GameObject* trans) {}
  void CancelClickCD() { enableClickInterval = false; }

  void OnPointerClick(PointerEventData* eventData) override;
  void OnPointerDown(PointerEventData* eventData) override;
  void OnPointerUp(PointerEventData* eventData) override;
  void OnPointerEnter(PointerEventData* eventData) override;
  void OnPointerExit(PointerEventData* eventData) override;
  void OnBeginDrag(PointerEventData* eventData) override;
  void OnDrag(PointerEventData* eventData) override;
  void OnEndDrag(PointerEventData* eventData) override;
  void OnDrop(PointerEventData* eventData) override;
  void OnScroll(PointerEventData* eventData) override;
  void OnUpdateSelected(BaseEventData* eventData) override;
  void OnSelect(BaseEventData* eventData) override;
  void OnDeselect(BaseEventData* eventData) override;
  void OnMove(AxisEventData* eventData) override;
  void OnSubmit(BaseEventData* eventData) override;
  void OnCancel(BaseEventData* eventData) override;

  // The per-frame step: the cool-down counts down, the long press is reported once.
  void Update() override;
  void OnDestroy() override;

  // For tests: the remaining cool-down and the press state.
  float LastClickTime() const { return lastClickTime; }
  bool IsPointDown() const { return isPointDown; }

 private:
  static constexpr float LONG_PRESS_DELAY = 1.0f;
  bool Gone() const;  // destroyed (or due to be) by a delegate
  template <class D, class E>
  void Call(const D& delegate, E* data);
  void Forget();

  double pointDownTime = 0;
  bool isPointDown = false;
  bool isLongPressTriggered = false;
  float lastClickTime = 0;
};
