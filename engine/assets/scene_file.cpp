/*
 * Reads scene and prefab files from JSON into a tree of plain nodes and builds live objects from
 * it. Parse checks the structure and refuses the whole document at the first error; class and
 * field names are resolved later, in Build, where a problem is logged and the rest goes on. Build
 * works in two passes that share a BuildContext: BuildObject makes the objects and components and
 * notes their ids, then ApplyFields converts the JSON of their fields, so a reference may name
 * something further down the file. The document stays const, so it can be built many times.
 */
#include "engine/assets/scene_file.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/reflect/record.h"

namespace engine {

using Json = nlohmann::ordered_json;

// `fields` stays raw JSON, because what a value means depends on the registered type of its field,
// which is looked up at build time.
struct ComponentNode {
  std::optional<std::int64_t> id;
  std::string type;
  bool enabled = true;
  Json fields = Json::object();
};

// The initial values are what an entry gets when it leaves a key out.
struct ObjectNode {
  std::optional<std::int64_t> id;
  std::string name = "GameObject";
  std::string tag = "Untagged";
  bool active = true;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::One();
  std::vector<ComponentNode> components;
  std::vector<ObjectNode> children;
};

// A record of the "records" list: shared by every field that names its id.
struct RecordNode {
  std::int64_t id = 0;
  std::string type;
  Json fields = Json::object();
};

// Not changed after Parse: Build keeps pointers to these nodes instead of copies.
struct SceneDocument::Impl {
  std::string source;
  std::vector<ObjectNode> roots;
  std::vector<RecordNode> records;
};

namespace {

// Carries a message from the nested readers up to Parse, which catches it and reports it as its
// error text.
struct ParseError {
  std::string text;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw ParseError{where + ": " + what}; }

// Refuses unknown keys, so a misspelt entry is reported instead of silently ignored.
void CheckKeys(const Json& j, std::initializer_list<const char*> allowed, const std::string& where) {
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || key == a;
    if (!known) Fail(where, "unknown entry \"" + key + "\"");
  }
}

std::vector<float> Numbers(const Json& j, const std::string& where, std::initializer_list<std::size_t> sizes) {
  bool size_ok = false;
  if (j.is_array()) {
    for (std::size_t s : sizes) size_ok = size_ok || j.size() == s;
  }
  if (!size_ok) Fail(where, "expected a list of numbers");
  std::vector<float> out;
  for (const auto& e : j) {
    if (!e.is_number()) Fail(where, "expected a list of numbers");
    out.push_back(e.get<float>());
  }
  return out;
}

// Objects, components and records share one set of ids, so a number names one thing in the file,
// which ResolveRef relies on.
std::optional<std::int64_t> ReadId(const Json& j, const std::string& where, std::set<std::int64_t>& ids) {
  if (!j.contains("id")) return std::nullopt;
  if (!j["id"].is_number_integer()) Fail(where, "\"id\" must be an integer");
  std::int64_t id = j["id"].get<std::int64_t>();
  if (!ids.insert(id).second) Fail(where, "the id " + std::to_string(id) + " is used twice in the file");
  return id;
}

// Deeper nesting than this (of objects, or of values in a field) is refused: the readers recurse,
// and a hostile file must not overflow the stack.
constexpr int kMaxDepth = 128;

// `where` grows into a path for messages, such as "objects[0].children[2].components[1]".
ObjectNode ParseObject(const Json& j, const std::string& where, std::set<std::int64_t>& ids, int depth = 0) {
  if (!j.is_object()) Fail(where, "an object is a JSON object");
  if (depth > kMaxDepth) Fail(where, "objects are nested more than " + std::to_string(kMaxDepth) + " levels deep");
  CheckKeys(j, {"id", "name", "tag", "active", "position", "rotation", "scale", "components", "children"}, where);
  ObjectNode node;
  node.id = ReadId(j, where, ids);
  if (j.contains("name")) {
    if (!j["name"].is_string()) Fail(where, "\"name\" must be a string");
    node.name = j["name"].get<std::string>();
  }
  if (j.contains("tag")) {
    if (!j["tag"].is_string()) Fail(where, "\"tag\" must be a string");
    node.tag = j["tag"].get<std::string>();
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) Fail(where, "\"active\" must be true or false");
    node.active = j["active"].get<bool>();
  }
  if (j.contains("position")) {
    // With two numbers z becomes 0 here, but 1 for the scale below, so a flat scale does not
    // collapse depth.
    auto v = Numbers(j["position"], where + ".position", {2, 3});
    node.position = {v[0], v[1], v.size() > 2 ? v[2] : 0.0f};
  }
  if (j.contains("rotation")) {
    // Three numbers are Euler angles, four are the quaternion's own components.
    auto v = Numbers(j["rotation"], where + ".rotation", {3, 4});
    node.rotation = v.size() == 3 ? Quaternion::Euler(v[0], v[1], v[2]) : Quaternion{v[0], v[1], v[2], v[3]};
  }
  if (j.contains("scale")) {
    auto v = Numbers(j["scale"], where + ".scale", {2, 3});
    node.scale = {v[0], v[1], v.size() > 2 ? v[2] : 1.0f};
  }
  if (j.contains("components")) {
    const Json& list = j["components"];
    if (!list.is_array()) Fail(where, "\"components\" must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::string cw = where + ".components[" + std::to_string(i) + "]";
      const Json& c = list[i];
      if (!c.is_object()) Fail(cw, "a component is a JSON object");
      CheckKeys(c, {"id", "type", "enabled", "fields"}, cw);
      ComponentNode comp;
      comp.id = ReadId(c, cw, ids);
      if (!c.contains("type") || !c["type"].is_string() || c["type"].get<std::string>().empty()) {
        Fail(cw, "a component needs \"type\": its class name");
      }
      comp.type = c["type"].get<std::string>();
      if (c.contains("enabled")) {
        if (!c["enabled"].is_boolean()) Fail(cw, "\"enabled\" must be true or false");
        comp.enabled = c["enabled"].get<bool>();
      }
      if (c.contains("fields")) {
        if (!c["fields"].is_object()) Fail(cw, "\"fields\" must be a JSON object");
        comp.fields = c["fields"];
      }
      node.components.push_back(std::move(comp));
    }
  }
  if (j.contains("children")) {
    const Json& list = j["children"];
    if (!list.is_array()) Fail(where, "\"children\" must be a list");
    for (std::size_t i = 0; i < list.size(); ++i) {
      node.children.push_back(ParseObject(list[i], where + ".children[" + std::to_string(i) + "]", ids, depth + 1));
    }
  }
  return node;
}

// ---------------------------------------------------------------------------------------------
// Building

struct BuildContext {
  // BuildContext lives for one Build call, so each copy gets its own objects and records.
  const SceneDocument::Impl& doc;
  AssetBundle* origin;
  // Ids of the things made so far, filled by BuildObject and read by ResolveRef once all are in.
  std::unordered_map<std::int64_t, GameObject*> objects;
  std::unordered_map<std::int64_t, Component*> components;
  std::unordered_map<std::int64_t, const RecordNode*> record_nodes;
  // A null entry marks a record that could not be made, so later references stay empty without a
  // second warning.
  std::unordered_map<std::int64_t, std::shared_ptr<Object>> records;  // made on first reference
  // Records whose fields are being converted right now; meeting one again means a cycle.
  std::set<std::int64_t> records_in_progress;
  int depth = 0;  // of Convert
  // A component whose fields wait for the second pass; `node` points into the document.
  struct Pending {
    Component* component;
    const TypeInfo* type;
    const ComponentNode* node;
  };
  std::vector<Pending> pending;
};

// Null when the field takes no object reference or its class is not registered; callers then do
// not narrow the class.
const TypeInfo* WantedClass(const TypeDesc* want) {
  if (!want || want->kind != TypeDesc::Kind::Object) return nullptr;
  return TypeRegistry::Get().Find(want->cpp);
}

Value Convert(const Json& j, const TypeDesc* want, BuildContext& ctx, const std::string& where);

// A record of the "records" list, made (once) when a field first names it.
Value ResolveRecord(std::int64_t id, const TypeDesc* want, BuildContext& ctx, const std::string& where) {
  auto made = ctx.records.find(id);
  if (made == ctx.records.end()) {
    const RecordNode& node = *ctx.record_nodes.at(id);
    // If record 1 refers to 2 and 2 back to 1, resolving 1 starts 2, whose reference to 1 ends
    // here as empty; 2 is then finished and given to 1.
    if (ctx.records_in_progress.count(id)) {
      Log::Warning(ctx.doc.source + ": " + where + ": the record " + std::to_string(id) +
                   " holds itself (directly or through other records); the inner reference is left empty.");
      return Value();
    }
    const TypeInfo* type = TypeRegistry::Get().Find(std::string_view(node.type));
    const TypeInfo* record_base = TypeRegistry::Get().Of<Record>();
    if (!type || !record_base || !type->IsA(*record_base) || !type->HasFactory()) {
      Log::Warning(ctx.doc.source + ": the record " + std::to_string(id) + " names the type '" + node.type +
                   "', which is not a record class registered with a factory; " + where + " is left empty.");
      ctx.records[id] = nullptr;
      return Value();
    }
    ctx.records_in_progress.insert(id);
    std::shared_ptr<Object> record = type->Create();
    std::string rwhere = "record " + std::to_string(id) + " (" + type->Name() + ")";
    Value::Record fields;
    for (const auto& [key, value] : node.fields.items()) {
      const PropertyInfo* field = type->FindProperty(key);
      fields.emplace_back(key, Convert(value, field ? &field->type : nullptr, ctx, rwhere + "." + key));
    }
    {
      // Covers this record's own fill: inner records were already filled, each with its own list,
      // while the fields were converted.
      RecordIssues issues;
      FillRecord(*record, *type, Value(std::move(fields)));
      for (const auto& line : issues.Lines()) Log::Warning(ctx.doc.source + ": " + rwhere + ": " + line + ".");
    }
    ctx.records_in_progress.erase(id);
    // The iterator is taken anew, because inner records may have been added to the map in the
    // meantime.
    made = ctx.records.emplace(id, std::move(record)).first;
  }
  if (!made->second) return Value();
  // Checked for each reference, since fields of different classes may name the same record; a
  // mismatch empties this field alone.
  if (want && want->kind == TypeDesc::Kind::Object) {
    const TypeInfo* wanted = TypeRegistry::Get().Find(want->cpp);
    const TypeInfo* given = made->second->GetTypeInfo();
    if (wanted && given && !given->IsA(*wanted)) {
      Log::Warning(ctx.doc.source + ": " + where + ": the record " + std::to_string(id) + " is a " + given->Name() +
                   ", not a " + wanted->Name() + "; the value is left empty.");
      return Value();
    }
  }
  // Hands out shared ownership, so fields that name the same id hold the same object.
  return Value::Owning(made->second);
}

Value ResolveRef(const Json& id_json, const TypeDesc* want, BuildContext& ctx, const std::string& where) {
  if (!id_json.is_number_integer()) {
    Log::Warning(ctx.doc.source + ": " + where + ": \"ref\" must be an integer id; the value is left empty.");
    return Value();
  }
  std::int64_t id = id_json.get<std::int64_t>();
  if (ctx.record_nodes.count(id)) return ResolveRecord(id, want, ctx, where);
  Object* target = nullptr;
  if (auto it = ctx.objects.find(id); it != ctx.objects.end()) target = it->second;
  if (auto it = ctx.components.find(id); it != ctx.components.end()) target = it->second;
  if (!target) {
    Log::Warning(ctx.doc.source + ": " + where + ": no object or component of the file has the id " +
                 std::to_string(id) + "; the value is left empty.");
    return Value();
  }
  // A field that wants a component may name its object, and the other way round.
  if (const TypeInfo* wanted = WantedClass(want)) {
    const TypeInfo* component_type = TypeRegistry::Get().Of<Component>();
    if (auto* go = dynamic_cast<GameObject*>(target); go && component_type && wanted->IsA(*component_type)) {
      return Value::FromObject(go->GetComponent(*wanted));
    }
    if (auto* c = dynamic_cast<Component*>(target); c && wanted->CppType() == typeid(GameObject)) {
      return Value::FromObject(c->GetGameObject());
    }
  }
  return Value::FromObject(target);
}

Value ResolveAsset(const Json& j, const TypeDesc* want, BuildContext& ctx, const std::string& where) {
  const Json& path_json = j["asset"];
  if (!path_json.is_string() || path_json.get<std::string>().empty()) {
    Log::Warning(ctx.doc.source + ": " + where + ": \"asset\" must be a path; the value is left empty.");
    return Value();
  }
  std::string path = path_json.get<std::string>();
  // The class comes from "type" first, then from the field, and otherwise any Asset will do.
  const TypeInfo* type = nullptr;
  if (j.contains("type")) {
    if (j["type"].is_string()) type = TypeRegistry::Get().Find(std::string_view(j["type"].get<std::string>()));
    if (!type) {
      Log::Warning(ctx.doc.source + ": " + where + ": the asset type " + j["type"].dump() +
                   " is not a registered class; the value is left empty.");
      return Value();
    }
  } else if (const TypeInfo* wanted = WantedClass(want)) {
    type = wanted;
  } else {
    type = TypeRegistry::Get().Of<Asset>();
  }
  Asset* asset = nullptr;
  if (ctx.origin) {
    // A bundle is asked by the last part of the path: "Icon/card" gives "card". Without a slash
    // find_last_of returns npos, and adding 1 wraps to 0, so the whole path is the name.
    std::string name = path.substr(path.find_last_of('/') + 1);
    asset = ctx.origin->LoadAsset(name, *type);
  }
  // Resources is asked with the full path when there is no bundle or the bundle lacks the asset.
  if (!asset) asset = Resources::Load(path, *type);
  if (!asset) {
    Log::Warning(ctx.doc.source + ": " + where + ": the asset '" + path + "' (" + type->Name() +
                 ") was not found; the value is left empty.");
    return Value();
  }
  return Value::FromObject(asset);
}

std::optional<Value> HexColor(const std::string& s) {
  // Two digits make one channel and the fourth channel is optional: "#FF8000" gives 1, 128 / 255
  // (about 0.502) and 0, and a final 1 is added below.
  if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return std::nullopt;
  Value::List out;
  for (std::size_t i = 1; i < s.size(); i += 2) {
    int v = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      char ch = s[k];
      int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out.emplace_back(v / 255.0);
  }
  if (out.size() == 3) out.emplace_back(1.0);
  return Value(std::move(out));
}

// Turns JSON into a Value, guided by `want` when the field's type is known and by the JSON alone
// when it is null. An unknown enum name throws ValueError, which is caught by the entry loop of a
// record written in place or by ApplyFields.
Value Convert(const Json& j, const TypeDesc* want, BuildContext& ctx, const std::string& where) {
  // Counts the nesting and steps back on each way out, exceptions included. The count also runs
  // through ResolveRecord, so a long chain of records that name one another is limited, which the
  // nesting of the document itself does not show.
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(++x) {}
    ~Depth() { --d; }
  } depth(ctx.depth);
  if (depth.d > kMaxDepth) {
    Log::Warning(ctx.doc.source + ": " + where + ": the value is nested more than " + std::to_string(kMaxDepth) +
                 " levels deep; it is left empty.");
    return Value();
  }
  switch (j.type()) {
    case Json::value_t::null:
      return Value();
    case Json::value_t::boolean:
      return Value(j.get<bool>());
    case Json::value_t::number_integer:
      return Value(j.get<std::int64_t>());
    // The parser stores whole numbers without a minus sign as unsigned, so a plain 5 arrives here.
    case Json::value_t::number_unsigned:
      return Value(static_cast<std::int64_t>(j.get<std::uint64_t>()));
    case Json::value_t::number_float:
      return Value(j.get<double>());
    case Json::value_t::string: {
      const std::string s = j.get<std::string>();
      if (want && want->kind == TypeDesc::Kind::Enum) {
        if (const EnumInfo* e = TypeRegistry::Get().FindEnum(want->cpp)) {
          for (const auto& [name, value] : e->values) {
            if (name == s) return Value(value);
          }
          throw ValueError("'" + s + "' is not a value of " + e->full_name);
        }
      }
      if (want && want->cpp == typeid(Color)) {
        if (auto c = HexColor(s)) return *c;
      }
      return Value(s);
    }
    case Json::value_t::array: {
      // Elements are read as the list's element type when the field says what it is.
      const TypeDesc* element = want && want->kind == TypeDesc::Kind::List ? want->element : nullptr;
      Value::List list;
      for (std::size_t i = 0; i < j.size(); ++i) {
        // An element that throws ends the whole list; unlike the record entries below, elements
        // are not skipped one by one.
        list.push_back(Convert(j[i], element, ctx, where + "[" + std::to_string(i) + "]"));
      }
      return Value(std::move(list));
    }
    case Json::value_t::object: {
      // Only an object with "ref" as its single key is a reference; with more keys it is read as a
      // record.
      if (j.size() == 1 && j.contains("ref")) return ResolveRef(j["ref"], want, ctx, where);
      // "asset" may stand alone or beside "type"; a different second key makes it a record with a
      // field of that name.
      if (j.contains("asset") && j.size() <= 2 && (j.size() == 1 || j.contains("type"))) {
        return ResolveAsset(j, want, ctx, where);
      }
      // A record written in place: its entries are read as its fields' types.
      const TypeInfo* record_type = want ? RecordClassOf(*want) : nullptr;
      Value::Record record;
      for (const auto& [key, value] : j.items()) {
        const PropertyInfo* field = record_type ? record_type->FindProperty(key) : nullptr;
        try {
          record.emplace_back(key, Convert(value, field ? &field->type : nullptr, ctx, where + "." + key));
        } catch (const ValueError& e) {  // one entry of a record: the others are still read
          Log::Warning(ctx.doc.source + ": " + where + "." + key + ": " + e.what() + "; the value is skipped.");
        }
      }
      return Value(std::move(record));
    }
    default:
      return Value();
  }
}

// The transform class an object's entry asks for: a component entry of a Transform subclass (a
// RectTransform for UI objects) makes the object with that transform; otherwise a plain one.
const TypeInfo* TransformClassOf(const ObjectNode& node) {
  const TypeInfo* transform_type = TypeRegistry::Get().Of<Transform>();
  if (!transform_type) return nullptr;
  // The first entry with such a class wins. It is needed before the object is made, because Create
  // takes the transform's class.
  for (const ComponentNode& cn : node.components) {
    const TypeInfo* type = TypeRegistry::Get().Find(std::string_view(cn.type));
    if (type && type != transform_type && type->IsA(*transform_type) && type->HasFactory()) return type;
  }
  return nullptr;
}

// Makes one object with its components and then its children. Fields are queued, not set, because
// they may refer to objects that do not exist yet.
void BuildObject(const ObjectNode& node, Transform* parent, BuildContext& ctx, std::vector<GameObject*>* roots) {
  const TypeInfo* transform_class = TransformClassOf(node);
  GameObject* go = transform_class ? GameObject::Create(node.name, *transform_class) : GameObject::Create(node.name);
  if (roots) roots->push_back(go);
  Transform* t = go->GetTransform();
  if (parent) t->SetParent(parent, false);
  go->SetTag(node.tag);
  t->SetLocalPosition(node.position);
  t->SetLocalRotation(node.rotation);
  t->SetLocalScale(node.scale);
  if (!node.active) go->SetActive(false);
  if (node.id) ctx.objects[*node.id] = go;
  const TypeInfo* transform_type = TypeRegistry::Get().Of<Transform>();
  for (const ComponentNode& cn : node.components) {
    const TypeInfo* type = TypeRegistry::Get().Find(std::string_view(cn.type));
    if (!type) {
      Log::Error(ctx.doc.source + ": the component type '" + cn.type + "' of '" + node.name +
                 "' is not a registered class; the component is skipped.");
      continue;
    }
    Component* c = nullptr;
    if (transform_type && type->IsA(*transform_type)) {
      // The object's transform exists already; the entry gives its fields.
      const TypeInfo* actual = t->GetTypeInfo();
      // An entry for the transform's class or a base of it fits: on a RectTransform both
      // "RectTransform" and "Transform" entries give fields to the same transform.
      if (actual && actual->IsA(*type)) {
        c = t;
      } else {
        Log::Error(ctx.doc.source + ": '" + node.name + "' cannot take a second transform (" + cn.type + ").");
        continue;
      }
    } else {
      c = go->AddComponent(*type);
      if (!c) continue;  // AddComponent logged why
    }
    if (!cn.enabled && c != t) c->SetEnabled(false);
    // A skipped component never gets here, so references to its id are reported as unknown.
    if (cn.id) ctx.components[*cn.id] = c;
    // The pointer to `cn` stays valid, since Build does not change the document.
    if (!cn.fields.empty()) ctx.pending.push_back({c, type, &cn});
  }
  for (const ObjectNode& child : node.children) BuildObject(child, t, ctx, nullptr);
}

// Runs after the last object is made. Components come in the order they were built, and
// ordered_json keeps each one's fields in file order.
void ApplyFields(BuildContext& ctx) {
  for (const auto& p : ctx.pending) {
    for (const auto& [name, json] : p.node->fields.items()) {
      const PropertyInfo* field = p.type->FindProperty(name);
      std::string where = "field '" + name + "' of " + p.type->Name() + " on '" + p.component->Name() + "'";
      if (!field || !field->is_field || field->is_static || !field->CanStore()) {
        Log::Warning(ctx.doc.source + ": " + p.type->Name() + " on '" + p.component->Name() + "' has no field '" +
                     name + "'; the value is skipped.");
        continue;
      }
      RecordIssues issues;  // problems inside records and listeners are skipped one by one
      try {
        // Convert reads the JSON, ConformValue fits the result to the field's type and Restore
        // stores it; a throw from one of them loses this field alone.
        field->Restore(p.component, ConformValue(field->type, Convert(json, &field->type, ctx, where)));
      } catch (const std::exception& e) {
        Log::Error(ctx.doc.source + ": cannot set the " + where + ": " + e.what());
      }
      for (const auto& line : issues.Lines()) Log::Warning(ctx.doc.source + ": " + where + ": " + line + ".");
    }
  }
}

}  // namespace

SceneDocument::SceneDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as unique_ptr needs to delete it.
SceneDocument::~SceneDocument() = default;

namespace {
// Scene and prefab files are read and built recursively, one level of the JSON at a time: deeper
// documents are refused before that (a real scene is a few levels deep).
constexpr std::size_t kMaxNesting = 256;

// Walks the document with a stack of its own, so that any depth can be measured.
bool NestedDeeperThan(const Json& root, std::size_t limit) {
  // The root counts as level 1, and plain values count as a level too: in {"a": [5]} the 5 is at
  // level 3.
  std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [j, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return true;
    if (j->is_structured()) {
      for (const Json& child : *j) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
}
}  // namespace

std::shared_ptr<const SceneDocument> SceneDocument::Parse(std::string_view text, std::string source, std::string* error) {
  // With exceptions turned off, bad JSON gives a discarded value, tested below.
  Json root = Json::parse(text, nullptr, false);
  auto fail = [&](const std::string& why) -> std::shared_ptr<const SceneDocument> {
    if (error) *error = why;
    return nullptr;
  };
  if (root.is_discarded()) return fail("not valid JSON");
  if (!root.is_object()) return fail("the document is not a JSON object");
  // Runs before the recursive readers. An object n steps below a root sits at level 3 + 2n, as
  // each step adds an object and its "children" list: 126 steps give 255 and pass, 127 give 257
  // and are refused.
  if (NestedDeeperThan(root, kMaxNesting)) {
    return fail("the document is nested more than " + std::to_string(kMaxNesting) +
                " levels deep (objects within children, or field values); flatten it");
  }
  auto impl = std::make_unique<Impl>();
  impl->source = std::move(source);
  try {
    CheckKeys(root, {"version", "objects", "records"}, "document");
    // A missing version is accepted; a number above 1 is refused.
    if (root.contains("version") && (!root["version"].is_number_integer() || root["version"].get<int>() > 1)) {
      Fail("document", "unknown \"version\" (this build reads version 1)");
    }
    if (!root.contains("objects") || !root["objects"].is_array()) Fail("document", "needs \"objects\": a list");
    std::set<std::int64_t> ids;
    if (root.contains("records")) {
      const Json& records = root["records"];
      if (!records.is_array()) Fail("document", "\"records\" must be a list");
      for (std::size_t i = 0; i < records.size(); ++i) {
        std::string where = "records[" + std::to_string(i) + "]";
        const Json& r = records[i];
        if (!r.is_object()) Fail(where, "a record is a JSON object");
        CheckKeys(r, {"id", "type", "fields"}, where);
        RecordNode node;
        auto id = ReadId(r, where, ids);
        if (!id) Fail(where, "a shared record needs an \"id\"");
        node.id = *id;
        if (!r.contains("type") || !r["type"].is_string() || r["type"].get<std::string>().empty()) {
          Fail(where, "a shared record needs \"type\": its class name");
        }
        node.type = r["type"].get<std::string>();
        if (r.contains("fields")) {
          if (!r["fields"].is_object()) Fail(where, "\"fields\" must be a JSON object");
          node.fields = r["fields"];
        }
        impl->records.push_back(std::move(node));
      }
    }
    const Json& objects = root["objects"];
    for (std::size_t i = 0; i < objects.size(); ++i) {
      impl->roots.push_back(ParseObject(objects[i], "objects[" + std::to_string(i) + "]", ids));
    }
  } catch (const ParseError& e) {
    return fail(e.text);
  }
  return std::make_shared<const SceneDocument>(std::move(impl));
}

std::shared_ptr<const SceneDocument> SceneDocument::ReadFile(const std::string& path, std::string* error) {
  auto text = ReadWholeFile(path, error);
  if (!text) return nullptr;
  // The path becomes the source named in later log messages.
  return Parse(*text, path, error);
}

const std::string& SceneDocument::Source() const { return impl_->source; }
std::size_t SceneDocument::RootCount() const { return impl_->roots.size(); }
// at() throws std::out_of_range when there is no such root.
const std::string& SceneDocument::RootName(std::size_t index) const { return impl_->roots.at(index).name; }

std::vector<GameObject*> SceneDocument::Build(Transform* parent, AssetBundle* origin) const {
  std::vector<GameObject*> roots;
  // Spans both passes, so the fields are set while the batch is still open.
  CreationBatch batch;
  BuildContext ctx{*impl_, origin, {}, {}, {}, {}, {}, 0, {}};
  // Records are indexed here and made when a field names them; one that no field names is never
  // made.
  for (const RecordNode& r : impl_->records) ctx.record_nodes[r.id] = &r;
  for (const ObjectNode& node : impl_->roots) BuildObject(node, parent, ctx, &roots);
  // Needs the ids of the whole tree, so it follows the last BuildObject. Once `ctx` is gone, a
  // record lives on through the fields that hold it.
  ApplyFields(ctx);
  return roots;
}

void LoadSceneFile(const std::string& path) {
  std::string error;
  auto doc = SceneDocument::ReadFile(path, &error);
  if (!doc) {
    Log::Error("Cannot load the scene file '" + path + "': " + error + ".");
    return;
  }
  // Without a parent or origin: the roots join the scene and assets come from Resources.
  doc->Build();
}

// Hands SceneManager the function that reads scene files, so it has to run before the first of
// them is loaded through it.
void InstallSceneFileLoader() { SceneManager::SetSceneFileLoader(&LoadSceneFile); }

}  // namespace engine
