/*
 * Turns clip documents into sampled curves and writes their values into live objects. FromJson
 * parses the text and ClipReader validates it into an AnimationClip; a ClipBinding then resolves
 * each curve's path, component and property once, and Apply samples the bound curves at a given
 * time. A binding keeps pointers into the clip's curve list, so curves have to be added before the
 * clip is bound. Structural errors reject the whole clip, while an unsupported object property or
 * an unknown entry only gives a warning.
 */
#include "engine/anim/animation_clip.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/assets/data_asset.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace {
// The object's first component whose class, or a base of it, has that registered name (full or
// bare). Matching on the object itself keeps a bare name usable when two libraries register
// classes of the same bare name.
Component* ComponentByClassName(GameObject& go, std::string_view name) {
  // The search ends at the first component that matches: if that one is no longer alive the result
  // is none, even when a later component would match too.
  for (const auto& c : go.Components()) {
    for (const TypeInfo* t = c->GetTypeInfo(); t; t = t->Base()) {
      if (t->Name() == name || t->FullName() == name) return c->IsAlive() ? c.get() : nullptr;
    }
  }
  return nullptr;
}
}  // namespace

void AnimationCurve::Sample(float time, float* out) const {
  if (keys.empty()) {
    for (int i = 0; i < arity; ++i) out[i] = 0;
    return;
  }
  auto copy = [&](const AnimationKey& k) {
    for (int i = 0; i < arity; ++i) out[i] = k.values[i];
  };
  // These two exits also guarantee that the search below finds a key that is neither the first nor
  // the end, so both neighbours exist.
  if (time <= keys.front().time) return copy(keys.front());
  if (time >= keys.back().time) return copy(keys.back());
  // Finds the first key strictly later than the time. Of several keys at one time the last becomes
  // `a`, so two keys at 1.0 make a jump: the first ends the blend before it and the second starts
  // the one after.
  auto it = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const AnimationKey& k) { return t < k.time; });
  const AnimationKey& b = *it;
  const AnimationKey& a = *(it - 1);
  if (target == CurveTarget::Active) return copy(a);  // held until the next key
  float span = b.time - a.time;
  float u = span > 0 ? (time - a.time) / span : 1.0f;
  for (int i = 0; i < arity; ++i) out[i] = a.values[i] + (b.values[i] - a.values[i]) * u;
}

// Sample's binary search relies on the keys being in time order. The sort is stable so that keys
// with equal times keep the order they were given in, which decides the two sides of a jump.
void AnimationClip::AddCurve(AnimationCurve curve) {
  std::stable_sort(curve.keys.begin(), curve.keys.end(),
                   [](const AnimationKey& a, const AnimationKey& b) { return a.time < b.time; });
  curves_.push_back(std::move(curve));
}

// Builds a clip from parsed JSON, writing its private fields as a friend. The first failure
// returns none and discards the curves read so far.
struct ClipReader {
  static std::unique_ptr<AnimationClip> Read(const std::string& name, const nlohmann::json& j, std::string* error,
                                             std::vector<std::string>* warnings) {
    auto fail = [&](std::string why) -> std::unique_ptr<AnimationClip> {
      if (error) *error = "the clip '" + name + "': " + why;
      return nullptr;
    };
    auto warn = [&](std::string why) {
      if (warnings) warnings->push_back("the clip '" + name + "': " + why);
    };
    if (!j.is_object()) return fail("a clip is a JSON object");
    auto clip = std::make_unique<AnimationClip>(name);
    bool has_length = false;
    if (auto it = j.find("length"); it != j.end()) {
      if (!it->is_number() || it->get<double>() < 0) return fail("\"length\" is a number of seconds, 0 or more");
      clip->length_ = it->get<float>();
      has_length = true;
    }
    if (auto it = j.find("loop"); it != j.end()) {
      if (!it->is_boolean()) return fail("\"loop\" is true or false");
      clip->loop_ = it->get<bool>();
    }
    float last_key = 0;
    if (auto it = j.find("curves"); it != j.end()) {
      if (!it->is_array()) return fail("\"curves\" is a list");
      int index = 0;
      for (const auto& c : *it) {
        // Counts from 0 and includes skipped curves, so the number in a message is the position in
        // the document's list.
        std::string where = "curve " + std::to_string(index++);
        if (!c.is_object() || !c.contains("property") || !c["property"].is_string()) {
          return fail(where + " needs a \"property\"");
        }
        AnimationCurve curve;
        if (c.contains("path")) {
          if (!c["path"].is_string()) return fail(where + ": \"path\" is a text");
          curve.path = c["path"].get<std::string>();
        }
        curve.property = c["property"].get<std::string>();
        if (c.contains("component")) {
          if (!c["component"].is_string()) return fail(where + ": \"component\" is a class name");
          curve.component = c["component"].get<std::string>();
        }
        // A named component takes precedence: "localPosition" together with a component is looked
        // up as that component's property, not as the transform's.
        if (!curve.component.empty()) {
          curve.target = CurveTarget::ComponentProperty;
          curve.arity = 0;  // from the keys
        } else if (curve.property == "localPosition") {
          curve.target = CurveTarget::LocalPosition;
        } else if (curve.property == "localScale") {
          curve.target = CurveTarget::LocalScale;
        } else if (curve.property == "localEulerAngles") {
          curve.target = CurveTarget::LocalEulerAngles;
        } else if (curve.property == "active") {
          curve.target = CurveTarget::Active;
          curve.arity = 1;
        } else {
          warn(where + ": the object property '" + curve.property +
               "' cannot be animated (localPosition, localScale, localEulerAngles, active; or name a \"component\")");
          // The curve is left out before its keys are read, so they are not checked and do not
          // extend the clip's default length.
          continue;
        }
        if (!c.contains("keys") || !c["keys"].is_array() || c["keys"].empty()) {
          return fail(where + " needs \"keys\": a list of [time, value...]");
        }
        for (const auto& k : c["keys"]) {
          // Four is the size of AnimationKey::values and of the buffer in ClipBinding::Apply; a
          // wider key would overrun both.
          if (!k.is_array() || k.size() < 2 || k.size() > 5) return fail(where + ": a key is [time, 1 to 4 numbers]");
          for (const auto& n : k) {
            if (!n.is_number()) return fail(where + ": a key holds numbers only");
          }
          int n = static_cast<int>(k.size()) - 1;
          // The first key of a component curve fixes the count for the rest: after [0, 1, 1, 1, 1]
          // the arity is 4 and a later [1, 0] is refused.
          if (curve.arity == 0) curve.arity = n;
          if (n != curve.arity) {
            return fail(where + ": each key of '" + curve.property + "' holds " + std::to_string(curve.arity) +
                        " numbers after its time");
          }
          AnimationKey key;
          key.time = k[0].get<float>();
          if (key.time < 0) return fail(where + ": key times are 0 or more");
          for (int i = 0; i < n; ++i) key.values[i] = k[i + 1].get<float>();
          last_key = std::max(last_key, key.time);
          curve.keys.push_back(key);
        }
        clip->AddCurve(std::move(curve));
      }
    }
    for (const auto& [key, value] : j.items()) {
      if (key != "type" && key != "length" && key != "loop" && key != "curves") warn("the entry '" + key + "' is unknown");
    }
    // Without a "length" the clip ends at its latest key over all curves: curves ending at 0.5 and
    // 2 give 2 seconds. A given length is kept even if keys lie beyond it.
    if (!has_length) clip->length_ = last_key;
    return clip;
  }
};

std::unique_ptr<AnimationClip> AnimationClip::FromJson(const std::string& name, std::string_view json,
                                                       std::string* error, std::vector<std::string>* warnings) {
  // The last argument turns parse exceptions off; bad text comes back as a discarded value
  // instead.
  nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = "the clip '" + name + "' is not valid JSON";
    return nullptr;
  }
  return ClipReader::Read(name, j, error, warnings);
}

// Resolves names to objects once, so that Apply needs no lookups. A curve whose object, component
// or settable property is not found gets no slot and no message, and objects or components added
// later are not picked up until a new binding is made.
ClipBinding::ClipBinding(const AnimationClip& clip, GameObject& root) : clip_(const_cast<AnimationClip*>(&clip)) {
  for (const AnimationCurve& curve : clip.Curves()) {
    Slot slot;
    slot.curve = &curve;
    GameObject* target = &root;
    if (!curve.path.empty()) {
      Transform* t = root.GetTransform()->Find(curve.path);
      if (!t) continue;  // an absent object is not animated, as in the authoring tool
      target = t->GetGameObject();
    }
    slot.object = target;
    if (curve.target == CurveTarget::ComponentProperty) {
      Component* component = ComponentByClassName(*target, curve.component);
      const TypeInfo* type = component ? component->GetTypeInfo() : nullptr;
      const PropertyInfo* property = type ? type->FindProperty(curve.property) : nullptr;
      if (!component || !property || !property->set) continue;
      slot.component = component;
      slot.property = property;
    }
    slots_.push_back(slot);
  }
}

void ClipBinding::Apply(float time) {
  // The slots point into the clip's curves, so nothing may be read from them once the clip is
  // gone.
  if (!clip_) return;
  float v[4];
  for (Slot& s : slots_) {
    GameObject* go = s.object.Get();
    if (!go) continue;
    s.curve->Sample(time, v);
    Transform* t = go->GetTransform();
    // A value is written only when it differs: a clip resting on its last key (or a looped pose
    // that holds still) leaves the object alone, and what draws it is not made again.
    switch (s.curve->target) {
      case CurveTarget::LocalPosition: {
        const Vector3 p{v[0], v[1], v[2]};
        if (!(t->LocalPosition() == p)) t->SetLocalPosition(p);
        break;
      }
      case CurveTarget::LocalScale: {
        const Vector3 k{v[0], v[1], v[2]};
        if (!(t->LocalScale() == k)) t->SetLocalScale(k);
        break;
      }
      case CurveTarget::LocalEulerAngles: {
        // The angles are blended as plain numbers before the conversion, so a curve from 350 to 10
        // degrees passes through 180 rather than taking the short way over 0.
        const Quaternion q = Quaternion::Euler({v[0], v[1], v[2]});
        if (!(t->LocalRotation() == q)) t->SetLocalRotation(q);
        break;
      }
      case CurveTarget::Active: {
        bool on = v[0] > 0.5f;
        if (go->ActiveSelf() != on) go->SetActive(on);
        break;
      }
      case CurveTarget::ComponentProperty: {
        Component* c = s.component.Get();
        // The property is null once its setter has thrown; the slot stays but does nothing, while
        // the clip's other curves go on. Unlike the cases above, this one calls the setter on each
        // Apply without comparing values.
        if (!c || !s.property) break;
        Value value;
        // A single number is passed as a plain value, or as a flag (on above 0.5) for a bool
        // property; several numbers are passed as a list, as for a colour.
        if (s.curve->arity == 1) {
          if (s.property->type.kind == TypeDesc::Kind::Bool) {
            value = Value(v[0] > 0.5f);
          } else {
            value = Value(v[0]);
          }
        } else {
          Value::List list;
          for (int i = 0; i < s.curve->arity; ++i) list.emplace_back(v[i]);
          value = Value(std::move(list));
        }
        try {
          s.property->set(c, value);
        } catch (const std::exception& e) {
          Log::Error("AnimationClip '" + clip_->Name() + "': cannot set " + s.curve->component + "." +
                     s.curve->property + " on '" + go->Name() + "' (" + e.what() +
                     "); check the number of values in the curve's keys. The curve is no longer applied.");
          s.property = nullptr;
        }
        break;
      }
    }
  }
}

namespace {
std::unique_ptr<Asset> MakeClip(const std::string& name, std::string_view json, std::string* error) {
  std::vector<std::string> warnings;
  auto clip = AnimationClip::FromJson(name, json, error, &warnings);
  // Logged even when the clip was refused, since warnings may have been collected before the
  // error.
  for (const auto& w : warnings) Log::Warning("AnimationClip: " + w + "; it is skipped.");
  return clip;
}
}  // namespace

}  // namespace engine

ENGINE_REGISTER_CLASS(engine::AnimationClip, "AnimationClip") {
  c.Base<engine::Asset>();
  c.Property("length", &engine::AnimationClip::Length);
  c.Property("isLooping", &engine::AnimationClip::IsLooping);
}
ENGINE_REGISTER_DATA_ASSET("AnimationClip", engine::MakeClip);
