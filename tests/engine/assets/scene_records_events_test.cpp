// Scene-bound listeners and plain records in scene and prefab files, and Instantiate's copies of
// them; Instantiate's placing of the copy.

#include <gtest/gtest.h>

#include "engine/assets/instantiate.h"
#include "engine/assets/prefab.h"
#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/game_object.h"
#include "engine/core/persistent_event.h"
#include "engine/reflect/record.h"
#include "tests/engine/assets/fixtures.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;

// The file names these values as text, including inside records.
enum class Level { Easy = 0, Hard = 1 };

// Gathers listener calls in the order they run, so one comparison checks the targets, the
// arguments and the order together.
std::vector<std::string> g_calls;

// Plain data without a game object, held by shared_ptr so that several fields can point at one
// instance. It can nest its own type and refer to objects and assets, which makes each of those
// paths testable through a record.
class Profile : public Record {
 public:
  std::string name;
  Level level = Level::Easy;
  std::shared_ptr<Profile> child;
  Ref<GameObject> home;
  Ref<Sprite> icon;
};

// The receiving end of the listeners: one method for each kind of argument, and each logs what
// arrived.
class Sink : public Component {
 public:
  void Ping() { g_calls.push_back(GetGameObject()->Name() + ".Ping"); }
  void TakeInt(int v) { g_calls.push_back("int " + std::to_string(v)); }
  void TakeString(std::string v) { g_calls.push_back("string " + v); }
  // A null argument is logged as "none" and not dereferenced, so a lost reference shows up as a
  // wrong log entry.
  void TakeObject(GameObject* v) { g_calls.push_back("object " + (v ? v->Name() : std::string("none"))); }
  void TakeSprite(Sprite* v) { g_calls.push_back("sprite " + (v ? v->Name() : std::string("none"))); }
};

// Holds the events and records that the documents fill in. "missing" is a registered field that no
// document sets, which shows what an omitted record looks like.
class Panel : public Component {
 public:
  PersistentEvent<> onClick;
  PersistentEvent<std::string> onName;
  std::shared_ptr<Profile> settings;
  std::vector<std::shared_ptr<Profile>> list;
  std::shared_ptr<Profile> main;
  std::shared_ptr<Profile> backup;
  std::shared_ptr<Profile> missing;
};

}  // namespace

ENGINE_REGISTER_ENUM(Level, "Tests.Data.Level") { e.Value("Easy", Level::Easy).Value("Hard", Level::Hard); }
ENGINE_REGISTER_CLASS(Profile, "Tests.Data.Profile") {
  c.Base<engine::Record>().Factory();
  c.Field("name", &Profile::name);
  c.Field("level", &Profile::level);
  c.Field("child", &Profile::child);
  c.Field("home", &Profile::home);
  c.Field("icon", &Profile::icon);
}
// Listeners name their method as text, so a method must be registered here before a file can call
// it.
ENGINE_REGISTER_CLASS(Sink, "Tests.Data.Sink") {
  c.Base<engine::Component>().Factory();
  c.Method("Ping", &Sink::Ping);
  c.Method("TakeInt", &Sink::TakeInt);
  c.Method("TakeString", &Sink::TakeString);
  c.Method("TakeObject", &Sink::TakeObject);
  c.Method("TakeSprite", &Sink::TakeSprite);
}
ENGINE_REGISTER_CLASS(Panel, "Tests.Data.Panel") {
  c.Base<engine::Component>().Factory();
  c.Field("onClick", &Panel::onClick);
  c.Field("onName", &Panel::onName);
  c.Field("settings", &Panel::settings);
  c.Field("list", &Panel::list);
  c.Field("main", &Panel::main);
  c.Field("backup", &Panel::backup);
  c.Field("missing", &Panel::missing);
}

namespace {

// Record 50 stands outside the objects and is named three times, from "list", "main" and "backup",
// while "settings" is written in place. The listeners target ids that come later in the text. The
// fourth one calls SetActive on the game object itself, not on a component.
const char* kPanel = R"({
  "version": 1,
  "records": [ { "id": 50, "type": "Tests.Data.Profile", "fields": { "name": "shared", "home": {"ref": 3} } } ],
  "objects": [ { "id": 1, "name": "Root",
    "components": [ { "id": 2, "type": "Tests.Data.Panel", "fields": {
      "onClick": [
        { "target": {"ref": 4}, "method": "Ping" },
        { "target": {"ref": 4}, "method": "TakeInt", "int": 7 },
        { "target": {"ref": 4}, "method": "TakeObject", "object": {"ref": 1} },
        { "target": {"ref": 3}, "method": "SetActive", "bool": false }
      ],
      "onName": [ { "target": {"ref": 4}, "method": "TakeString", "dynamic": true } ],
      "settings": { "name": "inline", "level": "Hard", "child": { "name": "nested", "home": {"ref": 1} } },
      "list": [ { "name": "first" }, {"ref": 50} ],
      "main": {"ref": 50},
      "backup": {"ref": 50}
    } } ],
    "children": [ { "id": 3, "name": "Child", "components": [ { "id": 4, "type": "Tests.Data.Sink" } ] } ]
  } ]
})";

class SceneDataTest : public testing_support::EngineTest {
 protected:
  // The log is global, so entries from an earlier test must not remain.
  SceneDataTest() { g_calls.clear(); }

  // Uses EXPECT because an ASSERT cannot return from a function that has a result. On failure the
  // reason is reported and the caller gets a null document.
  static std::shared_ptr<const SceneDocument> Parse(const char* text, const char* source = "panel.prefab") {
    std::string error;
    auto doc = SceneDocument::Parse(text, source, &error);
    EXPECT_TRUE(doc) << error;
    return doc;
  }
};

TEST_F(SceneDataTest, ListenersFromTheFileCallTheirTargetsWithAndWithoutArguments) {
  // The document is a temporary and is released after this statement, so the built objects must
  // not depend on it.
  GameObject* root = Parse(kPanel)->Build().front();
  Panel* panel = root->GetComponent<Panel>();
  GameObject* child = root->GetTransform()->GetChild(0)->GetGameObject();
  int runtime = 0;
  // A listener added from code runs in the same Invoke as those from the file.
  panel->onClick.AddListener([&] { ++runtime; });
  panel->onClick.Invoke();
  // Three entries from four file listeners: SetActive does not log, and its effect is checked on
  // the child instead.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Child.Ping", "int 7", "object Root"}));
  EXPECT_FALSE(child->ActiveSelf());
  EXPECT_EQ(runtime, 1);
  // The listener is marked dynamic, so it receives the argument of Invoke and not a value stored
  // in the file.
  panel->onName.Invoke("Ana");
  EXPECT_EQ(g_calls.back(), "string Ana");
  EXPECT_EQ(log_.Count(LogLevel::Warning), 0u);
}

TEST_F(SceneDataTest, RecordsNestListAreAbsentWhenLeftOutAndAreSharedWhenTheFileSaysSo) {
  GameObject* root = Parse(kPanel)->Build().front();
  Panel* panel = root->GetComponent<Panel>();
  ASSERT_TRUE(panel->settings);
  EXPECT_EQ(panel->settings->name, "inline");
  EXPECT_EQ(panel->settings->level, Level::Hard) << "enum names are read inside records";
  ASSERT_TRUE(panel->settings->child);
  EXPECT_EQ(panel->settings->child->name, "nested");
  EXPECT_EQ(panel->settings->child->home.Get(), root) << "records refer to objects of the file";
  ASSERT_EQ(panel->list.size(), 2u);
  EXPECT_EQ(panel->list[0]->name, "first");
  ASSERT_TRUE(panel->main);
  EXPECT_EQ(panel->main->name, "shared");
  // Comparing the pointers shows one shared instance; two equal copies of the record would fail
  // here.
  EXPECT_EQ(panel->main, panel->backup);
  EXPECT_EQ(panel->main, panel->list[1]);
  EXPECT_EQ(panel->main->home.Get(), root->GetTransform()->GetChild(0)->GetGameObject());
  // A record left out of the file stays null and is not filled with an empty one. The same goes
  // for the inner "child" two lines down.
  EXPECT_EQ(panel->missing, nullptr);
  EXPECT_EQ(panel->settings->child->child, nullptr);
}

// Runs the same checks on a copy of a live object and on a copy of a prefab, since both have to
// redirect references in the same way.
TEST_F(SceneDataTest, CopiesRemapListenersAndRecordsToTheCopy) {
  GameObject* original = Parse(kPanel)->Build().front();
  GameObject* child = original->GetTransform()->GetChild(0)->GetGameObject();
  // The new name tells the sources apart: the live copy logs "OriginalChild.Ping" and the prefab
  // copy "Child.Ping".
  child->SetName("OriginalChild");
  Panel* op = original->GetComponent<Panel>();

  // Returns nothing, so the ASSERTs inside can leave it early. They end only this check, and the
  // trace names the copy that failed.
  auto check = [&](GameObject* copy, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(copy, nullptr);
    Panel* cp = copy->GetComponent<Panel>();
    GameObject* copy_child = copy->GetTransform()->GetChild(0)->GetGameObject();
    ASSERT_EQ(cp->onClick.GetPersistentEventCount(), 4);
    EXPECT_EQ(cp->onClick.GetPersistentTarget(0), copy_child->GetComponent<Sink>());
    // Listener 3 targets a game object and listener 0 a component; both kinds must lead into the
    // copy.
    EXPECT_EQ(cp->onClick.GetPersistentTarget(3), copy_child);
    g_calls.clear();
    // Makes sure the child starts active, so that finding it inactive below is the work of the
    // copied SetActive listener.
    copy_child->SetActive(true);
    cp->onClick.Invoke();
    // The stored object argument is redirected too: it names the copy's root, not the original's.
    EXPECT_EQ(g_calls, (std::vector<std::string>{copy_child->Name() + ".Ping", "int 7", "object " + copy->Name()}));
    EXPECT_FALSE(copy_child->ActiveSelf());
    // Records are the copy's own, shared as in the original, and refer into the copy.
    ASSERT_TRUE(cp->main && cp->settings);
    // The copy gets its own record, but one record and not three: the sharing between "main",
    // "backup" and "list" is rebuilt in it.
    EXPECT_NE(cp->main, op->main);
    EXPECT_EQ(cp->main, cp->backup);
    EXPECT_EQ(cp->main, cp->list.at(1));
    EXPECT_EQ(cp->main->home.Get(), copy_child);
    EXPECT_EQ(cp->settings->child->home.Get(), copy);
    EXPECT_EQ(cp->missing, nullptr);
  };
  check(Instantiate(*original), "a live copy");
  Prefab prefab("Panel", Parse(kPanel));
  // This copy comes from a separate parse of the text, so it has no link to the renamed original.
  check(Instantiate(prefab), "a prefab copy");
  // The original is untouched.
  EXPECT_EQ(op->onClick.GetPersistentTarget(0), child->GetComponent<Sink>());
  EXPECT_EQ(op->main->home.Get(), child);
}

TEST_F(SceneDataTest, BadListenersAndRecordsWarnNamingTheFileAndTheObject) {
  // Each fault sits beside something valid, so the test can tell a skipped part from a lost whole.
  // Record 60 contains itself, and record 61 names a component type.
  auto doc = Parse(R"({"records": [
        {"id": 60, "type": "Tests.Data.Profile", "fields": {"child": {"ref": 60}, "name": "loop"}},
        {"id": 61, "type": "Tests.Data.Sink"}],
      "objects": [{"id": 1, "name": "Broken", "components": [{"type": "Panel", "fields": {
        "onClick": [{"target": {"ref": 99}, "method": "Ping"}, {"method": "Ping", "colour": 1}, 5,
                    {"target": {"ref": 1}, "method": "Nothing"}],
        "onName": "not a list",
        "settings": {"name": 3, "level": "Medium", "extra": true},
        "list": [{"ref": 61}, {"name": "kept"}],
        "main": {"ref": 60}}}]}]})",
                   "broken.prefab");
  ASSERT_TRUE(doc);
  GameObject* root = doc->Build().front();
  Panel* panel = root->GetComponent<Panel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->onClick.GetPersistentEventCount(), 2) << "entries of the wrong shape are skipped";
  // Neither of the two remaining listeners can reach a method, so both calls, the first and the
  // repeated one, must do nothing but log.
  panel->onClick.Invoke();
  panel->onClick.Invoke();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "broken.prefab: field 'onClick' of Panel on 'Broken': listener 1: unknown entry \"colour\""));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "broken.prefab: field 'onClick' of Panel on 'Broken': listener 2:"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "no object or component of the file has the id 99"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "'Broken' (GameObject) has no method 'Nothing'"));
  // A value of the wrong shape for the whole field is an error, while faults in single listeners
  // or record fields are warnings.
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "broken.prefab: cannot set the field 'onName' of Panel on 'Broken'"));
  ASSERT_TRUE(panel->settings);
  // "Medium" is no Level, so the field keeps its initial value. The record itself is still created
  // despite three bad entries.
  EXPECT_EQ(panel->settings->level, Level::Easy);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "field 'settings' of Panel on 'Broken': Profile.name"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Profile has no field 'extra'"));
  EXPECT_TRUE(log_.Contains("'Medium' is not a value of Tests.Data.Level"));
  ASSERT_EQ(panel->list.size(), 2u) << "a reference that cannot be resolved leaves its place empty";
  // Id 61 exists but is a Sink, not a record. The null holds the place, so "kept" stays at index 1
  // as in the file.
  EXPECT_EQ(panel->list[0], nullptr);
  EXPECT_EQ(panel->list[1]->name, "kept");
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "names the type 'Tests.Data.Sink', which is not a record class"));
  ASSERT_TRUE(panel->main);
  EXPECT_EQ(panel->main->name, "loop");
  // The reference to itself is cut to null while the name is still read. A shared_ptr cycle would
  // keep the record alive forever.
  EXPECT_EQ(panel->main->child, nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "the record 60 holds itself"));
}

// Three sprites, each held in a different way: star by a record, moon by a listener's stored
// argument, and sun by nothing but a local Ref, which does not count.
TEST_F(SceneDataTest, AssetsThatOnlyRecordsAndListenersReferToSurviveTheUnusedSweep) {
  asset_fixtures::WritePng(dir_.Path() / "res/Icon/star.png", 4, 4);
  asset_fixtures::WritePng(dir_.Path() / "res/Icon/moon.png", 4, 4);
  asset_fixtures::WritePng(dir_.Path() / "res/Icon/sun.png", 4, 4);
  Resources::SetRoot((dir_.Path() / "res").string());
  // The document is released before the sweep, so what keeps the assets is the built objects and
  // not the parsed text.
  GameObject* root = Parse(R"({"objects": [{"id": 1, "name": "A", "components": [{"id": 2, "type": "Tests.Data.Sink"},
      {"type": "Panel", "fields": {
        "settings": {"icon": {"asset": "Icon/star", "type": "Sprite"}},
        "onClick": [{"target": {"ref": 2}, "method": "TakeSprite", "object": {"asset": "Icon/moon", "type": "Sprite"}}]}}]}]})")
                       ->Build()
                       .front();
  Ref<Sprite> sun(Resources::Load<Sprite>("Icon/sun"));
  Resources::UnloadUnusedAssets();
  // Put back here because this fixture does not restore the root, and before the first ASSERT,
  // which could leave the test early.
  Resources::SetRoot("data/resources/");
  Panel* panel = root->GetComponent<Panel>();
  ASSERT_TRUE(panel->settings && panel->settings->icon) << "kept through the record";
  EXPECT_EQ(panel->settings->icon->Name(), "star");
  panel->onClick.Invoke();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"sprite moon"})) << "kept through the listener's argument";
  EXPECT_FALSE(sun) << "what nothing refers to goes";
}

TEST_F(SceneDataTest, HostileNestingIsRefusedRatherThanOverflowingTheStack) {
  // 5000 objects, each inside the children of the one before. The closing loop balances every
  // bracket, so only the depth can be the reason for refusal.
  std::string deep_objects = R"({"objects": [)";
  for (int i = 0; i < 5000; ++i) deep_objects += R"({"children": [)";
  for (int i = 0; i < 5000; ++i) deep_objects += "]}";
  deep_objects += "]}";
  std::string error;
  EXPECT_FALSE(SceneDocument::Parse(deep_objects, "deep.scene", &error));
  EXPECT_NE(error.find("nested more than"), std::string::npos) << error;

  // The same depth inside a field value, where the nesting is arrays and not objects. "list" is a
  // real field of Panel, so its name gives no other ground for refusal.
  std::string deep_value = R"({"objects": [{"name": "Deep", "components": [{"type": "Panel", "fields": {"list": )";
  for (int i = 0; i < 5000; ++i) deep_value += "[";
  for (int i = 0; i < 5000; ++i) deep_value += "]";
  deep_value += "}}]}]}";
  // Without this, the message of the first document could satisfy the second check.
  error.clear();
  EXPECT_FALSE(SceneDocument::Parse(deep_value, "deep.prefab", &error));
  EXPECT_NE(error.find("nested more than"), std::string::npos) << error;
}

TEST_F(SceneDataTest, InstantiatePlacesTheCopyLocallyInTheWorldOrAtAGivenPlace) {
  GameObject* holder = GameObject::Create("Holder");
  holder->GetTransform()->SetPosition({10, 0, 0});
  // The quarter turn maps the card's local (1, 0, 0) to (0, 1, 0); adding the holder's position
  // gives a world position of (10, 1, 0).
  holder->GetTransform()->SetRotation(Quaternion::Euler(0, 0, 90));
  GameObject* original = GameObject::Create("Card");
  original->GetTransform()->SetParent(holder->GetTransform(), false);
  original->GetTransform()->SetLocalPosition({1, 0, 0});
  GameObject* target = GameObject::Create("Target");
  target->GetTransform()->SetPosition({0, 5, 0});
  Transform* tt = target->GetTransform();

  // With a parent alone, the local values are kept: the copy stands at (1, 0, 0) under the target,
  // which is (1, 5, 0) in the world.
  GameObject* local = Instantiate(*original, tt);
  EXPECT_EQ(local->GetTransform()->Parent(), tt);
  EXPECT_TRUE(Approximately(local->GetTransform()->LocalPosition(), Vector3{1, 0, 0}));

  // With true, the world place is kept and the local one has to change: under a target at (0, 5,
  // 0) it becomes (10, -4, 0).
  GameObject* world = Instantiate(*original, tt, true);
  EXPECT_EQ(world->GetTransform()->Parent(), tt);
  EXPECT_TRUE(Approximately(world->GetTransform()->Position(), original->GetTransform()->Position()));
  EXPECT_TRUE(Approximately(world->GetTransform()->Position(), Vector3{10, 1, 0}));
  EXPECT_TRUE(Approximately(world->GetTransform()->EulerAngles(), Vector3{0, 0, 90}));

  // A given position and rotation are world values even with a parent, so the local position works
  // out as (3, -1, 0).
  GameObject* placed = Instantiate(*original, Vector3{3, 4, 0}, Quaternion::Euler(0, 0, 45), tt);
  EXPECT_EQ(placed->GetTransform()->Parent(), tt);
  EXPECT_TRUE(Approximately(placed->GetTransform()->Position(), Vector3{3, 4, 0}));
  EXPECT_TRUE(Approximately(placed->GetTransform()->EulerAngles(), Vector3{0, 0, 45}));
  // Without a parent the copy becomes a root, although the original sits under the holder.
  GameObject* at_root = Instantiate(*original, Vector3{-1, 0, 0}, Quaternion());
  EXPECT_EQ(at_root->GetTransform()->Parent(), nullptr);
  EXPECT_TRUE(Approximately(at_root->GetTransform()->Position(), Vector3{-1, 0, 0}));

  // A prefab has no world place of its own, so its stored (2, 0, 0) is read as local or as world
  // depending on the call.
  Prefab prefab("Dot", SceneDocument::Parse(R"({"objects": [{"name": "Dot", "position": [2, 0, 0]}]})", "dot.prefab"));
  GameObject* pl = Instantiate(prefab, tt);
  EXPECT_TRUE(Approximately(pl->GetTransform()->Position(), Vector3{2, 5, 0})) << "local values under the parent";
  GameObject* pw = Instantiate(prefab, tt, true);
  EXPECT_TRUE(Approximately(pw->GetTransform()->Position(), Vector3{2, 0, 0})) << "the prefab's values as world values";
  EXPECT_EQ(pw->GetTransform()->Parent(), tt);
  // The given position replaces the stored one and is not added to it: the 2 on x is gone.
  GameObject* pp = Instantiate(prefab, Vector3{0, 0, 7}, Quaternion(), tt);
  EXPECT_TRUE(Approximately(pp->GetTransform()->Position(), Vector3{0, 0, 7}));
  EXPECT_EQ(pp->Name(), "Dot(Clone)");
}

// Goes through the type registry and not the C++ overloads, so the choice among the forms of
// Instantiate rests on the argument values alone.
TEST_F(SceneDataTest, ScriptsInstantiatePrefabsObjectsAndComponentsByName) {
  GameObject* root = Parse(kPanel)->Build().front();
  Panel* panel = root->GetComponent<Panel>();
  const TypeInfo* go = TypeRegistry::Get().Of<GameObject>();
  // Looks up the overload that fits the arguments, then invokes it with a null instance, since
  // Instantiate needs no object to be called on.
  auto call = [&](std::vector<Value> args) {
    const MethodInfo* m = go->FindMethod("Instantiate", std::span<const Value>(args));
    EXPECT_NE(m, nullptr);
    return m ? m->invoke(nullptr, args) : Value();
  };
  // The whole object is copied even though a component was passed; the result is the matching
  // component, from which the copy is reached.
  auto* copy = dynamic_cast<Panel*>(call({Value::FromObject(panel)}).AsObject());
  ASSERT_NE(copy, nullptr) << "a component gives the same component of the copy";
  EXPECT_NE(copy, panel);
  EXPECT_EQ(copy->GetGameObject()->Name(), "Root(Clone)");
  Transform* parent = GameObject::Create("Parent")->GetTransform();
  // The values are boxed one by one, and the four together select the form with position, rotation
  // and parent.
  auto* placed = dynamic_cast<GameObject*>(
      call({Value::FromObject(root), ValueTraits<Vector3>::To({1, 2, 3}), ValueTraits<Quaternion>::To(Quaternion()),
            Value::FromObject(parent)})
          .AsObject());
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->GetTransform()->Parent(), parent);
  EXPECT_TRUE(Approximately(placed->GetTransform()->Position(), Vector3{1, 2, 3}));
  Prefab prefab("Panel", Parse(kPanel));
  auto* from_prefab = dynamic_cast<GameObject*>(call({Value::FromObject(&prefab), Value::FromObject(parent), Value(true)}).AsObject());
  ASSERT_NE(from_prefab, nullptr);
  // The name comes from the root object in the document, "Root", and not from the prefab's own
  // name, "Panel".
  EXPECT_EQ(from_prefab->Name(), "Root(Clone)");
  // An empty value must end in a ValueError and not in a null result that a script could carry on
  // with.
  EXPECT_THROW(call({Value()}), ValueError);
}

}  // namespace
