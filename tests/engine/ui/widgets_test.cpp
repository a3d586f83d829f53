// Widgets driven by injected pointers: button, toggle and toggle group, slider, scroll bar; the
// interactable rule with canvas groups, colour transitions and scene-bound listeners.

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
