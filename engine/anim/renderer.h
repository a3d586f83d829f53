#pragma once
// The base of components that draw outside the UI canvases (particles, and sprites on the
// desktop): a sorting layer and an order within it. Lower layers, then lower orders, are drawn
// first. Layer names are free text; "Default" is the layer everything starts in.

#include <string>

#include "engine/core/game_object.h"

namespace engine {

class Renderer : public Component {
 public:
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;

  const std::string& SortingLayerName() const { return sortingLayerName; }
  void SetSortingLayerName(std::string name) { sortingLayerName = std::move(name); }
  int SortingOrder() const { return sortingOrder; }
  void SetSortingOrder(int order) { sortingOrder = order; }
  // Drawn when enabled and active in the hierarchy.
  bool IsVisible() const { return IsActiveAndEnabled(); }
};

}  // namespace engine
