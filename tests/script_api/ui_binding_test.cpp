// Binders and panels, localised texts and sorting depth: the tables a panel fills and clears,
// bindings that move between tables, destroyed binders, language switches, and the canvas or
// renderers a depth component sets.

#include <gtest/gtest.h>

#include "engine/anim/particle_system.h"
#include "engine/assets/scene_file.h"
#include "engine/core/log.h"
#include "engine/lua/lua_env.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "script_api/localize.h"
#include "script_api/ui_binder.h"
#include "script_api/ui_depth.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::Value;
using engine::lua::LuaTable;
using engine::ui::Button;
using engine::ui::UiObject;

// Covers how binders publish components into Lua tables, how label texts follow the language, and
// how a depth component sets sorting orders. Binding and language switches act at once, so those
// results are read straight after the call. Start-up work, such as the first localised text or the
// first sorting order, and destruction are read after Frame(). The localisation function and the
// list of switch handlers are static state shared by the whole process, so a test has to count the
// handlers it adds.
class UiBindingTest : public testing_support::EngineTest {
 protected:
  // The function set by a test may capture that test's locals by reference, and being static it
  // would outlive them. Clearing it here keeps later tests from calling into a finished one.
  ~UiBindingTest() override { LocalizeText::LocalizeFunc = {}; }

  // Sets by hand the two fields a prefab would fill in: the key in the Lua table and the component
  // published under it. B is named by the caller and T follows from the argument.
  template <class B, class T>
  B* AddBinder(GameObject* go, const std::string& id, T* component) {
    B* b = go->AddComponent<B>();
    b->bindID = id;
    b->bindUI = engine::Ref(component);
    return b;
  }
  static engine::Object* Entry(const LuaTable& t, const char* key) { return t.Get(key).AsObject(); }
  // Lua makes no difference between a key set to nil and one never set, so this covers both.
  static bool Empty(const LuaTable& t, const char* key) { return t.Get(key).IsNil(); }

  engine::lua::LuaEnv env_;
};

TEST_F(UiBindingTest, APanelPublishesItsBindersAndUnbindClearsThem) {
  GameObject* panel = UiObject("Panel");
  auto* ui = panel->AddComponent<UIPanel>();
  GameObject* a = UiObject("A", panel->GetTransform());
  GameObject* b = UiObject("B", a->GetTransform());
  GameObject* hidden = UiObject("Hidden", panel->GetTransform());
  hidden->SetActive(false);
  auto* btnA = a->AddComponent<Button>();
  auto* btnB = b->AddComponent<Button>();
  auto* label = hidden->AddComponent<engine::ui::Text>();
  AddBinder<UIButtonBinder>(a, "A", btnA);
  AddBinder<UIButtonBinder>(b, "B", btnB);
  AddBinder<UITextBinder>(hidden, "Label", label);  // an inactive object is bound as well
  AddBinder<UIRectTransformBinder>(panel, "Rect", engine::ui::RectOf(panel));

  LuaTable t = env_.NewTable();
  ui->BindLua(t);
  EXPECT_EQ(Entry(t, "A"), btnA);
  EXPECT_EQ(Entry(t, "B"), btnB);
  EXPECT_EQ(Entry(t, "Label"), label);
  EXPECT_EQ(Entry(t, "Rect"), engine::ui::RectOf(panel));
  EXPECT_EQ(ui->GetBindTable(), t);
  // The panel collects the binder on itself, those on nested objects (B sits under A) and the one
  // on the inactive object.
  ASSERT_EQ(ui->binders.size(), 4u);
  EXPECT_EQ(ui->binders[0]->GetGameObject(), panel);  // the engine's order: the panel, then depth first

  ui->UnBindLua();
  for (const char* key : {"A", "B", "Label", "Rect"}) EXPECT_TRUE(Empty(t, key)) << key;
  EXPECT_FALSE(ui->GetBindTable().Valid());
  // A default-made LuaTable refers to no table and is refused. Scripts meet the same refusal as an
  // error when they pass nil.
  EXPECT_THROW(ui->BindLua(LuaTable()), std::invalid_argument);
}

TEST_F(UiBindingTest, BindersPlacedInADocumentPublishWhatTheyReferTo) {
  // References go by id and may point to components as well as objects: 3 is the Text and 5 the
  // Button. The binder for "Title" comes before the object holding component 3, so a reference can
  // only be resolved once the later objects are known.
  constexpr const char* kPanel = R"({"version": 1, "objects": [
    {"id": 1, "name": "Shop", "components": [{"type": "RectTransform"}, {"type": "UIPanel"},
        {"type": "UITextBinder", "fields": {"bindID": "Title", "bindUI": {"ref": 3}}}],
     "children": [
       {"id": 2, "name": "Title", "components": [{"type": "RectTransform"}, {"id": 3, "type": "Text"}]},
       {"id": 4, "name": "Buy", "active": false, "components": [{"type": "RectTransform"}, {"id": 5, "type": "Button"},
           {"type": "UIButtonBinder", "fields": {"bindID": "Buy", "bindUI": {"ref": 5}}}]}]}]})";
  std::string error;
  auto doc = engine::SceneDocument::Parse(kPanel, "panel.prefab", &error);
  ASSERT_TRUE(doc) << error;
  GameObject* shop = doc->Build().at(0);
  LuaTable t = env_.NewTable();
  shop->GetComponent<UIPanel>()->BindLua(t);
  EXPECT_EQ(Entry(t, "Title"), shop->GetTransform()->Find("Title")->GetGameObject()->GetComponent<engine::ui::Text>());
  EXPECT_EQ(Entry(t, "Buy"), shop->GetTransform()->Find("Buy")->GetGameObject()->GetComponent<Button>());
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning), 0u);
}

TEST_F(UiBindingTest, ASecondTableLeavesTheFirstItsEntriesAndOnlyItIsCleared) {
  GameObject* panel = UiObject("Panel");
  auto* ui = panel->AddComponent<UIPanel>();
  auto* btn = panel->AddComponent<Button>();
  auto* binder = AddBinder<UIButtonBinder>(panel, "Ok", btn);
  LuaTable t1 = env_.NewTable(), t2 = env_.NewTable(), t3 = env_.NewTable();

  ui->BindLua(t1);
  ui->BindLua(t2);
  EXPECT_EQ(Entry(t1, "Ok"), btn);
  EXPECT_EQ(Entry(t2, "Ok"), btn);
  // The panel remembers only the table it was bound to last. After t1 and then t2, unbinding
  // clears "Ok" in t2 and leaves t1 as it was.
  ui->UnBindLua();
  EXPECT_EQ(Entry(t1, "Ok"), btn);
  EXPECT_TRUE(Empty(t2, "Ok"));

  // A binder can also be used without its panel. It too tracks one table: ReBind moves it from t1
  // to t3, and UnBind then clears t3 alone.
  binder->Bind(t1);
  binder->ReBind(t3);  // t1 keeps its entry
  EXPECT_EQ(Entry(t1, "Ok"), btn);
  EXPECT_EQ(Entry(t3, "Ok"), btn);
  binder->UnBind();
  EXPECT_TRUE(Empty(t3, "Ok"));
  EXPECT_EQ(Entry(t1, "Ok"), btn);
  binder->UnBind();  // unbound: nothing
}

TEST_F(UiBindingTest, DestroyedBindersAndPanelsClearTheirEntries) {
  GameObject* panel = UiObject("Panel");
  auto* ui = panel->AddComponent<UIPanel>();
  GameObject* child = UiObject("Child", panel->GetTransform());
  GameObject* sleeping = UiObject("Sleeping", panel->GetTransform());
  sleeping->SetActive(false);  // never woke: no OnDestroy, the binder still clears its key
  AddBinder<UIButtonBinder>(child, "Child", child->AddComponent<Button>());
  AddBinder<UITransformBinder>(sleeping, "Sleeping", sleeping->GetTransform());
  AddBinder<UIButtonBinder>(panel, "Own", panel->AddComponent<Button>());
  LuaTable t = env_.NewTable();
  ui->BindLua(t);

  // The children go first while the panel lives on, which shows that each binder clears its own
  // key without the panel being unbound.
  engine::Destroy(child);
  engine::Destroy(sleeping);
  Frame();
  EXPECT_TRUE(Empty(t, "Child"));
  EXPECT_TRUE(Empty(t, "Sleeping"));
  // This binder still exists, so its entry must survive the loss of the other two.
  EXPECT_NE(Entry(t, "Own"), nullptr);

  engine::Destroy(panel);
  Frame();
  EXPECT_TRUE(Empty(t, "Own"));
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

TEST_F(UiBindingTest, LocalisedTextsFollowTheFunctionAndLanguageSwitches) {
  std::string lang = "en";
  // `lang` is captured by reference, so changing it later alters the result without setting the
  // function again.
  LocalizeText::LocalizeFunc = [&lang](std::string key) { return lang + ":" + key; };
  GameObject* go = UiObject("Title");
  auto* text = go->AddComponent<engine::ui::Text>();
  text->SetText("editor");
  GameObject* other = UiObject("Other");
  auto* otherText = other->AddComponent<engine::ui::Text>();
  otherText->SetText("editor");
  auto* lt = go->AddComponent<LocalizeText>();
  lt->LocalizeKey = "title";
  auto* noKey = other->AddComponent<LocalizeText>();  // an empty key keeps the editor's text
  GameObject* bare = UiObject("Bare");
  bare->AddComponent<LocalizeText>()->LocalizeKey = "x";  // no label: nothing happens
  int scripted = 0;
  LanguageSwitchHandler mine = [&scripted] { ++scripted; };
  // The returned handler compares equal to the one passed in, so a caller can use either to remove
  // it.
  EXPECT_EQ(LocalizeManager::RegLanguageSwitchHandler(mine), mine);
  Frame();
  EXPECT_EQ(text->GetText(), "en:title");
  EXPECT_EQ(otherText->GetText(), "editor");
  // Three LocalizeText components and `mine`. The one with an empty key and the one without a
  // label register too, although they change no text.
  EXPECT_EQ(LocalizeManager::HandlerCount(), 4u);

  lang = "fr";
  LocalizeManager::SwitchLanguage();
  // The switch runs the handlers directly, so no frame is needed before reading the text.
  EXPECT_EQ(text->GetText(), "fr:title");
  EXPECT_EQ(scripted, 1);

  // Destroying the object takes its LocalizeText along, while the next line destroys just the
  // component. With `mine` removed as well, the count falls from 4 to 1, and the one left belongs
  // to "Bare".
  engine::Destroy(go);
  engine::Destroy(noKey);
  LocalizeManager::RemoveLanguageSwitchHandler(mine);
  Frame();
  EXPECT_EQ(LocalizeManager::HandlerCount(), 1u);
  LocalizeManager::SwitchLanguage();  // no handler of the destroyed text runs
  EXPECT_EQ(scripted, 1);
  EXPECT_EQ(LocalizeManager::Instance(), LocalizeManager::Instance());
}

TEST_F(UiBindingTest, AHandlerThatThrowsDoesNotStopTheOthers) {
  int ran = 0;
  // Registered before the counting handler, so that `ran` reaching 1 proves the loop went on after
  // the exception.
  LocalizeManager::RegLanguageSwitchHandler([] { throw std::runtime_error("broken handler"); });
  LocalizeManager::RegLanguageSwitchHandler([&ran] { ++ran; });
  LocalizeManager::SwitchLanguage();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Exception, "broken handler") ||
              log_.Contains(engine::LogLevel::Error, "broken handler"));
  Restart();
  EXPECT_EQ(LocalizeManager::HandlerCount(), 0u);  // each run starts with none
}

TEST_F(UiBindingTest, DepthUsesTheObjectsCanvasOrMakesOneWithARayCaster) {
  GameObject* owned = UiObject("Owned");
  auto* existing = owned->AddComponent<engine::ui::Canvas>();
  auto* d1 = owned->AddComponent<UIDepth>();
  // Set after AddComponent and still honoured, because the order is applied only in the frame
  // below.
  d1->order = 7;
  GameObject* bare = UiObject("Bare");
  auto* d2 = bare->AddComponent<UIDepth>();
  d2->order = 3;
  Frame();
  // An existing canvas is adopted and gets no ray caster. The object without one receives both, as
  // the checks on d2 show.
  EXPECT_EQ(d1->canvas.Get(), existing);
  EXPECT_EQ(d1->CanvasRaycast(), nullptr);
  EXPECT_TRUE(existing->OverrideSorting());
  EXPECT_EQ(existing->OwnSortingOrder(), 7);
  ASSERT_NE(d2->canvas.Get(), nullptr);
  EXPECT_NE(d2->CanvasRaycast(), nullptr);
  EXPECT_EQ(d2->canvas->OwnSortingOrder(), 3);

  d1->SetOrder(5);  // the canvas changes, `order` does not
  EXPECT_EQ(existing->OwnSortingOrder(), 5);
  EXPECT_EQ(d1->order, 7);

  // Clear() removes the canvas, the ray caster if one was made, and the UIDepth component itself.
  // The removal is checked after the next frame.
  d1->Clear();
  d2->Clear();
  Frame();
  EXPECT_EQ(owned->GetComponent<engine::ui::Canvas>(), nullptr);  // the canvas it found goes too
  EXPECT_EQ(owned->GetComponent<UIDepth>(), nullptr);
  EXPECT_EQ(bare->GetComponent<engine::ui::Canvas>(), nullptr);
  EXPECT_EQ(bare->GetComponent<engine::ui::GraphicRaycaster>(), nullptr);
}

TEST_F(UiBindingTest, DepthWithoutACanvasSetsOnlyActiveRenderers) {
  GameObject* root = GameObject::Create("Fx");
  GameObject* on = GameObject::Create("On");
  on->GetTransform()->SetParent(root->GetTransform());
  GameObject* off = GameObject::Create("Off");
  off->GetTransform()->SetParent(root->GetTransform());
  auto* shown = on->AddComponent<engine::ParticleSystemRenderer>();
  auto* hidden = off->AddComponent<engine::ParticleSystemRenderer>();
  // Must come before the frame in which the depth component looks for renderers; the inactive one
  // is passed over and stays at 0.
  off->SetActive(false);
  auto* depth = root->AddComponent<UIDepth>();
  // With isUI false no canvas is looked for or made, and the order goes to the renderers on the
  // child objects instead.
  depth->isUI = false;
  depth->order = 12;
  Frame();
  EXPECT_EQ(shown->SortingOrder(), 12);
  EXPECT_EQ(hidden->SortingOrder(), 0);
  EXPECT_EQ(depth->canvas.Get(), nullptr);
  depth->SetOrder(4);  // without a canvas: nothing
  EXPECT_EQ(shown->SortingOrder(), 12);
}

}  // namespace
