#pragma once
// UIDepth gives a UI object its own sorting order when it starts: through a canvas of its own
// (`isUI`, the default: the object's canvas, or a new canvas with a ray caster) with sorting
// override on, or by setting the sorting order of the renderers on the object and below it
// (inactive objects are left alone). `order` is applied once; SetOrder changes the canvas order
// directly. Main thread only.

#include "engine/anim/renderer.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

class UIDepth : public engine::Component {
 public:
  int order = 0;
  bool isUI = true;
  engine::Ref<engine::ui::Canvas> canvas;

  // With a canvas: sorting override on and the canvas's order set; without one: nothing.
  void SetOrder(int newOrder);
  // Destroys this component, then the ray caster it added, then its canvas (also one that was
  // on the object before).
  void Clear();

  engine::ui::GraphicRaycaster* CanvasRaycast() const { return canvasRaycast.Get(); }

 protected:
  void Start() override;

 private:
  engine::Ref<engine::ui::GraphicRaycaster> canvasRaycast;
};
