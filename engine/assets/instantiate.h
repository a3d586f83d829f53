#pragma once
// Instantiate: copies a prefab or a live object (with its children) into the active scene.
//
// The copy's root is named after the original with "(Clone)" appended. Components are made
// through the type registry and their fields copied through its field accessors (the stored form
// of persistent events); a reference to an object or component inside the original is remapped
// to its copy, other references are kept; records are copied, and a record shared by several
// fields of the original is shared by the same fields of the copy. Everything is created inside
// one CreationBatch: Awake runs once all of the copy exists, placed and named.
// Gives none (with an error log) when nothing could be made.
//
// Placing the copy:
// - Instantiate(x, parent): under `parent` (none: a scene root), keeping the original's local
//   position, rotation and scale.
// - Instantiate(x, parent, true): under `parent`, keeping the world position, rotation and scale
//   the original has (a prefab's root values are taken as world values).
// - Instantiate(x, position, rotation, parent): at that world position and rotation, under
//   `parent` (none: a scene root), with the original's local scale.

#include "engine/core/math.h"

namespace engine {

class GameObject;
class Prefab;
class Transform;

GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr, bool world_position_stays = false);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr, bool world_position_stays = false);
GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);

}  // namespace engine
