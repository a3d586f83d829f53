/*
 * Implements the object tree that scenes are made of, and registers it for scripts. A game object
 * owns its components, one of which is its transform; the parent and child links between
 * transforms form the tree, and the root objects are listed by their scene. Changes to activity,
 * attachment, routines and destruction are handed to the Engine, which makes the life-cycle calls.
 * Those calls and message handlers can run arbitrary component code, so the methods here bring
 * their own state up to date first and call out afterwards.
 */
#include "engine/core/game_object.h"

#include <algorithm>

#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// Component

Component::Component() = default;
Component::~Component() = default;


// Returns a reference, so a component without an object needs a string that outlives the call; the
// static one serves for that.
const std::string& Component::Name() const {
  static const std::string none;
  return game_object_ ? game_object_->Name() : none;
}

// Falls back to the same text that a new game object has as its tag, so CompareTag("Untagged")
// also holds for a component that is not attached.
const std::string& Component::Tag() const {
  static const std::string untagged = "Untagged";
  return game_object_ ? game_object_->Tag() : untagged;
}

bool Component::CompareTag(std::string_view tag) const { return Tag() == tag; }

void Component::SetEnabled(bool enabled) {
  // Setting the same value again must not reach the engine, or it would be told of a change that
  // did not happen.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is stored even when there is no engine or object yet; only the notification is left
  // out. It is stored first so that code called from EnableChanged already reads the new value.
  if (Engine* e = Engine::Current(); e && game_object_) e->EnableChanged(this, enabled);
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && game_object_ && game_object_->ActiveInHierarchy() && !doomed_;
}

// The component keeps no list of its routines. The engine gets `this` as the owner, and
// StopAllCoroutines passes the same pointer to name them.
RoutineHandle Component::StartCoroutine(Routine routine) { return Engine::Require().StartRoutine(this, std::move(routine)); }
void Component::StopCoroutine(const RoutineHandle& handle) { Engine::Require().StopRoutine(handle); }
void Component::StopAllCoroutines() { Engine::Require().StopRoutinesOf(this); }

// Messages go through the object, so sibling components receive them as well as this one. A
// component without an object drops the message without the "no receiver" error.
void Component::SendMessage(std::string_view method, const Value& arg, SendMessageOptions options) {
  if (game_object_) game_object_->SendMessage(method, arg, options);
}
void Component::BroadcastMessage(std::string_view method, const Value& arg, SendMessageOptions options) {
  if (game_object_) game_object_->BroadcastMessage(method, arg, options);
}

// ---------------------------------------------------------------------------------------------
// GameObject

GameObject::GameObject() = default;

GameObject::~GameObject() {
  // Handles read as none from here on, and every component goes while the object (its name, tag
  // and transform) is still whole: the others first, newest first, the transform last.
  MarkDead();
  // All are marked before the first is freed, so a component destructor that follows a handle to a
  // sibling reads none, whether or not that sibling has gone yet.
  for (auto& c : components_) c->MarkDead();
  while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(std::string name) { return Engine::Require().NewGameObject(std::move(name), nullptr); }

GameObject* GameObject::Create(std::string name, const TypeInfo& transform_type) {
  std::unique_ptr<Transform> t;
  // For the plain Transform class `t` stays null, as it does after a failed cast below; a null
  // transform asks NewGameObject for a plain one.
  if (transform_type.CppType() != typeid(Transform)) {
    std::unique_ptr<Object> made = transform_type.Create();
    // `made` gives up ownership only once the cast has succeeded; an object of the wrong class is
    // still freed by it at the end of the block. A null from Create fails the cast as well.
    if (auto* raw = dynamic_cast<Transform*>(made.get())) {
      made.release();
      t.reset(raw);
    } else {
      Log::Error("Cannot make '" + name + "' with a " + transform_type.FullName() +
                 ": it is not a transform with a factory; the object gets a plain transform.");
    }
  }
  return Engine::Require().NewGameObject(std::move(name), std::move(t));
}

GameObject* GameObject::CreateWithTransform(std::string name, std::unique_ptr<Transform> transform) {
  return Engine::Require().NewGameObject(std::move(name), std::move(transform));
}

// Only a root's scene_ counts, so the walk goes up to the root first. Moving a root to another
// scene thereby moves its whole tree without touching the descendants.
Scene* GameObject::GetScene() const {
  const Transform* t = transform_;
  while (t->Parent()) t = t->Parent();
  return t->GetGameObject()->scene_;
}

bool GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  bool is_transform = dynamic_cast<Transform*>(raw) != nullptr;
  // Attach does not set transform_ itself. Comparing with `raw` lets the object's own transform
  // through when transform_ already points at it, and refuses any other; the refused one is freed
  // with `c` on return.
  if (is_transform && transform_ && transform_ != raw) {
    Log::Error("'" + Name() + "' already has a transform; a second one is not added.");
    return false;
  }
  // The back pointer and the list entry must be in place before ComponentAttached, since Awake may
  // run inside that call and use GetGameObject or GetComponent.
  raw->game_object_ = this;
  raw->is_transform_ = is_transform;
  components_.push_back(std::move(c));
  Engine::Require().ComponentAttached(raw);
  return true;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* raw = component.get();
  return Attach(std::move(component)) ? raw : nullptr;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  // The factory returns a plain Object, so its class is checked by a cast. Until that succeeds
  // `made` owns it, and both error paths free what was created.
  std::unique_ptr<Object> made = type.Create();
  if (!made) {
    Log::Error("Cannot add a " + type.FullName() + " to '" + Name() + "': the class has no factory.");
    return nullptr;
  }
  auto* c = dynamic_cast<Component*>(made.get());
  if (!c) {
    Log::Error("Cannot add a " + type.FullName() + " to '" + Name() + "': it is not a component.");
    return nullptr;
  }
  made.release();
  return AddComponent(std::unique_ptr<Component>(c));
}

// Returns the first match in the order of attachment. Components whose destruction is running are
// passed over, and so are those without type info.
Component* GameObject::GetComponent(const TypeInfo& type) const {
  for (const auto& c : components_) {
    if (c->doomed_) continue;
    const TypeInfo* t = c->GetTypeInfo();
    if (t && t->IsA(type)) return c.get();
  }
  return nullptr;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  UpdateActiveInHierarchy();
}

// An object is active in the hierarchy when its own flag is set and its parent is active in the
// hierarchy. SetActive and SetParent call this after changing either input; the stored flag is
// then brought up to date for the whole subtree.
void GameObject::UpdateActiveInHierarchy() {
  Transform* parent = transform_->Parent();
  bool now = active_self_ && (!parent || parent->GetGameObject()->active_in_hierarchy_);
  if (now == active_in_hierarchy_) return;
  // Flip the flags of the affected subtree first, then make the calls, so that every component
  // sees the final state.
  std::vector<GameObject*> changed;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    bool parent_active = !g->transform_->Parent() || g->transform_->Parent()->GetGameObject()->active_in_hierarchy_;
    // Children are pushed only by an object whose flag has just become `now`, so this is their
    // parent's new state.
    if (g != this) parent_active = now;
    bool target = g->active_self_ && parent_active;
    // An unchanged object ends the walk on its branch, as nothing below it can change. With A over
    // B over C and B switched off itself, deactivating A flips A alone: B and C were already
    // inactive.
    if (target == g->active_in_hierarchy_) continue;
    g->active_in_hierarchy_ = target;
    changed.push_back(g);
    // The stack reverses the order, so pushing the last child first makes the calls below run in
    // sibling order, each parent before its children.
    for (auto it = g->transform_->children_.rbegin(); it != g->transform_->children_.rend(); ++it) {
      stack.push_back((*it)->GetGameObject());
    }
  }
  Engine& e = Engine::Require();
  for (GameObject* g : changed) {
    // An index with the size read anew each turn, because a call may add components and reallocate
    // the vector, which would invalidate iterators.
    for (std::size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      if (now) {
        // Checked again because an earlier call in this loop may have deactivated the object in
        // the meantime.
        if (g->active_in_hierarchy_) e.Activate(c);
      } else {
        e.Deactivate(c);
      }
    }
  }
}

namespace {
// The method a message reaches: with an argument, the one-parameter overload it fits best, else a
// method without parameters; without one, a method without parameters.
const MethodInfo* MessageTarget(const TypeInfo* t, std::string_view method, const Value& arg) {
  if (!t) return nullptr;
  const MethodInfo* m = arg.IsNil() ? nullptr : t->FindMethod(method, std::span<const Value>(&arg, 1));
  // Covers a nil argument, no match, and a match that does not take exactly one parameter.
  if (!m || m->params.size() != 1) m = t->FindMethod(method, std::size_t{0});
  // Deliver invokes on an instance with no argument or one, so static methods and longer parameter
  // lists cannot be targets.
  if (m && (m->is_static || m->params.size() > 1)) return nullptr;
  return m;
}

// Takes handles rather than pointers because a handler can destroy components that are still
// waiting for their turn. Only the components were collected, so the method is looked up again for
// each.
void Deliver(const std::vector<Ref<Component>>& receivers, std::string_view method, const Value& arg) {
  for (const auto& r : receivers) {
    Component* c = r.Get();
    if (!c) continue;  // destroyed by an earlier receiver
    const MethodInfo* m = MessageTarget(c->GetTypeInfo(), method, arg);
    if (!m) continue;
    std::vector<Value> args;
    // A handler without parameters gets an empty list even when the sender gave an argument:
    // sending "Hit" with 5 to a class that has only Hit() calls Hit().
    if (m->params.size() == 1) args.push_back(arg);
    detail::Guarded(c, "message handler", [&] { m->invoke(c, args); });
  }
}
}  // namespace

void GameObject::CollectReceivers(std::string_view method, const Value& arg, std::vector<Ref<Component>>& out) const {
  for (const auto& c : components_) {
    if (c->doomed_) continue;
    if (MessageTarget(c->GetTypeInfo(), method, arg)) out.emplace_back(c.get());
  }
}

void GameObject::SendMessage(std::string_view method, const Value& arg, SendMessageOptions options) {
  // Leaves before the receiver check, so sending to an inactive object logs nothing even with
  // RequireReceiver.
  if (!active_in_hierarchy_) return;
  std::vector<Ref<Component>> receivers;
  CollectReceivers(method, arg, receivers);
  if (receivers.empty() && options == SendMessageOptions::RequireReceiver) {
    Log::Error("SendMessage " + std::string(method) + " has no receiver!");
  }
  Deliver(receivers, method, arg);
}

void GameObject::BroadcastMessage(std::string_view method, const Value& arg, SendMessageOptions options) {
  if (!active_in_hierarchy_) return;
  std::vector<Ref<Component>> receivers;
  // The whole subtree is collected before the first delivery, so a handler that moves or
  // deactivates objects does not change who receives this message. An inactive child hides
  // everything below it. The error is logged only if the entire subtree has no receiver.
  VisitSubtree(false, [&](GameObject* g) {
    g->CollectReceivers(method, arg, receivers);
    return true;
  });
  if (receivers.empty() && options == SendMessageOptions::RequireReceiver) {
    Log::Error("BroadcastMessage " + std::string(method) + " has no receiver!");
  }
  Deliver(receivers, method, arg);
}

// Splits the name at its first slash: "/a/b/c" gives the first part "a" and the rest "b/c", with
// the search limited to roots. Without the leading slash an object called "a" may sit at any
// depth. The rest is resolved by Transform::Find below each candidate.
GameObject* GameObject::Find(std::string_view name) {
  bool from_root = !name.empty() && name.front() == '/';
  if (from_root) name.remove_prefix(1);
  auto slash = name.find('/');
  std::string_view first = name.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
  GameObject* found = nullptr;
  if (from_root) {
    // Only the roots can match: the scenes' root lists are enough, no walk of the trees.
    Engine* e = Engine::Current();
    if (!e) return nullptr;
    // The active scene comes first, so its root wins when both scenes have one of the same name.
    for (Scene* scene : {e->active_scene_.get(), e->kept_scene_.get()}) {
      for (GameObject* g : scene->roots_) {
        if (!g->active_in_hierarchy_ || g->Name() != first) continue;
        if (rest.empty()) return g;
        Transform* t = g->transform_->Find(rest);
        // Transform::Find also returns inactive objects, so activity is tested here. If the rest
        // of the path leads nowhere under this root, the search goes on to the next root with that
        // name.
        if (t && t->GetGameObject()->ActiveInHierarchy()) return t->GetGameObject();
      }
    }
    return nullptr;
  }
  SceneManager::VisitLoadedObjects([&](GameObject* g) {
    // Returning true continues the walk, false ends it.
    if (g->Name() != first) return true;
    if (rest.empty()) {
      found = g;
      return false;
    }
    Transform* t = g->transform_->Find(rest);
    if (t && t->GetGameObject()->ActiveInHierarchy()) {
      found = t->GetGameObject();
      return false;
    }
    return true;
  });
  return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  SceneManager::VisitLoadedObjects([&](GameObject* g) {
    if (g->tag_ == tag) found = g;
    return found == nullptr;
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  SceneManager::VisitLoadedObjects([&](GameObject* g) {
    if (g->tag_ == tag) out.push_back(g);
    return true;
  });
  return out;
}

// Frees nothing itself: it works out the kind of object and files a request with the engine, so
// pointers to the object remain valid for the rest of the calling code.
void Destroy(Object* object, float delay) {
  if (!IsAlive(object)) return;
  Engine& e = Engine::Require();
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    e.RequestDestroy(go, delay);
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    e.RequestDestroy(c, delay);
  } else {
    Log::Error("Destroy: '" + object->Name() + "' is neither a game object nor a component.");
  }
}

void DontDestroyOnLoad(Object* object) {
  if (!IsAlive(object)) return;
  GameObject* go = dynamic_cast<GameObject*>(object);
  if (!go) {
    // For a component, its game object is what gets kept; one without an object is ignored by the
    // test below.
    if (auto* c = dynamic_cast<Component*>(object)) go = c->GetGameObject();
  }
  if (!go) return;
  Engine& e = Engine::Require();
  Transform* root = go->GetTransform()->Root();
  if (root != go->GetTransform()) {
    Log::Warning("DontDestroyOnLoad works on root objects; the root '" + root->GetGameObject()->Name() +
                 "' of '" + go->Name() + "' is kept instead.");
  }
  GameObject* r = root->GetGameObject();
  // An object that is already kept stays where it is, so repeated calls do not change its place
  // among the roots.
  if (r->scene_ == e.kept_scene_.get()) return;
  // Taken off the old list before it goes on the new one, so that it is never a root of two
  // scenes. Its descendants follow, because GetScene asks the root.
  e.RemoveRoot(r);
  e.AddRoot(r, e.kept_scene_.get());
}

// ---------------------------------------------------------------------------------------------
// Transform

Transform::Transform() = default;

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
  return children_[index];
}

// Roots count as siblings of each other, in the order of their scene's list. A root without a
// scene, or not found in the list, reports 0. The search is linear in the number of siblings.
int Transform::GetSiblingIndex() const {
  const std::vector<GameObject*>* roots = nullptr;
  if (!parent_) {
    GameObject* go = GetGameObject();
    roots = go->scene_ ? &go->scene_->roots_ : nullptr;
    if (!roots) return 0;
    auto it = std::find(roots->begin(), roots->end(), go);
    return it == roots->end() ? 0 : static_cast<int>(it - roots->begin());
  }
  // Needs no check for a missing entry: SetParent and Detach change parent_ and the parent's
  // children_ together.
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

void Transform::SetSiblingIndex(int index) {
  // Generic because children_ holds transforms while roots_ holds game objects.
  auto move_in = [index](auto& list, auto item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal, so the index refers to the list without the item. For [a, b, c],
    // moving a to 5 leaves [b, c], clamps 5 to 2 and gives [b, c, a]; moving a to 1 gives [b, a,
    // c].
    int clamped = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + clamped, item);
  };
  if (parent_) {
    move_in(parent_->children_, this);
    parent_->OnChildrenChanged();
  } else if (GetGameObject()->scene_) {
    move_in(GetGameObject()->scene_->roots_, GetGameObject());
  }
}

void Transform::SetAsLastSibling() {
  // The count is one past the last index, and SetSiblingIndex clamps it: with 3 siblings, 3
  // becomes 2.
  std::size_t n = parent_ ? parent_->children_.size()
                          : (GetGameObject()->scene_ ? GetGameObject()->scene_->roots_.size() : 0);
  SetSiblingIndex(static_cast<int>(n));
}

// Follows one name per turn, starting among the children of this transform. An empty path returns
// the transform itself. The first child with a matching name is taken for good: if the rest fails
// below it, a later sibling with the same name is not tried.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Skips empty parts, so "a//b" and "a/b/" find the same object as "a/b".
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : t->children_) {
      // A child waiting to be destroyed stays in the list until the engine removes it; skipping it
      // lets a replacement with the same name be found at once.
      if (c->GetGameObject()->Name() == part && !c->GetGameObject()->IsDestroyRequested()) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
  }
  return const_cast<Transform*>(t);
}

// A transform counts as a child of itself. SetParent relies on this to refuse making an object its
// own parent, besides refusing its descendants.
bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == ancestor) return true;
  }
  return false;
}

// Takes the transform out of its parent's list or the scene's roots and links it nowhere else, so
// a caller that keeps the object must place it again, as SetParent does.
void Transform::Detach() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    Transform* old = parent_;
    // Cleared before the hook runs, so the old parent sees the link gone from both sides.
    parent_ = nullptr;
    old->OnChildrenChanged();
  } else {
    Engine::Require().RemoveRoot(GetGameObject());
  }
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) {
    Log::Error("Cannot make '" + GetGameObject()->Name() + "' a child of '" + parent->GetGameObject()->Name() +
               "': it would become its own ancestor.");
    return;
  }
  // World values are computed through parent_, and the scene through the root, so all four must be
  // read before Detach cuts the link.
  Vector3 wp = Position();
  Quaternion wr = Rotation();
  Vector3 ws = LossyScale();
  Scene* scene = GetGameObject()->GetScene();
  Detach();
  if (parent) {
    parent_ = parent;
    // A new child becomes the last sibling.
    parent->children_.push_back(this);
    parent->OnChildrenChanged();
  } else {
    // An object that becomes a root stays in the scene its old root belonged to, unless that scene
    // is gone or not loaded; the active scene then takes it.
    Scene* target = scene && scene->IsLoaded() ? scene : SceneManager::GetActiveScene();
    Engine::Require().AddRoot(GetGameObject(), target);
  }
  if (world_position_stays) {
    SetPosition(wp);
    SetRotation(wr);
    if (parent_) {
      Vector3 ps = parent_->LossyScale();
      // Divides the old world scale by the parent's on each axis: 6 under a parent of 2 gives a
      // local 3. Where the parent's scale is 0 no local value can restore the old one, so the
      // world value is kept instead of dividing by zero.
      auto div = [](float a, float b) { return b == 0 ? a : a / b; };
      SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
    } else {
      SetLocalScale(ws);
    }
  }
  OnParentChanged(world_position_stays);
  // Comes last because it can run life-cycle calls: moving under an inactive parent deactivates
  // the object. By then the links, the local values and the hook are done.
  GetGameObject()->UpdateActiveInHierarchy();
}

Vector3 Transform::Position() const { return parent_ ? parent_->TransformPoint(local_position_) : local_position_; }

// Converts into the parent's space and stores through SetLocalPosition, so the change hook runs
// for world setters too.
void Transform::SetPosition(Vector3 world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quaternion Transform::Rotation() const { return parent_ ? parent_->Rotation() * local_rotation_ : local_rotation_; }

void Transform::SetRotation(Quaternion world) {
  // Undoes Rotation(), where world = parent * local, so local = inverse(parent) * world. With the
  // parent turned 90 degrees and a world turn of 120 about the same axis, the local turn is 30.
  SetLocalRotation(parent_ ? parent_->Rotation().Inverse() * world : world);
}

// Multiplies the scales axis by axis up the chain and leaves rotations out, so it is only
// approximate when a non-uniform scale lies above a rotated child. TransformPoint does not have
// this limit.
Vector3 Transform::LossyScale() const {
  return parent_ ? Vector3::Scale(parent_->LossyScale(), local_scale_) : local_scale_;
}

// Each transform maps a point of its own space into its parent's (scale, then rotate, then move);
// going up the chain gives the world point, so non-uniform scales under rotations stay exact.
Vector3 Transform::TransformPoint(Vector3 local) const {
  // With position (5, 0, 0), scale 2 and no rotation, the local point (1, 0, 0) becomes (7, 0, 0)
  // in the parent's space; the parent then maps that further.
  Vector3 in_parent = local_position_ + local_rotation_ * Vector3::Scale(local_scale_, local);
  return parent_ ? parent_->TransformPoint(in_parent) : in_parent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Runs the steps of TransformPoint backwards, outermost ancestor first: (7, 0, 0) less the
  // position (5, 0, 0) is (2, 0, 0), and divided by scale 2 it is (1, 0, 0) again.
  Vector3 in_parent = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vector3 v = local_rotation_.Inverse() * (in_parent - local_position_);
  // A zero scale flattens the axis, so the original coordinate cannot be recovered; 0 stands in
  // for it and keeps infinities out of the result.
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {div(v.x, local_scale_.x), div(v.y, local_scale_.y), div(v.z, local_scale_.z)};
}

// ---------------------------------------------------------------------------------------------
// Registration

ENGINE_REGISTER_CLASS(Component, "Component") {
  c.Property("enabled", &Component::Enabled, &Component::SetEnabled);
  // Registered with a getter alone, so there is no setter here for scripts to use.
  c.Property("gameObject", &Component::GetGameObject);
  c.Property("transform", &Component::GetTransform);
  c.Property("isActiveAndEnabled", &Component::IsActiveAndEnabled);
  c.Property("name", [](Component& self) { return self.Name(); });
  c.Method("CompareTag", [](Component& self, std::string tag) { return self.CompareTag(tag); });
  c.Method("Invoke", [](Component& self, std::string m, float delay) { self.Invoke(m, delay); });
  c.Method("InvokeRepeating", [](Component& self, std::string m, float delay, float rate) { self.InvokeRepeating(m, delay, rate); });
  c.Method("CancelInvoke", [](Component& self) { self.CancelInvoke(); });
  c.Method("CancelInvoke", [](Component& self, std::string m) { self.CancelInvoke(m); });
  c.Method("IsInvoking", [](Component& self, std::string m) { return self.IsInvoking(m); });
  // C++ default arguments do not carry over to a registered callable, so each argument count that
  // scripts may use has its own entry.
  c.Method("SendMessage", [](Component& self, std::string m) { self.SendMessage(m); });
  c.Method("SendMessage", [](Component& self, std::string m, Value arg) { self.SendMessage(m, arg); });
  c.Method("BroadcastMessage", [](Component& self, std::string m) { self.BroadcastMessage(m); });
  c.Method("BroadcastMessage", [](Component& self, std::string m, Value arg) { self.BroadcastMessage(m, arg); });
}

ENGINE_REGISTER_CLASS(Transform, "Transform") {
  c.Base<Component>();
  // The setter leaves world_position_stays at its default, true, so assigning the parent keeps the
  // object in place in the world. The two-argument SetParent below lets a script choose.
  c.Property("parent", &Transform::Parent, [](Transform& self, Transform* p) { self.SetParent(p); });
  c.Property("childCount", &Transform::ChildCount);
  c.Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition);
  c.Property("position", &Transform::Position, &Transform::SetPosition);
  c.Property("localScale", &Transform::LocalScale, &Transform::SetLocalScale);
  c.Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles);
  c.Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation);
  c.Property("rotation", &Transform::Rotation, &Transform::SetRotation);
  c.Property("lossyScale", &Transform::LossyScale);
  c.Method("GetChild", &Transform::GetChild);
  c.Method("Find", [](Transform& self, std::string path) { return self.Find(path); });
  c.Method("SetParent", [](Transform& self, Transform* p) { self.SetParent(p); });
  c.Method("SetParent", [](Transform& self, Transform* p, bool stays) { self.SetParent(p, stays); });
  c.Method("GetSiblingIndex", &Transform::GetSiblingIndex);
  c.Method("SetSiblingIndex", &Transform::SetSiblingIndex);
  c.Method("SetAsFirstSibling", &Transform::SetAsFirstSibling);
  c.Method("SetAsLastSibling", &Transform::SetAsLastSibling);
}

namespace {
// The class a script passed to AddComponent or GetComponent; a nil one is misuse.
const TypeInfo& ScriptType(const TypeInfo* type, const char* method) {
  if (!type) throw ValueError(std::string("GameObject:") + method + " needs a class (its class table or its name)");
  return *type;
}
}  // namespace

ENGINE_REGISTER_CLASS(GameObject, "GameObject") {
  // Scripts construct through Create, because the constructor is private and an object has to be
  // made by the engine to get its transform and scene.
  c.Constructor([] { return GameObject::Create(); });
  c.Constructor([](std::string name) { return GameObject::Create(name); });
  c.Property("name", [](GameObject& self) { return self.Name(); }, [](GameObject& self, std::string n) { self.SetName(n); });
  c.Property("transform", &GameObject::GetTransform);
  c.Property("activeSelf", &GameObject::ActiveSelf);
  c.Property("activeInHierarchy", &GameObject::ActiveInHierarchy);
  c.Property("tag", [](GameObject& self) { return self.Tag(); }, [](GameObject& self, std::string t) { self.SetTag(t); });
  c.Method("SetActive", &GameObject::SetActive);
  // ScriptType throws on a missing class before the reference is formed, so AddComponent and
  // GetComponent get a valid TypeInfo.
  c.Method("AddComponent", [](GameObject& self, const TypeInfo* type) { return self.AddComponent(ScriptType(type, "AddComponent")); });
  c.Method("GetComponent", [](GameObject& self, const TypeInfo* type) { return self.GetComponent(ScriptType(type, "GetComponent")); });
  c.Method("CompareTag", [](GameObject& self, std::string t) { return self.CompareTag(t); });
  c.Method("SendMessage", [](GameObject& self, std::string m) { self.SendMessage(m); });
  c.Method("SendMessage", [](GameObject& self, std::string m, Value arg) { self.SendMessage(m, arg); });
  c.Method("BroadcastMessage", [](GameObject& self, std::string m) { self.BroadcastMessage(m); });
  c.Method("BroadcastMessage", [](GameObject& self, std::string m, Value arg) { self.BroadcastMessage(m, arg); });
  c.StaticMethod("Find", [](std::string name) { return GameObject::Find(name); });
  c.StaticMethod("FindWithTag", [](std::string tag) { return GameObject::FindWithTag(tag); });
  // Takes any Object, so scripts can pass a game object or a component; the free function tells
  // them apart.
  c.StaticMethod("Destroy", [](Object* o) { Destroy(o); });
  c.StaticMethod("Destroy", [](Object* o, float delay) { Destroy(o, delay); });
  c.StaticMethod("DontDestroyOnLoad", [](Object* o) { DontDestroyOnLoad(o); });
}

}  // namespace engine
