#pragma once
// Game objects, components and transforms.
//
// Life cycle of a component (each call guarded: an exception is logged and the frame goes on):
//   Awake      when the component is added to an object that is active in the hierarchy (or is
//              part of a scene or prefab being created: then after all of it exists), or when its
//              object first becomes active. Runs once, whether or not the component is enabled.
//   OnEnable   after Awake, and whenever it becomes enabled and active again.
//   Start      once, at the start of the first frame in which it is enabled and active (so after
//              the Awake calls of the same load), before its first FixedUpdate or Update.
//   FixedUpdate  each fixed step (scaled time), while enabled and active.
//   Update     each frame, then the frame's routines and delayed calls, then
//   LateUpdate each frame.
//   OnDisable  when it is disabled, its object deactivated, or before it is destroyed.
//   OnDestroy  when destroyed (at the end of the frame), only if Awake ran.
//   OnApplicationPause(bool), OnApplicationFocus(bool), OnApplicationQuit: sent to every
//              component of every active object.
// Components with a lower ExecutionOrder() run first in each phase; equal orders keep their
// creation order.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/reflect/object.h"
#include "engine/reflect/type_registry.h"
#include "engine/reflect/value.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Scene;
struct CreationBatch;
void DontDestroyOnLoad(Object* object);

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class Component : public Object {
 public:
  Component();
  ~Component() override;

  GameObject* GetGameObject() const { return game_object_; }
  Transform* GetTransform() const;
  // The component's name is its object's name.
  const std::string& Name() const override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;
  const std::string& Tag() const;
  bool CompareTag(std::string_view tag) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Routines (see routine.h). The first step runs inside StartCoroutine. A routine stops when its
  // owner is deactivated or destroyed. Starting one on an inactive object logs an error and gives
  // an empty handle.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

  // Delayed and repeating calls of a registered method without arguments, in scaled time. They
  // fire whether or not the component is enabled or its object active, and end with the component.
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking() const;
  bool IsInvoking(std::string_view method) const;

  void SendMessage(std::string_view method, const Value& arg = Value(),
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);
  void BroadcastMessage(std::string_view method, const Value& arg = Value(),
                        SendMessageOptions options = SendMessageOptions::RequireReceiver);

  // Life-cycle calls, overridden by components. Public so that a component may forward them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationQuit() {}
  // Lower runs earlier; read once when the component is added.
  virtual int ExecutionOrder() const { return 0; }

 private:
  friend class GameObject;
  friend class Engine;
  friend struct CreationBatch;

  GameObject* game_object_ = nullptr;
  std::uint64_t sequence_ = 0;
  int order_ = 0;
  std::uint8_t phases_ = 0b111;  // the per-frame calls its class overrides (Engine::Phase bits)
  bool enabled_ = true;
  bool awakened_ = false;
  bool started_ = false;
  bool enable_called_ = false;   // OnEnable ran and OnDisable has not since
  bool in_update_ = false;       // takes part in the update phases
  bool in_update_list_ = false;  // sits in the engine's update list (or its additions)
  bool pending_start_ = false;
  bool destroy_requested_ = false;
  bool doomed_ = false;          // its destruction is running; removed from every list
  bool is_transform_ = false;
};

class Transform : public Component {
 public:
  Transform();

  Transform* Parent() const { return parent_; }
  // Sets the parent (none: a root). With world_position_stays the world position, rotation and
  // scale are kept; otherwise the local values are. A parent in another scene moves the object
  // into that scene. Making an object its own ancestor is refused with an error log.
  void SetParent(Transform* parent, bool world_position_stays = true);
  Transform* Root();

  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // none when out of range
  const std::vector<Transform*>& Children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped to the valid range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  // Finds a descendant by a path of names separated by '/', "a/b/c"; inactive ones included.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;

  Vector3 LocalPosition() const { return local_position_; }
  void SetLocalPosition(Vector3 p) {
    local_position_ = p;
    OnLocalTransformChanged(kPositionChanged);
  }
  Quaternion LocalRotation() const { return local_rotation_; }
  void SetLocalRotation(Quaternion q) {
    local_rotation_ = q;
    OnLocalTransformChanged(kRotationChanged);
  }
  Vector3 LocalEulerAngles() const { return local_rotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }
  Vector3 LocalScale() const { return local_scale_; }
  void SetLocalScale(Vector3 s) {
    local_scale_ = s;
    OnLocalTransformChanged(kScaleChanged);
  }

  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  Vector3 LossyScale() const;

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

 protected:
  // Hooks for transforms that keep more state in step (the UI's RectTransform). Plain transforms
  // ignore them. They must not change the hierarchy.
  enum ChangeKind { kPositionChanged = 1, kRotationChanged = 2, kScaleChanged = 4 };
  // After the local position, rotation or scale was set (also through the world setters and
  // SetParent).
  virtual void OnLocalTransformChanged(int kinds) {}
  // After this transform got a new parent; `world_position_stays` as given to SetParent.
  virtual void OnParentChanged(bool world_position_stays) {}
  // After a child was added, removed (also by its destruction) or moved among its siblings.
  virtual void OnChildrenChanged() {}
  // Sets the local position without the hook (for a transform that derives it).
  void SetLocalPositionQuiet(Vector3 p) { local_position_ = p; }

 private:
  friend class GameObject;
  friend class Engine;
  void Detach();

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::One();
};

class GameObject : public Object {
 public:
  // Creates an active object at the root of the active scene. Needs a running engine.
  static GameObject* Create(std::string name = "New Game Object");
  // The same with a transform of a registered Transform subclass (a RectTransform for UI objects).
  // Falls back to a plain transform, with an error log, when the class is not a transform with a
  // factory.
  static GameObject* Create(std::string name, const TypeInfo& transform_type);
  template <class T>
    requires std::is_base_of_v<Transform, T>
  static GameObject* CreateWith(std::string name = "New Game Object") {
    return CreateWithTransform(std::move(name), std::make_unique<T>());
  }
  static GameObject* CreateWithTransform(std::string name, std::unique_ptr<Transform> transform);
  ~GameObject() override;

  Transform* GetTransform() const { return transform_; }
  Scene* GetScene() const;

  // Adds a new T; its Awake and OnEnable run inside this call when the object is active (or when
  // the creation batch closes). None when the component cannot be added (a second transform).
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    return Attach(std::move(c)) ? raw : nullptr;
  }
  // Adds a component of a registered class through its factory; none (and an error log) when the
  // class is not a component or has no factory.
  Component* AddComponent(const TypeInfo& type);
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if (c->doomed_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (c->doomed_) continue;
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // Depth first, this object first. Inactive objects are skipped unless asked for.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const {
    T* found = nullptr;
    VisitSubtree(include_inactive, [&](GameObject* go) {
      found = go->GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    VisitSubtree(include_inactive, [&](GameObject* go) {
      for (T* t : go->GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // This object, then its ancestors.
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponent(const TypeInfo& type) const;
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  // Calls `method` on every component of this object (disabled ones too) that has it; an inactive
  // object receives nothing. Receivers are collected before any is called.
  void SendMessage(std::string_view method, const Value& arg = Value(),
                   SendMessageOptions options = SendMessageOptions::RequireReceiver);
  // The same over this object and all its active descendants.
  void BroadcastMessage(std::string_view method, const Value& arg = Value(),
                        SendMessageOptions options = SendMessageOptions::RequireReceiver);

  // The first active object with that name (or path "a/b"), in the loaded scenes; a path that
  // starts with "/" ("/a/b") starts at a root object (and looks at the roots only).
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  bool IsDestroyRequested() const { return destroy_requested_; }

  // Visits this object and its descendants depth first; `visit` returns false to stop.
  template <class F>
  void VisitSubtree(bool include_inactive, F&& visit) const {
    VisitImpl(const_cast<GameObject*>(this), include_inactive, visit);
  }

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  friend void DontDestroyOnLoad(Object*);
  GameObject();

  template <class F>
  static bool VisitImpl(GameObject* go, bool include_inactive, F& visit) {
    if (!include_inactive && !go->active_in_hierarchy_) return true;
    if (!visit(go)) return false;
    for (Transform* child : go->transform_->children_) {
      if (!VisitImpl(child->GetGameObject(), include_inactive, visit)) return false;
    }
    return true;
  }

  // Takes the component; false (and the component freed) when it cannot be added.
  bool Attach(std::unique_ptr<Component> c);
  void UpdateActiveInHierarchy();
  void CollectReceivers(std::string_view method, const Value& arg, std::vector<Ref<Component>>& out) const;

  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::string tag_ = "Untagged";
  Scene* scene_ = nullptr;  // the scene of a root object; children use their root's
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_requested_ = false;
  bool doomed_ = false;
};

inline Transform* Component::GetTransform() const { return game_object_ ? game_object_->GetTransform() : nullptr; }

template <class T>
T* Component::GetComponent() const {
  return game_object_ ? game_object_->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::GetComponentInChildren(bool include_inactive) const {
  return game_object_ ? game_object_->GetComponentInChildren<T>(include_inactive) : nullptr;
}
template <class T>
T* Component::GetComponentInParent() const {
  return game_object_ ? game_object_->GetComponentInParent<T>() : nullptr;
}
template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->Parent()) {
    if (T* found = t->GetGameObject()->GetComponent<T>()) return found;
  }
  return nullptr;
}

// Destroys a game object (with its children) or a component at the end of the frame; with a
// delay, at the end of the first frame once that much scaled time has passed. A transform cannot
// be destroyed on its own (an error is logged). Destroying twice, or a none, does nothing.
void Destroy(Object* object, float delay = 0.0f);
// Marks a root object (or the root of the given one) to survive scene loads.
void DontDestroyOnLoad(Object* object);

// The first component of type T on an active object in the loaded scenes, or none.
template <class T>
T* FindObjectOfType();
template <class T>
std::vector<T*> FindObjectsOfType();

}  // namespace engine

#include "engine/core/scene.h"

namespace engine {
template <class T>
T* FindObjectOfType() {
  T* found = nullptr;
  SceneManager::VisitLoadedObjects([&](GameObject* go) {
    found = go->GetComponent<T>();
    return found == nullptr;
  });
  return found;
}
template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  SceneManager::VisitLoadedObjects([&](GameObject* go) {
    for (T* t : go->GetComponents<T>()) out.push_back(t);
    return true;
  });
  return out;
}
}  // namespace engine
