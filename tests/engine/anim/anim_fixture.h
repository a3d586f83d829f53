#pragma once
// A component with a float and a colour property, standing in for a UI group and an image.

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace anim_test {

class FadeGroup : public engine::Component {
 public:
  float alpha = 1;
  engine::Color tint = engine::Color::White();
  float Alpha() const { return alpha; }
  void SetAlpha(float a) { alpha = a; }
};

}  // namespace anim_test
