/*
 * Gives an object its drawing order: Start applies `order` to a canvas on the object when isUI is
 * set, otherwise to the renderers on and below it. SetOrder and Clear work through the canvas kept
 * by Start.
 */
#include "script_api/ui_depth.h"

void UIDepth::Start() {
  if (isUI) {
    canvas = engine::Ref<engine::ui::Canvas>(GetComponent<engine::ui::Canvas>());
    if (!canvas) {
      canvas = engine::Ref<engine::ui::Canvas>(GetGameObject()->AddComponent<engine::ui::Canvas>());
      canvasRaycast =
          engine::Ref<engine::ui::GraphicRaycaster>(GetGameObject()->AddComponent<engine::ui::GraphicRaycaster>());
    }
    if (engine::ui::Canvas* c = canvas.Get()) {
      c->SetOverrideSorting(true);
      c->SetSortingOrder(order);
    }
    return;
  }
  // Inactive children are left out, and renderers added later are not touched.
  for (engine::Renderer* r : GetGameObject()->GetComponentsInChildren<engine::Renderer>(false)) r->SetSortingOrder(order);
}

void UIDepth::SetOrder(int newOrder) {
  // Without a canvas, as in renderer mode, the call changes nothing.
  if (engine::ui::Canvas* c = canvas.Get()) {
    c->SetOverrideSorting(true);
    c->SetSortingOrder(newOrder);
  }
}

void UIDepth::Clear() {
  engine::Destroy(this);
  engine::Destroy(canvasRaycast.Get());
  engine::Destroy(canvas.Get());
}

ENGINE_REGISTER_CLASS(UIDepth, "UIDepth") {
  c.Base<engine::Component>().Factory();
  c.Field("order", &UIDepth::order);
  c.Field("isUI", &UIDepth::isUI);
  c.Field("canvas", &UIDepth::canvas);
  c.Method("SetOrder", &UIDepth::SetOrder);
  c.Method("Clear", &UIDepth::Clear);
}
