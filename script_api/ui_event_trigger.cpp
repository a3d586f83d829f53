/*
 * Turns UI events on one object into calls of script delegates. The event system enters through
 * the On... handlers, which keep the press, long-press and cool-down state and pass the event to
 * Call, the single place where a delegate on a trigger runs. Update advances the timers between
 * events. Because a delegate may destroy its own object, handlers that touch state check Gone
 * first, and Call checks it before and after running the delegate, dropping everything through
 * Forget when the object is going. Triggers share one set of statics, which lets a click on one
 * end the cool-down of another.
 */
#include "script_api/ui_event_trigger.h"

#include "engine/core/engine.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"

using engine::GameObject;

namespace {

// Values shared by all triggers, kept in one struct so that they can be reset together.
struct TriggerStatics {
  // The engine run these values belong to; Statics compares it with the current one.
  std::uint64_t epoch = 0;
  int eventTriggerSum = 0;
  engine::Ref<GameObject> lastClickEventTriggerGo;
  int test = 123;
};

// Starts afresh when the engine's epoch has changed, so counts and object references from an
// earlier run do not leak into the next. After three triggers numbered 1 to 3 in one run, the
// first one added in the next run is number 1 again. Access has to go through here, or the reset
// is missed.
TriggerStatics& Statics() {
  static TriggerStatics s;
  if (s.epoch != engine::Engine::Epoch()) {
    s = TriggerStatics{};
    s.epoch = engine::Engine::Epoch();
  }
  return s;
}

}  // namespace

int UIEventTrigger::EventTriggerSum() { return Statics().eventTriggerSum; }
void UIEventTrigger::SetEventTriggerSum(int v) { Statics().eventTriggerSum = v; }
GameObject* UIEventTrigger::LastClickEventTriggerGo() { return Statics().lastClickEventTriggerGo.Get(); }
void UIEventTrigger::SetLastClickEventTriggerGo(GameObject* go) { Statics().lastClickEventTriggerGo = go; }
int UIEventTrigger::Test() { return Statics().test; }
void UIEventTrigger::SetTest(int v) { Statics().test = v; }

// A null transform gives null, as a null object does in GetComponent.
UIEventTrigger* UIEventTrigger::Get(engine::Transform* trans) {
  return trans ? GetComponent(trans->GetGameObject()) : nullptr;
}

UIEventTrigger* UIEventTrigger::GetComponent(GameObject* go) {
  if (!go) return nullptr;
  if (auto* t = go->GetComponent<UIEventTrigger>()) return t;
  auto* t = go->AddComponent<UIEventTrigger>();
  if (!t) return nullptr;
  // The sum is raised only once the component exists, so a failed add uses up no number. A trigger
  // that was already on the object keeps the number it has, which is 0 unless something set it.
  t->eventTriggerNum = ++Statics().eventTriggerSum;
  return t;
}

// A null toggle is ignored. A null callback still clears the earlier listeners and leaves one that
// does nothing, which makes it a way to unhook a toggle.
void UIEventTrigger::ToggleEventForLua(engine::ui::Toggle* tg, ToggleEvtCallBack onToggleEvent) {
  if (!tg) return;
  // Clearing first keeps repeated calls from stacking listeners, which would run a callback
  // several times per change.
  tg->onValueChanged.RemoveAllListeners();
  // The listener holds a Ref and looks the toggle up at each change, so it does not use a raw
  // pointer to a toggle that has been destroyed.
  engine::Ref<engine::ui::Toggle> toggle(tg);
  tg->onValueChanged.AddListener([toggle, onToggleEvent](bool value) {
    engine::ui::Toggle* t = toggle.Get();
    if (onToggleEvent && t) onToggleEvent(t->GetGameObject(), value);
  });
}

// A requested destruction counts already, because the object can still be reached between the
// request and its actual end.
bool UIEventTrigger::Gone() const {
  GameObject* go = GetGameObject();
  return !go || go->IsDestroyRequested();
}

// Runs one delegate with the trigger's object and the event data. The handlers without state of
// their own, such as OnPointerEnter and OnScroll, rely on the checks here. After it returns, a
// caller that goes on to write state must test Gone again.
template <class D, class E>
void UIEventTrigger::Call(const D& delegate, E* data) {
  if (Gone() || !delegate) return;
  D hold = delegate;  // the delegate may replace itself
  hold(GetGameObject(), data);
  // The delegate may have destroyed the object; letting go now avoids waiting for OnDestroy.
  if (Gone()) Forget();
}

// May run twice, from Call and later from OnDestroy; the second pass only clears what is already
// empty.
void UIEventTrigger::Forget() {
  // The object is going: nothing of it is kept, and no delegate runs again.
  onClick = onDown = onEnter = onExit = onUp = onLongPress = onBeginDrag = onDrag = onEndDrag = onDrop = onScroll =
      nullptr;
  onUpdateSelect = onDeselect = onSubmit = onCancel = onSelect = nullptr;
  onMove = nullptr;
  onToggleEvent = nullptr;
  scrollRect = nullptr;
  isPointDown = false;
  TriggerStatics& s = Statics();
  // Another trigger may have been clicked since, and its entry must stay.
  if (s.lastClickEventTriggerGo.Get() == GetGameObject()) s.lastClickEventTriggerGo = nullptr;
}

void UIEventTrigger::OnPointerClick(PointerEventData* eventData) {
  if (Gone()) return;
  // Returning here leaves the statics alone: a click that ends a long press, or one on a trigger
  // without onClick, neither becomes the last click nor ends another trigger's cool-down.
  if (isLongPressTriggered || !onClick) return;
  TriggerStatics& s = Statics();
  if (GameObject* last = s.lastClickEventTriggerGo.Get(); last && !last->IsDestroyRequested()) {
    if (auto* other = last->GetComponent<UIEventTrigger>(); other && other->eventTriggerNum != eventTriggerNum) {
      // Clicking A, then B, then A again within 0.8 s runs A's delegate twice, since B's click
      // zeroes A's cool-down. Triggers with equal numbers do not reset each other.
      other->lastClickTime = 0;
    }
  }
  // Recorded before the cool-down test, so a swallowed click also counts as the last one.
  s.lastClickEventTriggerGo = GetGameObject();
  if (enableClickInterval && lastClickTime > 0) return;
  Call(onClick, eventData);
  if (Gone()) return;
  // The cool-down starts after the delegate has returned, so a clickIntervalTime changed inside it
  // applies at once.
  lastClickTime = clickIntervalTime;
}

void UIEventTrigger::OnPointerDown(PointerEventData* eventData) {
  if (Gone()) return;
  pointDownTime = engine::Time::TimeSinceStart();
  isPointDown = true;
  // Cleared on the next press and not on release, so a click delivered after the release still
  // finds the flag and is swallowed.
  isLongPressTriggered = false;
  Call(onDown, eventData);
}

void UIEventTrigger::OnPointerUp(PointerEventData* eventData) {
  if (Gone()) return;
  isPointDown = false;
  Call(onUp, eventData);
}

void UIEventTrigger::OnPointerEnter(PointerEventData* eventData) { Call(onEnter, eventData); }

void UIEventTrigger::OnPointerExit(PointerEventData* eventData) {
  if (Gone()) return;
  // Leaving the object ends the press, so no long press is reported afterwards; coming back does
  // not resume it, as only OnPointerDown sets this.
  isPointDown = false;
  Call(onExit, eventData);
}

void UIEventTrigger::OnBeginDrag(PointerEventData* eventData) {
  if (Gone()) return;
  // A live scroll view takes the drag instead of the delegate. The reference is looked up on each
  // drag event, so once the view is destroyed the events go to the delegates again.
  if (engine::ui::ScrollRect* view = scrollRect.Get()) {
    view->OnBeginDrag(eventData);
    return;
  }
  Call(onBeginDrag, eventData);
}

void UIEventTrigger::OnDrag(PointerEventData* eventData) {
  if (Gone()) return;
  if (engine::ui::ScrollRect* view = scrollRect.Get()) {
    view->OnDrag(eventData);
    return;
  }
  Call(onDrag, eventData);
}

void UIEventTrigger::OnEndDrag(PointerEventData* eventData) {
  if (Gone()) return;
  if (engine::ui::ScrollRect* view = scrollRect.Get()) {
    view->OnEndDrag(eventData);
    return;
  }
  Call(onEndDrag, eventData);
}

void UIEventTrigger::OnDrop(PointerEventData* eventData) { Call(onDrop, eventData); }
void UIEventTrigger::OnScroll(PointerEventData* eventData) { Call(onScroll, eventData); }
void UIEventTrigger::OnUpdateSelected(BaseEventData* eventData) { Call(onUpdateSelect, eventData); }
void UIEventTrigger::OnSelect(BaseEventData* eventData) { Call(onSelect, eventData); }
void UIEventTrigger::OnDeselect(BaseEventData* eventData) { Call(onDeselect, eventData); }
void UIEventTrigger::OnMove(AxisEventData* eventData) { Call(onMove, eventData); }
void UIEventTrigger::OnSubmit(BaseEventData* eventData) { Call(onSubmit, eventData); }
void UIEventTrigger::OnCancel(BaseEventData* eventData) { Call(onCancel, eventData); }

void UIEventTrigger::Update() {
  if (Gone()) return;
  // Runs on below zero, which is harmless because only a positive rest blocks a click. With 0.8
  // and frames of 0.3 s it goes 0.5, 0.2, -0.1, and clicks pass from the third frame on.
  if (enableClickInterval) lastClickTime -= engine::Time::DeltaTime();
  // The comparison is strict: pressed at 10.0 s, a frame at exactly 11.0 s reports nothing and one
  // at 11.1 s does.
  if (isPointDown && !isLongPressTriggered && engine::Time::TimeSinceStart() - pointDownTime > LONG_PRESS_DELAY) {
    isLongPressTriggered = true;
    // No pointer event belongs to a timer, so scripts get null data here. The cast gives the
    // template a type to deduce, which a bare nullptr would not.
    Call(onLongPress, static_cast<PointerEventData*>(nullptr));
  }
}

// Covers destruction that did not come from one of this trigger's delegates.
void UIEventTrigger::OnDestroy() { Forget(); }

// The quoted names are what scripts use, so renaming one breaks them even though the C++ still
// builds. Statics are exposed through their accessors to keep the epoch check in Statics.
ENGINE_REGISTER_CLASS(UIEventTrigger, "UIEventTrigger") {
  c.Base<engine::Component>().Factory();
  c.Field("onClick", &UIEventTrigger::onClick);
  c.Field("onDown", &UIEventTrigger::onDown);
  c.Field("onEnter", &UIEventTrigger::onEnter);
  c.Field("onExit", &UIEventTrigger::onExit);
  c.Field("onUp", &UIEventTrigger::onUp);
  c.Field("onLongPress", &UIEventTrigger::onLongPress);
  c.Field("onBeginDrag", &UIEventTrigger::onBeginDrag);
  c.Field("onDrag", &UIEventTrigger::onDrag);
  c.Field("onEndDrag", &UIEventTrigger::onEndDrag);
  c.Field("onDrop", &UIEventTrigger::onDrop);
  c.Field("onScroll", &UIEventTrigger::onScroll);
  c.Field("onUpdateSelect", &UIEventTrigger::onUpdateSelect);
  c.Field("onDeselect", &UIEventTrigger::onDeselect);
  c.Field("onSubmit", &UIEventTrigger::onSubmit);
  c.Field("onCancel", &UIEventTrigger::onCancel);
  c.Field("onSelect", &UIEventTrigger::onSelect);
  c.Field("onMove", &UIEventTrigger::onMove);
  c.Field("onToggleEvent", &UIEventTrigger::onToggleEvent);
  c.Field("scrollRect", &UIEventTrigger::scrollRect);
  c.Field("enableClickInterval", &UIEventTrigger::enableClickInterval);
  c.Field("clickIntervalTime", &UIEventTrigger::clickIntervalTime);
  c.Field("eventTriggerNum", &UIEventTrigger::eventTriggerNum);
  c.StaticProperty("eventTriggerSum", &UIEventTrigger::EventTriggerSum, &UIEventTrigger::SetEventTriggerSum);
  c.StaticProperty("lastClickEventTriggerGo", &UIEventTrigger::LastClickEventTriggerGo,
                   &UIEventTrigger::SetLastClickEventTriggerGo);
  c.StaticProperty("test", &UIEventTrigger::Test, &UIEventTrigger::SetTest);
  c.StaticMethod("Get", &UIEventTrigger::Get);
  c.StaticMethod("GetComponent", &UIEventTrigger::GetComponent);
  c.StaticMethod("ToggleEventForLua", &UIEventTrigger::ToggleEventForLua);
  c.StaticMethod("TestFunc", &UIEventTrigger::TestFunc);
  c.Method("CancelClickCD", &UIEventTrigger::CancelClickCD);
  c.Method("OnPointerClick", &UIEventTrigger::OnPointerClick);
  c.Method("OnPointerDown", &UIEventTrigger::OnPointerDown);
  c.Method("OnPointerUp", &UIEventTrigger::OnPointerUp);
  c.Method("OnPointerEnter", &UIEventTrigger::OnPointerEnter);
  c.Method("OnPointerExit", &UIEventTrigger::OnPointerExit);
  c.Method("OnBeginDrag", &UIEventTrigger::OnBeginDrag);
  c.Method("OnDrag", &UIEventTrigger::OnDrag);
  c.Method("OnEndDrag", &UIEventTrigger::OnEndDrag);
  c.Method("OnDrop", &UIEventTrigger::OnDrop);
  c.Method("OnScroll", &UIEventTrigger::OnScroll);
  c.Method("OnUpdateSelected", &UIEventTrigger::OnUpdateSelected);
  c.Method("OnSelect", &UIEventTrigger::OnSelect);
  c.Method("OnDeselect", &UIEventTrigger::OnDeselect);
  c.Method("OnMove", &UIEventTrigger::OnMove);
  c.Method("OnSubmit", &UIEventTrigger::OnSubmit);
  c.Method("OnCancel", &UIEventTrigger::OnCancel);
}
