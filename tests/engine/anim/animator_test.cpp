/*
 * Drives animators through their states with chosen time steps and checks the current state, how
 * far it has run and what its clips write into transforms, component properties and active flags.
 * Controllers are parsed from JSON in the tests, which own them; an animator only points to its
 * controller and must cope when that is destroyed first. Parameters set between frames are looked
 * at in the next step, whereas Play acts at once. The later tests cover faulty JSON, calls by
 * registered name, and poses at rest that must not be written again.
 */
#include "engine/anim/animator.h"

#include <gtest/gtest.h>

#include "engine/anim/animator_controller.h"
#include "tests/engine/anim/anim_fixture.h"
#include "tests/support/engine_fixture.h"

// Curves reach this component by the registered name and the property names, so these strings must
// match those in kDialog. The alpha property goes through a getter and setter and tint is a plain
// field, which puts both kinds of registration under test.
ENGINE_REGISTER_CLASS(anim_test::FadeGroup, "Tests.Anim.FadeGroup") {
  c.Base<engine::Component>().Factory();
  c.Property("alpha", &anim_test::FadeGroup::Alpha, &anim_test::FadeGroup::SetAlpha);
  c.Field("tint", &anim_test::FadeGroup::tint);
}

namespace {

using namespace engine;

// A dialog: Idle (loops), "show" trigger to Show (clip of 0.5 s), Show back to Idle at its end;
// "hide" to Hide from any state; an int and a float parameter for the other condition modes.
constexpr const char* kDialog = R"({
  "type": "AnimatorController",
  "parameters": [
    {"name": "show", "type": "trigger"}, {"name": "hide", "type": "trigger"},
    {"name": "open", "type": "bool"}, {"name": "Blend", "type": "int", "default": 2},
    {"name": "Speed", "type": "float", "default": 0.5}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "length": 1, "loop": true},
    {"name": "Show", "clip": {"length": 0.5, "curves": [
      {"property": "localScale", "keys": [[0, 0, 0, 0], [0.5, 1, 1, 1]]},
      {"path": "Panel", "component": "Tests.Anim.FadeGroup", "property": "alpha", "keys": [[0, 0], [0.5, 1]]},
      {"path": "Panel", "component": "Tests.Anim.FadeGroup", "property": "tint", "keys": [[0, 1, 0, 0, 1], [0.5, 0, 0, 1, 1]]},
      {"path": "Panel/Star", "property": "active", "keys": [[0, 0], [0.25, 1]]}
    ]}},
    {"name": "Hide", "length": 0},
    {"name": "Open", "length": 2},
    {"name": "Big", "length": 1},
    {"name": "Fast", "length": 1}
  ],
  "transitions": [
    {"from": "Idle", "to": "Show", "conditions": [{"parameter": "show"}]},
    {"from": "Show", "to": "Idle", "hasExitTime": true, "exitTime": 1},
    {"from": "Idle", "to": "Open", "conditions": [{"parameter": "open", "mode": "if"}]},
    {"from": "Open", "to": "Idle", "conditions": [{"parameter": "open", "mode": "ifNot"}]},
    {"from": "Idle", "to": "Big", "conditions": [{"parameter": "Blend", "mode": "greater", "threshold": 5}]},
    {"from": "Idle", "to": "Fast", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 2}]}
  ],
  "anyState": [{"to": "Hide", "conditions": [{"parameter": "hide"}], "canTransitionToSelf": false}]
})";

class AnimatorTest : public testing_support::EngineTest {
 protected:
  // Builds the tree Dialog / Panel / Star, because curve paths such as "Panel/Star" are relative
  // to the animator's own object. A renamed or moved object would no longer be found by its curve.
  AnimatorTest() {
    std::string error;
    controller_ = AnimatorController::FromJson("Dialog", kDialog, &error, &warnings_);
    // An EXPECT, since gtest's fatal assertions return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(controller_) << error;
    root_ = GameObject::Create("Dialog");
    panel_ = GameObject::Create("Panel");
    panel_->GetTransform()->SetParent(root_->GetTransform());
    group_ = panel_->AddComponent<anim_test::FadeGroup>();
    star_ = GameObject::Create("Star");
    star_->GetTransform()->SetParent(panel_->GetTransform());
    // Star starts inactive so that the test can see the curve switch it on at 0.25 s.
    star_->SetActive(false);
    animator_ = root_->AddComponent<Animator>();
    // The controller is set after the component is added, so the animator has to take it up later
    // than its own creation.
    animator_->controller = controller_.get();
  }
  std::string State() const { return animator_->CurrentStateName(); }

  std::vector<std::string> warnings_;
  // Owned by the fixture while the animator holds a plain pointer. One test resets it early on
  // purpose.
  std::unique_ptr<AnimatorController> controller_;
  GameObject* root_;
  GameObject* panel_;
  GameObject* star_;
  anim_test::FadeGroup* group_;
  Animator* animator_;
};

TEST_F(AnimatorTest, TriggerPlaysTheClipAndExitTimeReturns) {
  EXPECT_TRUE(warnings_.empty()) << warnings_.front();
  // Idle lasts 1 s, so 0.25 s gives a normalised time of 0.25.
  Frame(0.25);
  EXPECT_EQ(State(), "Idle");
  EXPECT_FLOAT_EQ(animator_->CurrentNormalizedTime(), 0.25f);
  animator_->SetTrigger("show");
  Frame(0.25);  // the trigger is taken: Show starts at 0, its clip applied at 0
  EXPECT_EQ(State(), "Show");
  EXPECT_EQ(root_->GetTransform()->LocalScale(), Vector3::Zero());
  EXPECT_FALSE(star_->ActiveSelf());
  // Now 0.25 s into the 0.5 s clip, so each linear curve is halfway: scale and alpha are 0.5, and
  // the tint from red to blue has 0.5 of both. The active curve reaches its key at 0.25 and turns
  // Star on.
  Frame(0.25);
  EXPECT_TRUE(Approximately(root_->GetTransform()->LocalScale(), {0.5f, 0.5f, 0.5f}));
  EXPECT_FLOAT_EQ(group_->alpha, 0.5f);
  EXPECT_FLOAT_EQ(group_->tint.r, 0.5f);
  EXPECT_FLOAT_EQ(group_->tint.b, 0.5f);
  EXPECT_TRUE(star_->ActiveSelf());
  Frame(0.25);  // normalised time 1: back to Idle, which has no clip; the last pose stays
  EXPECT_EQ(State(), "Idle");
  // Alpha is 0.5 and not 1: the exit transition is taken before Show is sampled at its end, so the
  // values of the frame before remain.
  EXPECT_FLOAT_EQ(group_->alpha, 0.5f);
  Frame(0.25);
  EXPECT_EQ(State(), "Idle") << "the trigger was used up";
}

// Goes through if, ifNot and greater, each from Idle. The last is tried with an int and with a
// float, and the int also at its threshold.
TEST_F(AnimatorTest, ConditionModesOfEachParameterType) {
  animator_->SetBool("open", true);
  Frame(0.1);
  EXPECT_EQ(State(), "Open");
  animator_->SetBool("open", false);
  Frame(0.1);
  EXPECT_EQ(State(), "Idle");
  // The 2 is the default from the JSON, as nothing has set the parameter yet.
  EXPECT_EQ(animator_->GetInteger("Blend"), 2);
  animator_->SetInteger("Blend", 5);
  Frame(0.1);
  EXPECT_EQ(State(), "Idle") << "5 is not greater than 5";
  animator_->SetInteger("Blend", 6);
  Frame(0.1);
  EXPECT_EQ(State(), "Big");
  // No transition leads from Big back to Idle, so the test returns there by name.
  animator_->Play("Idle");
  // Left at 6, Blend would still meet the condition of Idle to Big and compete with the transition
  // to Fast.
  animator_->SetInteger("Blend", 0);
  animator_->SetFloat("Speed", 2.5f);
  Frame(0.1);
  EXPECT_EQ(State(), "Fast");
}

TEST_F(AnimatorTest, AnyStateTriggerAndResetTrigger) {
  animator_->SetTrigger("hide");
  // No frame runs between setting and resetting, so the trigger is withdrawn before a step can
  // take it.
  animator_->ResetTrigger("hide");
  Frame(0.1);
  EXPECT_EQ(State(), "Idle");
  animator_->SetTrigger("hide");
  Frame(0.1);
  EXPECT_EQ(State(), "Hide");
  EXPECT_FLOAT_EQ(animator_->CurrentNormalizedTime(), 1.0f) << "a state of length 0 is at its end at once";
  // The any-state transition applies in Hide as well, but canTransitionToSelf is false, so Hide is
  // not entered again from itself.
  animator_->SetTrigger("hide");
  Frame(0.1);
  EXPECT_EQ(State(), "Hide");
  EXPECT_EQ(animator_->CurrentNormalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, PlayByNameSpeedTimeScaleAndEnable) {
  // The arguments are the state, the layer and the normalised start time: 0.5 of the 0.5 s clip is
  // 0.25 s, where alpha is 0.5.
  animator_->Play("Show", 0, 0.5f);
  EXPECT_EQ(State(), "Show");
  EXPECT_FLOAT_EQ(group_->alpha, 0.5f) << "Play applies the clip at once";
  log_.Clear();
  animator_->Play("Nowhere");
  // An unknown name only warns, and the state playing before goes on.
  EXPECT_EQ(State(), "Show");
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "the state 'Nowhere' does not exist"));

  animator_->Play("Big");
  animator_->speed = 2;
  Frame(0.125);
  EXPECT_FLOAT_EQ(animator_->CurrentNormalizedTime(), 0.25f);  // 0.25 s of 1 s
  // The frame still runs, but with scaled time standing still the state must not advance. The
  // scale is global, so it is put back to 1 before the next check.
  Time::SetTimeScale(0);
  Frame(0.125);
  EXPECT_FLOAT_EQ(animator_->CurrentNormalizedTime(), 0.25f);
  Time::SetTimeScale(1);
  animator_->SetEnabled(false);
  Frame(0.125);
  EXPECT_FLOAT_EQ(animator_->CurrentNormalizedTime(), 0.25f);
  // keepAnimatorStateOnDisable has not been set here, so Big and its time are dropped. The last
  // test of this fixture shows the other case.
  animator_->SetEnabled(true);
  EXPECT_EQ(State(), "Idle") << "enabling starts the default state";
  EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo(0).name, "Idle");
  EXPECT_TRUE(animator_->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  // There is no layer 1, and asking for it gives an empty info rather than an error.
  EXPECT_TRUE(animator_->GetCurrentAnimatorStateInfo(1).name.empty());
}

TEST_F(AnimatorTest, WrongParametersWarnAndChangeNothing) {
  log_.Clear();
  animator_->SetBool("Blend", true);   // an int
  animator_->SetTrigger("missing");
  EXPECT_EQ(animator_->GetInteger("Blend"), 2);
  // One warning for each of the two wrong calls; the valid GetInteger between them and this check
  // adds none.
  EXPECT_EQ(log_.Count(LogLevel::Warning), 2u);
  EXPECT_TRUE(log_.Contains("has no bool parameter 'Blend' (it is a int)"));
}

TEST_F(AnimatorTest, ControllerDestroyedOrObjectDestroyedReadsAsNothing) {
  // Lets the animator run with the controller first, so that the reset below takes away one that
  // is already in use.
  Frame(0.1);
  controller_.reset();
  Frame(0.1);
  EXPECT_EQ(State(), "");
  animator_->SetTrigger("show");  // a warning, no crash
  Destroy(root_);
  Frame(0.1);
}

using AnimatorControllerTest = testing_support::EngineTest;

// Faults in single entries are dropped or replaced and reported as warnings, so the controller
// still loads. Only content that gives no usable controller returns null with an error.
TEST_F(AnimatorControllerTest, BadContentLoadsWithWarnings) {
  std::vector<std::string> warnings;
  std::string error;
  auto c = AnimatorController::FromJson("Bad", R"({
    "parameters": [{"name": "go", "type": "bool"}, {"name": "n", "type": "int", "default": 1.5},
                   {"name": "x", "type": "color"}],
    "defaultState": "Nowhere",
    "states": [{"name": "A", "length": 1}, {"name": "B"}, {"name": "C"}],
    "transitions": [
      {"from": "A", "to": "Ghost", "conditions": [{"parameter": "go"}]},
      {"from": "A", "to": "B", "conditions": [{"parameter": "go", "mode": "greater"}]},
      {"from": "A", "to": "B", "conditions": [{"parameter": "nope"}]},
      {"from": "B", "to": "C", "conditions": [{"parameter": "go"}]},
      {"from": "C", "to": "B", "conditions": [{"parameter": "go"}]},
      {"from": "A", "to": "C"}
    ]})",
                                        &error, &warnings);
  ASSERT_TRUE(c) << error;
  // Searches for a part of the text in every warning, so neither their order nor the words around
  // it matter.
  auto has = [&](std::string_view text) {
    for (const auto& w : warnings) {
      if (w.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("the state 'Ghost' it leads to does not exist"));
  EXPECT_TRUE(has("the bool parameter 'go' has no condition mode 'greater'"));
  EXPECT_TRUE(has("the condition's parameter 'nope' does not exist"));
  EXPECT_TRUE(has("the default of the int parameter 'n' is of the wrong type"));
  EXPECT_TRUE(has("unknown type 'color'"));
  EXPECT_TRUE(has("the default state 'Nowhere' does not exist"));
  EXPECT_TRUE(has("'B' -> 'C' -> 'B' form a cycle"));
  EXPECT_TRUE(has("neither conditions nor an exit time"));
  // Six transitions are listed and three are kept. B to C and C to B are among them, as the steps
  // below use both.
  EXPECT_EQ(c->Transitions().size(), 3u);
  // The unknown default state falls back to the first one, A at index 0.
  EXPECT_EQ(c->DefaultState(), 0);

  // The zero-time cycle runs one transition a frame, never forever.
  auto* go = GameObject::Create("x");
  auto* a = go->AddComponent<Animator>();
  a->controller = c.get();
  a->Play("B");
  // A bool is not used up as a trigger is, so it keeps both halves of the cycle open. With no
  // length on B or C, nothing but the limit of one transition a step stops the loop: the first
  // step ends in C, the second in B.
  a->SetBool("go", true);
  a->Step(0.1f);
  EXPECT_EQ(a->CurrentStateName(), "C");
  a->Step(0.1f);
  EXPECT_EQ(a->CurrentStateName(), "B");

  // Having no states at all is an error and not a warning, as there is nothing to fall back to.
  EXPECT_FALSE(AnimatorController::FromJson("Empty", R"({"states": []})", &error, &warnings));
  EXPECT_NE(error.find("at least one state"), std::string::npos);
  EXPECT_FALSE(AnimatorController::FromJson("Text", "not json", &error, &warnings));
}

}  // namespace

namespace {

using namespace engine;

// What scripts and calls by name reach: the registered members.
TEST_F(AnimatorTest, RegisteredMembersDriveTheAnimator) {
  Value show[] = {Value("show")};
  CallMethod(*animator_, "SetTrigger", show);
  Frame(0.1);
  EXPECT_EQ(State(), "Show");
  // State name, layer and normalised time, in the order of the C++ call.
  Value play[] = {Value("Big"), Value(0), Value(0.5)};
  CallMethod(*animator_, "Play", play);
  // The span covers only the second element of play, so the 0 used there as the layer is the
  // single argument here. The result arrives as a Value whose fields are read by name.
  Value info = CallMethod(*animator_, "GetCurrentAnimatorStateInfo", std::span<Value>(play + 1, 1));
  EXPECT_EQ(info.Find("name")->AsString(), "Big");
  EXPECT_DOUBLE_EQ(info.Find("normalizedTime")->AsDouble(), 0.5);
  // Must be set before the animator is disabled. Without it, enabling would start the default
  // state Idle, as an earlier test shows.
  animator_->keepAnimatorStateOnDisable = true;
  animator_->SetEnabled(false);
  animator_->SetEnabled(true);
  EXPECT_EQ(State(), "Big") << "kept across a disable";
}

}  // namespace

namespace {

using namespace engine;

// Counts what the transform is told of its own changes (what the UI redraws on).
class CountingTransform : public Transform {
 public:
  int changes = 0;

 protected:
  // Counts each notice whatever its argument says, so a write to position, rotation or scale that
  // is reported shows up here.
  void OnLocalTransformChanged(int) override { ++changes; }
};

// A pose held after its clip ends, and a pose a looping clip holds still: nothing is written.
class AnimatorRestTest : public testing_support::EngineTest {};

TEST_F(AnimatorRestTest, ARestingPoseIsNotWrittenAgain) {
  // Rise animates position, scale and rotation, then holds its last keys, since only the trigger
  // leads out of it. Both keys of Still are equal, so its sampled value is 2 all round the loop.
  constexpr const char* kRest = R"({
    "type": "AnimatorController",
    "defaultState": "Rise",
    "states": [
      {"name": "Rise", "clip": {"length": 0.5, "curves": [
        {"property": "localPosition", "keys": [[0, 0, 0, 0], [0.5, 10, 20, 0]]},
        {"property": "localScale", "keys": [[0, 0, 0, 1], [0.5, 1, 1, 1]]},
        {"property": "localEulerAngles", "keys": [[0, 0, 0, 0], [0.5, 0, 0, 45]]}
      ]}},
      {"name": "Still", "loop": true, "clip": {"length": 1, "loop": true, "curves": [
        {"property": "localScale", "keys": [[0, 2, 2, 2], [1, 2, 2, 2]]}
      ]}}
    ],
    "parameters": [{"name": "still", "type": "trigger"}],
    "transitions": [{"from": "Rise", "to": "Still", "conditions": [{"parameter": "still"}]}]
  })";
  std::string error;
  auto controller = AnimatorController::FromJson("Rest", kRest, &error, nullptr);
  ASSERT_TRUE(controller) << error;
  auto owned = std::make_unique<CountingTransform>();
  // The plain pointer is taken before ownership moves to the game object below, and is good for as
  // long as that object keeps its transform.
  CountingTransform* t = owned.get();
  GameObject* go = GameObject::CreateWithTransform("Riser", std::move(owned));
  auto* animator = go->AddComponent<Animator>();
  animator->controller = controller.get();
  Frames(64);  // past the clip's end
  EXPECT_GT(t->changes, 0);
  EXPECT_NEAR(t->LocalPosition().x, 10, 1e-4);
  // Taken after the clip has ended, so the count includes the writes of the motion. Any later rise
  // means that the held pose was written again.
  const int settled = t->changes;
  Frames(10);
  EXPECT_EQ(t->changes, settled) << "the last key is held without writing it again";
  animator->SetTrigger("still");
  // These frames take the trigger and write the new scale of 2 once. The next baseline has to come
  // after that write.
  Frames(3);
  EXPECT_NEAR(t->LocalScale().x, 2, 1e-4);
  const int still = t->changes;
  // The run has to pass the end of the 1 s clip, because starting the loop again must not cause a
  // write either.
  Frames(70);  // round the loop
  EXPECT_EQ(t->changes, still);
}

}  // namespace
