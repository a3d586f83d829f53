#pragma once
// The screen fader and the download of the remote JSON text into the preferences
// (docs/tresk-kit.md, "Screen fader").

#include <string>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

namespace engine {
class Scene;
}

namespace tresk {

// Its object carries an Animator (triggers "fade_out" and "fade_in", a state "ScreenFader_Out")
// and an Image, the cover.
class ScreenFader : public engine::Component {
 public:
  static constexpr float DURATION = 0.37f;
  static inline engine::Ref<ScreenFader> instance;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  // Sets "fade_out" and shows the cover; after DURATION calls onComplete (when given).
  void FadeOut(engine::Action onComplete = {});
  // Sets "fade_in"; after DURATION hides the cover, then calls onComplete (when given).
  void FadeIn(engine::Action onComplete = {});
  // Fades out, then loads the scene with that build index.
  void GotoScene(int sceneIndex);

 private:
  void OnSceneLoaded(engine::Scene* scene);
  void SetCover(bool on);
};

}  // namespace tresk

// The remote text: six values of a JSON object stored as strings in the preferences.
class GTil {
 public:
  // The keys stored, in order.
  static constexpr const char* kKeys[] = {"ba", "ia", "ra", "bi", "ii", "ri"};
  // Starts PushInfo of the configured address (CUtils::Settings().remoteInfoUrl) in a routine of
  // `behaviour`.
  static void Init(engine::Component* behaviour);
  // GETs `url`; on success stores each key of kKeys that the root object holds with a value that
  // is not null (a string as it is, anything else as its JSON text). Failures store nothing.
  static engine::Routine PushInfo(std::string url);
  // Step 2 and 3 of PushInfo on a text already fetched; false when it stored nothing because the
  // text is empty or not JSON.
  static bool StoreInfo(const std::string& text);
};
