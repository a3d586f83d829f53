// The scripts' pointer-event component: the click cool-down and long press in scaled time, drags
// handed to a scroll view, numbering, the toggle route, a trigger destroyed by its own delegate,
// and the members scripts reach through the bridge.

#include "script_api/ui_event_trigger.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/lua/lua_env.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "tests/engine/ui/event_fixture.h"

namespace {

using engine::GameObject;
using engine::Vector2;

constexpr double kFrame = 1.0 / 64.0;  // exact in binary: time sums stay exact

// Builds triggers on named boxes and drives them with injected pointers. Scaled time moves only
// through Frame and Wait, so each test decides exactly how long a cool-down or a press has lasted.
class UIEventTriggerTest : public ui_test::EventTest {
 protected:
  // A trigger on a 100 x 100 image at `x` (from the screen's centre) counting its clicks.
  UIEventTrigger* Trigger(const char* name, float x, bool numbered, int* clicks) {
    // The box is looked up again by name, so a name must not be shared with a box that is still
    // alive, or Find could return the other one.
    Box(name, {x, 0}, {100, 100}, nullptr, false);
    GameObject* go = GameObject::Find(name);
    // Only the GetComponent route gives the trigger a number. AddComponent leaves it unnumbered,
    // which is how a test gets two triggers with equal numbers.
    UIEventTrigger* t = numbered ? UIEventTrigger::GetComponent(go) : go->AddComponent<UIEventTrigger>();
    if (clicks) t->onClick = [clicks](GameObject*, engine::ui::PointerEventData*) { ++*clicks; };
    return t;
  }
  // Waits `seconds` in frames of kFrame (the seconds must be a multiple of it).
  void Wait(double seconds) { Frames(static_cast<int>(seconds / kFrame + 0.5), kFrame); }
  void TapAt(float x) {
    engine::ui::InjectedPointers::Tap(At(x, 0));
    Frame(kFrame);
  }
};

TEST_F(UIEventTriggerTest, ASecondClickWithinTheCoolDownIsSwallowed) {
  struct Case {
    double gap;
    int expected;
  };
  // The interval is 0.8 s by default, so the two gaps lie on either side of it. The frame inside
  // TapAt is part of the gap: for 0.5 s, 31 waited frames and the second tap's own make 32 frames
  // of 1/64 s.
  for (Case c : {Case{0.5, 1}, Case{0.9, 2}}) {
    int clicks = 0;
    UIEventTrigger* t = Trigger("T", 0, true, &clicks);
    Frame(kFrame);
    TapAt(0);
    Wait(c.gap - kFrame);
    TapAt(0);
    EXPECT_EQ(clicks, c.expected) << "gap " << c.gap;
    // The old box has to be gone before the next round makes another "T" at the same place, where
    // it could be found by name or take the tap instead.
    engine::Destroy(t->GetGameObject());
    Frame(kFrame);
  }
}

TEST_F(UIEventTriggerTest, AnotherNumberReleasesTheCoolDownButEqualNumbersDoNot) {
  int a = 0, b = 0;
  Trigger("A", -150, true, &a);
  Trigger("B", 150, true, &b);
  Frame(kFrame);
  TapAt(-150);
  TapAt(150);
  // A's two taps are only two frames apart, far inside its interval. The second counts because B,
  // which has another number, was clicked in between.
  TapAt(-150);  // within 0.3 s: all three reported
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);

  int c = 0, d = 0;
  // C and D are made where A and B stand and then moved up by 200. The boxes are 100 high, so the
  // two rows do not overlap and a tap on one cannot land on the other.
  Trigger("C", -150, false, &c)->GetGameObject()->GetTransform()->SetLocalPosition({-150, 200, 0});
  Trigger("D", 150, false, &d)->GetGameObject()->GetTransform()->SetLocalPosition({150, 200, 0});
  // A whole second is longer than the 0.8 s interval, so the clicks on A and B cannot be what
  // swallows a tap below.
  Wait(1.0);
  for (int i = 0; i < 4; ++i) {  // C, D, C, D at 0.1 s: only the first on each
    engine::ui::InjectedPointers::Tap(At(i % 2 ? 150.0f : -150.0f, 200));
    Frame(kFrame);
    // This comes to 6 frames, and the tap's own frame makes 7, about 0.11 s between taps. Each
    // trigger is therefore tapped twice about 0.22 s apart, well inside the interval, with the
    // other trigger tapped in between. As their numbers are equal, that does not release the
    // cool-down.
    Wait(0.1 - kFrame / 2);
  }
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 1);
}

TEST_F(UIEventTriggerTest, TheCoolDownStopsAtTimeScaleZeroAndCanBeSwitchedOff) {
  int clicks = 0;
  UIEventTrigger* t = Trigger("T", 0, true, &clicks);
  Frame(kFrame);
  TapAt(0);
  engine::Time::SetTimeScale(0);
  // Two seconds of frames pass, but at scale zero they add nothing to scaled time, so the
  // cool-down is as far from its end as before.
  Wait(2.0);
  TapAt(0);
  EXPECT_EQ(clicks, 1);
  engine::Time::SetTimeScale(1);
  // Once time runs again, one second is enough to pass the 0.8 s that were left standing.
  Wait(1.0);
  TapAt(0);
  EXPECT_EQ(clicks, 2);
  // With the interval off, two taps in neighbouring frames both count, which takes the total from
  // 2 to 4.
  t->CancelClickCD();
  TapAt(0);
  TapAt(0);
  EXPECT_EQ(clicks, 4);
}

TEST_F(UIEventTriggerTest, ALongPressIsReportedOnceAfterMoreThanASecondAndSwallowsTheClick) {
  int clicks = 0, longs = 0;
  UIEventTrigger* t = Trigger("T", 0, true, &clicks);
  // A long press comes from the passing of time and not from a pointer event, so the delegate
  // receives null data and must not read from it.
  bool data_was_null = false;
  t->onLongPress = [&](GameObject*, engine::ui::PointerEventData* d) {
    ++longs;
    data_was_null = d == nullptr;
  };
  Frame(kFrame);
  engine::ui::InjectedPointers::Press(At(0, 0));
  Frame(kFrame);
  Wait(1.0 - kFrame);  // held exactly 1 s
  // The limit is strict. The press frame and the 63 after it add up to exactly 1 s, because 1/64
  // has no rounding error, and that is not yet enough. One more frame passes the limit.
  EXPECT_EQ(longs, 0);
  Wait(kFrame);
  // The pointer stays down for another half second to show that the report comes once per press
  // and not on each frame past the limit.
  Wait(0.5);
  EXPECT_EQ(longs, 1);
  EXPECT_TRUE(data_was_null);
  engine::ui::InjectedPointers::Release(At(0, 0));
  Frame(kFrame);
  // The release is over the same object and would otherwise be a click; the long press has used it
  // up.
  EXPECT_EQ(clicks, 0);

  // Released before the second: no long press, and the click counts.
  Wait(1.0);
  engine::ui::InjectedPointers::Press(At(0, 0));
  Frame(kFrame);
  Wait(0.5);
  engine::ui::InjectedPointers::Release(At(0, 0));
  Frame(kFrame);
  // Waits well past the moment the long press would have come due, so a timer that the release had
  // failed to stop would show here.
  Wait(1.0);
  EXPECT_EQ(longs, 1);
  EXPECT_EQ(clicks, 1);
  // Leaving the object cancels it too.
  engine::ui::InjectedPointers::Press(At(0, 0));
  Frame(kFrame);
  // The box reaches only 50 from the centre, so this point is well outside it. The pointer is
  // still down, which leaves the exit as the only thing that can cancel the long press.
  engine::ui::InjectedPointers::Move(At(300, 250));
  Frame(kFrame);
  Wait(2.0);
  EXPECT_EQ(longs, 1);
}

TEST_F(UIEventTriggerTest, WithAScrollViewDragsScrollItInsteadOfReachingTheDelegates) {
  auto* view_rt = Centered(canvas_->GetTransform(), "View", {0, 0}, {200, 200});
  view_rt->GetGameObject()->AddComponent<engine::ui::Image>();
  auto* view = view_rt->GetGameObject()->AddComponent<engine::ui::ScrollRect>();
  auto* content = Centered(view_rt, "Content", {0, 0}, {200, 1000});
  view->SetContent(content);
  view->SetHorizontal(false);
  // Without limits on the movement the content follows the pointer one to one, so its position can
  // be compared directly with the pointer's travel.
  view->SetMovementType(engine::ui::MovementType::Unrestricted);
  auto* item = Centered(content, "Item", {0, 0}, {100, 100});
  item->GetGameObject()->AddComponent<engine::ui::Image>();
  UIEventTrigger* t = UIEventTrigger::GetComponent(item->GetGameObject());
  int drags = 0;
  t->onDrag = [&](GameObject*, engine::ui::PointerEventData*) { ++drags; };
  // From here on the trigger passes drags to the view, and onDrag must stay silent although it is
  // set.
  t->scrollRect = view;
  Frame(kFrame);
  engine::ui::InjectedPointers::Press(At(0, 0));
  Frame(kFrame);
  engine::ui::InjectedPointers::Move(At(0, 40));
  Frame(kFrame);
  // The first move, to 40, starts the drag, and the second carries it on to 90, so the content
  // moves by 90 - 40 = 50. The 5 sideways are dropped because horizontal scrolling is off.
  engine::ui::InjectedPointers::Move(At(5, 90));
  Frame(kFrame);
  engine::ui::InjectedPointers::Release(At(5, 90));
  Frame(kFrame);
  EXPECT_EQ(drags, 0);
  EXPECT_NEAR(content->AnchoredPosition().y, 50.0f, 1e-3);  // from where the drag began
  EXPECT_NEAR(content->AnchoredPosition().x, 0.0f, 1e-3);
  t->scrollRect = nullptr;
  // The content now stands 50 higher, so the item covers y from 0 to 100 and a press at 90 still
  // lands on it. With no view set, the same gesture reaches the delegate.
  engine::ui::InjectedPointers::Press(At(0, 90));
  Frame(kFrame);
  engine::ui::InjectedPointers::Move(At(0, 140));
  Frame(kFrame);
  EXPECT_EQ(drags, 1);
}

// The expected numbers rely on the count starting from zero in this test.
TEST_F(UIEventTriggerTest, GetComponentNumbersOnlyTheTriggersItAdds) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  UIEventTrigger* ta = UIEventTrigger::GetComponent(a);
  EXPECT_EQ(ta->eventTriggerNum, 1);
  // Asking again, by object or by transform, finds the trigger already there. It must not use up a
  // number, so the sum stays at 1 and b's trigger becomes 2.
  EXPECT_EQ(UIEventTrigger::GetComponent(a), ta);
  EXPECT_EQ(UIEventTrigger::Get(a->GetTransform()), ta);
  EXPECT_EQ(UIEventTrigger::EventTriggerSum(), 1);
  EXPECT_EQ(UIEventTrigger::GetComponent(b)->eventTriggerNum, 2);
  EXPECT_EQ(UIEventTrigger::GetComponent(nullptr), nullptr);
  EXPECT_EQ(UIEventTrigger::Test(), 123);
}

TEST_F(UIEventTriggerTest, ToggleEventForLuaKeepsOneRuntimeListenerAndTheSceneBoundOnes) {
  Box("Toggle", {0, 0}, {50, 50}, nullptr, false);
  auto* toggle = GameObject::Find("Toggle")->AddComponent<engine::ui::Toggle>();
  std::vector<std::string> calls;
  UIEventTrigger::ToggleEventForLua(toggle, [&](GameObject*, bool v) { calls.push_back(v ? "first+" : "first-"); });
  // The second call takes the place of the first listener instead of joining it, so "first-" must
  // never appear in the calls.
  UIEventTrigger::ToggleEventForLua(toggle, [&](GameObject* go, bool v) {
    calls.push_back(go->Name() + (v ? "+" : "-"));
  });
  EXPECT_EQ(toggle->onValueChanged.RuntimeListenerCount(), 1);
  // The toggle starts on, so this is a real change and raises the event.
  toggle->SetIsOn(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"Toggle-"}));
  UIEventTrigger::ToggleEventForLua(nullptr, nullptr);  // nothing happens
  UIEventTrigger::ToggleEventForLua(toggle, nullptr);   // a listener that calls nothing
  toggle->SetIsOn(true);
  // The null delegate still replaced the earlier listener: the toggle changed again, yet nothing
  // was added to the calls.
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(UIEventTriggerTest, ATriggerDestroyedByItsOwnDelegateIsCalledNoMoreAndNotKept) {
  int clicks = 0, ups = 0, other_clicks = 0;
  UIEventTrigger* t = Trigger("T", -150, true, nullptr);
  engine::Ref<GameObject> go = t->GetGameObject();
  t->onClick = [&](GameObject* self, engine::ui::PointerEventData*) {
    ++clicks;
    // The trigger must stay usable until the delegate returns, since the two calls below go
    // straight to it. Both have to be refused: a click let through would raise the count above 1,
    // and an up would add to the one that came before.
    engine::Destroy(self);
    t->OnPointerUp(nullptr);  // a script calling a member of it again, within the frame
    t->OnPointerClick(nullptr);
  };
  t->onUp = [&](GameObject*, engine::ui::PointerEventData*) { ++ups; };
  UIEventTrigger* u = Trigger("U", 150, true, &other_clicks);
  bool last_was_none = false;
  u->onDown = [&](GameObject*, engine::ui::PointerEventData*) {
    // Read after T was destroyed but before the frame is over, so the static record of the last
    // clicked object must already give null and not hand out the dying object.
    last_was_none = UIEventTrigger::LastClickEventTriggerGo() == nullptr;
  };
  Frame(kFrame);
  // T is clicked, then, in the same frame, U is pressed and clicked.
  engine::ui::InjectedPointers::Tap(At(-150, 0));
  // A separate pointer id lets both taps be handled in one frame, T's first.
  engine::ui::InjectedPointers::Tap(At(150, 0), 1);
  Frame(kFrame);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ups, 1);  // the up came before the click; nothing after it
  EXPECT_TRUE(last_was_none);
  EXPECT_EQ(other_clicks, 1);
  EXPECT_FALSE(go);
}

TEST_F(UIEventTriggerTest, ScriptsSetDelegatesAndReachTheMembers) {
  Box("Button", {0, 0}, {100, 100}, nullptr, false);
  Box("Toggle", {200, 0}, {50, 50}, nullptr, false);
  GameObject::Find("Toggle")->AddComponent<engine::ui::Toggle>();
  engine::lua::LuaEnv env;
  // Results go into the global table report, because locals end with the chunk and the checks
  // below run as chunks of their own. The static test is read before it is set to 7, so
  // report.test holds the old 123 while the C++ side sees 7.
  env.DoString(R"(
    report = {}
    local go = GameObject.Find("Button")
    local t = UIEventTrigger.GetComponent(go)
    report.num = t.eventTriggerNum
    report.sum = UIEventTrigger.eventTriggerSum
    report.test = UIEventTrigger.test
    UIEventTrigger.test = 7
    report.interval = t.clickIntervalTime
    t.onClick = function(obj, data)
      report.clicked = obj.name
      report.x = data.position[1]  -- vectors are lists
      report.count = data.clickCount
    end
    t.onLongPress = function(obj, data) report.long = (data == nil) end
    local tg = GameObject.Find("Toggle"):GetComponent(UI.Toggle)
    UIEventTrigger.ToggleEventForLua(tg, function(obj, on) report.toggle = obj.name .. tostring(on) end)
    UIEventTrigger.TestFunc(go)
  )");
  Frame(kFrame);
  TapAt(0);
  engine::ui::InjectedPointers::Tap(At(200, 0));
  Frame(kFrame);
  EXPECT_EQ(env.DoString("return report.num").at(0).AsInt(), 1);
  EXPECT_EQ(env.DoString("return report.sum").at(0).AsInt(), 1);
  EXPECT_EQ(env.DoString("return report.test").at(0).AsInt(), 123);
  EXPECT_EQ(UIEventTrigger::Test(), 7);
  EXPECT_NEAR(env.DoString("return report.interval").at(0).AsDouble(), 0.8, 1e-6);
  EXPECT_EQ(env.DoString("return report.clicked").at(0).AsString(), "Button");
  // Lua lists start at 1, so position[1] is x. The tap is at the screen's centre, which is 400 in
  // screen coordinates.
  EXPECT_NEAR(env.DoString("return report.x").at(0).AsDouble(), 400.0, 1e-3);
  EXPECT_EQ(env.DoString("return report.count").at(0).AsInt(), 1);
  // The toggle starts on, so the one tap turns it off and the script's listener receives false.
  EXPECT_EQ(env.DoString("return report.toggle").at(0).AsString(), "Togglefalse");
  env.DoString("UIEventTrigger.GetComponent(GameObject.Find('Button')):CancelClickCD()");
  EXPECT_FALSE(GameObject::Find("Button")->GetComponent<UIEventTrigger>()->enableClickInterval);
}

TEST_F(UIEventTriggerTest, ScriptsReachTheWidgetsAndTheirEvents) {
  Box("Ok", {0, 0}, {100, 50}, nullptr, false);
  GameObject::Find("Ok")->AddComponent<engine::ui::Button>();
  Box("Volume", {0, 150}, {200, 20}, nullptr, false);
  GameObject::Find("Volume")->AddComponent<engine::ui::Slider>();
  engine::lua::LuaEnv env;
  // RemoveListener has to recognise the Lua function passed to AddListener earlier, so onOk is
  // kept in a local and the other listener must survive its removal. The slider rounds 3.6 to 4
  // because wholeNumbers is set before the value, and the listener gets the rounded number.
  env.DoString(R"(
    seen = {}
    local btn = GameObject.Find("Ok"):GetComponent(UI.Button)
    local function onOk() seen.clicks = (seen.clicks or 0) + 1 end
    btn.onClick:AddListener(onOk)
    btn.onClick:AddListener(function() seen.other = true end)
    btn.onClick:RemoveListener(onOk)
    local s = GameObject.Find("Volume"):GetComponent(UI.Slider)
    s.maxValue = 10
    s.wholeNumbers = true
    s.onValueChanged:AddListener(function(v) seen.value = v end)
    s.value = 3.6
    seen.interactable = btn.interactable
    seen.current = UI.EventSystem.current ~= nil
  )");
  Frame(kFrame);
  TapAt(0);
  // True only when both hold: onOk never ran, as its first run would have set clicks, and the
  // remaining listener did.
  EXPECT_TRUE(env.DoString("return seen.clicks == nil and seen.other").at(0).AsBool());
  EXPECT_EQ(env.DoString("return seen.value").at(0).AsDouble(), 4.0);
  EXPECT_TRUE(env.DoString("return seen.interactable").at(0).AsBool());
  EXPECT_TRUE(env.DoString("return seen.current").at(0).AsBool());
}

}  // namespace
