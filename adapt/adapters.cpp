/*
 * Moves settings between scene records, configurations and the adapted components. On loading,
 * ValueTraits turns a record into a configuration by way of RecordTraits and the Fields overload
 * for its type; saving runs the same field list the other way. When the screen flips, OnChange in
 * AdaptBase picks the configuration and hands it to ApplyConfig, which writes it into the
 * component, while CopyProperty reads the component back into a configuration. The bodies here get
 * the component from Adapted first, so a missing one throws before anything is written.
 */
#include "adapt/adapters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace engine {

namespace adapt_detail {
template <class M>
void Put(Value::Record& r, const char* name, const M& m) {
  r.emplace_back(name, ValueTraits<M>::To(m));
}
// A name missing from the record leaves the member at its default, so a shorter record still
// loads: {"vertical": true} gives a ScrollRectConfig with horizontal false.
template <class M>
void Get(const Value& v, const char* name, M& m) {
  if (const Value* e = v.Find(name)) m = ValueTraits<M>::From(*e);
}
// A record of named fields: `Fields(config, visit)` names each member once, for both directions.
template <class T>
struct RecordTraits {
  static Value To(const T& c) {
    Value::Record r;
    Fields(const_cast<T&>(c), [&](const char* name, auto& m) { Put(r, name, m); });
    return Value(std::move(r));
  }
  // Nil gives the default configuration, and a value of another kind than a record throws. Names
  // in the record that Fields does not visit are ignored.
  static T From(const Value& v) {
    T c;
    if (v.IsNil()) return c;
    if (v.GetKind() != Value::Kind::Record) throw ValueError("a configuration is a record of its fields");
    Fields(c, [&](const char* name, auto& m) { Get(v, name, m); });
    return c;
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::Record, typeid(T)}; }
};
}  // namespace adapt_detail

// Padding inside a configuration: [left, right, top, bottom] or a record with those names.
template <>
struct ValueTraits<ui::Padding> {
  // The order of this list must match the indices in From: [10, 20, 5, 0] means left 10, right 20,
  // top 5, bottom 0.
  static Value To(ui::Padding p) { return Value(Value::List{p.left, p.right, p.top, p.bottom}); }
  static ui::Padding From(const Value& v) {
    auto at = [&](std::size_t i, const char* name) { return static_cast<int>(detail::ComponentOf(v, i, name, 0)); };
    return {at(0, "left"), at(1, "right"), at(2, "top"), at(3, "bottom")};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(ui::Padding)}; }
};

// Scene-bound handlers: [{"target": {"ref": 3}, "method": "OnFlip"}, ...].
template <>
struct ValueTraits<ScreenAdapt::StringEvent> {
  // Handlers added by code sit in runtime and are not written out, so they do not come back with
  // the scene.
  static Value To(const ScreenAdapt::StringEvent& e) {
    Value::List out;
    for (const auto& l : e.persistent) {
      out.emplace_back(Value::Record{{"target", Value::FromObject(l.target.Get())}, {"method", l.method}});
    }
    return Value(std::move(out));
  }
  static ScreenAdapt::StringEvent From(const Value& v) {
    ScreenAdapt::StringEvent e;
    if (v.IsNil()) return e;
    for (const Value& l : v.AsList()) {
      ScreenAdapt::StringEventListener listener;
      if (const Value* t = l.Find("target")) listener.target = t->AsObject();
      if (const Value* m = l.Find("method")) listener.method = m->AsString();
      e.persistent.push_back(std::move(listener));
    }
    return e;
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(ScreenAdapt::StringEvent)}; }
};

}  // namespace engine

namespace ScreenAdapt {

// The Fields overloads are found through the configuration's namespace when RecordTraits is
// instantiated, so they may stand below it. The strings are the keys in stored scenes: after a
// rename the old key is no longer found and the member keeps its default. A member left out of its
// overload is neither saved nor loaded.
template <class F>
void Fields(AnimatorAdaptConfig& c, F f) {
  f("animParams", c.animParams);
  f("animName", c.animName);
}
template <class F>
void Fields(CallbackAdaptConfig& c, F f) {
  f("param", c.param);
  f("changeCallback", c.changeCallback);
}
template <class F>
void Fields(CameraAdaptConfig& c, F f) {
  f("orthographicSize", c.orthographicSize);
}
template <class F>
void Fields(CanvasAdaptConfig& c, F f) {
  f("referenceResolution", c.referenceResolution);
  f("matchWidthOrHeight", c.matchWidthOrHeight);
}
template <class F>
void Fields(GridLayoutGroupAdaptConfig& c, F f) {
  f("padding", c.padding);
  f("cellSize", c.cellSize);
  f("spacing", c.spacing);
  f("startCorner", c.startCorner);
  f("startAxis", c.startAxis);
  f("childAlignment", c.childAlignment);
  f("constraint", c.constraint);
  f("constraintCount", c.constraintCount);
}
template <class F>
void Fields(RectTransformAdaptConfig& c, F f) {
  f("useIsActive", c.useIsActive);
  f("isActive", c.isActive);
  f("anchorMin", c.anchorMin);
  f("anchorMax", c.anchorMax);
  f("sizeDelta", c.sizeDelta);
  f("localPosition", c.localPosition);
  f("anchoredPosition", c.anchoredPosition);
  f("localEulerAngles", c.localEulerAngles);
  f("localScale", c.localScale);
  f("pivot", c.pivot);
}
template <class F>
void Fields(ScrollRectConfig& c, F f) {
  f("vertical", c.vertical);
  f("horizontal", c.horizontal);
}
template <class F>
void Fields(TransformAdaptConfig& c, F f) {
  f("updateApply", c.updateApply);
  f("isActive", c.isActive);
  f("localPosition", c.localPosition);
  f("localEulerAngles", c.localEulerAngles);
  f("localScale", c.localScale);
}

}  // namespace ScreenAdapt

namespace engine {
// These must stand before the registrations at the end, which use the configurations as fields:
// C++ requires an explicit specialization to be declared before its first use.
template <> struct ValueTraits<ScreenAdapt::AnimatorAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::AnimatorAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::CallbackAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::CallbackAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::CameraAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::CameraAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::CanvasAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::CanvasAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::GridLayoutGroupAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::GridLayoutGroupAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::RectTransformAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::RectTransformAdaptConfig> {};
template <> struct ValueTraits<ScreenAdapt::ScrollRectConfig> : adapt_detail::RecordTraits<ScreenAdapt::ScrollRectConfig> {};
template <> struct ValueTraits<ScreenAdapt::TransformAdaptConfig> : adapt_detail::RecordTraits<ScreenAdapt::TransformAdaptConfig> {};
}  // namespace engine

namespace ScreenAdapt {

namespace {

// Returns a view into the caller's text, which must outlive it. The casts matter because isspace
// is undefined for negative char values, which bytes of UTF-8 text can be.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Numbers are read the same on every machine: digits with a dot, never the locale's separators.
template <class N>
bool ParseNumber(std::string_view text, N& out) {
  text = Trim(text);
  // from_chars takes no leading plus, so one is dropped and "+7" reads as 7. A plus before a minus
  // stays and makes the text fail, so "+-7" is not taken for -7.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be used up and the value must fit. For a 32-bit integer "3.5" stops at the
  // dot and fails, and "2147483648" is out of range. After a failure out may already be changed,
  // as "12x" stores 12, so use it just when the result is true.
  return ec == std::errc() && end == text.data() + text.size();
}

// Leaves out untouched on failure; "TRUE" and " false " pass, "1" does not.
bool ParseBool(std::string_view text, bool& out) {
  std::string t = Lower(Trim(text));
  if (t == "true") out = true;
  else if (t == "false") out = false;
  else return false;
  return true;
}

// Keeps empty parts and returns at least one part even for an empty text, which lets the caller
// read parts[0] unchecked: "int|speed|3" gives three parts, "int||3" has an empty middle one. The
// parts are views into s.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = s.find('|', start);
    parts.push_back(s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

// Walks each component's chain of base types, so a class derived from the named one matches too.
// The first match in component order wins; null means none.
engine::Component* ComponentByClassName(engine::GameObject& go, std::string_view name) {
  for (const auto& c : go.Components()) {
    for (const engine::TypeInfo* t = c->GetTypeInfo(); t; t = t->Base()) {
      if (t->Name() == name || t->FullName() == name) return c.get();
    }
  }
  return nullptr;
}

}  // namespace

// Entries take effect one by one. A malformed one throws, which keeps the parameters already set
// and skips the rest along with the animation; an unknown type is merely logged and the loop goes
// on.
void AnimatorAdapt::ApplyConfig(AnimatorAdaptConfig& config) {
  engine::Animator& animator = Adapted();
  for (std::size_t i = 0; i < config.animParams.size(); ++i) {
    // The parts are views into this string, so it has to outlive them. Being a copy, it does not
    // depend on the configuration's list staying unchanged during the setter calls.
    const std::string entry = config.animParams[i];
    std::vector<std::string_view> parts = Split(entry);
    const std::string type = Lower(parts[0]);
    // Checks the count at the moment a part is needed, so "trigger|jump" passes with two parts
    // while "int|speed" throws for the missing value. Parts beyond the third are ignored.
    auto part = [&](std::size_t k) -> std::string_view {
      if (k >= parts.size()) {
        throw std::out_of_range("AnimatorAdapt on '" + Name() + "': the entry '" + entry + "' has no " +
                                (k == 1 ? "parameter name" : "value") + "; write it as type|name|value.");
      }
      return parts[k];
    };
    auto bad = [&](const char* what) {
      return std::invalid_argument("AnimatorAdapt on '" + Name() + "': the value of the entry '" + entry +
                                   "' is not " + what + ".");
    };
    if (type == "int") {
      std::string name(part(1));
      std::int32_t v = 0;
      if (!ParseNumber(part(2), v)) throw bad("a 32-bit integer");
      animator.SetInteger(name, v);
    } else if (type == "float") {
      std::string name(part(1));
      float v = 0;
      if (!ParseNumber(part(2), v)) throw bad("a decimal number (with a dot)");
      animator.SetFloat(name, v);
    } else if (type == "bool") {
      std::string name(part(1));
      bool v = false;
      if (!ParseBool(part(2), v)) throw bad("true or false");
      animator.SetBool(name, v);
    } else if (type == "trigger") {
      animator.SetTrigger(std::string(part(1)));
    } else {
      engine::Log::Error("不支持的类型：" + type);
    }
  }
  if (!config.animName.empty()) animator.Play(config.animName);
}

void CameraAdapt::ApplyConfig(CameraAdaptConfig& config) { Adapted().SetOrthographicSize(config.orthographicSize); }
void CameraAdapt::CopyProperty(CameraAdaptConfig& config) { config.orthographicSize = Adapted().OrthographicSize(); }

void CanvasAdapt::ApplyConfig(CanvasAdaptConfig& config) {
  auto& scaler = Adapted();
  scaler.SetReferenceResolution(config.referenceResolution);
  scaler.SetMatchWidthOrHeight(config.matchWidthOrHeight);
}
void CanvasAdapt::CopyProperty(CanvasAdaptConfig& config) {
  auto& scaler = Adapted();
  config.matchWidthOrHeight = scaler.MatchWidthOrHeight();
  config.referenceResolution = scaler.ReferenceResolution();
}

void GridLayoutGroupAdapt::ApplyConfig(GridLayoutGroupAdaptConfig& config) {
  auto& grid = Adapted();
  grid.SetPadding(config.padding);
  grid.SetCellSize(config.cellSize);
  grid.SetSpacing(config.spacing);
  grid.SetStartCorner(config.startCorner);
  grid.SetStartAxis(config.startAxis);
  grid.SetChildAlignment(config.childAlignment);
  grid.SetConstraint(config.constraint);
  grid.SetConstraintCount(config.constraintCount);
}
void GridLayoutGroupAdapt::CopyProperty(GridLayoutGroupAdaptConfig& config) {
  auto& grid = Adapted();
  config.padding = grid.GetPadding();  // a copy: the configuration keeps its own values
  config.cellSize = grid.CellSize();
  config.spacing = grid.GetSpacing();
  config.startCorner = grid.StartCorner();
  config.startAxis = grid.StartAxis();
  config.childAlignment = grid.ChildAlignment();
  config.constraint = grid.Constraint();
  config.constraintCount = grid.ConstraintCount();
}

void RectTransformAdapt::ApplyConfig(RectTransformAdaptConfig& config) {
  auto& rect = Adapted();
  // Without useIsActive the object's active state is left alone, whatever isActive holds. With it,
  // an adapter can switch its own object off and still switch it on at a later flip, since it
  // stays registered.
  if (config.useIsActive) GetGameObject()->SetActive(config.isActive);
  rect.SetAnchorMin(config.anchorMin);
  rect.SetAnchorMax(config.anchorMax);
  rect.SetSizeDelta(config.sizeDelta);
  rect.SetAnchoredPosition({config.anchoredPosition.x, config.anchoredPosition.y});
  rect.SetLocalEulerAngles(config.localEulerAngles);
  rect.SetLocalScale(config.localScale);
  rect.SetPivot(config.pivot);
}
// useIsActive is not copied, having no counterpart in the component; in a new record it stays
// false, so the copied isActive has no effect until it is set.
void RectTransformAdapt::CopyProperty(RectTransformAdaptConfig& config) {
  auto& rect = Adapted();
  config.isActive = GetGameObject()->ActiveSelf();
  config.anchorMin = rect.AnchorMin();
  config.anchorMax = rect.AnchorMax();
  config.sizeDelta = rect.SizeDelta();
  config.localPosition = rect.LocalPosition();
  config.anchoredPosition = {rect.AnchoredPosition().x, rect.AnchoredPosition().y, 0};
  config.localEulerAngles = rect.LocalEulerAngles();
  config.localScale = rect.LocalScale();
  config.pivot = rect.Pivot();
}

// The base lookup would ask for engine::Component, which does not single out the scroll view, so
// this one searches by class name. The adapter's own type serves as the key in ComponentDict.
// try_emplace inserts once, so the search runs at most once and a ScrollRect added after a failed
// search is not found.
engine::Component* ScrollRectAdapt::LookUp() {
  auto [it, inserted] = ComponentDict.try_emplace(std::type_index(typeid(ScrollRectAdapt)));
  if (inserted && GetGameObject()) it->second = ComponentByClassName(*GetGameObject(), "ScrollRect");
  return it->second.Get();
}
void ScrollRectAdapt::ApplyConfig(ScrollRectConfig& config) {
  engine::Component& scroll = Adapted();
  const engine::TypeInfo* type = scroll.GetTypeInfo();
  for (auto [name, value] : {std::pair{"vertical", config.vertical}, std::pair{"horizontal", config.horizontal}}) {
    const engine::PropertyInfo* p = type ? type->FindProperty(name) : nullptr;
    if (!p || !p->set) {
      throw engine::MissingReferenceError("ScrollRectAdapt on '" + Name() + "': the scroll view has no writable '" +
                                          name + "'.");
    }
    p->set(&scroll, engine::Value(value));
  }
}
void ScrollRectAdapt::CopyProperty(ScrollRectConfig& config) {
  engine::Component& scroll = Adapted();
  const engine::TypeInfo* type = scroll.GetTypeInfo();
  // Unlike writing, reading tolerates a missing property or getter and reports false.
  auto read = [&](const char* name) {
    const engine::PropertyInfo* p = type ? type->FindProperty(name) : nullptr;
    return p && p->get && p->get(&scroll).AsBool();
  };
  config.vertical = read("vertical");
  config.horizontal = read("horizontal");
}

// The active state is written with no switch like useIsActive: a configuration whose isActive is
// false turns the object off. CopyProperty records the current state, so a freshly copied
// configuration keeps it.
void TransformAdapt::ApplyConfig(TransformAdaptConfig& config) {
  auto& t = Adapted();
  GetGameObject()->SetActive(config.isActive);
  t.SetLocalPosition(config.localPosition);
  t.SetLocalEulerAngles(config.localEulerAngles);
  t.SetLocalScale(config.localScale);
}
void TransformAdapt::CopyProperty(TransformAdaptConfig& config) {
  auto& t = Adapted();
  config.isActive = GetGameObject()->ActiveSelf();
  config.localPosition = t.LocalPosition();
  config.localEulerAngles = t.LocalEulerAngles();
  config.localScale = t.LocalScale();
}
// With updateApply set, whatever other code did to these transform values in Update is overwritten
// in the same frame. A missing configuration is passed over here, whereas OnChange throws for it.
void TransformAdapt::LateUpdate() {
  auto& config = CurrentConfig();
  if (config && config->updateApply) ApplyConfig(*config);
}

}  // namespace ScreenAdapt

// Config is the std::optional type, so an absent configuration stays distinct from one full of
// zeros. The casts turn &A::LandscapeConfig and &A::PortraitConfig, whose own type names the
// AdaptBase base class, into pointers to members of A, the class being registered.
#define SCREEN_ADAPT_REGISTER(Adapter, FullName)                                   \
  ENGINE_REGISTER_CLASS(ScreenAdapt::Adapter, FullName) {                          \
    using A = ScreenAdapt::Adapter;                                                \
    c.Base<ScreenAdapt::AdaptBehaviour>().Factory();                               \
    using Config = decltype(A::LandscapeConfig);                                   \
    c.Field("LandscapeConfig", static_cast<Config A::*>(&A::LandscapeConfig));     \
    c.Field("PortraitConfig", static_cast<Config A::*>(&A::PortraitConfig));       \
    c.Method("Copy2LandscapeConfig", &A::Copy2LandscapeConfig);                    \
    c.Method("Copy2PortraitConfig", &A::Copy2PortraitConfig);                      \
    c.Method("Reset", [](A& a) { a.Reset(); });                                    \
  }

// A new adapter needs a configuration struct, a Fields overload, a ValueTraits specialization and
// a line here. AnimatorAdapt and CallbackAdapt do not override CopyProperty, so
// Copy2LandscapeConfig and Copy2PortraitConfig just create a default record for them or leave the
// present one as it is.
SCREEN_ADAPT_REGISTER(AnimatorAdapt, "ScreenAdapt.AnimatorAdapt")
SCREEN_ADAPT_REGISTER(CallbackAdapt, "ScreenAdapt.CallbackAdapt")
SCREEN_ADAPT_REGISTER(CameraAdapt, "ScreenAdapt.CameraAdapt")
SCREEN_ADAPT_REGISTER(CanvasAdapt, "ScreenAdapt.CanvasAdapt")
SCREEN_ADAPT_REGISTER(GridLayoutGroupAdapt, "ScreenAdapt.GridLayoutGroupAdapt")
SCREEN_ADAPT_REGISTER(RectTransformAdapt, "ScreenAdapt.RectTransformAdapt")
SCREEN_ADAPT_REGISTER(ScrollRectAdapt, "ScreenAdapt.ScrollRectAdapt")
SCREEN_ADAPT_REGISTER(TransformAdapt, "ScreenAdapt.TransformAdapt")
