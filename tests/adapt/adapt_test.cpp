/*
 * Tests the screen adapters, which switch a component between a landscape and a portrait
 * configuration. The fixture starts in portrait with one manager; a test changes the screen size
 * and calls Frame, in which the manager notices the flip and calls its registered adapters.
 * Recorder components log those calls, while the real adapters are judged by the values they leave
 * on their components and by the log. Adapters are mostly added to inactive objects, because
 * waking one registers it and applies a configuration at once.
 */
#include <gtest/gtest.h>

#include "adapt/adapters.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"

namespace adapt_test {
// An adapter that records the calls it gets; it may remove other adapters during a pass.
class Recorder : public engine::Component, public ScreenAdapt::IAdaptBase {
 public:
  // Must be set before the recorder is registered, since registration already calls OnChange.
  std::vector<std::string>* calls = nullptr;
  std::vector<ScreenAdapt::IAdaptBase*> remove_on_change;
  void OnChange() override {
    // Recorded before the removals, so a recorder that removes itself still leaves this entry.
    calls->push_back(Name() + ".change");
    for (auto* a : remove_on_change) ScreenAdapt::AdaptManager::Instance()->Remove(a);
  }
  void OnLandscape() override { calls->push_back(Name() + ".landscape"); }
  void OnPortrait() override { calls->push_back(Name() + ".portrait"); }
};
// A scroll view stand-in, found by its class name.
class ScrollRect : public engine::Component {
 public:
  bool vertical = true, horizontal = true;
};
// Receives a string event bound in a scene file.
class Listener : public engine::Component {
 public:
  std::vector<std::string> got;
  void OnFlip(std::string s) { got.push_back(s); }
};
}  // namespace adapt_test

// The string is the type name that the scene file in the last test uses, and the field names are
// what an adapter can reach without knowing this class.
ENGINE_REGISTER_CLASS(adapt_test::ScrollRect, "Tests.ScrollRect") {
  c.Base<engine::Component>().Factory();
  c.Field("vertical", &adapt_test::ScrollRect::vertical);
  c.Field("horizontal", &adapt_test::ScrollRect::horizontal);
}
ENGINE_REGISTER_CLASS(adapt_test::Listener, "Tests.Listener") {
  c.Base<engine::Component>().Factory();
  c.Method("OnFlip", &adapt_test::Listener::OnFlip);
}

namespace {

using namespace engine;
using namespace ScreenAdapt;

class AdaptTest : public testing_support::EngineTest {
 protected:
  AdaptTest() {
    // The size is set before the manager exists, so its first orientation is portrait and the
    // first Frame brings no flip.
    Screen::SetSize(1080, 1920);
    manager_ = GameObject::Create("Adapt")->AddComponent<AdaptManager>();
  }
  adapt_test::Recorder* Recorder(const std::string& name) {
    auto* r = GameObject::Create(name)->AddComponent<adapt_test::Recorder>();
    // The order matters: Register calls the recorder straight away, and it writes through this
    // pointer.
    r->calls = &calls_;
    manager_->Register(r);
    return r;
  }
  TransformAdapt* MakeTransformAdapt(GameObject* go, TransformAdaptConfig land, TransformAdaptConfig port) {
    go->SetActive(false);  // so that the configurations are there when it wakes
    auto* a = go->AddComponent<TransformAdapt>();
    a->LandscapeConfig = land;
    a->PortraitConfig = port;
    // Waking the object registers the adapter and applies the fitting configuration, which may
    // hide the object again before this returns.
    go->SetActive(true);
    return a;
  }
  AdaptManager* manager_;
  std::vector<std::string> calls_;
};

// Pins down two different orders. At registration one adapter gets its change call and its
// orientation call together; at a flip all change calls come first, followed by all orientation
// calls.
TEST_F(AdaptTest, FlipsCallEveryAdapterInOrderAndOnlyOnAFlip) {
  EXPECT_FALSE(AdaptManager::IsLandscape());
  Recorder("a");
  auto* b = Recorder("b");
  Recorder("c");
  EXPECT_EQ(calls_, (std::vector<std::string>{"a.change", "a.portrait", "b.change", "b.portrait", "c.change",
                                              "c.portrait"}))
      << "registration applies at once";
  calls_.clear();
  manager_->Register(b);
  EXPECT_TRUE(calls_.empty()) << "a second registration changes nothing";
  Frame();
  EXPECT_TRUE(calls_.empty());
  Screen::SetSize(1920, 1080);
  Frame();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a.change", "b.change", "c.change", "a.landscape", "b.landscape",
                                              "c.landscape"}));
  calls_.clear();
  // Still wider than high, so the orientation stays and no adapter is called.
  Screen::SetSize(2400, 1080);
  Frame();
  EXPECT_TRUE(calls_.empty()) << "resizing within landscape is no flip";
  // Landscape needs a width greater than the height. At 1500 by 1500 the screen turns to portrait,
  // which gives three change calls and three portrait calls.
  Screen::SetSize(1500, 1500);
  Frame();
  EXPECT_EQ(calls_.size(), 6u) << "a square screen is portrait";
  EXPECT_EQ(calls_.back(), "c.portrait");
}

// Removal during a pass must not upset the walk over the adapters. The recorder a has had its
// change call when it leaves, b is removed before its turn, and c still gets both of its calls.
TEST_F(AdaptTest, AdaptersRemovedDuringAPassAreSkippedAndNeverTouched) {
  auto* a = Recorder("a");
  auto* b = Recorder("b");
  auto* c = Recorder("c");
  a->remove_on_change = {a, b};  // a leaves and takes b with it, while the pass runs
  // Drops the entries from registration, so that the comparison below covers the flip alone.
  calls_.clear();
  Screen::SetSize(1920, 1080);
  Frame();
  EXPECT_EQ(calls_, (std::vector<std::string>{"a.change", "c.change", "c.landscape"}));
  EXPECT_EQ(manager_->Registered(), (std::vector<IAdaptBase*>{c}));

  // An adapter destroyed between flips is gone from the next pass.
  auto* t = GameObject::Create("t");
  MakeTransformAdapt(t, {}, {});
  Destroy(t);
  // The destruction takes effect by the end of this frame, after which c is the one adapter left.
  Frame();
  EXPECT_EQ(manager_->Registered().size(), 1u);
}

TEST_F(AdaptTest, TransformAndRectTransformAdaptersApplyTheFittingConfiguration) {
  auto* go = GameObject::Create("Board");
  // The second value is the active flag: true in landscape and false in portrait, which is why the
  // object hides as soon as the adapter wakes.
  TransformAdaptConfig land{false, true, {10, 0, 0}, {0, 0, 90}, {2, 2, 2}};
  TransformAdaptConfig port{false, false, {0, 20, 0}, {0, 0, 0}, {1, 1, 1}};
  MakeTransformAdapt(go, land, port);
  EXPECT_FALSE(go->ActiveSelf()) << "portrait now: the object hides";
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{0, 20, 0}));
  Screen::SetSize(1920, 1080);
  Frame();
  EXPECT_TRUE(go->ActiveSelf()) << "a hidden adapter still follows the flips";
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{10, 0, 0}));
  // Compared with a tolerance, since angles kept as a rotation may come back slightly rounded.
  EXPECT_TRUE(Approximately(go->GetTransform()->LocalEulerAngles(), {0, 0, 90}));

  // With updateApply the configuration is written again after every frame's updates.
  auto* adapt = go->GetComponent<TransformAdapt>();
  adapt->LandscapeConfig->updateApply = true;
  // A position that no configuration holds; after one frame without a flip it must be gone again.
  go->GetTransform()->SetLocalPosition({99, 0, 0});
  Frame();
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{10, 0, 0}));

  auto* panel = GameObject::CreateWith<ui::RectTransform>("Panel");
  panel->SetActive(false);
  auto* rect_adapt = panel->AddComponent<RectTransformAdapt>();
  RectTransformAdaptConfig r;
  r.anchorMin = {0, 0};
  r.anchorMax = {1, 0.5f};
  r.sizeDelta = {-20, 40};
  // Deliberately at odds with anchoredPosition. The check for (5, 6) below shows that the anchored
  // position has the last word.
  r.localPosition = {500, 500, 0};
  r.anchoredPosition = {5, 6, 7};
  r.localScale = {1, 1, 1};
  r.pivot = {0.5f, 0};
  r.isActive = false;  // not used: useIsActive is false
  rect_adapt->LandscapeConfig = r;
  // An empty configuration, so the portrait side exists but plays no part while the screen is in
  // landscape.
  rect_adapt->PortraitConfig = RectTransformAdaptConfig{};
  panel->SetActive(true);  // landscape: applied at once
  auto* rt = panel->GetComponent<ui::RectTransform>();
  EXPECT_TRUE(panel->ActiveSelf());
  EXPECT_EQ(rt->AnchoredPosition(), (Vector2{5, 6}));
  EXPECT_EQ(rt->AnchorMax(), (Vector2{1, 0.5f}));
  EXPECT_EQ(rt->SizeDelta(), (Vector2{-20, 40}));
  EXPECT_EQ(rt->Pivot(), (Vector2{0.5f, 0}));
  rect_adapt->LandscapeConfig->useIsActive = true;
  // Applied by hand, because no flip happens here. The same isActive = false that was ignored
  // before now hides the panel.
  rect_adapt->ApplyLandscapeConfig();
  EXPECT_FALSE(panel->ActiveSelf());

  // Copy Property snapshots the component; a missing configuration is made first.
  rect_adapt->PortraitConfig.reset();
  rect_adapt->ApplyPortraitConfig();  // absent: nothing
  rect_adapt->Copy2PortraitConfig();
  ASSERT_TRUE(rect_adapt->PortraitConfig);
  EXPECT_EQ(rect_adapt->PortraitConfig->anchoredPosition, (Vector3{5, 6, 0}));
  // The snapshot takes the active state as well, and the panel was hidden by the landscape
  // configuration just before.
  EXPECT_FALSE(rect_adapt->PortraitConfig->isActive);
}

TEST_F(AdaptTest, AnimatorAdapterSetsParametersAndPlaysItsState) {
  std::vector<std::string> warnings;
  std::string error;
  // The controller declares the parameters that the entries below set, and two states, so that a
  // change of state can be seen.
  auto controller = AnimatorController::FromJson("c", R"({
    "parameters": [{"name": "Speed", "type": "int"}, {"name": "Ratio", "type": "float"},
                   {"name": "Wide", "type": "bool"}, {"name": "Go", "type": "trigger"}],
    "states": [{"name": "Idle", "length": 1}, {"name": "Wide", "length": 1}]})",
                                                 &error, &warnings);
  ASSERT_TRUE(controller) << error;
  auto* go = GameObject::Create("Anim");
  auto* animator = go->AddComponent<Animator>();
  animator->controller = controller.get();
  go->SetActive(false);
  auto* adapt = go->AddComponent<AnimatorAdapt>();
  // Entries read as type, name and value. The list covers mixed case in the type, spaces around a
  // value, a trigger without a value and an unknown type. Speed appears twice, so the result 4
  // shows that the entry after the unknown one was reached and that the later value wins.
  adapt->PortraitConfig = AnimatorAdaptConfig{{"Int|Speed|3", "float|Ratio| 1.5 ", "BOOL|Wide| True", "trigger|Go",
                                               "color|Tint|1", "int|Speed|4"},
                                              "Wide"};
  adapt->LandscapeConfig = AnimatorAdaptConfig{{"float|Ratio|2.25"}, ""};
  log_.Clear();
  go->SetActive(true);
  EXPECT_EQ(animator->GetInteger("Speed"), 4) << "the entries after the unsupported one still apply";
  EXPECT_FLOAT_EQ(animator->GetFloat("Ratio"), 1.5f);
  EXPECT_TRUE(animator->GetBool("Wide"));
  EXPECT_EQ(animator->CurrentStateName(), "Wide");
  // The expected text is the Chinese message for an unsupported type, followed by the type name
  // from the entry.
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "不支持的类型：color"));

  // Moves away from the state set by the portrait pass, so that staying in Idle after the flip
  // proves that nothing was played.
  animator->Play("Idle");
  Screen::SetSize(1920, 1080);
  Frame();
  EXPECT_FLOAT_EQ(animator->GetFloat("Ratio"), 2.25f);
  EXPECT_EQ(animator->CurrentStateName(), "Idle") << "an empty state name plays nothing";

  // A value that does not read as its type ends the pass, with an error naming the entry.
  adapt->PortraitConfig->animParams = {"float|Ratio|1,5"};
  log_.Clear();
  Screen::SetSize(1080, 1920);
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "'float|Ratio|1,5' is not a decimal number"));
  EXPECT_FLOAT_EQ(animator->GetFloat("Ratio"), 2.25f);
}

TEST_F(AdaptTest, MissingManagerAndMissingPiecesAreReportedNotCrashed) {
  // An adapter without its component, or without a configuration, ends the pass with an error;
  // adapters after it keep what they had until the next flip.
  auto* first = GameObject::Create("NoCamera");
  // Both configurations are given, so the missing camera is the one thing that can fail when the
  // object wakes.
  first->SetActive(false);
  auto* cam_adapt = first->AddComponent<CameraAdapt>();
  cam_adapt->LandscapeConfig = CameraAdaptConfig{3};
  cam_adapt->PortraitConfig = CameraAdaptConfig{5};
  log_.Clear();
  first->SetActive(true);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "CameraAdapt on 'NoCamera' finds no Camera"));
  // Registered after the failing adapter, so a pass reaches it second.
  auto* after = Recorder("after");
  calls_.clear();
  Screen::SetSize(1920, 1080);
  Frame();
  // Even the change call is absent, so the failure comes in the first round of the pass, before
  // this recorder's turn.
  EXPECT_TRUE(calls_.empty()) << "the pass ended at the adapter without a camera";
  (void)after;

  // The manager gone: a new adapter is applied once and not registered.
  Destroy(manager_->GetGameObject());
  // The manager is destroyed in this frame; manager_ must not be used afterwards.
  Frame();
  EXPECT_EQ(AdaptManager::Instance(), nullptr);
  auto* go = GameObject::Create("Late");
  log_.Clear();
  MakeTransformAdapt(go, {false, true, {1, 1, 1}, {}, {1, 1, 1}}, {false, true, {2, 2, 2}, {}, {1, 1, 1}});
  // The screen is still in landscape from the flip above, so the first of the two configurations
  // is the one applied.
  EXPECT_EQ(go->GetTransform()->LocalPosition(), (Vector3{1, 1, 1}));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "has been destroyed"));
  Destroy(go);
  Frame();  // its destruction looks for no manager

  // A new run without any manager: an error, no apply.
  Restart();
  Screen::SetSize(1920, 1080);
  auto* orphan = GameObject::Create("Orphan");
  log_.Clear();
  MakeTransformAdapt(orphan, {false, true, {7, 7, 7}, {}, {1, 1, 1}}, {});
  // The landscape configuration asks for (7, 7, 7), so a position of zero shows that it was not
  // applied.
  EXPECT_EQ(orphan->GetTransform()->LocalPosition(), Vector3::Zero());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "AdaptManager.Instance is not set"));
}

TEST_F(AdaptTest, ScrollGridCanvasAndCallbackAdaptersFromASceneFile) {
  // The objects are described as data to check that adapters, their configurations and the event
  // targets load by their registered names. Both callback lists refer to id 2, the Listener
  // component, so one object collects the strings of both orientations.
  testing_support::WriteFile(dir_.Path() / "scene.json", R"({"version": 1, "objects": [
    {"id": 1, "name": "Listener", "components": [{"id": 2, "type": "Tests.Listener"}]},
    {"name": "Scroll", "components": [
      {"type": "Tests.ScrollRect"},
      {"type": "ScreenAdapt.ScrollRectAdapt", "fields": {
        "LandscapeConfig": {"vertical": false, "horizontal": true},
        "PortraitConfig": {"vertical": true, "horizontal": false}}},
      {"type": "ScreenAdapt.CallbackAdapt", "fields": {
        "LandscapeConfig": {"param": "land", "changeCallback": [{"target": {"ref": 2}, "method": "OnFlip"}]},
        "PortraitConfig": {"param": "port", "changeCallback": [{"target": {"ref": 2}, "method": "OnFlip"}]}}}]},
    {"name": "Grid", "components": [
      {"type": "UI.GridLayoutGroup"},
      {"type": "ScreenAdapt.GridLayoutGroupAdapt", "fields": {
        "LandscapeConfig": {"padding": [1, 2, 3, 4], "cellSize": [200, 100], "spacing": [5, 5],
                            "startCorner": 1, "startAxis": 1, "childAlignment": 4, "constraint": 1,
                            "constraintCount": 6},
        "PortraitConfig": {"padding": [0, 0, 0, 0], "cellSize": [100, 100], "spacing": [0, 0],
                           "constraint": 2, "constraintCount": 3}}}]},
    {"name": "Canvas", "components": [
      {"type": "CanvasScaler"},
      {"type": "ScreenAdapt.CanvasAdapt", "fields": {
        "LandscapeConfig": {"referenceResolution": [1920, 1080], "matchWidthOrHeight": 1},
        "PortraitConfig": {"referenceResolution": [1080, 1920], "matchWidthOrHeight": 0}}}]}
  ]})");
  // Loading already applies the portrait side, so the first group of checks needs no Frame.
  LoadSceneFile((dir_.Path() / "scene.json").string());
  auto* scroll = GameObject::Find("Scroll")->GetComponent<adapt_test::ScrollRect>();
  auto* listener = GameObject::Find("Listener")->GetComponent<adapt_test::Listener>();
  auto* grid = GameObject::Find("Grid")->GetComponent<ui::GridLayoutGroup>();
  auto* scaler = GameObject::Find("Canvas")->GetComponent<ui::CanvasScaler>();
  EXPECT_TRUE(scroll->vertical);
  EXPECT_FALSE(scroll->horizontal);
  // Exactly one entry: the callback of the fitting orientation ran once, and the other did not
  // run.
  EXPECT_EQ(listener->got, (std::vector<std::string>{"port"}));
  EXPECT_EQ(grid->ConstraintCount(), 3);
  EXPECT_EQ(scaler->ReferenceResolution(), (Vector2{1080, 1920}));

  Screen::SetSize(1920, 1080);
  Frame();
  EXPECT_FALSE(scroll->vertical);
  EXPECT_TRUE(scroll->horizontal);
  EXPECT_EQ(listener->got, (std::vector<std::string>{"port", "land"}));
  EXPECT_EQ(grid->GetPadding(), (ui::Padding{1, 2, 3, 4}));
  EXPECT_EQ(grid->CellSize(), (Vector2{200, 100}));
  // The file gives plain numbers for the enum fields: startCorner 1 must arrive as UpperRight and
  // constraint 1 as FixedColumnCount.
  EXPECT_EQ(grid->StartCorner(), ui::GridCorner::UpperRight);
  EXPECT_EQ(grid->ChildAlignment(), 4);
  EXPECT_EQ(grid->Constraint(), ui::GridConstraint::FixedColumnCount);
  EXPECT_EQ(grid->ConstraintCount(), 6);
  EXPECT_EQ(scaler->ReferenceResolution(), (Vector2{1920, 1080}));
  EXPECT_FLOAT_EQ(scaler->MatchWidthOrHeight(), 1);

  // Copy Property on the grid: the configuration gets the group's values, as its own copy.
  auto* grid_adapt = GameObject::Find("Grid")->GetComponent<GridLayoutGroupAdapt>();
  // The old portrait values are cleared first. The copy must then hold the landscape values that
  // the grid has now, with 6 columns and not the 3 from the file.
  grid_adapt->PortraitConfig.reset();
  grid_adapt->Copy2PortraitConfig();
  EXPECT_EQ(grid_adapt->PortraitConfig->padding, (ui::Padding{1, 2, 3, 4}));
  EXPECT_EQ(grid_adapt->PortraitConfig->constraintCount, 6);
}

}  // namespace
