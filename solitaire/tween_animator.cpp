/*
 * Runs timed changes as coroutines that write a value, call onUpdate and wait for the next frame
 * until their time is used up. The public Run methods wrap the raw target in a reference and start
 * the matching routine, which tests that reference after each wait. Routines that reach their end
 * set the exact final value and then call onComplete; one whose target has gone ends silently.
 * Timers have no target and only wait before their callback.
 */
#include "solitaire/tween_animator.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/mathfx.h"

using engine::Vector3;

void TweenAnimator::Awake() { instance = engine::Ref<TweenAnimator>(this); }

// Tweens and fades ask once, after their delay, so a change of animationMethod affects those that
// start later and not the ones under way.
TweenAnimator::AnimationDelegate TweenAnimator::PickEasing() const {
  switch (animationMethod) {
    case Enums::LerpType::hermite: return &Mathfx::Hermite;
    case Enums::LerpType::sinerp: return &Mathfx::Sinerp;
    case Enums::LerpType::coserp: return &Mathfx::Coserp;
    case Enums::LerpType::berp: return &Mathfx::Berp;
    case Enums::LerpType::clerp: return &Mathfx::Clerp;
    default: return &Mathfx::Lerp;
  }
}

// The parameters are taken by value because they must live in the coroutine across its waits; the
// lambdas below refer to those copies.
engine::Routine TweenAnimator::Tween3(engine::Ref<engine::Transform> target, Property property, Vector3 to,
                                      float animTime, float delay, engine::Action onComplete, engine::Action onUpdate) {
  if (delay > 0) co_await engine::WaitForSeconds{delay};
  if (!target) co_return;
  AnimationDelegate ease = PickEasing();
  auto read = [&]() -> Vector3 {
    switch (property) {
      case Property::Position: return target->Position();
      case Property::LocalPosition: return target->LocalPosition();
      case Property::Rotation: return target->EulerAngles();
      case Property::Scale: return target->LocalScale();
    }
    return {};
  };
  auto write = [&](Vector3 v) {
    switch (property) {
      case Property::Position: target->SetPosition(v); break;
      case Property::LocalPosition: target->SetLocalPosition(v); break;
      case Property::Rotation: target->SetRotation(engine::Quaternion::Euler(v)); break;
      case Property::Scale: target->SetLocalScale(v); break;
    }
  };
  // Read after the delay, so the tween begins where the target is then and not where it was at the
  // call.
  const Vector3 from = read();
  float timeRemaining = animTime;
  // With a time of zero or less the loop is skipped: the division is not reached, and the target
  // goes straight to its end value.
  while (timeRemaining > 0) {
    timeRemaining -= engine::Time::DeltaTime();
    float v = timeRemaining / animTime;
    // The fraction runs from 1 down to 0, so the end value is passed as the start. From 0 to 8
    // over 1 second, linear, with 0.25 left: 8 + (0 - 8) * 0.25 = 6. Running backwards also
    // mirrors the curve: one that slows at its end slows at the beginning here.
    Vector3 value{ease(to.x, from.x, v), ease(to.y, from.y, v), ease(to.z, from.z, v)};
    // A move keeps its starting depth while under way; z takes the value in `to` with the final
    // write.
    if (property == Property::Position || property == Property::LocalPosition) value.z = from.z;
    write(value);
    ActionsManager::RunAction(onUpdate);
    co_await engine::NextFrame{};
    // The target may have been destroyed during the wait, and the next write would go through an
    // empty reference.
    if (!target) co_return;
  }
  // The last step usually overshoots: with 0.01 left and a frame of 0.02 the fraction is negative.
  // This write replaces that result with the exact end value.
  write(to);
  ActionsManager::RunAction(onComplete);
}

// The same scheme as Tween3 for a single number, with the fraction again falling from 1 to 0.
engine::Routine TweenAnimator::Fade(engine::Ref<engine::ui::CanvasGroup> target, float to, float animTime, float delay,
                                    engine::Action onComplete, engine::Action onUpdate) {
  if (delay > 0) co_await engine::WaitForSeconds{delay};
  if (!target) co_return;
  AnimationDelegate ease = PickEasing();
  const float from = target->Alpha();
  float timeRemaining = animTime;
  while (timeRemaining > 0) {
    timeRemaining -= engine::Time::DeltaTime();
    target->SetAlpha(ease(to, from, timeRemaining / animTime));
    ActionsManager::RunAction(onUpdate);
    co_await engine::NextFrame{};
    if (!target) co_return;
  }
  target->SetAlpha(to);
  ActionsManager::RunAction(onComplete);
}

engine::Routine TweenAnimator::Shake(engine::Ref<engine::Transform> target, float animTime, engine::Action onComplete) {
  if (!target) co_return;
  const Vector3 from = target->Position();
  float t = 0;
  while (t < animTime) {
    t += engine::Time::DeltaTime();
    // The offset is taken from the stored start and not from the current position, so it does not
    // add up over the frames. The sine takes radians: a speed of 60 gives about 9.5 swings a
    // second, each reaching shakePower to either side.
    target->SetPosition(from + Constants::vectorRight * (shakePower * std::sin(t * shakeSpeed)));
    co_await engine::NextFrame{};
    if (!target) co_return;
  }
  target->SetPosition(from);
  ActionsManager::RunAction(onComplete);
}

engine::Routine TweenAnimator::Delay(float animTime, engine::Action onComplete) {
  if (animTime > 0) {
    co_await engine::WaitForSeconds{animTime};
  } else {
    // Even a zero delay waits a frame, so the callback does not run inside the RunTimer call,
    // whereas a tween of zero time completes inside its own.
    co_await engine::NextFrame{};
  }
  ActionsManager::RunAction(onComplete);
}

engine::RoutineHandle TweenAnimator::RunMoveAnimation(engine::Transform* target, Vector3 to, float animTime, float delay,
                                                      engine::Action onComplete, engine::Action onUpdate, bool isLocal) {
  return StartCoroutine(Tween3(engine::Ref<engine::Transform>(target), isLocal ? Property::LocalPosition : Property::Position,
                               to, animTime, delay, std::move(onComplete), std::move(onUpdate)));
}
engine::RoutineHandle TweenAnimator::RunRotationAnimation(engine::Transform* target, Vector3 to, float animTime, float delay,
                                                          engine::Action onComplete, engine::Action onUpdate) {
  return StartCoroutine(Tween3(engine::Ref<engine::Transform>(target), Property::Rotation, to, animTime, delay,
                               std::move(onComplete), std::move(onUpdate)));
}
engine::RoutineHandle TweenAnimator::RunScaleAnimation(engine::Transform* target, Vector3 to, float animTime, float delay,
                                                       engine::Action onComplete, engine::Action onUpdate) {
  return StartCoroutine(Tween3(engine::Ref<engine::Transform>(target), Property::Scale, to, animTime, delay,
                               std::move(onComplete), std::move(onUpdate)));
}
engine::RoutineHandle TweenAnimator::RunFadeAnimation(engine::ui::CanvasGroup* target, float to, float animTime,
                                                      float delay, engine::Action onComplete, engine::Action onUpdate) {
  return StartCoroutine(Fade(engine::Ref<engine::ui::CanvasGroup>(target), to, animTime, delay, std::move(onComplete),
                             std::move(onUpdate)));
}
engine::RoutineHandle TweenAnimator::RunShakeAnimation(engine::Transform* target, float animTime, engine::Action onComplete) {
  return StartCoroutine(Shake(engine::Ref<engine::Transform>(target), animTime, std::move(onComplete)));
}
engine::RoutineHandle TweenAnimator::RunTimer(float animTime, engine::Action onComplete) {
  return StartCoroutine(Delay(animTime, std::move(onComplete)));
}
// A stopped routine goes no further than its last wait: the target stays as last written and
// onComplete is not called.
void TweenAnimator::Kill(const engine::RoutineHandle& animation) {
  if (animation.IsRunning()) StopCoroutine(animation);
}

void OneShotTimer(float time, engine::Action finishAction) {
  TweenAnimator* animator = TweenAnimator::instance.Get();
  if (!animator) {
    engine::Log::Error("A delayed call was asked for with no TweenAnimator in the scene; add one to the Solitaire tree.");
    // The action is dropped, not run at once, so a caller must not count on it without an
    // animator.
    return;
  }
  animator->RunTimer(time, std::move(finishAction));
}

// The easing and the shake values are registered fields, so they can be set by name from outside
// the code.
ENGINE_REGISTER_CLASS(TweenAnimator, "TweenAnimator") {
  c.Base<engine::Component>().Factory();
  c.Field("animationMethod", &TweenAnimator::animationMethod);
  c.Field("shakePower", &TweenAnimator::shakePower);
  c.Field("shakeSpeed", &TweenAnimator::shakeSpeed);
  c.StaticProperty("instance", [] { return TweenAnimator::instance.Get(); });
}
