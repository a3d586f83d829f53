#pragma once
// The parts of a screen that the scene gives a component, found by their path below it: a
// component there, a button bound to a click handler, a label's text. What is missing is logged
// with its path, and the screen goes on without it.

#include <functional>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace scene_lookup {

// The T on the object at `path` below `owner` (or, with `inChildren`, the first below that object).
template <typename T>
T* ComponentAt(engine::Component* owner, const std::string& path, bool inChildren = false) {
  engine::Transform* t = owner->GetTransform()->Find(path);
  if (!t) return nullptr;
  if (!inChildren) return t->GetGameObject()->GetComponent<T>();
  auto found = t->GetGameObject()->GetComponentsInChildren<T>(true);
  return found.empty() ? nullptr : found.front();
}

inline void Missing(engine::Component* owner, const std::string& what, const std::string& path) {
  engine::Log::Warning(owner->GetGameObject()->Name() + " has no " + what + " at '" + path +
                       "'; add one to the scene to use it.");
}

// Binds a click handler to the button at `path` below `owner`; a missing one is logged.
inline void BindClick(engine::Component* owner, const std::string& path, std::function<void()> handler) {
  engine::ui::Button* b = ComponentAt<engine::ui::Button>(owner, path);
  if (!b) return Missing(owner, "button", path);
  b->onClick.AddListener(std::move(handler));
}

// Sets the text of the label at `path` below `owner`; a missing one is logged.
inline void SetLabel(engine::Component* owner, const std::string& path, const std::string& text) {
  engine::ui::Text* label = ComponentAt<engine::ui::Text>(owner, path);
  if (!label) {
    engine::Log::Warning(owner->GetGameObject()->Name() + " has no label at '" + path + "'.");
    return;
  }
  label->SetText(text);
}

}  // namespace scene_lookup
