// The event system: raycast order and filters, the input module's pointer events (click, drag and
// drop, enter and exit, scroll), keys to the selection, touches, and bad input.

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "tests/engine/ui/event_fixture.h"

namespace ui_test {
namespace {

using engine::GameObject;
using engine::Vector2;
using engine::ui::EventSystem;
using engine::ui::RectOf;
using engine::ui::InjectedPointers;
using engine::ui::InputButton;
using Strings = std::vector<std::string>;

// The fixture has already made a canvas and run a frame, so the event system must exist before
// this test does anything. The second canvas then gets two frames in which a duplicate could
// appear.
TEST_F(EventTest, AnEventSystemIsMadeForTheFirstCanvasAndOnlyOnce) {
  EventSystem* es = EventSystem::Current();
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->GetGameObject()->Name(), "EventSystem");
  EXPECT_NE(es->InputModule(), nullptr);
  MakeCanvas("Second");
  Frames(2);
  EXPECT_EQ(engine::FindObjectsOfType<EventSystem>().size(), 1u);
  // The click and drag tests rely on this default: they treat a move of 5 pixels as no drag and
  // one of 50 as a drag.
  EXPECT_EQ(es->PixelDragThreshold(), 10);
}

// Measured from the centre, Low reaches 50 units, High 25 and NoTarget 10. Over covers x 10 to 50
// and y -20 to 20, and Hidden lies across all of them. Each point below is picked to fall into a
// different set of these boxes.
TEST_F(EventTest, RaycastsSkipWhatTakesNoRaysAndOrderBySortingThenDepth) {
  Box("Low", {0, 0}, {100, 100});
  Box("High", {0, 0}, {50, 50});  // drawn later: on top
  Box("NoTarget", {0, 0}, {20, 20});
  // NoTarget is drawn last on its canvas, so it would come first at the centre if the filter
  // failed.
  GameObject::Find("NoTarget")->GetComponent<engine::ui::Image>()->SetRaycastTarget(false);
  auto* top = MakeCanvas("Top");
  top->SetSortingOrder(5);
  auto* over = Centered(top->GetTransform(), "Over", {30, 0}, {40, 40});
  over->GetGameObject()->AddComponent<engine::ui::Image>();
  auto* hidden = Centered(top->GetTransform(), "Hidden", {0, 0}, {400, 400});
  hidden->GetGameObject()->AddComponent<engine::ui::Image>();
  // Hidden is later than Over on the front canvas and covers every test point, so it would head
  // each result if its group still blocked rays.
  hidden->GetGameObject()->AddComponent<engine::ui::CanvasGroup>()->SetBlocksRaycasts(false);
  Frame();

  auto names = [](const std::vector<engine::ui::RaycastResult>& hits) {
    Strings out;
    for (const auto& h : hits) out.push_back(h.gameObject->Name());
    return out;
  };
  EventSystem* es = EventSystem::Current();
  EXPECT_EQ(names(es->RaycastAll(At(0, 0))), (Strings{"High", "Low"}));
  // At x 20 the ray meets Over, High and Low. Over comes first through its canvas's sorting order
  // of 5, and the other two follow by drawing order.
  EXPECT_EQ(names(es->RaycastAll(At(20, 0))), (Strings{"Over", "High", "Low"}));
  EXPECT_EQ(names(es->RaycastAll(At(45, 45))), (Strings{"Low"}));
  // Low ends at x 50, so at 60 only Hidden is left, and it takes no rays.
  EXPECT_TRUE(es->RaycastAll(At(60, 0)).empty());
  GameObject::Find("High")->SetActive(false);
  EXPECT_EQ(names(es->RaycastAll(At(0, 0))), (Strings{"Low"}));  // noticed in the same frame
  top->SetSortingOrder(-1);
  // With the order at -1 the second canvas falls behind the first, so Over now comes after Low. No
  // frame is run in between, so the raycast has to read the new order itself.
  EXPECT_EQ(names(es->RaycastAll(At(20, 0))), (Strings{"Low", "Over"}));
}

TEST_F(EventTest, ClickNeedsPressAndReleaseOnTheSameHandler) {
  Box("A", {-100, 0}, {80, 80});
  Box("B", {100, 0}, {80, 80});
  Press(At(-100, 0));
  Release(At(-100, 0));
  EXPECT_EQ(Take(), (Strings{"A:Down", "A:PotentialDrag", "A:Up", "A:Click"}));
  Press(At(-100, 0));
  // 5 pixels is less than the threshold of 10. The next move ends 200 pixels from the press and
  // starts the drag.
  Move(At(-95, 0));   // under the threshold: no drag yet
  Move(At(100, 0));   // a drag begins; A keeps the drag
  Release(At(100, 0));
  // B gets the drop because the pointer is over it at the release, but no click, as the press was
  // on A. The drop arrives between A's up and its end drag.
  EXPECT_EQ(Take(), (Strings{"A:Down", "A:PotentialDrag", "A:BeginDrag", "A:Drag", "A:Up", "B:Drop", "A:EndDrag"}));
}

TEST_F(EventTest, TheHandlerIsTheNearestObjectThatHandlesTheEventAndAllItsComponentsGetIt) {
  Recorder* parent = Box("Parent", {0, 0}, {200, 200});
  // Both recorders sit on one object and log under its name, so every event has to appear twice in
  // a row, before the next kind of event is sent.
  auto* second = parent->GetGameObject()->AddComponent<Recorder>();
  second->log = &log;
  // The child has an image but no recorder: it takes the ray, and the event has to climb to the
  // parent to find a handler.
  Box("Child", {0, 0}, {50, 50}, parent->GetTransform(), false);
  Tap(At(0, 0));
  EXPECT_EQ(Take(), (Strings{"Parent:Down", "Parent:Down", "Parent:PotentialDrag", "Parent:PotentialDrag", "Parent:Up",
                             "Parent:Up", "Parent:Click", "Parent:Click"}));
}

TEST_F(EventTest, DragAndDropOrderWithALiftedCardThatStopsCatchingRays) {
  Recorder* pile = Box("Pile", {0, 0}, {100, 300});
  Box("Slot", {0, 100}, {100, 50}, pile->GetTransform(), false);  // a drop on a child reaches the pile
  Recorder* card = Box("Card", {-200, 0}, {60, 90});
  auto* group = card->GetGameObject()->AddComponent<engine::ui::CanvasGroup>();
  card->hook = [&](const std::string& e, Recorder::PED* d) {
    // The card follows the pointer and would lie under it at the release. Letting rays through
    // during the drag is what allows the drop to find the pile below.
    if (e == "BeginDrag") group->SetBlocksRaycasts(false);
    // The pointer position counts from the screen's corner and the anchored position from its
    // centre, so half of 800 x 600 is taken off. A pointer at (400, 400) puts the card at (0,
    // 100).
    if (e == "Drag") RectOf(card->GetGameObject())->SetAnchoredPosition(d->position - Vector2{400, 300});
    if (e == "EndDrag") group->SetBlocksRaycasts(true);
  };
  Press(At(-200, 0));
  Move(At(-150, 0));
  Move(At(0, 100));
  Release(At(0, 100));
  EXPECT_EQ(Take(), (Strings{"Card:Down", "Card:PotentialDrag", "Card:BeginDrag", "Card:Drag", "Card:Drag", "Card:Up",
                             "Pile:Drop", "Card:EndDrag"}));
  // Released over nothing: no drop, still an end drag; and no click although press and release
  // were on the card.
  Press(At(0, 100));
  // The card was left at (0, 100) by the last drag and takes rays again since its end drag, so the
  // press finds it there. The pile ends at y 150, which leaves nothing under the pointer at 250.
  Move(At(0, 250));
  Release(At(0, 250));
  EXPECT_EQ(Take(), (Strings{"Card:Down", "Card:PotentialDrag", "Card:BeginDrag", "Card:Drag", "Card:Up", "Card:EndDrag"}));
}

// Panel spans x -200 to 200, with Left at -150 to -50 and Right at 50 to 150, so x 0 is on the
// panel but on neither child. Panel gets no event while the pointer moves between its children,
// because it stays in the hovered chain.
TEST_F(EventTest, EnterAndExitFollowTheChainBelowTheCommonAncestor) {
  Recorder* panel = Box("Panel", {0, 0}, {400, 200});
  Box("Left", {-100, 0}, {100, 100}, panel->GetTransform())->log = &log;
  Box("Right", {100, 0}, {100, 100}, panel->GetTransform())->log = &log;
  Move(At(-100, 0));
  EXPECT_EQ(Take(true), (Strings{"Left:Enter", "Panel:Enter"}));
  Move(At(100, 0));
  EXPECT_EQ(Take(true), (Strings{"Left:Exit", "Right:Enter"}));
  Move(At(0, 0));
  EXPECT_EQ(Take(true), (Strings{"Right:Exit"}));
  Move(At(300, 250));
  EXPECT_EQ(Take(true), (Strings{"Panel:Exit"}));
  Move(At(0, 0));
  // Taking the pointer away has to end its hover like moving off does, or Panel would stay entered
  // with no pointer on it.
  InjectedPointers::Remove();
  Frame();
  EXPECT_EQ(Take(true), (Strings{"Panel:Enter", "Panel:Exit"}));
  // A resting pointer follows what moves under it.
  Move(At(0, 0));
  log.clear();
  // No pointer input is posted after this, so the exit can come only from checking again what lies
  // under the resting pointer.
  RectOf(panel->GetGameObject())->SetAnchoredPosition({1000, 0});
  Frames(2);
  EXPECT_EQ(Take(true), (Strings{"Panel:Exit"}));
}

TEST_F(EventTest, ClickCountsAndScroll) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  Tap(At(0, 0));
  // A gap of 0.1 lets the second tap count on to 2, while the gap of 0.5 further down starts again
  // at 1.
  Frame(0.1);
  Tap(At(0, 0));
  EXPECT_EQ(a->last_click_count, 2);
  Frame(0.5);
  Tap(At(0, 0));
  EXPECT_EQ(a->last_click_count, 1);
  log.clear();
  InjectedPointers::Scroll(At(0, 0), {0, -3});
  Frame();
  EXPECT_EQ(Take(), (Strings{"A:Scroll"}));
}

// The right and middle buttons are pointers of their own at the mouse's position: they press
// and click with their button, and only the left one hovers. The wheel scrolls what the mouse is
// over.
TEST_F(EventTest, TheMousesOtherButtonsAndItsWheel) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  std::vector<InputButton> clicks;
  engine::Vector2 scrolled;
  a->hook = [&](const std::string& e, Recorder::PED* d) {
    if (e == "Click") clicks.push_back(d->button);
    if (e == "Scroll") scrolled = d->scrollDelta;
  };
  // The mouse is placed first so that its hover is settled. The expected log then has a single
  // enter, and neither button's press or release adds an enter or exit of its own.
  engine::Input::PostMouseMove(At(0, 0));
  Frame();
  for (int button : {1, 2}) {
    engine::Input::PostMouseButton(button, true, At(0, 0));
    Frame();
    engine::Input::PostMouseButton(button, false, At(0, 0));
    Frame();
  }
  EXPECT_EQ(Take(true), (Strings{"A:Enter", "A:Down", "A:PotentialDrag", "A:Up", "A:Click", "A:Down",
                                 "A:PotentialDrag", "A:Up", "A:Click"}));
  EXPECT_EQ(clicks, (std::vector<InputButton>{InputButton::Right, InputButton::Middle}));
  // Injected: a pointer keeps the button it was pressed with.
  InjectedPointers::Press(At(0, 0), 7, InputButton::Middle);
  Frame();
  // The release names no button, so the pointer has to remember the middle one from its press for
  // the click to report it.
  InjectedPointers::Release(At(0, 0), 7);
  Frame();
  EXPECT_EQ(clicks.back(), InputButton::Middle);
  InjectedPointers::Remove(7);
  Frame();
  log.clear();
  engine::Input::PostMouseScroll({0, -2});
  // The two wheel steps fall in one frame and are added up: (0, -2) and (1, -1) give one scroll
  // event of (1, -3). The second frame shows that the sum is not sent again.
  engine::Input::PostMouseScroll({1, -1});
  Frame();
  Frame();
  EXPECT_EQ(Take(true), (Strings{"A:Scroll"}));
  ExpectNear(scrolled, {1, -3});
  engine::Input::PostMouseScroll({std::numeric_limits<float>::quiet_NaN(), 1});  // dropped
  Frame();
  EXPECT_EQ(Take(true), (Strings{}));
}

TEST_F(EventTest, KeysGoToTheSelectedObject) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  Recorder* b = Box("B", {200, 0}, {100, 100});
  EventSystem* es = EventSystem::Current();
  es->SetSelectedGameObject(a->GetGameObject());
  es->SetSelectedGameObject(b->GetGameObject());
  // Selecting B first tells A that it has lost the selection, so the deselect comes before the new
  // select.
  EXPECT_EQ(Take(), (Strings{"A:Select", "A:Deselect", "B:Select"}));
  engine::Input::PostKey(engine::KeyCode::LeftArrow, true);
  Frame();
  EXPECT_EQ(b->last_move, engine::ui::MoveDirection::Left);
  // The arrow is released before the next frame, and the log must hold just one move for it, ahead
  // of submit and cancel.
  engine::Input::PostKey(engine::KeyCode::LeftArrow, false);
  engine::Input::PostKey(engine::KeyCode::Return, true);
  engine::Input::PostKey(engine::KeyCode::Escape, true);
  Frame();
  EXPECT_EQ(Take(), (Strings{"B:Move", "B:Submit", "B:Cancel"}));
  // A press on something that does not take the selection clears it.
  Tap(At(0, 0));
  EXPECT_EQ(es->CurrentSelectedGameObject(), nullptr);
  // The deselect has to come first, ahead of the press events that A receives from the same tap.
  EXPECT_EQ(Take()[0], "B:Deselect");
}

TEST_F(EventTest, TouchesAndTheMouseArePointersToo) {
  Box("A", {-100, 0}, {80, 80});
  Box("B", {100, 0}, {80, 80});
  engine::Input::PostTouch(0, engine::TouchPhase::Began, At(-100, 0));
  engine::Input::PostTouch(1, engine::TouchPhase::Began, At(100, 0));
  Frame();
  engine::Input::PostTouch(0, engine::TouchPhase::Ended, At(-100, 0));
  engine::Input::PostTouch(1, engine::TouchPhase::Ended, At(100, 0));
  Frame();
  // Each finger is a pointer of its own with its own press and click, so two taps at the same time
  // do not mix. Within a frame the events follow the order in which the touches were posted.
  EXPECT_EQ(Take(), (Strings{"A:Down", "A:PotentialDrag", "B:Down", "B:PotentialDrag", "A:Up", "A:Click", "B:Up",
                             "B:Click"}));
  engine::Input::SetMultiTouchEnabled(false);
  engine::Input::PostTouch(0, engine::TouchPhase::Began, At(-100, 0));
  engine::Input::PostTouch(1, engine::TouchPhase::Began, At(100, 0));
  Frame();
  // With multi-touch off, the second finger is ignored while the first is down, so B hears nothing
  // of it.
  EXPECT_EQ(Take(), (Strings{"A:Down", "A:PotentialDrag"}));
  engine::Input::PostTouch(0, engine::TouchPhase::Ended, At(-100, 0));
  engine::Input::PostTouch(1, engine::TouchPhase::Ended, At(100, 0));
  Frame();
  Take();
  engine::Input::PostMouseButton(0, true, At(100, 0));
  Frame();
  engine::Input::PostMouseButton(0, false, At(100, 0));
  Frame();
  EXPECT_EQ(Take(), (Strings{"B:Down", "B:PotentialDrag", "B:Up", "B:Click"}));
}

// Frames without input skip the mouse's step: a resting mouse must still follow what moves under
// it, and the first move after quiet frames must still arrive.
TEST_F(EventTest, TheMouseThroughFramesWithoutInput) {
  Recorder* a = Box("A", {-100, 0}, {100, 100});
  Box("B", {100, 0}, {100, 100});
  engine::Input::PostMouseMove(At(-100, 0));
  Frame();
  EXPECT_EQ(Take(true), (Strings{"A:Enter"}));
  Frames(3);
  // The mouse still rests on A, and quiet frames must not report that hover a second time.
  EXPECT_EQ(Take(true), (Strings{}));
  RectOf(a->GetGameObject())->SetAnchoredPosition({1000, 0});
  Frames(2);
  EXPECT_EQ(Take(true), (Strings{"A:Exit"}));
  engine::Input::PostMouseMove(At(100, 0));
  Frame();
  EXPECT_EQ(Take(true), (Strings{"B:Enter"}));
}

// All of these presses use the same pointer id, so the tap at the end also shows that the bad
// positions have not left the pointer stuck. Here log_ holds the engine's messages, while the
// recorders write to log.
TEST_F(EventTest, BadPointersAreLoggedAndTheFrameGoesOn) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Press({nan, 10});
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "not a number"));
  Press({inf, 10});
  Press({-50, 9000});  // outside the screen: over nothing
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "outside the screen"));
  Release({-50, 9000});
  EXPECT_TRUE(Take().empty());
  Tap(At(0, 0));
  EXPECT_EQ(Take(), (Strings{"A:Down", "A:PotentialDrag", "A:Up", "A:Click"}));
  (void)a;
}

TEST_F(EventTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  a->hook = [](const std::string& e, Recorder::PED*) {
    // The recorder logs an event before it calls the hook, so the down is already noted when this
    // throws.
    if (e == "Down") throw std::runtime_error("boom in down");
  };
  auto* second = a->GetGameObject()->AddComponent<Recorder>();
  second->log = &log;
  Tap(At(0, 0));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Exception, "boom in down"));
  const Strings got = Take();
  // Both recorders on A must get the click, the one that threw as well as its neighbour, so a
  // throw costs neither of them its later events.
  EXPECT_EQ(std::count(got.begin(), got.end(), "A:Click"), 2);
}

TEST_F(EventTest, NothingReachesAnObjectAHandlerDestroyedAndTheEventSystemMayGo) {
  Recorder* a = Box("A", {0, 0}, {100, 100});
  a->hook = [&](const std::string& e, Recorder::PED*) {
    if (e == "Down") engine::Destroy(a->GetGameObject());
  };
  Tap(At(0, 0));
  // The tap would go on to potential drag, up and click, but the object is destroyed in its down
  // handler and must get none of them.
  EXPECT_EQ(Take(), (Strings{"A:Down"}));
  Frame();
  EXPECT_EQ(GameObject::Find("A"), nullptr);

  Recorder* b = Box("B", {0, 0}, {100, 100});
  b->hook = [&](const std::string& e, Recorder::PED*) {
    if (e == "Down") engine::Destroy(EventSystem::Current()->GetGameObject());
  };
  Tap(At(0, 0));
  // The rest of the frame's input is dropped; the press ends with an up when the system goes.
  EXPECT_EQ(Take(), (Strings{"B:Down", "B:Up"}));
  // The hook has to go before the next tap, or it would destroy the new event system too.
  b->hook = nullptr;
  Frames(2);  // a new one is made for the canvas
  ASSERT_NE(EventSystem::Current(), nullptr);
  Tap(At(0, 0));
  EXPECT_EQ(Take(), (Strings{"B:Down", "B:PotentialDrag", "B:Up", "B:Click"}));
}

}  // namespace
}  // namespace ui_test
