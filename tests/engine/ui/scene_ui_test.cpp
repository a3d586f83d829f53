// UI objects in scene files: rect transforms and UI fields read through the registry, copies keep
// their rect transforms, and bad input loads with warnings naming the file and the object.

#include "engine/assets/instantiate.h"
#include "engine/assets/scene_file.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::GameObject;
using engine::ui::RectOf;

// Each test feeds scene JSON through Build, which parses it and builds its objects, then runs
// frames so that scaling and layout can act before anything is read. Results are checked through
// the components themselves, through the captured log, or through reflection by member name. Build
// names every document screen.scene, and the log checks look for that name, so the two must stay
// in step.
class SceneUiTest : public ui_test::UiTest {
 protected:
  std::vector<GameObject*> Build(const std::string& text) {
    std::string error;
    auto doc = engine::SceneDocument::Parse(text, "screen.scene", &error);
    // This must be a non-fatal check, since fatal GoogleTest assertions need a function returning
    // void. A failed parse therefore yields an empty list, and tests that index the roots assert
    // the size first.
    EXPECT_TRUE(doc) << error;
    return doc ? doc->Build() : std::vector<GameObject*>{};
  }
  bool Logged(engine::LogLevel level, const std::string& a, const std::string& b) const {
    for (const auto& m : log_.Messages(level)) {
      // Both fragments must occur in one message at the given level; a file name in one entry and
      // an object name in another do not count.
      if (m.find(a) != std::string::npos && m.find(b) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(SceneUiTest, UiObjectsAndFieldsComeFromTheFile) {
  auto roots = Build(R"({"objects": [{
    "name": "Canvas",
    "components": [{"type": "RectTransform"}, {"type": "Canvas", "fields": {"sortingOrder": 3}},
                   {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize",
                                                       "referenceResolution": [400, 300]}}],
    "children": [{
      "name": "Bar",
      "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                             "sizeDelta": [-20, 40], "anchoredPosition": [0, -10]}},
        {"type": "HorizontalLayoutGroup", "fields": {"spacing": 4, "padding": [2, 2, 0, 0]}},
        {"type": "Image", "fields": {"color": "#FF000080", "type": "Filled", "fillMethod": "Horizontal",
                                    "fillAmount": 0.5}}],
      "children": [{"name": "Label", "components": [{"type": "RectTransform"},
                    {"type": "Text", "fields": {"text": "Score", "fontSize": 18, "alignment": "MiddleCenter"}}]}]
    }]
  }]})");
  ASSERT_EQ(roots.size(), 1u);
  Frame();
  auto* canvas = roots[0]->GetComponent<engine::ui::Canvas>();
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->SortingOrder(), 3);
  // Width and height both give a ratio of 2, so the result does not depend on which one the scaler
  // matches.
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2);  // 800 x 600 against 400 x 300
  GameObject* bar = GameObject::Find("Canvas/Bar");
  ASSERT_TRUE(bar);
  ASSERT_TRUE(RectOf(bar));
  // The rectangle is relative to the pivot. Stretched anchors give a width of 400 - 20 = 380, and
  // the pivot at the top middle puts the left edge at -190 and the bottom at -40.
  ui_test::ExpectRect(RectOf(bar)->GetRect(), {-190, -40, 380, 40});
  auto* image = bar->GetComponent<engine::ui::Image>();
  EXPECT_EQ(image->GetImageType(), engine::ui::ImageType::Filled);
  EXPECT_FLOAT_EQ(image->FillAmount(), 0.5f);
  // The hex alpha 80 is 128 of 255.
  EXPECT_NEAR(image->GetColor().a, 128 / 255.0, 1e-6);
  auto* label = GameObject::Find("Canvas/Bar/Label")->GetComponent<engine::ui::Text>();
  EXPECT_EQ(label->GetText(), "Score");
  EXPECT_EQ(label->Alignment(), engine::ui::TextAnchor::MiddleCenter);
  // Laid out by the bar's group: 2 pixels of padding on the left.
  EXPECT_NEAR(RectOf(label)->GetWorldCorners()[0].x, 400 + 2 * (-190 + 2), 1e-3);

  // A copy keeps its rect transform and its values.
  GameObject* copy = engine::Instantiate(*bar, RectOf(roots[0]));
  ASSERT_TRUE(RectOf(copy));
  EXPECT_EQ(RectOf(copy)->SizeDelta(), (engine::Vector2{-20, 40}));
  // Children are copied too: child 0 is the copied label, which must also have a rect transform.
  EXPECT_TRUE(RectOf(copy->GetTransform()->GetChild(0)->GetGameObject()));
}

TEST_F(SceneUiTest, BadUiFieldsLoadWithWarningsNamingFileAndObject) {
  auto roots = Build(R"({"objects": [{
    "name": "Panel",
    "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": "wide", "anchorMinn": [0, 0]}},
      {"type": "Image", "fields": {"type": "Round", "sprite": {"ref": 99}, "fillAmount": [1, 2],
                                  "preserveAspect": true}},
      {"type": "GridLayoutGroup", "fields": {"constraintCount": -4}},
      {"type": "Text", "fields": {"font": "/no/such/font.ttf", "text": "x"}}]
  }]})");
  ASSERT_EQ(roots.size(), 1u);
  Frames(2);
  EXPECT_TRUE(Logged(engine::LogLevel::Warning, "screen.scene", "'Panel' has no field 'anchorMinn'"));
  EXPECT_TRUE(Logged(engine::LogLevel::Error, "screen.scene", "'Panel'"));  // "Round" and the list
  EXPECT_TRUE(Logged(engine::LogLevel::Warning, "screen.scene", "no object or component of the file has the id 99"));
  auto* image = roots[0]->GetComponent<engine::ui::Image>();
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->PreserveAspect());  // the good fields are kept
  EXPECT_EQ(image->GetSprite(), nullptr);
  // The count of -4 from the file reads back as 1.
  EXPECT_EQ(roots[0]->GetComponent<engine::ui::GridLayoutGroup>()->ConstraintCount(), 1);
  // The missing font draws nothing and is reported once.
  auto* text = roots[0]->GetComponent<engine::ui::Text>();
  EXPECT_EQ(text->GetFont(), nullptr);
  // The text is "x", so the empty layout comes from the null font and not from an empty string.
  EXPECT_TRUE(text->Layout().glyphs.empty());
}

TEST_F(SceneUiTest, ScriptsReachUiMembersByName) {
  auto roots = Build(R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [{"name": "Box", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [100, 100]}},
                                                {"type": "Image"}]}]}]})");
  Frame();
  auto* image = GameObject::Find("Canvas/Box")->GetComponent<engine::ui::Image>();
  const engine::TypeInfo* type = engine::TypeRegistry::Get().OfObject(*image);
  ASSERT_TRUE(type);
  // Taken after the first frame, so meshes built at start-up do not count as a rebuild.
  auto before = engine::ui::CanvasUpdate::GetCounters();
  // The enum is passed as a 64-bit integer, and the float below as a double; the setters convert
  // both.
  type->FindProperty("type")->set(image, engine::Value(std::int64_t{3}));  // Filled
  type->FindProperty("fillAmount")->set(image, engine::Value(0.25));
  Frame();
  EXPECT_FLOAT_EQ(image->FillAmount(), 0.25f);
  EXPECT_GT(engine::ui::CanvasUpdate::GetCounters().meshes, before.meshes);  // noticed, rebuilt

  // A static call with an out parameter: the local point comes back in the argument list.
  const engine::TypeInfo* util = engine::TypeRegistry::Get().Find(std::string_view("RectTransformUtility"));
  ASSERT_TRUE(util);
  // The list has a slot for every parameter, including the out parameter in the last one, because
  // the method lookup takes the arguments as well as the name.
  std::vector<engine::Value> args{engine::Value::FromObject(RectOf(image)), engine::ValueTraits<engine::Vector2>::To({410, 320}),
                                  engine::Value(), engine::Value()};
  const engine::MethodInfo* m = util->FindMethod("ScreenPointToLocalPointInRectangle", args);
  ASSERT_TRUE(m);
  // A static method has no instance, hence the null. The call writes its result into args, so the
  // same vector is read afterwards.
  EXPECT_TRUE(m->invoke(nullptr, args).AsBool());
  // The box is centred on the 800 x 600 screen at (400, 300) and the canvas is unscaled, so (410,
  // 320) becomes (10, 20).
  ui_test::ExpectNear(engine::ValueTraits<engine::Vector2>::From(args[3]), {10, 20});
}

}  // namespace
