#pragma once
// Timed changes of the board: moves, rotations, scales, fades, shakes and delayed calls, run as
// routines on the one TweenAnimator in scaled time; and the null-safe callback helpers.

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"
#include "solitaire/enums.h"

// Calls a callback when it is set; an absent callback is no error.
struct ActionsManager {
  static void RunAction(const engine::Action& action) {
    if (action) action();
  }
  template <class A>
  static void RunAction(const engine::Callback<void(A)>& action, A argument) {
    if (action) action(std::move(argument));
  }
  template <class A, class B>
  static void RunAction(const engine::Callback<void(A, B)>& action, A a, B b) {
    if (action) action(std::move(a), std::move(b));
  }

  // The member of a registered enumeration named `value` (ignoring case when asked); an empty
  // text gives `defaultValue`. A text that names no member (or an enumeration that is not
  // registered) throws std::invalid_argument.
  template <class E>
  static E ToEnum(std::string_view value, E defaultValue, bool ignoreCase) {
    static_assert(std::is_enum_v<E>);
    if (value.empty()) return defaultValue;
    auto same = [&](std::string_view name) {
      if (name.size() != value.size()) return false;
      for (std::size_t i = 0; i < name.size(); ++i) {
        const auto a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(value[i]);
        if (ignoreCase ? std::tolower(a) != std::tolower(b) : a != b) return false;
      }
      return true;
    };
    if (const engine::EnumInfo* info = engine::TypeRegistry::Get().FindEnum(typeid(E))) {
      for (const auto& [name, number] : info->values) {
        if (same(name)) return static_cast<E>(number);
      }
    }
    throw std::invalid_argument("'" + std::string(value) + "' names no member of the enumeration");
  }
};

class TweenAnimator : public engine::Component {
 public:
  using AnimationDelegate = float (*)(float start, float end, float value);

  static inline engine::Ref<TweenAnimator> instance;

  Enums::LerpType animationMethod = Enums::LerpType::sinerp;
  float shakePower = 6.0f;
  float shakeSpeed = 60.0f;

  void Awake() override;

  // Each starts one routine; its first step runs inside the call. A target that is gone ends the
  // routine without callbacks.
  engine::RoutineHandle RunMoveAnimation(engine::Transform* target, engine::Vector3 to, float animTime,
                                         float delay = 0, engine::Action onComplete = {},
                                         engine::Action onUpdate = {}, bool isLocal = false);
  engine::RoutineHandle RunRotationAnimation(engine::Transform* target, engine::Vector3 to, float animTime,
                                             float delay = 0, engine::Action onComplete = {},
                                             engine::Action onUpdate = {});
  engine::RoutineHandle RunScaleAnimation(engine::Transform* target, engine::Vector3 to, float animTime,
                                          float delay = 0, engine::Action onComplete = {},
                                          engine::Action onUpdate = {});
  engine::RoutineHandle RunFadeAnimation(engine::ui::CanvasGroup* target, float to, float animTime, float delay = 0,
                                         engine::Action onComplete = {}, engine::Action onUpdate = {});
  engine::RoutineHandle RunShakeAnimation(engine::Transform* target, float animTime, engine::Action onComplete = {});
  engine::RoutineHandle RunTimer(float animTime, engine::Action onComplete);
  // Stops a routine started above; a none or finished handle is ignored.
  void Kill(const engine::RoutineHandle& animation);

  AnimationDelegate PickEasing() const;

 private:
  enum class Property { Position, LocalPosition, Rotation, Scale };
  engine::Routine Tween3(engine::Ref<engine::Transform> target, Property property, engine::Vector3 to, float animTime,
                         float delay, engine::Action onComplete, engine::Action onUpdate);
  engine::Routine Fade(engine::Ref<engine::ui::CanvasGroup> target, float to, float animTime, float delay,
                       engine::Action onComplete, engine::Action onUpdate);
  engine::Routine Shake(engine::Ref<engine::Transform> target, float animTime, engine::Action onComplete);
  engine::Routine Delay(float animTime, engine::Action onComplete);
};

// The one-shot delayed call of the game's timer record: calls `finishAction` after `time`
// seconds of scaled time, on the animator (no id, not registered with the timer service; it
// cannot be paused or stopped). Nothing happens when there is no animator.
void OneShotTimer(float time, engine::Action finishAction);
