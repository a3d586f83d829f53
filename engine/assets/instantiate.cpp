#include "engine/assets/instantiate.h"

#include <unordered_map>

#include "engine/assets/prefab.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

namespace {

struct CopyPair {
  const Component* source;
  Component* copy;
  const TypeInfo* type;
};

void CopyObject(const GameObject& src, Transform* parent, std::unordered_map<const Object*, Object*>& remap,
                std::vector<CopyPair>& pairs, GameObject** out) {
  // Read before anything is made: the copy may go under the original itself.
  const std::vector<Transform*> children = src.GetTransform()->Children();
  Transform* st = src.GetTransform();
  // The copy gets a transform of the same class (a RectTransform stays one).
  const TypeInfo* st_type = st->GetTypeInfo();
  GameObject* go = st_type && st_type->HasFactory() ? GameObject::Create(src.Name(), *st_type) : GameObject::Create(src.Name());
  if (out) *out = go;
  Transform* t = go->GetTransform();
  if (parent) t->SetParent(parent, false);
  go->SetTag(src.Tag());
  t->SetLocalPosition(st->LocalPosition());
  t->SetLocalRotation(st->LocalRotation());
  t->SetLocalScale(st->LocalScale());
  if (!src.ActiveSelf()) go->SetActive(false);
  remap[&src] = go;
  remap[st] = t;
  if (const TypeInfo* tt = st->GetTypeInfo(); tt && t->GetTypeInfo() == tt) pairs.push_back({st, t, tt});

  for (Component* c : src.GetComponents<Component>()) {
    if (c == st) continue;
    const TypeInfo* type = c->GetTypeInfo();
    if (!type || !type->HasFactory()) {
      Log::Error("Instantiate: the component " + DemangledTypeName(typeid(*c)) + " on '" + src.Name() +
                 "' is not copied: its class is not registered with a factory.");
      continue;
    }
    Component* copy = go->AddComponent(*type);
    if (!copy) continue;
    if (!c->Enabled()) copy->SetEnabled(false);
    remap[c] = copy;
    pairs.push_back({c, copy, type});
  }
  for (Transform* child : children) CopyObject(*child->GetGameObject(), t, remap, pairs, nullptr);
}

Value Remap(const Value& v, const std::unordered_map<const Object*, Object*>& remap) {
  switch (v.GetKind()) {
    case Value::Kind::Object: {
      if (v.AsObjectValue().owner) return v;  // owned by the value itself: shared as it is
      Object* o = v.AsObject();
      if (!o) return v;
      auto it = remap.find(o);
      return it == remap.end() ? v : Value::FromObject(it->second);
    }
    case Value::Kind::List: {
      Value::List out;
      for (const auto& e : v.AsList()) out.push_back(Remap(e, remap));
      return Value(std::move(out));
    }
    case Value::Kind::Record: {
      Value::Record out;
      for (const auto& [k, e] : v.AsRecord()) out.emplace_back(k, Remap(e, remap));
      return Value(std::move(out));
    }
    default:
      return v;
  }
}

}  // namespace

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
  if (!prefab.IsAlive()) {
    Log::Error("Instantiate: the prefab has been destroyed.");
    return nullptr;
  }
  CreationBatch batch;  // Awake runs after the copy has its name
  std::vector<GameObject*> roots = prefab.Document().Build(parent, prefab.Origin());
  if (roots.empty()) {
    Log::Error("Instantiate: the prefab '" + prefab.Name() + "' has no object.");
    return nullptr;
  }
  roots.front()->SetName(roots.front()->Name() + "(Clone)");
  return roots.front();
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
  if (!original.IsAlive()) {
    Log::Error("Instantiate: the object to copy has been destroyed.");
    return nullptr;
  }
  std::unordered_map<const Object*, Object*> remap;
  std::vector<CopyPair> pairs;
  GameObject* root = nullptr;
  {
    CreationBatch batch;
    CopyObject(original, parent, remap, pairs, &root);
    for (const CopyPair& p : pairs) {
      for (const PropertyInfo* field : p.type->AllFields()) {
        if (!field->get || !field->set || field->is_static) continue;
        try {
          field->set(p.copy, Remap(field->get(const_cast<Component*>(p.source)), remap));
        } catch (const std::exception& e) {
          Log::Error("Instantiate: the field '" + field->name + "' of " + p.type->Name() + " on '" +
                     p.source->Name() + "' is not copied: " + e.what());
        }
      }
    }
    root->SetName(original.Name() + "(Clone)");
  }
  return root;
}

}  // namespace engine
