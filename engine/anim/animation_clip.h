#pragma once
// Animation clips: a length, a loop flag and curves of animated values, sampled by the animator
// as its states play (docs/anim.md, "Clips").
//
// A curve animates one value of the animator's object or of an object below it (by a path of
// names, "" for the object itself):
//   - the transform's localPosition, localScale or localEulerAngles (3 numbers a key),
//   - "active": the object's active flag (1 number a key: on above 0.5; held, not blended),
//   - a registered property or field of a component found by its class name, as
//     "CanvasGroup"."alpha" (1 number) or "Image"."color" (4 numbers), set through the type
//     registry, so the clip needs no link to the library that defines the component.
// Between keys values are blended linearly; before the first key the first holds, after the last
// the last.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/reflect/object.h"

namespace engine {

class GameObject;
class Component;
struct PropertyInfo;

enum class CurveTarget { LocalPosition, LocalScale, LocalEulerAngles, Active, ComponentProperty };

struct AnimationKey {
  float time = 0;
  float values[4] = {0, 0, 0, 0};
};

struct AnimationCurve {
  std::string path;       // below the animator's object; "" for the object itself
  CurveTarget target = CurveTarget::LocalPosition;
  std::string component;  // ComponentProperty: the registered class name
  std::string property;   // ComponentProperty: the registered property or field
  int arity = 3;          // numbers per key
  std::vector<AnimationKey> keys;  // sorted by time

  // The value at `time` (arity numbers into `out`).
  void Sample(float time, float* out) const;
};

class AnimationClip : public Asset {
 public:
  explicit AnimationClip(std::string name, float length = 0, bool loop = false)
      : Asset(std::move(name)), length_(length), loop_(loop) {}

  // Reads a clip document (the data asset of type "AnimationClip", or a clip inlined in a
  // controller's state). None with `error` set when it is malformed; `warnings` collects what
  // was skipped.
  static std::unique_ptr<AnimationClip> FromJson(const std::string& name, std::string_view json, std::string* error,
                                                 std::vector<std::string>* warnings = nullptr);

  float Length() const { return length_; }
  void SetLength(float seconds) { length_ = seconds < 0 ? 0 : seconds; }
  bool IsLooping() const { return loop_; }
  void SetLooping(bool loop) { loop_ = loop; }
  const std::vector<AnimationCurve>& Curves() const { return curves_; }
  void AddCurve(AnimationCurve curve);

 private:
  friend struct ClipReader;
  float length_;
  bool loop_;
  std::vector<AnimationCurve> curves_;
};

// The curves of one clip bound to the objects of one animator: resolved once, applied each frame.
class ClipBinding {
 public:
  ClipBinding() = default;
  ClipBinding(const AnimationClip& clip, GameObject& root);
  // Writes every curve's value at `time` (seconds into the clip) into its object.
  // A property that refuses its value is logged once and no longer animated.
  void Apply(float time);
  bool Empty() const { return slots_.empty(); }

 private:
  struct Slot {
    const AnimationCurve* curve = nullptr;
    Ref<GameObject> object;
    Ref<Component> component;
    const PropertyInfo* property = nullptr;
  };
  Ref<AnimationClip> clip_;
  std::vector<Slot> slots_;
};

}  // namespace engine
