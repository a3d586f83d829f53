/*
 * Checks the tweens that move, scale, rotate, fade and recolour objects over time, and the easing
 * curves they use. Starting a tween changes nothing by itself: a test starts one, steps the
 * fixture's frames by a known time and compares the interpolated value. CanvasGroup and Image are
 * entered in the type registry first, because Alpha and Color find the component and its field
 * there. The steps are binary fractions such as 0.125, so positions can be compared exactly. The
 * last tests cover the curves alone and the same calls made through the registry.
 */
#include "engine/sdk/tween.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace tween_test {
// Stand-ins for the UI's group and image: the tweens reach them by class and property name.
class CanvasGroup : public engine::Component {
 public:
  float alpha = 1;
};
class Image : public engine::Component {
 public:
  engine::Color color = engine::Color::White();
};
}  // namespace tween_test

ENGINE_REGISTER_CLASS(tween_test::CanvasGroup, "Tests.CanvasGroup") {
  c.Base<engine::Component>().Factory();
  // The tween looks the field up by this text, so renaming it here would break the fade without a
  // compile error.
  c.Field("alpha", &tween_test::CanvasGroup::alpha);
}
ENGINE_REGISTER_CLASS(tween_test::Image, "Tests.Image") {
  c.Base<engine::Component>().Factory();
  c.Field("color", &tween_test::Image::color);
}

namespace {

using namespace engine;

class TweenTest : public testing_support::EngineTest {
 protected:
  TweenTest() { card_ = GameObject::Create("Card"); }
  Vector3 Pos() const { return card_->GetTransform()->LocalPosition(); }
  GameObject* card_;
  int completed_ = 0;
};

TEST_F(TweenTest, MovesOverItsDurationThenSetsTheTargetAndCallsBack) {
  Tween::MoveLocal(card_, {8, 4, 0}, 0.5f).SetOnComplete([this] { ++completed_; });
  EXPECT_TRUE(Tween::IsTweening(card_));
  EXPECT_EQ(Pos(), Vector3::Zero()) << "nothing moves inside the starting call";
  Frame(0.125);
  // A quarter of the time gives a quarter of the way, {8, 4} / 4 = {2, 1}: the default ease is
  // linear.
  EXPECT_EQ(Pos(), (Vector3{2, 1, 0}));
  Frames(2, 0.125);
  EXPECT_EQ(Pos(), (Vector3{6, 3, 0}));
  EXPECT_EQ(completed_, 0);
  Frame(0.125);
  EXPECT_EQ(Pos(), (Vector3{8, 4, 0}));
  EXPECT_EQ(completed_, 1);
  EXPECT_FALSE(Tween::IsTweening(card_));
  Frame(0.125);
  EXPECT_EQ(completed_, 1);

  Tween::ScaleLocal(card_, {0, 0, 0}, 0).SetOnComplete([this] { ++completed_; });
  Frame(0.125);
  EXPECT_EQ(card_->GetTransform()->LocalScale(), Vector3::Zero()) << "duration 0 ends on the first frame";
  EXPECT_EQ(completed_, 2);
}

TEST_F(TweenTest, TimeScaleDelayAndEase) {
  GameObject* popup = GameObject::Create("Popup");
  Tween::MoveLocal(card_, {4, 0, 0}, 0.5f);
  Tween::ScaleLocal(popup, {2, 2, 2}, 0.5f).SetIgnoreTimeScale().SetEase(Ease::InQuad);
  Time::SetTimeScale(0);
  Frame(0.25);
  EXPECT_EQ(Pos(), Vector3::Zero());
  EXPECT_EQ(popup->GetTransform()->LocalScale(), (Vector3{1.25f, 1.25f, 1.25f}));  // 1 + InQuad(0.5)
  Time::SetTimeScale(1);
  // The card's clock starts counting now and reaches 0.25 of 0.5 s, so it is halfway, while the
  // popup has had its full 0.5 s of real time.
  Frame(0.25);
  EXPECT_EQ(Pos(), (Vector3{2, 0, 0}));
  EXPECT_EQ(popup->GetTransform()->LocalScale(), (Vector3{2, 2, 2}));

  // A delayed tween reads its starting value when its delay ends.
  GameObject* chip = GameObject::Create("Chip");
  Tween::MoveLocal(chip, {10, 0, 0}, 0.25f).SetDelay(0.25f);
  Frame(0.125);
  // Moved during the delay: the tween then runs from 6 to 10 and stands at 8 halfway. Had it read
  // its start when it was created, it would run from 0 and show 5.
  chip->GetTransform()->SetLocalPosition({6, 0, 0});
  EXPECT_TRUE(Tween::IsTweening(chip));
  Frame(0.125);
  EXPECT_EQ(chip->GetTransform()->LocalPosition(), (Vector3{6, 0, 0}));
  Frame(0.125);
  EXPECT_EQ(chip->GetTransform()->LocalPosition(), (Vector3{8, 0, 0}));
}

TEST_F(TweenTest, CancelWithAndWithoutCompletingAndChains) {
  Tween::MoveLocal(card_, {8, 0, 0}, 1).SetOnComplete([this] { ++completed_; });
  Tween::RotateLocal(card_, {0, 0, 90}, 1).SetOnComplete([this] { ++completed_; });
  Frame(0.25);
  // Ends both tweens of the object, the move a quarter of the way along (8 * 0.25 = 2), and
  // neither callback runs.
  Tween::Cancel(card_);
  EXPECT_EQ(Pos(), (Vector3{2, 0, 0})) << "left where it was";
  EXPECT_FALSE(Tween::IsTweening(card_));
  Frame(0.25);
  EXPECT_EQ(completed_, 0);

  // Completing: the target is set and the callback runs, which may start the next tween.
  Tween::MoveLocal(card_, {0, 5, 0}, 1).SetOnComplete([this] {
    ++completed_;
    // This tween starts while Cancel is still at work on the same card, and it must survive that
    // call.
    Tween::ScaleLocal(card_, {3, 3, 3}, 0.25f);
  });
  Tween::Cancel(card_, true);
  EXPECT_EQ(Pos(), (Vector3{0, 5, 0}));
  EXPECT_EQ(completed_, 1);
  EXPECT_TRUE(Tween::IsTweening(card_));
  Frame(0.25);
  EXPECT_EQ(card_->GetTransform()->LocalScale(), (Vector3{3, 3, 3}));

  TweenHandle h = Tween::MoveLocal(card_, {1, 1, 1}, 1);
  h.Cancel();
  EXPECT_FALSE(h.IsRunning());
  // Acting on the ended tween would put the card at {1, 1, 1}; the stale handle must leave it
  // alone.
  h.Cancel(true);  // a finished tween: nothing
  EXPECT_EQ(Pos(), (Vector3{0, 5, 0}));
}

TEST_F(TweenTest, EndsWithItsObjectWithoutItsCallback) {
  Tween::MoveLocal(card_, {8, 0, 0}, 0.5f).SetOnComplete([this] { ++completed_; });
  auto* group = card_->AddComponent<tween_test::CanvasGroup>();
  Tween::Alpha(card_, 0, 0.5f);
  Frame(0.125);
  Destroy(group);
  Frame(0.125);
  EXPECT_EQ(Tween::RunningCount(), 1) << "the alpha tween ended with its group";
  Destroy(card_);
  Frame(0.125);
  // Together with the frame before, 0.625 s pass, more than the 0.25 s the move had left, so a
  // callback still due would have run.
  Frames(4, 0.125);
  EXPECT_EQ(Tween::RunningCount(), 0);
  EXPECT_EQ(completed_, 0);
  EXPECT_FALSE(Tween::IsTweening(nullptr));
  log_.Clear();
  EXPECT_FALSE(Tween::MoveLocal(nullptr, {1, 1, 1}, 1).IsRunning());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "no tween was started"));
}

TEST_F(TweenTest, GroupAlphaImageColourAndRotationThroughTheRegistry) {
  auto* group = card_->AddComponent<tween_test::CanvasGroup>();
  auto* image = card_->AddComponent<tween_test::Image>();
  // From 350 to 10 is 20 degrees forward or 340 back. Halfway forward is 360, the same as 0; plain
  // interpolation of the numbers would give 180.
  card_->GetTransform()->SetLocalEulerAngles({0, 0, 350});
  Tween::Alpha(card_, 0, 0.5f);
  // Halfway from white to {0, 0, 1, 0.5}: red goes from 1 to 0 and gives 0.5, blue stays 1, alpha
  // goes from 1 to 0.5 and gives 0.75.
  Tween::Color(card_, {0, 0, 1, 0.5f}, 0.5f);
  Tween::RotateLocal(card_, {0, 0, 10}, 0.5f);
  Frame(0.25);
  EXPECT_FLOAT_EQ(group->alpha, 0.5f);
  EXPECT_FLOAT_EQ(image->color.r, 0.5f);
  EXPECT_FLOAT_EQ(image->color.b, 1.0f);
  EXPECT_FLOAT_EQ(image->color.a, 0.75f);
  EXPECT_NEAR(card_->GetTransform()->LocalEulerAngles().z, 0.0f, 1e-3f) << "the shorter way round, through 0";
  Frame(0.25);
  EXPECT_FLOAT_EQ(group->alpha, 0.0f);
  EXPECT_NEAR(card_->GetTransform()->LocalEulerAngles().z, 10.0f, 1e-3f);

  log_.Clear();
  GameObject* bare = GameObject::Create("Bare");
  EXPECT_FALSE(Tween::Alpha(bare, 0, 1).IsRunning());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "'Bare' has no CanvasGroup"));

  float seen = -1;
  Tween::Value(bare, 10, 20, 0.5f, [&](float v) { seen = v; });
  Frame(0.25);
  EXPECT_FLOAT_EQ(seen, 15);
}

TEST(EaseTest, EveryCurveRunsFromZeroToOne) {
  // Relies on the enum counting up from 0 without gaps and ending with InOutBounce; a curve added
  // after it would not be tested.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    Ease e = static_cast<Ease>(i);
    EXPECT_NEAR(EaseValue(e, 0), 0, 1e-5f) << i;
    EXPECT_NEAR(EaseValue(e, 1), 1, 1e-5f) << i;
    EXPECT_NEAR(EaseValue(e, 2), 1, 1e-5f) << i << " clamped";
  }
  struct Case {
    Ease ease;
    float t, want;
  } cases[] = {{Ease::InQuad, 0.5f, 0.25f}, {Ease::OutQuad, 0.5f, 0.75f}, {Ease::InOutCubic, 0.5f, 0.5f},
               {Ease::OutSine, 1.0f / 3, 0.5f}, {Ease::OutBounce, 1.0f / 2.75f, 1.0f}};
  // OutQuad is 1 - 0.5 * 0.5 = 0.75, OutSine at a third is sin(30 degrees) = 0.5, and OutBounce
  // first touches 1 at 1 / 2.75.
  for (const auto& c : cases) EXPECT_NEAR(EaseValue(c.ease, c.t), c.want, 1e-4f);
  EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.0f) << "back overshoots";
}

}  // namespace

namespace {

using namespace engine;

// Scripts hold tweens by number.
TEST_F(TweenTest, ScriptMembersWorkByTweenNumber) {
  const TypeInfo* api = TypeRegistry::Get().Find("Tween");
  ASSERT_TRUE(api);
  auto call = [&](const char* name, std::vector<Value> args) {
    const MethodInfo* m = api->FindMethod(name, std::span<const Value>(args));
    EXPECT_TRUE(m) << name;
    return m ? m->invoke(nullptr, std::span<Value>(args)) : Value();
  };
  // The caller gets a plain number instead of a handle; SetEase passes it back to reach the same
  // tween. A list of three numbers stands for the vector.
  Value id = call("ScaleLocal", {Value::FromObject(card_), Value(Value::List{2, 2, 2}), Value(0.5)});
  EXPECT_GT(id.AsInt(), 0);
  call("SetEase", {id, Value(static_cast<int>(Ease::InQuad))});
  EXPECT_TRUE(call("IsTweening", {Value::FromObject(card_)}).AsBool());
  Frame(0.25);
  EXPECT_EQ(card_->GetTransform()->LocalScale(), (Vector3{1.25f, 1.25f, 1.25f}));
  call("Cancel", {Value::FromObject(card_), Value(true)});
  EXPECT_EQ(card_->GetTransform()->LocalScale(), (Vector3{2, 2, 2}));
  EXPECT_FALSE(call("IsTweening", {Value::FromObject(card_)}).AsBool());
}

}  // namespace
