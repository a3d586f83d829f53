/*
 * Copies a prefab or a live object hierarchy and returns the root of the copy. A live original is
 * copied in two passes: CopyObject makes the objects and components and fills a map from originals
 * to copies, then each stored field goes through Remapper, which uses the finished map to redirect
 * references. A prefab is built from its document instead. The overloads that take a position wrap
 * the ones that take a parent and set the world pose afterwards. InstantiateAny picks the source
 * type for the script methods registered at the end.
 */
#include "engine/assets/instantiate.h"

#include <algorithm>
#include <unordered_map>

#include "engine/assets/prefab.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/reflect/record.h"

namespace engine {

namespace {

// One component whose fields still have to be copied. The fields wait until the whole tree exists,
// because a field may refer to an object that is made later.
struct CopyPair {
  const Component* source;
  Component* copy;
  const TypeInfo* type;
};

// Makes the copy of one object and then its children, depth first. Field values are left for the
// second pass; `out` is set for the root and null for the children.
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
  // Attached before the local values are set, so those values are relative to the new parent.
  if (parent) t->SetParent(parent, false);
  go->SetTag(src.Tag());
  t->SetLocalPosition(st->LocalPosition());
  t->SetLocalRotation(st->LocalRotation());
  t->SetLocalScale(st->LocalScale());
  if (!src.ActiveSelf()) go->SetActive(false);
  remap[&src] = go;
  remap[st] = t;
  // The fields are copied only when both transforms have the same class; after the fallback to a
  // plain transform above, the accessors of the original's class would not fit the copy.
  if (const TypeInfo* tt = st->GetTypeInfo(); tt && t->GetTypeInfo() == tt) pairs.push_back({st, t, tt});

  for (Component* c : src.GetComponents<Component>()) {
    if (c == st) continue;
    const TypeInfo* type = c->GetTypeInfo();
    // A component skipped here gets no entry in `remap`, so references to it in the copied fields
    // still point at the original.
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

// Rewrites one stored value for the copy, going down into lists and records. `remap` must be
// complete before the first call; one Remapper serves the whole copy, so shared records stay
// shared across components as well.
struct Remapper {
  const std::unordered_map<const Object*, Object*>& remap;
  // Records copied so far: a record shared by several fields of the original is shared by the
  // same fields of the copy.
  std::unordered_map<const Object*, std::shared_ptr<Object>> records;

  Value operator()(const Value& v) {
    switch (v.GetKind()) {
      case Value::Kind::Object: {
        const ObjectValue& ov = v.AsObjectValue();
        if (ov.owner) {
          if (!dynamic_cast<Record*>(ov.owner.get())) return v;  // other owned objects are shared
          return Value::Owning(CopyRecord(ov.owner));
        }
        Object* o = v.AsObject();
        if (!o) return v;
        auto it = remap.find(o);
        // A target outside the copied tree has no entry and is kept as it is.
        return it == remap.end() ? v : Value::FromObject(it->second);
      }
      case Value::Kind::List: {
        Value::List out;
        for (const auto& e : v.AsList()) out.push_back((*this)(e));
        return Value(std::move(out));
      }
      case Value::Kind::Record: {
        Value::Record out;
        for (const auto& [k, e] : v.AsRecord()) out.emplace_back(k, (*this)(e));
        return Value(std::move(out));
      }
      default:
        return v;
    }
  }

  std::shared_ptr<Object> CopyRecord(const std::shared_ptr<Object>& source) {
    if (auto it = records.find(source.get()); it != records.end()) return it->second;
    const TypeInfo* type = source->GetTypeInfo();
    std::shared_ptr<Object> copy = type ? type->Create() : nullptr;
    if (!copy) {
      Log::Error("Instantiate: the record " + DemangledTypeName(typeid(*source)) +
                 " is shared with the copy instead of copied: its class is not registered with a factory.");
      // The source stands in as its own copy, so later fields find it here and the error is logged
      // once.
      return records[source.get()] = source;
    }
    // Entered before the fields are read, so a cycle ends: if record A holds B and B holds A,
    // copying B finds the new A here instead of starting it again.
    records[source.get()] = copy;
    for (const PropertyInfo* field : type->AllFields()) {
      if (!field->CanStore() || field->is_static) continue;
      try {
        field->Restore(copy.get(), (*this)(field->Stored(source.get())));
      } catch (const std::exception& e) {
        Log::Error("Instantiate: the field '" + field->name + "' of the record " + type->Name() + " is not copied: " +
                   e.what());
      }
    }
    return copy;
  }
};

// Places a new copy's root: under `parent` keeping its local values, or (world) keeping the
// world position, rotation and scale it had as a scene root.
void Place(GameObject* root, Transform* parent, bool world_position_stays) {
  if (parent && root) root->GetTransform()->SetParent(parent, world_position_stays);
}

}  // namespace

GameObject* Instantiate(const Prefab& prefab, Transform* parent, bool world_position_stays) {
  if (!prefab.IsAlive()) {
    Log::Error("Instantiate: the prefab has been destroyed.");
    return nullptr;
  }
  CreationBatch batch;  // Awake runs after the copy has its name and place
  // With world_position_stays the document is built as scene roots first, so its root values are
  // world values; Place attaches the root afterwards.
  std::vector<GameObject*> roots = prefab.Document().Build(world_position_stays ? nullptr : parent, prefab.Origin());
  if (roots.empty()) {
    Log::Error("Instantiate: the prefab '" + prefab.Name() + "' has no object.");
    return nullptr;
  }
  // A prefab with several roots (a scene document) gives its first; the others stay as built.
  GameObject* root = roots.front();
  if (world_position_stays) Place(root, parent, true);
  root->SetName(root->Name() + "(Clone)");
  return root;
}

GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent) {
  if (!prefab.IsAlive()) {
    Log::Error("Instantiate: the prefab has been destroyed.");
    return nullptr;
  }
  // Encloses the batch of the inner call, so the pose set below still belongs to the creation.
  CreationBatch batch;
  GameObject* root = Instantiate(prefab, parent, false);
  if (root) {
    root->GetTransform()->SetPosition(position);
    root->GetTransform()->SetRotation(rotation);
  }
  return root;
}

GameObject* Instantiate(const GameObject& original, Transform* parent, bool world_position_stays) {
  if (!original.IsAlive()) {
    Log::Error("Instantiate: the object to copy has been destroyed.");
    return nullptr;
  }
  std::unordered_map<const Object*, Object*> remap;
  std::vector<CopyPair> pairs;
  GameObject* root = nullptr;
  {
    CreationBatch batch;
    // Keeping the world values: the copy starts where the original is in the world.
    Transform* src = original.GetTransform();
    const Vector3 world_position = src->Position();
    const Quaternion world_rotation = src->Rotation();
    const Vector3 world_scale = src->LossyScale();
    CopyObject(original, world_position_stays ? nullptr : parent, remap, pairs, &root);
    if (world_position_stays) {
      Transform* t = root->GetTransform();
      t->SetPosition(world_position);
      t->SetRotation(world_rotation);
      // The copy is a scene root here, so its local scale is its world scale: an original of scale
      // 2 under a parent of scale 3 starts at 6, before Place attaches it.
      t->SetLocalScale(world_scale);
      Place(root, parent, true);
    }
    Remapper remapper{remap, {}};
    // Second pass: `remap` now holds the whole tree, so a field may refer to any copied object in
    // it, whatever the order they were made in.
    for (const CopyPair& p : pairs) {
      for (const PropertyInfo* field : p.type->AllFields()) {
        if (!field->CanStore() || field->is_static) continue;
        try {
          Component* source = const_cast<Component*>(p.source);
          field->Restore(p.copy, remapper(field->Stored(source)));
        } catch (const std::exception& e) {
          Log::Error("Instantiate: the field '" + field->name + "' of " + p.type->Name() + " on '" +
                     p.source->Name() + "' is not copied: " + e.what());
        }
      }
    }
    // Still inside the batch, so Awake sees the final name.
    root->SetName(original.Name() + "(Clone)");
  }
  return root;
}

GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
  if (!original.IsAlive()) {
    Log::Error("Instantiate: the object to copy has been destroyed.");
    return nullptr;
  }
  CreationBatch batch;
  GameObject* root = Instantiate(original, parent, false);
  if (root) {
    root->GetTransform()->SetPosition(position);
    root->GetTransform()->SetRotation(rotation);
  }
  return root;
}

// ---------------------------------------------------------------------------------------------
// Registration: GameObject.Instantiate for scripts, on the game object's class.

namespace {

// A prefab, a game object or a component: the copy of a component is the same component of the
// copied object, as the original's class is.
template <class Place>
Object* InstantiateAny(Object* original, Place place) {
  if (!original) throw ValueError("Instantiate needs an object to copy");
  if (auto* prefab = dynamic_cast<Prefab*>(original)) return place(*prefab);
  if (auto* go = dynamic_cast<GameObject*>(original)) return place(*go);
  if (auto* c = dynamic_cast<Component*>(original)) {
    GameObject* source = c->GetGameObject();
    if (!source) throw ValueError("the component to copy has no object");
    // The component is found again in the copy by its position among the components of exactly its
    // class. With components A, B, A, the second A has index 1, and the loop over the copy passes
    // one A before it returns the next.
    std::vector<Component*> same;
    for (Component* k : source->GetComponents<Component>()) {
      if (typeid(*k) == typeid(*c)) same.push_back(k);
    }
    std::size_t index = static_cast<std::size_t>(std::find(same.begin(), same.end(), c) - same.begin());
    GameObject* copy = place(*source);
    if (!copy) return nullptr;
    std::size_t seen = 0;
    for (Component* k : copy->GetComponents<Component>()) {
      if (typeid(*k) == typeid(*c) && seen++ == index) return k;
    }
    // The component was not copied, for instance because its class has no factory.
    return nullptr;
  }
  throw ValueError("Instantiate copies prefabs, game objects and components");
}

}  // namespace

// Each lambda is generic in `x`, so one registration covers prefabs and game objects through
// overload resolution.
ENGINE_REGISTER_CLASS(GameObject, "GameObject") {
  c.StaticMethod("Instantiate", [](Object* original) {
    return InstantiateAny(original, [](const auto& x) { return Instantiate(x); });
  });
  c.StaticMethod("Instantiate", [](Object* original, Transform* parent) {
    return InstantiateAny(original, [parent](const auto& x) { return Instantiate(x, parent); });
  });
  c.StaticMethod("Instantiate", [](Object* original, Transform* parent, bool world_position_stays) {
    return InstantiateAny(original, [=](const auto& x) { return Instantiate(x, parent, world_position_stays); });
  });
  c.StaticMethod("Instantiate", [](Object* original, Vector3 position, Quaternion rotation) {
    return InstantiateAny(original, [=](const auto& x) { return Instantiate(x, position, rotation); });
  });
  c.StaticMethod("Instantiate", [](Object* original, Vector3 position, Quaternion rotation, Transform* parent) {
    return InstantiateAny(original, [=](const auto& x) { return Instantiate(x, position, rotation, parent); });
  });
}

}  // namespace engine
