#pragma once
// Instantiate: copies a prefab or a live object (with its children) into the active scene.
//
// The copy's root is named after the original with "(Clone)" appended and goes under `parent`
// (none: a scene root), keeping its local position, rotation and scale. Components are made
// through the type registry and their fields copied through its field accessors; a reference to an
// object or component inside the original is remapped to its copy, other references are kept.
// Everything is created inside one CreationBatch: Awake runs once all of the copy exists.
// Gives none (with an error log) when nothing could be made.

namespace engine {

class GameObject;
class Prefab;
class Transform;

GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);

}  // namespace engine
