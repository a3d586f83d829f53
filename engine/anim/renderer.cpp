/*
 * Registers Renderer's sorting fields and its read-only visibility, with Component as the base
 * class.
 */
#include "engine/anim/renderer.h"

ENGINE_REGISTER_CLASS(engine::Renderer, "Renderer") {
  using engine::Renderer;
  c.Base<engine::Component>();
  c.Field("sortingLayerName", &Renderer::sortingLayerName);
  c.Field("sortingOrder", &Renderer::sortingOrder);
  c.Property("isVisible", &Renderer::IsVisible);
}
