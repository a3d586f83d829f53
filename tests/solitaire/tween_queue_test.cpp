// Tweens, easing, delayed calls, the action queue and the pause watcher.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "solitaire/animation_queue.h"
#include "solitaire/mathfx.h"
#include "solitaire/tween_animator.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Vector3;

class TweenTest : public testing_support::EngineTest {
 protected:
  TweenTest() {
    animator = engine::GameObject::Create("TweenAnimator")->AddComponent<TweenAnimator>();
    target = engine::GameObject::Create("Target")->GetTransform();
    Frame();
  }
  TweenAnimator* animator = nullptr;
  engine::Transform* target = nullptr;
};

TEST_F(TweenTest, AMoveEasesForItsFramesThenLandsExactlyAndCompletes) {
  // 0.33 s at 60 frames a second: 20 eased frames, the 21st writes the target and completes.
  struct Case {
    Enums::LerpType ease;
    const char* last_eased;  // where the 20th frame leaves x: "past", "exact" or "short" of 100
  };
  for (Case c : {Case{Enums::LerpType::lerp, "past"}, Case{Enums::LerpType::sinerp, "exact"},
                 Case{Enums::LerpType::hermite, "short"}}) {
    SCOPED_TRACE(static_cast<int>(c.ease));
    animator->animationMethod = c.ease;
    target->SetPosition({0, 0, 5});
    int completed = 0, updates = 0;
    std::vector<float> xs;
    engine::Action done([&] { ++completed; });
    engine::Action update([&] { ++updates; });
    Frame(1.0 / 60);  // the delta of the frame the tween starts in is 1/60
    animator->RunMoveAnimation(target, {100, 50, 9}, 0.33f, 0, done, update);
    xs.push_back(target->Position().x);
    for (int f = 2; f <= 21; ++f) {
      Frame(1.0 / 60);
      xs.push_back(target->Position().x);
      if (f == 20) {
        EXPECT_EQ(completed, 0);
        EXPECT_EQ(target->Position().z, 5.0f);  // z stays until the exact write
      }
    }
    EXPECT_EQ(updates, 20);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(target->Position(), (Vector3{100, 50, 9}));
    float last = xs[19];
    if (std::string(c.last_eased) == "past") {
      EXPECT_GT(last, 100.0f);
    } else if (std::string(c.last_eased) == "exact") {
      EXPECT_FLOAT_EQ(last, 100.0f);
    } else {
      EXPECT_LT(last, 100.0f);
    }
  }
}

TEST_F(TweenTest, ZeroTimeDelayAndTimeScale) {
  int done = 0;
  animator->RunScaleAnimation(target, {2, 2, 2}, 0, 0, engine::Action([&] { ++done; }));
  EXPECT_EQ(done, 1);  // inside the starting call
  EXPECT_EQ(target->LocalScale(), (Vector3{2, 2, 2}));

  // A delayed tween reads its start when the delay ends.
  target->SetPosition({0, 0, 0});
  animator->animationMethod = Enums::LerpType::lerp;
  animator->RunMoveAnimation(target, {64, 0, 0}, 0.25f, 0.25f);
  Frames(8);
  target->SetPosition({32, 0, 0});
  Frames(9);  // the delay ends and the first eased step runs from 32
  EXPECT_GT(target->Position().x, 32.0f);
  EXPECT_LT(target->Position().x, 64.0f);

  // Time scale 0: tweens and delayed calls stand still, then go on.
  int timer = 0;
  animator->RunTimer(0.1f, engine::Action([&] { ++timer; }));
  engine::Time::SetTimeScale(0);
  float x = target->Position().x;
  Frames(64);
  EXPECT_EQ(target->Position().x, x);
  EXPECT_EQ(timer, 0);
  engine::Time::SetTimeScale(1);
  Frames(32);
  EXPECT_EQ(target->Position().x, 64.0f);
  EXPECT_EQ(timer, 1);
}

TEST_F(TweenTest, ShakeEndsWhereItStartedKillAndGoneTargets) {
  target->SetPosition({10, 20, 0});
  int done = 0;
  animator->RunShakeAnimation(target, 0.5f, engine::Action([&] { ++done; }));
  Frame();
  EXPECT_NE(target->Position().x, 10.0f);
  Frames(40);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(target->Position(), (Vector3{10, 20, 0}));

  animator->Kill({});  // none: nothing
  auto h = animator->RunMoveAnimation(target, {0, 0, 0}, 1.0f, 0, engine::Action([&] { ++done; }));
  Frames(4);
  animator->Kill(h);
  Vector3 left = target->Position();
  Frames(80);
  EXPECT_EQ(target->Position(), left);  // stopped where the last step left it, no callback
  EXPECT_EQ(done, 1);
  animator->Kill(h);  // a finished routine: nothing

  // A target destroyed during its tween ends it without a callback.
  engine::GameObject* other = engine::GameObject::Create("Other");
  animator->RunMoveAnimation(other->GetTransform(), {5, 5, 0}, 0.5f, 0, engine::Action([&] { ++done; }));
  engine::Destroy(other);
  Frames(64);
  EXPECT_EQ(done, 1);

  // The one-shot delayed call resumes no earlier than the next frame, even for 0.
  int shot = 0;
  OneShotTimer(0, engine::Action([&] { ++shot; }));
  EXPECT_EQ(shot, 0);
  Frame();
  EXPECT_EQ(shot, 1);
}

TEST(Mathfx, CurvesAtTheirEdgesAndInside) {
  struct Case {
    float (*f)(float, float, float);
    float value, expected;
  };
  for (Case c : {Case{&Mathfx::Lerp, 0.5f, 5}, Case{&Mathfx::Lerp, 1.5f, 15}, Case{&Mathfx::Hermite, 0.5f, 5},
                 Case{&Mathfx::Hermite, 2, 0}, Case{&Mathfx::Sinerp, 1, 10}, Case{&Mathfx::Coserp, 0, 0},
                 Case{&Mathfx::Coserp, 1, 10}, Case{&Mathfx::Berp, 1, 10}, Case{&Mathfx::Berp, 0, 0}}) {
    EXPECT_NEAR(c.f(0, 10, c.value), c.expected, 1e-4f);
  }
  EXPECT_FLOAT_EQ(Mathfx::Clerp(350, 10, 0.5f), 360);  // the short way round, not wrapped
  EXPECT_FLOAT_EQ(Mathfx::Clerp(10, 350, 0.5f), 0);
  EXPECT_FLOAT_EQ(Mathfx::SmoothStep(5, 0, 10), 0.5f);
  EXPECT_TRUE(Mathfx::Approx(Vector3{1, 1, 0}, Vector3{1, 1.05f, 0}, 0.1f));
  EXPECT_EQ(Mathfx::NearestPointStrict({0, 0, 0}, {10, 0, 0}, {20, 5, 0}), (Vector3{10, 0, 0}));
  EXPECT_EQ(Mathfx::NearestPoint({0, 0, 0}, {10, 0, 0}, {20, 5, 0}), (Vector3{20, 0, 0}));
  EXPECT_EQ(Mathfx::NearestPoint({1, 1, 1}, {1, 1, 1}, {20, 5, 0}), (Vector3{1, 1, 1}));  // no line: no NaN
}

TEST(ActionsManager, ToEnumByNameWithOrWithoutCase) {
  using LT = Enums::LerpType;
  EXPECT_EQ(ActionsManager::ToEnum("berp", LT::lerp, false), LT::berp);
  EXPECT_EQ(ActionsManager::ToEnum("", LT::clerp, false), LT::clerp);
  EXPECT_EQ(ActionsManager::ToEnum("Queen", Enums::CardValue::Ace, false), Enums::CardValue::Queen);
  EXPECT_EQ(ActionsManager::ToEnum("INPROGRESS", AnimationStatus::none, true), AnimationStatus::inProgress);
  EXPECT_THROW(ActionsManager::ToEnum("INPROGRESS", AnimationStatus::none, false), std::invalid_argument);
  EXPECT_THROW(ActionsManager::ToEnum("Joker", Enums::CardValue::Ace, true), std::invalid_argument);
}

class QueueTest : public testing_support::EngineTest {
 protected:
  QueueTest() { queue = engine::GameObject::Create("Queue")->AddComponent<AnimationQueueController>(); }
  engine::Action Named(const char* name) {
    return engine::Action([this, name] { ran.push_back(name); });
  }
  AnimationQueueController* queue = nullptr;
  std::vector<std::string> ran;
};

TEST_F(QueueTest, ActionsWaitForMovingCardsAndTheRunningAction) {
  queue->cardsInMove = 2;
  queue->AddActionToQueue("GetCard", Named("GetCard"));
  EXPECT_TRUE(ran.empty());
  queue->FinishCardMoving();
  EXPECT_TRUE(ran.empty());
  queue->FinishCardMoving();
  EXPECT_EQ(ran, (std::vector<std::string>{"GetCard"}));
  EXPECT_TRUE(queue->IsCurrentActionUndoOrGetCard());

  // A busy action keeps the next waiting; "Undo" runs after the draw ends.
  queue->SetAnimationStatus(AnimationStatus::inProgress);
  queue->AddActionToQueue("Undo", Named("Undo"));
  queue->AddActionToQueue("OnHint", Named("OnHint"));
  queue->CastNextAnimation();
  EXPECT_EQ(queue->GetFirstActionName(), "Undo");
  EXPECT_TRUE(queue->IsCurrentActionUndoOrGetCard());
  queue->SetAnimationStatus(AnimationStatus::inProgress);
  // FinishCardMoving at 0 stays at 0, ends the running action and starts the next.
  queue->FinishCardMoving();
  EXPECT_EQ(queue->cardsInMove, 0);
  EXPECT_EQ(ran.back(), "OnHint");
  EXPECT_FALSE(queue->IsCurrentActionUndoOrGetCard());

  // A negative count runs the action at once and resets it.
  queue->CastNextAnimation();
  queue->cardsInMove = -3;
  queue->AddActionToQueue("ClickOnCard", Named("ClickOnCard"));
  EXPECT_EQ(ran.back(), "ClickOnCard");
  EXPECT_EQ(queue->cardsInMove, 0);

  // ResetState drops what waits; none of it runs later.
  queue->SetAnimationStatus(AnimationStatus::inProgress);
  for (const char* n : {"A", "B", "C"}) queue->AddActionToQueue(n, Named(n));
  queue->ResetState();
  queue->CastNextAnimation();
  EXPECT_EQ(ran.back(), "ClickOnCard");
  EXPECT_FALSE(queue->IsBusy());
}

TEST_F(QueueTest, PausingRunsEveryPauseCallbackOnceResumingNone) {
  engine::GameObject::Create("Watcher")->AddComponent<ApplicationPauseWatcher>();
  int a = 0, b = 0;
  engine::Action ca([&] { ++a; }), cb([&] { ++b; });
  ApplicationPauseWatcher::RegisterOnAppPauseCB(ca);
  ApplicationPauseWatcher::RegisterOnAppPauseCB(cb);
  engine_->SetPaused(true);
  engine_->SetPaused(false);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  ApplicationPauseWatcher::UnregisterOnAppPauseCB(ca);
  ApplicationPauseWatcher::UnregisterOnAppPauseCB(cb);
}

}  // namespace
