/*
 * Starts tweens, steps them once a frame and lets handles change or stop them. The Tween functions
 * fill a TweenState through Make, and Start appends it to the list of the current TweenRunner,
 * which owns it; handles hold weak references. LateUpdate takes a state through its delay, Begin,
 * At and Write, and Finish ends it. Stopping only sets `done`: entries leave the list in Sweep at
 * the end of LateUpdate, so callbacks may start or cancel tweens while the list is being walked.
 * The runner reference and the id counter are plain globals, so calls belong on the engine's
 * thread.
 */
#include "engine/sdk/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265f;

// Four parabolas of the same steepness, each shifted to its own low point; the offsets make
// neighbours meet at 1. For t = 0.5 the second applies: 0.5 - 0.5455 = -0.0455, whose square times
// 7.5625 is 0.0156, plus 0.75 gives 0.7656. The last one ends at 1 for t = 1.
float BounceOut(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}
}  // namespace

float EaseValue(Ease ease, float t) {
  // The Circ curves rely on this clamp: above 1 they would take the root of a negative number.
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  // c1 sets how far the Back curves overshoot, and c3 = c1 + 1 makes InBack end at c3 - c1 = 1. At
  // t = 0.5 InBack gives 2.70158 * 0.125 - 1.70158 * 0.25, about -0.088, so it first moves
  // backwards.
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    // The two-part in-out curves change formula at 0.5, where both parts give 0.5. Here t = 0.75
    // takes the second: 1 - 0.5 * 0.5 / 2 = 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.0f);
    case Ease::InOutQuart: return t < 0.5f ? 8 * t * t * t * t : 1 - std::pow(-2 * t + 2, 4.0f) / 2;
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.0f);
    case Ease::InOutQuint: return t < 0.5f ? 16 * t * t * t * t * t : 1 - std::pow(-2 * t + 2, 5.0f) / 2;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    // The power alone never reaches 0: at t = 0 it would give 2^-10, about 0.001. The ends are
    // therefore set by hand, as in the other Expo and Elastic cases.
    case Ease::InExpo: return t == 0 ? 0 : std::pow(2.0f, 10 * t - 10);
    case Ease::OutExpo: return t == 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2.0f)) + 1) / 2;
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InElastic:
      if (t == 0 || t == 1) return t;
      return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
      if (t == 0 || t == 1) return t;
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * (2 * kPi / 4.5f))) / 2
                      : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * (2 * kPi / 4.5f))) / 2 + 1;
    // The other two bounces mirror or halve the one curve: InOutBounce at 0.25 is (1 -
    // BounceOut(0.5)) / 2, about 0.117.
    case Ease::InBounce: return 1 - BounceOut(1 - t);
    case Ease::OutBounce: return BounceOut(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
  }
  return t;
}

namespace detail {

// One tween's target, progress and options. Of the four floats in `from` and `to`, the first
// `arity` are used: 3 for a transform, 1 or 4 for a property or setter. A state normally passes
// from waiting to `begun` to `done`, but a cancel can end it before it has begun; `done` is never
// taken back.
struct TweenState {
  enum class Kind { Move, Rotate, Scale, Property, Setter };
  std::int64_t id = 0;
  Kind kind = Kind::Move;
  Ref<GameObject> object;
  Ref<Component> component;            // Property: the component whose property moves
  const PropertyInfo* property = nullptr;
  std::function<void(const float*)> setter;  // Setter
  int arity = 3;
  float from[4] = {0, 0, 0, 0};
  float to[4] = {0, 0, 0, 0};
  float duration = 0;
  float delay = 0;
  float elapsed = 0;
  Ease ease = Ease::Linear;
  bool ignore_time_scale = false;
  bool begun = false;
  bool done = false;
  std::int64_t made_in_frame = 0;
  Action on_complete;

  // Must hold before Begin or Write, which use the object and the component without a check of
  // their own.
  bool Alive() const {
    if (!object) return false;
    if (kind == Kind::Property && !component) return false;
    return true;
  }

  // Reads by `arity`, not by the property's declared type: 1 converts to a number, anything else
  // goes through Color.
  bool ReadProperty(float* out) const {
    Value v = property->get(component.Get());
    if (arity == 1) {
      out[0] = static_cast<float>(v.AsDouble());
    } else {
      engine::Color c = ValueTraits<engine::Color>::From(v);
      out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
    }
    return true;
  }

  // Runs on the first frame after the delay, so changes made to the object while the tween waits
  // count towards the start value.
  void Begin() {
    begun = true;
    Transform* t = object->GetTransform();
    switch (kind) {
      case Kind::Move: {
        Vector3 p = t->LocalPosition();
        from[0] = p.x, from[1] = p.y, from[2] = p.z;
        break;
      }
      case Kind::Scale: {
        Vector3 s = t->LocalScale();
        from[0] = s.x, from[1] = s.y, from[2] = s.z;
        break;
      }
      case Kind::Rotate: {
        Vector3 e = t->LocalEulerAngles();
        from[0] = e.x, from[1] = e.y, from[2] = e.z;
        break;
      }
      case Kind::Property:
        ReadProperty(from);
        break;
      case Kind::Setter:
        break;  // `from` was given
    }
  }

  void Write(const float* v) {
    Transform* t = object->GetTransform();
    switch (kind) {
      case Kind::Move: t->SetLocalPosition({v[0], v[1], v[2]}); break;
      case Kind::Scale: t->SetLocalScale({v[0], v[1], v[2]}); break;
      case Kind::Rotate: t->SetLocalEulerAngles({v[0], v[1], v[2]}); break;
      case Kind::Property:
        if (arity == 1) {
          property->set(component.Get(), Value(v[0]));
        } else {
          property->set(component.Get(), ValueTraits<engine::Color>::To({v[0], v[1], v[2], v[3]}));
        }
        break;
      case Kind::Setter: setter(v); break;
    }
  }

  // The value at `u` (eased share of the way).
  void At(float u, float* out) const {
    for (int i = 0; i < arity; ++i) {
      float target = to[i];
      if (kind == Kind::Rotate) {
        // Brings the turn into the range above -180 and up to 180 degrees. From 350 to 10, fmod
        // gives -340, adding 360 gives 20, and the target becomes 370, so half way is 360 and not
        // 180.
        float d = std::fmod(to[i] - from[i], 360.0f);
        if (d > 180) d -= 360;
        if (d <= -180) d += 360;
        target = from[i] + d;
      }
      out[i] = from[i] + (target - from[i]) * u;
    }
  }
};

}  // namespace detail

namespace {

using detail::TweenState;

// The object's first component whose class, or a base of it, has that registered name (full or
// bare). Matching on the object itself keeps a bare name usable when two libraries register
// classes of the same bare name.
Component* ComponentByClassName(GameObject& go, std::string_view name) {
  // Walks from each component's own type up through its bases, so a class derived from Image also
  // answers to "Image". The order of the components decides between several matches.
  for (const auto& c : go.Components()) {
    for (const TypeInfo* t = c->GetTypeInfo(); t; t = t->Base()) {
      if (t->Name() == name || t->FullName() == name) return c->IsAlive() ? c.get() : nullptr;
    }
  }
  return nullptr;
}


class TweenRunner : public Component {
 public:
  // In the order they were started. When two tweens move the same value, the later one writes last
  // in the frame and wins.
  std::vector<std::shared_ptr<TweenState>> tweens;

  void LateUpdate() override;
  void Finish(TweenState& t, bool call) {
    // Set before the write and the callback, so that a callback asking whether this tween still
    // runs finds it over.
    t.done = true;
    // Writes the target as given, not a value from At: a turn from 350 to 10 ends at 10, not 370.
    // `from` is not needed, so this also works for a tween completed before Begin.
    if (t.Alive()) t.Write(t.to);
    if (call && t.on_complete) {
      // A copy, since the callback may replace on_complete through the tween's handle while it
      // runs.
      Action cb = t.on_complete;
      // Caught here so that an exception from one callback does not keep the other tweens of a
      // frame, or of a Cancel on the object, from being handled.
      try {
        cb();
      } catch (const std::exception& e) {
        Log::Exception(e, "the completion callback of a tween");
      }
    }
  }
  // Called only after the loop in LateUpdate; removing entries during it would shift the indices
  // it relies on.
  void Sweep() {
    std::erase_if(tweens, [](const auto& t) { return t->done; });
  }
};

Ref<TweenRunner> g_runner;
std::int64_t g_next_id = 1;

TweenRunner* Runner() {
  // A runner already due for destruction is given no new tweens; a fresh one replaces it.
  if (TweenRunner* r = g_runner.Get(); r && !r->GetGameObject()->IsDestroyRequested()) return r;
  if (!Engine::Current()) return nullptr;
  GameObject* go = GameObject::Create("TweenRunner");
  DontDestroyOnLoad(go);
  auto* r = go->AddComponent<TweenRunner>();
  g_runner = r;
  return r;
}

void TweenRunner::LateUpdate() {
  const float scaled = Time::DeltaTime();
  const float real = Time::UnscaledDeltaTime();
  const std::int64_t frame = Time::FrameCount();
  // Tweens added by callbacks are appended and first move on the next frame.
  const std::size_t n = tweens.size();
  for (std::size_t i = 0; i < n && i < tweens.size(); ++i) {
    // Holds its own reference, because a callback that starts a tween may grow the vector and move
    // its elements.
    std::shared_ptr<TweenState> t = tweens[i];
    // Tweens may also be started earlier in the same frame; skipping them here gives each one its
    // first step on a later frame.
    if (t->done || t->made_in_frame == frame) continue;
    if (!t->Alive()) {
      t->done = true;
      continue;
    }
    float dt = t->ignore_time_scale ? real : scaled;
    if (t->delay > 0) {
      t->delay -= dt;
      if (t->delay > 0) continue;
      // With 0.010 s of delay left and a frame of 0.016 s, `delay` becomes -0.006 and 0.006 s
      // count towards the duration. Without this, a delayed tween would end late by part of a
      // frame.
      dt = -t->delay;  // what is left of this frame after the delay
      t->delay = 0;
    }
    try {
      if (!t->begun) t->Begin();
      t->elapsed += dt;
      // The duration test comes first so that 0 finishes at once and never reaches the division
      // below.
      if (t->duration <= 0 || t->elapsed >= t->duration) {
        Finish(*t, true);
        continue;
      }
      float v[4];
      t->At(EaseValue(t->ease, t->elapsed / t->duration), v);
      t->Write(v);
    } catch (const std::exception& e) {
      Log::Exception(e, "a tween of '" + (t->object ? t->object->Name() : std::string("?")) + "'; it is stopped");
      // Ends this tween without its callback and lets the loop go on; left running, it could log
      // the same error on every frame.
      t->done = true;
    }
  }
  Sweep();
}

// Gives the state its number and hands it to the runner. Until then only the caller's pointer
// keeps it, so without a runner it is freed and the handle is empty.
TweenHandle Start(std::shared_ptr<TweenState> t) {
  TweenRunner* r = Runner();
  if (!r) {
    Log::Error("A tween needs a running engine; none was started.");
    return {};
  }
  t->id = g_next_id++;
  t->made_in_frame = Time::FrameCount();
  r->tweens.push_back(t);
  return TweenHandle(t);
}

// A null result means the warning is already logged, and callers then return an empty handle. Only
// `arity` floats are read from `to`, and they are copied, so the address of a local or a parameter
// will do. `what` serves the warning alone.
std::shared_ptr<TweenState> Make(GameObject* object, TweenState::Kind kind, int arity, const float* to, float duration,
                                 const char* what) {
  if (!IsAlive(object)) {
    Log::Warning(std::string("Tween::") + what + " was given no object (or a destroyed one); no tween was started.");
    return nullptr;
  }
  auto t = std::make_shared<TweenState>();
  t->kind = kind;
  t->object = object;
  t->arity = arity;
  std::copy(to, to + arity, t->to);
  t->duration = duration;
  return t;
}

TweenHandle PropertyTween(GameObject* object, std::string_view cls, std::string_view prop, int arity, const float* to,
                          float duration) {
  // Goes first because it checks the object that the next lines dereference. The state is not
  // listed before Start, so the failure return below simply drops it.
  auto t = Make(object, TweenState::Kind::Property, arity, to, duration, "Property");
  if (!t) return {};
  Component* c = ComponentByClassName(*object, cls);
  const TypeInfo* type = c ? c->GetTypeInfo() : nullptr;
  // Looked up on the component's actual type, which may be derived from the class named.
  const PropertyInfo* p = type ? type->FindProperty(prop) : nullptr;
  if (!c || !p || !p->get || !p->set) {
    Log::Warning("Tween: '" + object->Name() + "' has no " + std::string(cls) + " with a readable and writable '" +
                 std::string(prop) + "'; no tween was started.");
    return {};
  }
  t->component = c;
  t->property = p;
  return Start(std::move(t));
}

}  // namespace

TweenHandle& TweenHandle::SetEase(Ease ease) {
  // Takes effect on the next step, with the elapsed time kept, so a change under way can make the
  // value jump: half way, Linear gives 0.5 and InQuad 0.25.
  if (auto s = state_.lock()) s->ease = ease;
  return *this;
}
TweenHandle& TweenHandle::SetDelay(float seconds) {
  // Replaces what is left of the delay and does not add to it: with 0.3 s still to wait,
  // SetDelay(1) waits a full second from now. Once the start value has been read, the call is
  // ignored.
  if (auto s = state_.lock(); s && !s->begun) s->delay = seconds;
  return *this;
}
TweenHandle& TweenHandle::SetOnComplete(Action on_complete) {
  if (auto s = state_.lock()) s->on_complete = std::move(on_complete);
  return *this;
}
TweenHandle& TweenHandle::SetIgnoreTimeScale(bool ignore) {
  // Read on every frame, so a running tween can switch clocks; the time already elapsed stays.
  if (auto s = state_.lock()) s->ignore_time_scale = ignore;
  return *this;
}
bool TweenHandle::IsRunning() const {
  auto s = state_.lock();
  // A finished state stays listed until the next sweep, so a reference that still locks does not
  // by itself mean the tween runs.
  return s && !s->done && s->Alive();
}
void TweenHandle::Cancel(bool complete) {
  auto s = state_.lock();
  // A second Cancel, or one from the tween's own completion callback, stops here, so the callback
  // runs at most once.
  if (!s || s->done) return;
  if (TweenRunner* r = g_runner.Get(); complete && r) {
    r->Finish(*s, true);
  } else {
    s->done = true;
  }
}
std::int64_t TweenHandle::Id() const {
  auto s = state_.lock();
  return s ? s->id : 0;
}

TweenHandle Tween::MoveLocal(GameObject* object, Vector3 to, float duration) {
  float v[3] = {to.x, to.y, to.z};
  auto t = Make(object, TweenState::Kind::Move, 3, v, duration, "MoveLocal");
  return t ? Start(std::move(t)) : TweenHandle();
}
TweenHandle Tween::RotateLocal(GameObject* object, Vector3 to, float duration) {
  float v[3] = {to.x, to.y, to.z};
  auto t = Make(object, TweenState::Kind::Rotate, 3, v, duration, "RotateLocal");
  return t ? Start(std::move(t)) : TweenHandle();
}
TweenHandle Tween::ScaleLocal(GameObject* object, Vector3 to, float duration) {
  float v[3] = {to.x, to.y, to.z};
  auto t = Make(object, TweenState::Kind::Scale, 3, v, duration, "ScaleLocal");
  return t ? Start(std::move(t)) : TweenHandle();
}
TweenHandle Tween::Alpha(GameObject* object, float to, float duration) {
  return PropertyTween(object, "CanvasGroup", "alpha", 1, &to, duration);
}
TweenHandle Tween::Color(GameObject* object, engine::Color to, float duration) {
  return Property(object, "Image", "color", to, duration);
}
TweenHandle Tween::Property(GameObject* object, std::string_view cls, std::string_view property, float to,
                            float duration) {
  return PropertyTween(object, cls, property, 1, &to, duration);
}
TweenHandle Tween::Property(GameObject* object, std::string_view cls, std::string_view property, engine::Color to,
                            float duration) {
  float v[4] = {to.r, to.g, to.b, to.a};
  return PropertyTween(object, cls, property, 4, v, duration);
}
TweenHandle Tween::Value(GameObject* owner, float from, float to, float duration, std::function<void(float)> set) {
  auto t = Make(owner, TweenState::Kind::Setter, 1, &to, duration, "Value");
  if (!t) return {};
  // Stored now, because Begin reads no start value for setters.
  t->from[0] = from;
  t->setter = [set = std::move(set)](const float* v) {
    // An empty `set` is accepted: the tween then acts as a timer that still calls its completion
    // callback.
    if (set) set(v[0]);
  };
  return Start(std::move(t));
}
TweenHandle Tween::Value(GameObject* owner, engine::Color from, engine::Color to, float duration,
                         std::function<void(engine::Color)> set) {
  float v[4] = {to.r, to.g, to.b, to.a};
  auto t = Make(owner, TweenState::Kind::Setter, 4, v, duration, "Value");
  if (!t) return {};
  t->from[0] = from.r, t->from[1] = from.g, t->from[2] = from.b, t->from[3] = from.a;
  t->setter = [set = std::move(set)](const float* c) {
    if (set) set({c[0], c[1], c[2], c[3]});
  };
  return Start(std::move(t));
}

bool Tween::IsTweening(GameObject* object) {
  TweenRunner* r = g_runner.Get();
  if (!r || !IsAlive(object)) return false;
  // `done` and Alive are both tested, as the list may still hold tweens that were stopped, or
  // whose component went away, since the last sweep.
  return std::any_of(r->tweens.begin(), r->tweens.end(),
                     [&](const auto& t) { return !t->done && t->object.Get() == object && t->Alive(); });
}

void Tween::Cancel(GameObject* object, bool complete) {
  TweenRunner* r = g_runner.Get();
  if (!r || !IsAlive(object)) return;
  // Collected first because Finish runs callbacks, which may append to the runner's list and
  // invalidate an iterator over it. Tweens that those callbacks start on the same object are not
  // in this copy and keep running.
  std::vector<std::shared_ptr<TweenState>> mine;
  for (const auto& t : r->tweens) {
    if (!t->done && t->object.Get() == object) mine.push_back(t);
  }
  for (const auto& t : mine) {
    if (t->done) continue;  // a callback of an earlier one cancelled it
    if (complete) r->Finish(*t, true);
    else t->done = true;
  }
}

TweenHandle Tween::Find(std::int64_t id) {
  TweenRunner* r = g_runner.Get();
  if (!r) return {};
  for (const auto& t : r->tweens) {
    // Numbers start at 1 and only count up, so 0 or the number of a finished tween matches nothing
    // and gives the empty handle.
    if (t->id == id && !t->done) return TweenHandle(t);
  }
  return {};
}

int Tween::RunningCount() {
  TweenRunner* r = g_runner.Get();
  if (!r) return 0;
  return static_cast<int>(std::count_if(r->tweens.begin(), r->tweens.end(), [](const auto& t) { return !t->done && t->Alive(); }));
}

}  // namespace engine

ENGINE_REGISTER_ENUM(engine::Ease, "Ease") {
  using engine::Ease;
  // Must keep the order of the enumerators, since the loop below pairs them by index: names[23],
  // "OutBack", goes with the value 23. An enumerator added after InOutBounce also needs a new end
  // for the loop.
  const char* names[] = {"Linear", "InQuad", "OutQuad", "InOutQuad", "InCubic", "OutCubic", "InOutCubic",
                         "InQuart", "OutQuart", "InOutQuart", "InQuint", "OutQuint", "InOutQuint", "InSine",
                         "OutSine", "InOutSine", "InExpo", "OutExpo", "InOutExpo", "InCirc", "OutCirc",
                         "InOutCirc", "InBack", "OutBack", "InOutBack", "InElastic", "OutElastic",
                         "InOutElastic", "InBounce", "OutBounce", "InOutBounce"};
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) e.Value(names[i], static_cast<Ease>(i));
}

ENGINE_REGISTER_CLASS(engine::TweenRunner, "TweenRunner") { c.Base<engine::Component>(); }

// Scripts hold tweens by number: Tween.ScaleLocal(go, {1, 1, 1}, 0.25) gives an id for SetEase,
// SetDelay, SetOnComplete, SetIgnoreTimeScale and CancelTween.
namespace engine {
// Carries no data; it gives the registry a type under which scripts find the static functions
// below as "Tween".
struct TweenScriptApi : Object {};
}  // namespace engine
ENGINE_REGISTER_CLASS(engine::TweenScriptApi, "Tween") {
  using engine::Tween;
  using engine::GameObject;
  using engine::Vector3;
  // A tween that could not be started returns 0 here. Scripts may pass that on unchecked: Find
  // gives an empty handle for it, and the calls on it do nothing.
  c.StaticMethod("MoveLocal", [](GameObject* g, Vector3 to, float d) { return Tween::MoveLocal(g, to, d).Id(); });
  c.StaticMethod("RotateLocal", [](GameObject* g, Vector3 to, float d) { return Tween::RotateLocal(g, to, d).Id(); });
  c.StaticMethod("ScaleLocal", [](GameObject* g, Vector3 to, float d) { return Tween::ScaleLocal(g, to, d).Id(); });
  c.StaticMethod("Alpha", [](GameObject* g, float to, float d) { return Tween::Alpha(g, to, d).Id(); });
  c.StaticMethod("Color", [](GameObject* g, engine::Color to, float d) { return Tween::Color(g, to, d).Id(); });
  c.StaticMethod("SetEase", [](std::int64_t id, engine::Ease e) { Tween::Find(id).SetEase(e); });
  c.StaticMethod("SetDelay", [](std::int64_t id, float s) { Tween::Find(id).SetDelay(s); });
  c.StaticMethod("SetOnComplete", [](std::int64_t id, engine::Action cb) { Tween::Find(id).SetOnComplete(cb); });
  c.StaticMethod("SetIgnoreTimeScale", [](std::int64_t id, bool b) { Tween::Find(id).SetIgnoreTimeScale(b); });
  c.StaticMethod("IsTweening", [](GameObject* g) { return Tween::IsTweening(g); });
  // A lambda does not carry over the default argument of Tween::Cancel, so each argument count has
  // its own entry.
  c.StaticMethod("Cancel", [](GameObject* g) { Tween::Cancel(g); });
  c.StaticMethod("Cancel", [](GameObject* g, bool complete) { Tween::Cancel(g, complete); });
  c.StaticMethod("CancelTween", [](std::int64_t id) { Tween::Find(id).Cancel(); });
}
