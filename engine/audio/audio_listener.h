#pragma once
// The listener: what the app hears. One enabled listener (on an active object) in the loaded
// scenes hears every source; with none, the mixer is silent. A second enabled listener logs a
// warning and the first one goes on hearing. The static volume scales everything heard.
// Position and orientation do not matter (every source is heard flat; see audio_source.h).

#include "engine/core/game_object.h"

namespace engine {

class AudioListener : public Component {
 public:
  // The listener that hears, or none.
  static AudioListener* Current();
  // 0..1, for the whole app (kept for the run); 1 at start.
  static float Volume();
  static void SetVolume(float volume);

  void OnEnable() override;
  void OnDisable() override;
  // Keeps the null device in step with the frames (so it never has a long stretch to catch up).
  void LateUpdate() override;

 private:
  static void Apply();
};

}  // namespace engine
