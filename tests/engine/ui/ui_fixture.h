#pragma once
// A fresh engine with an 800 x 600 screen and helpers to make canvases and UI objects.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/engine_fixture.h"

namespace ui_test {

class UiTest : public testing_support::EngineTest {
 protected:
  UiTest() { engine::Screen::SetSize(800, 600); }

  // A root overlay canvas.
  engine::ui::Canvas* MakeCanvas(const char* name = "Canvas") {
    engine::GameObject* go = engine::ui::UiObject(name);
    return go->AddComponent<engine::ui::Canvas>();
  }
  // A UI object under `parent` with the given anchors, pivot, anchored position and size delta.
  static engine::ui::RectTransform* MakeRect(engine::Transform* parent, const char* name, engine::Vector2 anchor_min,
                                         engine::Vector2 anchor_max, engine::Vector2 pivot, engine::Vector2 position,
                                         engine::Vector2 size) {
    engine::GameObject* go = engine::ui::UiObject(name, parent);
    auto* rt = engine::ui::RectOf(go);
    rt->SetAnchorMin(anchor_min);
    rt->SetAnchorMax(anchor_max);
    rt->SetPivot(pivot);
    rt->SetAnchoredPosition(position);
    rt->SetSizeDelta(size);
    return rt;
  }
  static engine::ui::RectTransform* Centered(engine::Transform* parent, const char* name, engine::Vector2 position,
                                             engine::Vector2 size) {
    return MakeRect(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
  }
};

inline void ExpectNear(engine::Vector2 a, engine::Vector2 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}
inline void ExpectRect(engine::Rect a, engine::Rect b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.width, b.width, eps);
  EXPECT_NEAR(a.height, b.height, eps);
}

}  // namespace ui_test
