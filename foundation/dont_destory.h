#pragma once
// Keeps the object it sits on alive across scene loads. Placed on objects by scene files.

#include "engine/core/game_object.h"

class DontDestory : public engine::Component {
 public:
  void Awake() override;
};
