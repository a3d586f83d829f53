// Widgets driven by injected pointers: button, toggle and toggle group, slider, scroll bar; the
// interactable rule with canvas groups, colour transitions and scene-bound listeners.

#include <cmath>

#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/persistent_event.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "tests/engine/ui/event_fixture.h"

namespace ui_test {

// A scene-bound listener's target.
class ClickSink : public engine::Component {
 public:
  int total = 0;
  void Add(int n) { total += n; }
};

namespace {

using engine::Vector2;
using engine::ui::Button;
using engine::ui::Slider;
using engine::ui::Toggle;
using engine::ui::ToggleGroup;

class WidgetTest : public EventTest {
 protected:
  template <class W>
  W* Widget(const char* name, Vector2 position, Vector2 size, engine::Transform* parent = nullptr) {
    Box(name, position, size, parent, false);
    return engine::GameObject::Find(name)->AddComponent<W>();
  }
};

TEST_F(WidgetTest, AButtonClicksOnlyWhileInteractableAndKeepsSceneBoundListeners) {
  auto* panel = Widget<engine::ui::Image>("Panel", {0, 0}, {400, 400});
  auto* button = Widget<Button>("Button", {0, 0}, {100, 50}, panel->GetTransform());
  auto* sink = engine::GameObject::Create("Sink")->AddComponent<ClickSink>();
  button->onClick.AddPersistentCall({sink, "Add", engine::PersistentArgument::Int, engine::Value(5)});
  int runtime = 0;
  button->onClick.AddListener([&] { ++runtime; });
  Frame();

  Tap(At(0, 0));
  EXPECT_EQ(runtime, 1);
  EXPECT_EQ(sink->total, 5);
  Tap(At(0, 40));  // outside the button: the panel takes it
  EXPECT_EQ(runtime, 1);

  button->SetInteractable(false);
  Tap(At(0, 0));
  button->SetInteractable(true);
  auto* group = panel->GetGameObject()->AddComponent<engine::ui::CanvasGroup>();
  group->SetInteractable(false);
  Tap(At(0, 0));
  EXPECT_EQ(runtime, 1);
  EXPECT_EQ(button->CurrentSelectionState(), engine::ui::SelectionState::Disabled);
  group->SetInteractable(true);
  Frame();
  EXPECT_EQ(button->CurrentSelectionState(), engine::ui::SelectionState::Highlighted);  // the pointer rests on it

  button->onClick.RemoveAllListeners();
  Tap(At(0, 0));
  EXPECT_EQ(runtime, 1);
  EXPECT_EQ(sink->total, 10);
}

TEST_F(WidgetTest, ColourTintsFollowTheStateOnTheGraphicsOwnColour) {
  auto* button = Widget<Button>("Button", {0, 0}, {100, 50});
  auto* image = button->GetComponent<engine::ui::Image>();
  image->SetColor({1, 0, 0, 1});
  Frame();
  engine::ui::ColorBlock colors;
  colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
  colors.fadeDuration = 0;  // tints at once
  button->SetColors(colors);
  Press(At(0, 0));
  EXPECT_EQ(button->CurrentSelectionState(), engine::ui::SelectionState::Pressed);
  EXPECT_NEAR(image->GetColor().r, 0.5f, 1e-5);
  EXPECT_NEAR(image->GetColor().g, 0.0f, 1e-5);
  Release(At(0, 0));
  EXPECT_EQ(button->CurrentSelectionState(), engine::ui::SelectionState::Selected);
  image->SetColor({0, 1, 0, 1});  // code sets a new colour: the tint applies to it
  button->SetInteractable(false);
  EXPECT_NEAR(image->GetColor().g, colors.disabledColor.g, 1e-5);
  EXPECT_NEAR(image->GetColor().a, colors.disabledColor.a, 1e-5);
}

TEST_F(WidgetTest, ATintFadesOverItsDurationInUnscaledTimeFromWhatIsShown) {
  auto* button = Widget<Button>("Button", {0, 0}, {100, 50});
  auto* image = button->GetComponent<engine::ui::Image>();
  engine::ui::ColorBlock colors;
  colors.highlightedColor = colors.selectedColor = {1, 1, 1, 1};
  colors.pressedColor = {0.2f, 0.2f, 0.2f, 1};
  colors.fadeDuration = 0.25f;
  button->SetColors(colors);
  Frame();
  engine::Time::SetTimeScale(0);  // paused game time does not hold the fade
  const double quarter = 0.125;   // half the fade
  engine::ui::InjectedPointers::Press(At(0, 0));
  Frame(quarter);
  EXPECT_EQ(button->CurrentSelectionState(), engine::ui::SelectionState::Pressed);
  EXPECT_NEAR(image->GetColor().r, 1.0f, 1e-5);  // the fade starts at the change
  Frame(quarter);
  EXPECT_NEAR(image->GetColor().r, 0.6f, 1e-5);
  EXPECT_NEAR(image->GetColor().a, 1.0f, 1e-5);
  // Released half-way: back from the colour shown, not from the pressed one.
  engine::ui::InjectedPointers::Release(At(0, 0));
  Frame(quarter);
  EXPECT_NEAR(image->GetColor().r, 0.6f, 1e-5);
  Frame(quarter);
  EXPECT_NEAR(image->GetColor().r, 0.8f, 1e-5);
  Frames(3, quarter);
  EXPECT_NEAR(image->GetColor().r, 1.0f, 1e-5);
  // Switched off and on, the state's tint shows at once.
  button->SetInteractable(false);
  button->SetEnabled(false);
  button->SetEnabled(true);
  EXPECT_NEAR(image->GetColor().a, colors.disabledColor.a, 1e-5);
  engine::Time::SetTimeScale(1);
}

// A row A B C, a slider D below B, E below C and off to the side, and F above B that takes no
// input; each case selects `from`, presses `key` and names where the selection is then.
TEST_F(WidgetTest, ArrowKeysMoveTheSelectionToTheNearestSelectableInTheirDirection) {
  auto* a = Widget<Button>("A", {-150, 0}, {100, 50});
  auto* b = Widget<Button>("B", {0, 0}, {100, 50});
  auto* c = Widget<Button>("C", {150, 0}, {100, 50});
  auto* d = Widget<Slider>("D", {0, -150}, {100, 30});
  auto* e = Widget<Button>("E", {160, -120}, {60, 30});
  auto* f = Widget<Button>("F", {0, 150}, {100, 50});
  f->SetInteractable(false);
  d->SetWholeNumbers(true);
  d->SetMaxValue(10);
  d->SetValue(5);
  Frame();
  using K = engine::KeyCode;
  struct Case {
    engine::ui::Selectable* from;
    K key;
    engine::ui::Selectable* to;
  };
  auto run = [&](const std::vector<Case>& cases) {
    for (const Case& k : cases) {
      k.from->Select();
      engine::Input::PostKey(k.key, true);
      engine::Input::PostKey(k.key, false);
      Frame();
      EXPECT_EQ(engine::ui::EventSystem::Current()->CurrentSelectedGameObject(), k.to->GetGameObject())
          << k.from->Name() << " " << static_cast<int>(k.key);
    }
  };
  run({{b, K::RightArrow, c}, {b, K::LeftArrow, a}, {a, K::LeftArrow, a}, {b, K::DownArrow, d}, {c, K::DownArrow, e},
       {b, K::UpArrow, b}, {d, K::UpArrow, b}, {d, K::RightArrow, d}, {e, K::LeftArrow, d}});
  EXPECT_EQ(d->GetValue(), 6);  // along the slider an arrow changes its value
  // Explicit targets, and a selectable that is never navigated to.
  a->SetNavigation(engine::ui::NavigationMode::Explicit);
  a->SetSelectOnRight(d);
  c->SetNavigation(engine::ui::NavigationMode::None);
  b->SetNavigation(engine::ui::NavigationMode::Vertical);
  run({{a, K::RightArrow, d}, {a, K::DownArrow, a}, {e, K::UpArrow, b}, {b, K::RightArrow, b}});
  b->SetNavigation(engine::ui::NavigationMode::Automatic);
  run({{b, K::RightArrow, e}});
}

TEST_F(WidgetTest, TogglesInAGroupAreExclusiveAndTheLastOneStaysOnUnlessSwitchOffIsAllowed) {
  auto* group = engine::ui::UiObject("Group", canvas_->GetTransform())->AddComponent<ToggleGroup>();
  Toggle* t[3];
  std::vector<std::string> changes;
  for (int i = 0; i < 3; ++i) {
    std::string name = std::to_string(i + 2);
    t[i] = Widget<Toggle>(name.c_str(), {-150.0f + 150 * i, 0}, {100, 100});
    t[i]->SetIsOnWithoutNotify(false);
    t[i]->SetGroup(group);
    t[i]->onValueChanged.AddListener([&changes, name](bool on) { changes.push_back(name + (on ? "+" : "-")); });
  }
  Frame();  // the group starts: one toggle must be on
  EXPECT_TRUE(t[0]->IsOn());
  EXPECT_EQ(changes, (std::vector<std::string>{"2+"}));
  changes.clear();

  Tap(At(150, 0));
  EXPECT_EQ(changes, (std::vector<std::string>{"2-", "4+"}));
  ASSERT_EQ(group->ActiveToggles().size(), 1u);
  EXPECT_EQ(group->ActiveToggles()[0], t[2]);
  changes.clear();
  Tap(At(150, 0));  // the last one on stays on, and nothing fires
  EXPECT_TRUE(t[2]->IsOn());
  EXPECT_TRUE(changes.empty());

  group->SetAllowSwitchOff(true);
  Tap(At(150, 0));
  EXPECT_FALSE(t[2]->IsOn());
  EXPECT_FALSE(group->AnyTogglesOn());
  EXPECT_EQ(changes, (std::vector<std::string>{"4-"}));

  // Outside a group a toggle just flips.
  auto* lone = Widget<Toggle>("Lone", {0, 200}, {50, 50});
  Frame();
  Tap(At(0, 200));
  EXPECT_FALSE(lone->IsOn());
  Tap(At(0, 200));
  EXPECT_TRUE(lone->IsOn());
}

TEST_F(WidgetTest, ASliderClampsRoundsFiresOnChangeOnlyAndFollowsThePointer) {
  auto* slider = Widget<Slider>("Slider", {0, 0}, {200, 20});
  auto* fill = Centered(slider->GetTransform(), "Fill", {0, 0}, {0, 0});
  slider->SetFillRect(fill);
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
  slider->SetMinValue(0);
  slider->SetMaxValue(10);
  slider->SetValue(4.4f);
  slider->SetValue(4.4f);
  slider->SetValue(99);
  EXPECT_EQ(values, (std::vector<float>{4.4f, 10.0f}));
  slider->SetWholeNumbers(true);
  slider->SetValue(3.6f);
  EXPECT_FLOAT_EQ(slider->GetValue(), 4.0f);
  EXPECT_NEAR(fill->AnchorMax().x, 0.4f, 1e-6);
  values.clear();
  Frame();

  Press(At(-50, 0));  // a quarter of the way: 2.5 rounds to even, 2
  EXPECT_FLOAT_EQ(slider->GetValue(), 2.0f);
  Move(At(52, 0));    // no drag threshold for sliders
  EXPECT_FLOAT_EQ(slider->GetValue(), 8.0f);
  Move(At(300, 0));
  EXPECT_FLOAT_EQ(slider->GetValue(), 10.0f);
  Release(At(300, 0));
  EXPECT_EQ(values, (std::vector<float>{2.0f, 8.0f, 10.0f}));
  slider->SetValueWithoutNotify(1);
  EXPECT_EQ(values.size(), 3u);
}

TEST_F(WidgetTest, AScrollbarsHandleFollowsItsValueAndADrag) {
  auto* bar = Widget<engine::ui::Scrollbar>("Bar", {0, 0}, {200, 20});
  auto* handle = MakeRect(bar->GetTransform(), "Handle", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  handle->GetGameObject()->AddComponent<engine::ui::Image>();
  bar->SetHandleRect(handle);
  bar->SetSize(0.5f);
  bar->SetValue(1);
  EXPECT_NEAR(handle->AnchorMin().x, 0.5f, 1e-6);
  bar->SetValue(0);
  Frame();
  float last = -1;
  bar->onValueChanged.AddListener([&](float v) { last = v; });
  Press(At(-50, 0));  // the handle's middle
  Move(At(0, 0));
  Move(At(50, 0));
  Release(At(50, 0));
  EXPECT_NEAR(last, 1.0f, 1e-4);
}


TEST_F(WidgetTest, AScrollViewFollowsDragsAndTheWheelWithinItsViewport) {
  auto* view = Widget<engine::ui::ScrollRect>("View", {0, 0}, {200, 200});
  auto* content = MakeRect(view->GetTransform(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 600});
  view->SetContent(content);
  view->SetHorizontal(false);
  view->SetMovementType(engine::ui::MovementType::Clamped);
  std::vector<Vector2> positions;
  view->onValueChanged.AddListener([&](Vector2 p) { positions.push_back(p); });
  Frame();
  EXPECT_NEAR(view->VerticalNormalizedPosition(), 1.0f, 1e-5);  // at the top
  Press(At(0, 0));
  Move(At(0, 20));   // the drag begins here
  Move(At(30, 120)); // 100 up; sideways is off
  Release(At(30, 120));
  EXPECT_NEAR(content->AnchoredPosition().y, 100, 1e-3);
  EXPECT_NEAR(content->AnchoredPosition().x, 0, 1e-3);
  EXPECT_NEAR(view->VerticalNormalizedPosition(), 0.75f, 1e-5);
  Press(At(0, 0));
  Move(At(0, 20));
  Move(At(0, 900));  // clamped: the content's bottom stays at the view's bottom
  Release(At(0, 900));
  EXPECT_NEAR(content->AnchoredPosition().y, 400, 1e-3);
  engine::ui::InjectedPointers::Scroll(At(0, 0), {0, 50});
  Frame();
  EXPECT_NEAR(content->AnchoredPosition().y, 350, 1e-3);
  view->SetVerticalNormalizedPosition(1);
  EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3);
  EXPECT_FALSE(positions.empty());
}

// A list 200 high in a view of 200 x 200, scrolled by its drags: inertia after a fling, the spring
// of the elastic movement, and the mouse wheel.
class ScrollViewTest : public WidgetTest {
 protected:
  ScrollViewTest() {
    view = Widget<engine::ui::ScrollRect>("View", {0, 0}, {200, 200});
    content = MakeRect(view->GetTransform(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 2000});
    view->SetContent(content);
    view->SetHorizontal(false);
    Frame();
  }
  float Y() const { return content->AnchoredPosition().y; }
  // A drag up by `step` a frame for `frames` frames (after the threshold), released in the last.
  void Fling(float step, int frames) {
    Press(At(0, -80));
    Move(At(0, -60));
    float y = -60;
    for (int i = 0; i < frames; ++i) Move(At(0, y += step));
    engine::ui::InjectedPointers::Release(At(0, y));
  }
  engine::ui::ScrollRect* view = nullptr;
  engine::ui::RectTransform* content = nullptr;
};

TEST_F(ScrollViewTest, WithInertiaAFlingGoesOnAndSlowsByTheDecelerationRate) {
  view->SetMovementType(engine::ui::MovementType::Clamped);
  view->SetInertia(true);
  Fling(10, 8);
  Frame();  // released: the content goes on
  const float released = Y();
  std::vector<float> steps;
  for (int i = 0; i < 4; ++i) {
    const float before = Y();
    Frame();
    steps.push_back(Y() - before);
  }
  EXPECT_GT(released, 80);
  ASSERT_GT(steps[0], 1);
  const float per_frame = std::pow(view->DecelerationRate(), 1.0f / 64);
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_NEAR(steps[i] / steps[i - 1], per_frame, 1e-3);
  Frames(64 * 6);  // it comes to rest
  const float rest = Y();
  Frame();
  EXPECT_EQ(Y(), rest);
  EXPECT_EQ(view->Velocity().y, 0);
  // A press stops a fling at once; without inertia the content stops when released.
  Fling(10, 8);
  Press(At(0, 0));
  const float held = Y();
  Frames(3);
  EXPECT_EQ(Y(), held);
  engine::ui::InjectedPointers::Release(At(0, 0));
  // A fling into the end stops there, its speed gone.
  content->SetAnchoredPosition({0, 1790});
  Fling(10, 8);
  Frames(2);
  EXPECT_NEAR(Y(), 1800, 1e-3);
  EXPECT_EQ(view->Velocity().y, 0);
  view->SetInertia(false);
  Fling(10, 8);
  Frame();
  const float stopped = Y();
  Frames(3);
  EXPECT_EQ(Y(), stopped);
}

TEST_F(ScrollViewTest, ElasticPullsPastTheEdgeWithResistanceAndSpringsBack) {
  view->SetMovementType(engine::ui::MovementType::Elastic);
  Press(At(0, 0));
  Move(At(0, -20));
  Move(At(0, -120));  // 100 past the top edge
  const float pulled = Y();
  EXPECT_NEAR(pulled, -(1 - 1 / (100 * 0.55f / 200 + 1)) * 200, 1e-3);
  Frames(3);
  EXPECT_EQ(Y(), pulled);  // held: no spring while dragged
  Release(At(0, -120));
  float last = Y();
  for (int i = 0; i < 64; ++i) {
    Frame();
    EXPECT_GE(Y(), last);  // straight back, never past the edge
    EXPECT_LE(Y(), 1e-3);
    last = Y();
  }
  EXPECT_NEAR(Y(), 0, 0.01);
  // Clamped, the same pull stops at the edge.
  view->SetMovementType(engine::ui::MovementType::Clamped);
  Press(At(0, 0));
  Move(At(0, -20));
  Move(At(0, -120));
  EXPECT_NEAR(Y(), 0, 1e-3);
  Release(At(0, -120));
}

TEST_F(ScrollViewTest, TheMouseWheelScrollsTheViewUnderTheMouse) {
  view->SetMovementType(engine::ui::MovementType::Clamped);
  view->SetScrollSensitivity(20);
  engine::Input::PostMouseMove(At(0, 0));
  Frame();
  engine::Input::PostMouseScroll({0, -3});  // towards the user: the list moves up
  Frame();
  EXPECT_NEAR(Y(), 60, 1e-3);
  Frame();
  EXPECT_NEAR(Y(), 60, 1e-3);  // a turn of the wheel counts in its frame only
  engine::Input::PostMouseScroll({0, 5});
  Frame();
  EXPECT_NEAR(Y(), 0, 1e-3);  // clamped at the top
  engine::Input::PostMouseMove(At(300, 0));  // outside the view
  engine::Input::PostMouseScroll({0, -3});
  Frame();
  EXPECT_NEAR(Y(), 0, 1e-3);
}

TEST_F(WidgetTest, AnInputFieldValidatesLimitsAndEndsItsEdit) {
  auto* field = Widget<engine::ui::InputField>("Field", {0, 0}, {200, 40});
  auto* label = engine::ui::UiObject("Label", field->GetTransform())->AddComponent<engine::ui::Text>();
  field->SetTextComponent(label);
  field->SetContentType(engine::ui::ContentType::IntegerNumber);
  field->SetCharacterLimit(4);
  std::vector<std::string> changes, ends;
  field->onValueChanged.AddListener([&](std::string t) { changes.push_back(t); });
  field->onEndEdit.AddListener([&](std::string t) { ends.push_back(t); });
  Frame();
  field->AppendText("12");  // not focused: ignored
  EXPECT_EQ(field->GetText(), "");
  Tap(At(0, 0));
  EXPECT_TRUE(field->IsFocused());
  field->AppendText("-1a2345");
  EXPECT_EQ(field->GetText(), "-123");
  EXPECT_EQ(label->GetText(), "-123");
  engine::Input::PostKey(engine::KeyCode::Backspace, true);
  Frame();
  EXPECT_EQ(field->GetText(), "-12");
  engine::Input::PostKey(engine::KeyCode::Return, true);
  Frame();
  EXPECT_FALSE(field->IsFocused());
  EXPECT_EQ(changes, (std::vector<std::string>{"-123", "-12"}));
  EXPECT_EQ(ends, (std::vector<std::string>{"-12"}));
  EXPECT_EQ(engine::ui::InputField::Validate(engine::ui::ContentType::DecimalNumber, "1.2.3x"), "1.23");
  field->SetContentType(engine::ui::ContentType::Password);
  EXPECT_EQ(label->GetText(), "***");
}

TEST_F(WidgetTest, AFocusedInputFieldTakesTypedTextAndKeepsTheArrows) {
  auto* field = Widget<engine::ui::InputField>("Field", {0, 0}, {200, 40});
  auto* other = Widget<Button>("Other", {300, 0}, {60, 40});
  field->SetContentType(engine::ui::ContentType::IntegerNumber);
  std::vector<std::string> ends;
  field->onEndEdit.AddListener([&](std::string t) { ends.push_back(t); });
  Frame();
  engine::Input::PostText("7");  // not focused: nobody types
  Frame();
  Tap(At(0, 0));
  engine::Input::PostText("4a");
  engine::Input::PostText("2\n");
  engine::Input::PostKey(engine::KeyCode::RightArrow, true);
  Frame();
  EXPECT_EQ(field->GetText(), "42");
  EXPECT_EQ(engine::ui::EventSystem::Current()->CurrentSelectedGameObject(), field->GetGameObject());
  engine::Input::PostKey(engine::KeyCode::RightArrow, false);
  engine::Input::PostKey(engine::KeyCode::Backspace, true);
  engine::Input::PostKey(engine::KeyCode::Return, true);
  Frame();
  EXPECT_EQ(field->GetText(), "4");
  EXPECT_EQ(ends, (std::vector<std::string>{"4"}));
  // The edit ended: the arrows move the selection again.
  engine::Input::PostKey(engine::KeyCode::RightArrow, true);
  Frame();
  EXPECT_EQ(engine::ui::EventSystem::Current()->CurrentSelectedGameObject(), other->GetGameObject());
}

TEST_F(WidgetTest, ADropdownKeepsItsValueWithinItsOptions) {
  auto* dd = Widget<engine::ui::Dropdown>("Drop", {0, 0}, {200, 40});
  auto* caption = engine::ui::UiObject("Caption", dd->GetTransform())->AddComponent<engine::ui::Text>();
  dd->SetCaptionText(caption);
  std::vector<int> values;
  dd->onValueChanged.AddListener([&](int v) { values.push_back(v); });
  dd->AddOptions({"Two", "Three", "Four"});
  EXPECT_EQ(caption->GetText(), "Two");
  dd->SetValue(2);
  dd->SetValue(9);
  dd->SetValue(-1);
  EXPECT_EQ(values, (std::vector<int>{2, 0}));
  EXPECT_EQ(caption->GetText(), "Two");
  dd->ClearOptions();
  EXPECT_EQ(caption->GetText(), "");
}

TEST_F(WidgetTest, SceneFilesBindWidgetEventsToRegisteredMethods) {
  std::string error;
  auto doc = engine::SceneDocument::Parse(R"({"objects": [
    {"id": 1, "name": "Sink", "components": [{"id": 2, "type": "Tests.ClickSink"}]},
    {"name": "Buttons", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
      {"name": "Ok", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [100, 50]}},
        {"type": "Image"},
        {"type": "Button", "fields": {"onClick": [{"target": {"ref": 2}, "method": "Add", "int": 3}]}}]},
      {"name": "Group", "components": [{"id": 5, "type": "RectTransform"}, {"id": 6, "type": "ToggleGroup"}]},
      {"name": "Sound", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [40, 40], "anchoredPosition": [200, 0]}},
        {"type": "Image"},
        {"type": "Toggle", "fields": {"isOn": false, "group": {"ref": 6}, "interactable": true}}]}]}]})",
                                          "menu.scene", &error);
  ASSERT_TRUE(doc) << error;
  doc->Build();
  Frame();
  Tap(At(0, 0));
  Tap(At(0, 0));
  auto* sink = engine::GameObject::Find("Sink")->GetComponent<ClickSink>();
  EXPECT_EQ(sink->total, 6);
  auto* toggle = engine::GameObject::Find("Buttons/Sound")->GetComponent<Toggle>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->Group(), engine::GameObject::Find("Buttons/Group")->GetComponent<ToggleGroup>());
  EXPECT_TRUE(toggle->IsOn());  // the group's only toggle is switched on when it starts
  EXPECT_TRUE(log_.Messages(engine::LogLevel::Warning).empty());
}

}  // namespace
}  // namespace ui_test

using ui_test::ClickSink;
ENGINE_REGISTER_CLASS(ClickSink, "Tests.ClickSink") {
  c.Base<engine::Component>().Factory();
  c.Method("Add", &ClickSink::Add);
}
