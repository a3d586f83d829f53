#pragma once
// The listener that hears the app's audio sources. Headless, it only carries its enabled state;
// one enabled listener is expected in the loaded scenes.

#include "engine/core/game_object.h"

namespace engine {

class AudioListener : public Component {};

}  // namespace engine
