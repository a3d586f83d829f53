/*
 * Exercises the way from JSON text to live objects, and the copying of such objects.
 * SceneDocument::Parse checks the text and gives a document or a reason; Build then creates the
 * objects, sets fields and resolves references, and Awake runs last. Widget carries fields of many
 * kinds and writes what it sees in Awake to g_awakes, which is how the tests observe that order.
 * The later tests reach the same machinery through the scene manager, through a prefab in a bundle
 * and through Instantiate on a live object.
 */
#include "engine/assets/scene_file.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/assets/asset_bundle.h"
#include "engine/assets/instantiate.h"
#include "engine/assets/prefab.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "tests/engine/assets/bundle_fixture.h"

namespace {

using namespace engine;
namespace fx = asset_fixtures;
namespace fs = std::filesystem;

enum class Mode { Portrait = 1, Landscape = 2 };

// Shared by all Widgets, so the fixture clears it for each test; a test that creates Widgets as
// setup clears it again before the step it measures.
std::vector<std::string> g_awakes;

// One field for each kind of value that a file can set: numbers, text, an enum, vectors, a color,
// containers, and references to objects, components and assets.
class Widget : public Component {
 public:
  int count = 0;
  float speed = 0;
  std::string title;
  Mode mode = Mode::Portrait;
  Vector3 offset;
  Color tint;
  std::vector<int> steps;
  std::map<std::string, int> limits;
  Ref<GameObject> panel;
  Ref<Widget> partner;
  Ref<Transform> anchor;
  Ref<Sprite> icon;
  std::vector<Ref<Object>> links;

  // Takes a snapshot at the moment of the call. A count of 0 or a partner of "none" here would
  // show that Awake ran before that field was set.
  void Awake() override {
    g_awakes.push_back(GetGameObject()->Name() + " count=" + std::to_string(count) +
                       " partner=" + (partner ? partner->GetGameObject()->Name() : std::string("none")));
  }
};

// A component the registry knows but cannot make: it is not copied.
class Unmakeable : public Component {};

}  // namespace

ENGINE_REGISTER_ENUM(Mode, "Tests.Scene.Mode") {
  e.Value("Portrait", Mode::Portrait);
  e.Value("Landscape", Mode::Landscape);
}

// The documents below name this type both in full and as plain "Widget", and both forms have to
// resolve.
ENGINE_REGISTER_CLASS(Widget, "Tests.Scene.Widget") {
  c.Base<engine::Component>().Factory();
  c.Field("count", &Widget::count);
  c.Field("speed", &Widget::speed);
  c.Field("title", &Widget::title);
  c.Field("mode", &Widget::mode);
  c.Field("offset", &Widget::offset);
  c.Field("tint", &Widget::tint);
  c.Field("steps", &Widget::steps);
  c.Field("limits", &Widget::limits);
  c.Field("panel", &Widget::panel);
  c.Field("partner", &Widget::partner);
  c.Field("anchor", &Widget::anchor);
  c.Field("icon", &Widget::icon);
  c.Field("links", &Widget::links);
}

// There is no Factory() call, so the type is known by name but cannot be constructed from it.
ENGINE_REGISTER_CLASS(Unmakeable, "Tests.Scene.Unmakeable") { c.Base<engine::Component>(); }

namespace {

// The first Widget refers to ids 3 and 4, which appear only further down, so references cannot be
// resolved in a single pass over the text. The second Widget and "Hidden" have no id, which is
// allowed because nothing refers to them.
const char* kDocument = R"({
  "version": 1,
  "objects": [
    { "id": 1, "name": "A", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 0, 90], "scale": [2, 2],
      "components": [
        { "id": 2, "type": "Tests.Scene.Widget", "fields": {
            "count": 3, "speed": 1.5, "title": "hello", "mode": "Landscape", "offset": [4, 5, 6],
            "tint": "#ff800080", "steps": [1, 2, 3], "limits": {"min": 1, "max": 9},
            "partner": {"ref": 4}, "panel": {"ref": 4}, "anchor": {"ref": 3},
            "links": [{"ref": 1}, {"ref": 4}] } },
        { "type": "Widget", "enabled": false, "fields": {"count": 7} }
      ],
      "children": [
        { "id": 3, "name": "B", "active": true,
          "components": [ { "id": 4, "type": "Tests.Scene.Widget", "fields": {"count": 5} } ] },
        { "name": "Hidden", "active": false, "components": [ { "type": "Widget" } ] }
      ] },
    { "name": "Second" }
  ]
})";

// Builds on the bundle fixture, since one test needs a packed bundle. The destructor restores the
// global root, which the asset test changes.
class SceneFileTest : public fx::BundleTest {
 protected:
  SceneFileTest() { g_awakes.clear(); }
  ~SceneFileTest() override { Resources::SetRoot("data/resources/"); }
};

TEST_F(SceneFileTest, BuildsEverythingBeforeTheFirstAwake) {
  std::string error;
  auto doc = SceneDocument::Parse(kDocument, "test.scene", &error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->RootCount(), 2u);
  std::vector<GameObject*> roots = doc->Build();
  ASSERT_EQ(roots.size(), 2u);
  GameObject* a = roots[0];
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(a->Tag(), "Player");
  EXPECT_EQ(roots[1]->Name(), "Second");
  Transform* t = a->GetTransform();
  EXPECT_EQ(t->LocalPosition(), (Vector3{1, 2, 3}));
  // Compared approximately, because the angles do not have to come back from the stored rotation
  // bit for bit.
  EXPECT_TRUE(Approximately(t->LocalEulerAngles(), Vector3{0, 0, 90}));
  // The file gives two numbers for the scale, and z stays at 1.
  EXPECT_EQ(t->LocalScale(), (Vector3{2, 2, 1}));
  ASSERT_EQ(t->ChildCount(), 2);
  GameObject* b = t->GetChild(0)->GetGameObject();
  GameObject* hidden = t->GetChild(1)->GetGameObject();
  EXPECT_FALSE(hidden->ActiveSelf());

  // Both Widgets sit on the same object and come back in file order: index 0 is the one with id 2,
  // index 1 the disabled one.
  std::vector<Widget*> widgets = a->GetComponents<Widget>();
  ASSERT_EQ(widgets.size(), 2u);
  Widget* w = widgets[0];
  Widget* bw = b->GetComponent<Widget>();
  EXPECT_EQ(w->count, 3);
  EXPECT_FLOAT_EQ(w->speed, 1.5f);
  EXPECT_EQ(w->title, "hello");
  EXPECT_EQ(w->mode, Mode::Landscape);
  EXPECT_EQ(w->offset, (Vector3{4, 5, 6}));
  // "#ff800080" reads as red, green, blue, alpha: green and alpha are both 0x80, or 128 of 255,
  // about 0.502.
  EXPECT_NEAR(w->tint.g, 128 / 255.0f, 1e-6);
  EXPECT_NEAR(w->tint.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(w->steps, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(w->limits, (std::map<std::string, int>{{"max", 9}, {"min", 1}}));
  // Id 4 is a Widget, which fits this field directly. The next two fields take an id of another
  // kind and convert it.
  EXPECT_EQ(w->partner.Get(), bw);
  EXPECT_EQ(w->panel.Get(), b) << "a component id given to a game-object field names its object";
  EXPECT_EQ(w->anchor.Get(), b->GetTransform()) << "an object id given to a transform field names its transform";
  // These fields accept any Object, so nothing is converted: id 1 stays the game object and id 4
  // stays the component.
  ASSERT_EQ(w->links.size(), 2u);
  EXPECT_EQ(w->links[0].Get(), a);
  EXPECT_EQ(w->links[1].Get(), bw);
  EXPECT_FALSE(widgets[1]->Enabled());
  EXPECT_EQ(widgets[1]->count, 7);

  // Awake ran once for every active component, in creation order, with every field already set.
  EXPECT_EQ(g_awakes, (std::vector<std::string>{"A count=3 partner=B", "A count=7 partner=none", "B count=5 partner=none"}));
  // "Hidden" is inactive when built, so its Awake waits until now. Its file entry sets no fields,
  // hence the count of 0.
  hidden->SetActive(true);
  EXPECT_EQ(g_awakes.back(), "Hidden count=0 partner=none");
}

TEST_F(SceneFileTest, AssetReferencesResolveByPath) {
  Resources::SetRoot((dir_.Path() / "res").string());
  fx::WritePng(dir_.Path() / "res/Icon/star.png", 8, 8);
  // The "icon" field implies Sprite by its own type. "links" takes any Object, so the entry has to
  // name Texture2D, or the same path could mean either.
  auto doc = SceneDocument::Parse(R"({"objects": [{"name": "A", "components": [{"type": "Widget", "fields": {
      "icon": {"asset": "Icon/star"}, "links": [{"asset": "Icon/star", "type": "Texture2D"}]}}]},
      {"name": "B", "components": [{"type": "Widget", "fields": {"icon": {"asset": "Icon/none"}}}]}]})",
                                  "assets.scene");
  ASSERT_TRUE(doc);
  auto roots = doc->Build();
  Widget* w = roots[0]->GetComponent<Widget>();
  ASSERT_TRUE(w->icon);
  // The same pointer as a direct load: the scene shares the loaded asset and does not make its
  // own.
  EXPECT_EQ(w->icon.Get(), Resources::Load<Sprite>("Icon/star"));
  ASSERT_EQ(w->links.size(), 1u);
  EXPECT_EQ(w->links[0].Get(), Resources::Load<Texture2D>("Icon/star"));
  // An asset that cannot be found leaves the reference empty with a warning, and the component is
  // still built.
  EXPECT_FALSE(roots[1]->GetComponent<Widget>()->icon);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "'Icon/none'"));
}

TEST_F(SceneFileTest, ProblemsWithPartsAreLoggedAndSkipped) {
  // Four separate problems: an unknown component type, a value of the wrong type, an unknown field
  // and an unknown enum name. None of them fails the parse or stops "B" from being built.
  auto doc = SceneDocument::Parse(R"({"objects": [{"name": "A", "components": [
      {"type": "NoSuchComponent"},
      {"type": "Widget", "fields": {"count": "three", "title": "kept", "colour": 1, "mode": "Sideways"}}]},
      {"name": "B"}]})",
                                  "broken.scene");
  ASSERT_TRUE(doc);
  auto roots = doc->Build();
  ASSERT_EQ(roots.size(), 2u);
  Widget* w = roots[0]->GetComponent<Widget>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->title, "kept");
  // A value that cannot be converted leaves the field at its initial value, and "title", which
  // comes after it, is still set.
  EXPECT_EQ(w->count, 0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "'NoSuchComponent'"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "field 'count'"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "'Sideways'"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "no field 'colour'"));
}

// Faults in the structure refuse the whole document, unlike the faults in single parts above. The
// reason should lead to the place, as in "objects[0].children[0]", so each case checks for a piece
// of the message.
TEST_F(SceneFileTest, MalformedDocumentsAreRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"{", "not valid JSON"},
      {"[]", "not a JSON object"},
      {R"({"things": []})", "unknown entry \"things\""},
      {R"({"objects": {}})", "\"objects\""},
      {R"({"objects": [{"name": "A", "chidren": []}]})", "objects[0]: unknown entry \"chidren\""},
      {R"({"objects": [{"id": 1}, {"id": 1}]})", "the id 1 is used twice"},
      {R"({"objects": [{"components": [{"fields": {}}]}]})", "objects[0].components[0]: a component needs \"type\""},
      {R"({"objects": [{"position": [1]}]})", "objects[0].position"},
      {R"({"objects": [{"children": [{"active": 1}]}]})", "objects[0].children[0]: \"active\""},
      {R"({"version": 2, "objects": []})", "version"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, so a reason left by an earlier one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(SceneDocument::Parse(c.text, "x", &error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

// Deep documents are refused with a reason, never read recursively to the end of the stack.
TEST_F(SceneFileTest, DeeplyNestedDocumentsAreRefused) {
  auto repeat = [](std::string_view part, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += part;
    return out;
  };
  const int n = 20000;
  // The brackets balance, so it is the depth that refuses this text and not its syntax. The same
  // holds for the nested arrays in the next one.
  const std::string deep_children =
      R"({"objects":[)" + repeat(R"({"children":[)", n) + "{}" + repeat("]}", n) + "]}";
  // Widget has no field "v", but that does not matter: the depth is refused while parsing, before
  // Build would look up fields.
  const std::string deep_field = R"({"objects":[{"components":[{"type":"Widget","fields":{"v":)" + repeat("[", n) +
                                 repeat("]", n) + "}}]}]}";
  for (const std::string& text : {deep_children, deep_field}) {
    std::string error;
    EXPECT_FALSE(SceneDocument::Parse(text, "x", &error));
    EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
  }
  // A document of ordinary depth still reads.
  EXPECT_TRUE(SceneDocument::Parse(R"({"objects":[)" + repeat(R"({"children":[)", 50) + "{}" + repeat("]}", 50) + "]}", "x"));
}

TEST_F(SceneFileTest, BuildListEntriesWithAFileLoad) {
  fs::path scene = dir_.Path() / "main.scene";
  fx::WriteFile(scene, kDocument);
  // Has to come before the load, since this is what lets a build list entry with a file path be
  // read.
  InstallSceneFileLoader();
  SceneManager::SetBuildList({{"Main", scene.string(), {}}, {"Gone", (dir_.Path() / "none.scene").string(), {}}});
  // Loads at once, so the objects can be looked up on the next line without running a frame.
  SceneManager::LoadSceneNow(0);
  GameObject* a = GameObject::Find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetScene(), SceneManager::GetActiveScene());
  EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "Main");
  // Two Widgets on "A" and one on "B"; the one on the inactive "Hidden" has not woken.
  EXPECT_EQ(g_awakes.size(), 3u);

  // This form takes effect during the next frame. The old scene is gone afterwards even though the
  // new file cannot be read.
  SceneManager::LoadScene(1);
  Frame();
  EXPECT_EQ(GameObject::Find("A"), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Cannot load the scene file"));
}

TEST_F(SceneFileTest, PrefabsFromABundleInstantiateWithTheirAssets) {
  fx::WritePng(Src("bg.png"), 16, 16);
  fx::WriteFile(Src("PopCommon.prefab"), R"({"objects": [{"id": 1, "name": "PopCommon", "position": [5, 0, 0],
      "components": [{"type": "Widget", "fields": {"icon": {"asset": "Assets/ResourcesAb/Icon/bg"}, "panel": {"ref": 2}}}],
      "children": [{"id": 2, "name": "Panel"}]}]})");
  // Build() here is the fixture's and gives the path of the packed bundle, so the source files
  // above must be written first.
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);
  auto* prefab = bundle->LoadAsset<Prefab>("PopCommon.prefab");
  ASSERT_NE(prefab, nullptr);
  GameObject* parent = GameObject::Create("Canvas");
  // A parent away from the origin separates local from world values: the copy must keep the local
  // x of 5, although its world x is 105.
  parent->GetTransform()->SetLocalPosition({100, 0, 0});

  GameObject* one = Instantiate(*prefab, parent->GetTransform());
  // A second copy from the same prefab: each "panel" must point at the child of its own copy, not
  // at one shared by both.
  GameObject* two = Instantiate(*prefab);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->Name(), "PopCommon(Clone)");
  EXPECT_EQ(g_awakes.front(), "PopCommon(Clone) count=0 partner=none") << "Awake sees the copy's name";
  EXPECT_EQ(one->GetTransform()->Parent(), parent->GetTransform());
  EXPECT_EQ(one->GetTransform()->LocalPosition(), (Vector3{5, 0, 0}));
  EXPECT_EQ(two->GetTransform()->Parent(), nullptr);
  Widget* w1 = one->GetComponent<Widget>();
  Widget* w2 = two->GetComponent<Widget>();
  EXPECT_EQ(w1->icon.Get(), bundle->LoadAsset<Sprite>("bg")) << "looked up in the prefab's bundle by name";
  EXPECT_EQ(w1->panel.Get(), one->GetTransform()->GetChild(0)->GetGameObject());
  EXPECT_EQ(w2->panel.Get(), two->GetTransform()->GetChild(0)->GetGameObject());

  // Destroys the assets loaded from the bundle too. The copies themselves stay, so w1 can still be
  // read while its icon has gone empty.
  bundle->Unload(true);
  EXPECT_FALSE(w1->icon) << "the sprite went with its bundle";
}

TEST_F(SceneFileTest, InstantiateCopiesALiveObjectAndRemapsInnerReferences) {
  GameObject* outside = GameObject::Create("Outside");
  GameObject* original = GameObject::Create("Card");
  original->GetTransform()->SetLocalPosition({1, 2, 3});
  GameObject* face = GameObject::Create("Face");
  // The order of the SetParent calls fixes the child order: Face is child 0 and Back is child 1,
  // and the copy has to keep that.
  face->GetTransform()->SetParent(original->GetTransform(), false);
  GameObject* back = GameObject::Create("Back");
  back->GetTransform()->SetParent(original->GetTransform(), false);
  back->SetActive(false);
  auto* w = original->AddComponent<Widget>();
  auto* face_widget = face->AddComponent<Widget>();
  w->count = 42;
  w->title = "ace";
  w->mode = Mode::Landscape;
  w->steps = {4, 5};
  // These two point inside the tree being copied and must be redirected to the copy's own parts;
  // the anchor points outside it and must stay as it is. "links" holds one of each.
  w->panel = face;
  w->partner = face_widget;
  w->anchor = outside->GetTransform();
  w->links = {Ref<Object>(face), Ref<Object>(outside)};
  face_widget->SetEnabled(false);
  original->AddComponent<Unmakeable>();
  // The original Widgets woke in AddComponent, before their fields were set. Without this, front()
  // below would be one of their entries.
  g_awakes.clear();

  // The copy goes under the object it is copied from, so a walk that picked up new children while
  // copying would meet its own output.
  GameObject* copy = Instantiate(*original, original->GetTransform());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Card(Clone)");
  EXPECT_EQ(copy->GetTransform()->Parent(), original->GetTransform());
  EXPECT_EQ(copy->GetTransform()->LocalPosition(), (Vector3{1, 2, 3}));
  ASSERT_EQ(copy->GetTransform()->ChildCount(), 2) << "the copy under the original is not copied again";
  GameObject* copy_face = copy->GetTransform()->GetChild(0)->GetGameObject();
  GameObject* copy_back = copy->GetTransform()->GetChild(1)->GetGameObject();
  EXPECT_EQ(copy_face->Name(), "Face");
  EXPECT_FALSE(copy_back->ActiveSelf());

  Widget* cw = copy->GetComponent<Widget>();
  ASSERT_NE(cw, nullptr);
  EXPECT_NE(cw, w);
  EXPECT_EQ(cw->count, 42);
  EXPECT_EQ(cw->title, "ace");
  EXPECT_EQ(cw->mode, Mode::Landscape);
  EXPECT_EQ(cw->steps, (std::vector<int>{4, 5}));
  EXPECT_EQ(cw->panel.Get(), copy_face);
  EXPECT_EQ(cw->partner.Get(), copy_face->GetComponent<Widget>());
  EXPECT_EQ(cw->anchor.Get(), outside->GetTransform()) << "references outside the original are kept";
  ASSERT_EQ(cw->links.size(), 2u);
  EXPECT_EQ(cw->links[0].Get(), copy_face);
  EXPECT_EQ(cw->links[1].Get(), outside);
  EXPECT_FALSE(copy_face->GetComponent<Widget>()->Enabled());
  // A type without a factory is left out with an error, and the rest of the object is still
  // copied.
  EXPECT_EQ(copy->GetComponent<Unmakeable>(), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "is not registered with a factory"));
  // Awake of the copy saw its remapped fields.
  EXPECT_EQ(g_awakes.front(), "Card(Clone) count=42 partner=Face");

  EXPECT_EQ(w->partner.Get(), face_widget) << "the original is untouched";
}

}  // namespace
