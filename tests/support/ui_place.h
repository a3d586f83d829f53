#pragma once
// A UI object whose rectangle is given in its parent's pixels from the parent's bottom-left
// corner, [x, x + width) x [y, y + height): how the renderer tests and benchmarks lay out the
// screens they draw.

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/rect_transform.h"

namespace testing_support {

inline engine::GameObject* PlaceAt(const char* name, engine::Transform* parent, engine::Rect r) {
  engine::GameObject* go = engine::ui::UiObject(name, parent);
  engine::ui::RectTransform* rt = engine::ui::RectOf(go);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetAnchoredPosition({r.x, r.y});
  rt->SetSizeDelta({r.width, r.height});
  return go;
}

}  // namespace testing_support
