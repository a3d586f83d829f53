#pragma once
// Tweens: a value of an object's transform (local position, rotation, scale), of a group's alpha
// or an image's colour, or any float or colour through a setter, moved to a target over a
// duration with an easing curve (docs/anim.md, "Tweens").
//
//   engine::Tween::ScaleLocal(popup, {1, 1, 1}, 0.25f)
//       .SetEase(engine::Ease::OutBack)
//       .SetIgnoreTimeScale(true)
//       .SetOnComplete([this] { OnShown(); });
//
// Timing: every tween is advanced once a frame, in the after-frame phase of a hidden runner
// object that survives scene loads, by the frame's scaled delta (or its unscaled delta with
// SetIgnoreTimeScale). A tween made during a frame first moves on the next one. After its delay it
// reads its starting value, then writes eased values; the frame on which its time is up it writes
// the target exactly and calls its completion callback. A duration of 0 or less reaches the target
// on its first frame.
//
// Lifetime: a tween ends with its object (or with the component whose property it moves), without
// its callback. Cancel(object) stops the object's tweens where they are; Cancel(object, true) sets
// each one's target and calls its callback.
//
// Groups and images belong to the UI library, which this one does not link: Alpha and Color find
// the component by its registered class name ("CanvasGroup", "Image") and set its registered
// property ("alpha", "color") through the type registry; Property does the same for any class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

enum class Ease {
  Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint, InSine, OutSine, InOutSine, InExpo, OutExpo, InOutExpo, InCirc,
  OutCirc, InOutCirc, InBack, OutBack, InOutBack, InElastic, OutElastic, InOutElastic, InBounce,
  OutBounce, InOutBounce
};

// The curve at t (0 to 1, clamped): 0 at 0 and 1 at 1; Back and Elastic overshoot in between.
float EaseValue(Ease ease, float t);

namespace detail {
struct TweenState;
}

// A weak handle to one tween; every call on a finished or cancelled tween does nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<detail::TweenState> s) : state_(std::move(s)) {}

  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetDelay(float seconds);
  TweenHandle& SetOnComplete(Action on_complete);
  TweenHandle& SetIgnoreTimeScale(bool ignore = true);

  bool IsRunning() const;
  // Stops this tween where it is, or (complete) sets its target and calls its callback.
  void Cancel(bool complete = false);
  // The tween's number (from 1; 0 for an empty handle): what scripts hold.
  std::int64_t Id() const;

 private:
  std::weak_ptr<detail::TweenState> state_;
};

class Tween {
 public:
  static TweenHandle MoveLocal(GameObject* object, Vector3 to, float duration);
  // Euler angles in degrees; each angle turns the shorter way round.
  static TweenHandle RotateLocal(GameObject* object, Vector3 to, float duration);
  static TweenHandle ScaleLocal(GameObject* object, Vector3 to, float duration);
  static TweenHandle Alpha(GameObject* object, float to, float duration);         // CanvasGroup.alpha
  static TweenHandle Color(GameObject* object, engine::Color to, float duration);  // Image.color
  // A registered float or colour property of the object's component of that class. An empty
  // handle (and a warning) when the object has no such component or property.
  static TweenHandle Property(GameObject* object, std::string_view component_class, std::string_view property,
                              float to, float duration);
  static TweenHandle Property(GameObject* object, std::string_view component_class, std::string_view property,
                              engine::Color to, float duration);
  // A value handed to a setter; the tween belongs to `owner` (it ends with it, and IsTweening and
  // Cancel of the owner count it).
  static TweenHandle Value(GameObject* owner, float from, float to, float duration, std::function<void(float)> set);
  static TweenHandle Value(GameObject* owner, engine::Color from, engine::Color to, float duration,
                           std::function<void(engine::Color)> set);

  // True while a tween of the object runs (waiting for its delay included).
  static bool IsTweening(GameObject* object);
  static void Cancel(GameObject* object, bool complete = false);
  static TweenHandle Find(std::int64_t id);
  // The tweens running now (for tests and tools).
  static int RunningCount();
};

}  // namespace engine
