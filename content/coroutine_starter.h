#pragma once
// The scene component on which the calling-back file readers run their routines. Nothing in the
// app creates one: a scene (or the scripts) places it before a calling-back read of a packaged
// file.

#include "engine/core/game_object.h"
#include "engine/reflect/object.h"

class CoroutineStarter : public engine::Component {
 public:
  // The cached component if it still exists; otherwise the first one found among the loaded
  // objects, which is then cached. None when the loaded scenes hold none (or no engine runs).
  static CoroutineStarter* Instance();

 private:
  static inline engine::Ref<CoroutineStarter> instance;
};
