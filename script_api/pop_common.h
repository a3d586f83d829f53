#pragma once
// The host's common message dialog: a text, an OK button and an optional Cancel button, made once
// from the template "Assets/ResourcesAb/Prefabs/PopCommon.prefab" under the canvas object
// "ThirdCanvas" and drawn on top of its siblings. A button given a callback runs only that
// callback (the dialog stays shown); a button given none hides the dialog. Main thread only.

#include <string>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "foundation/singleton.h"

class PopCommon : public engine::Object, public Singleton<PopCommon> {
 public:
  static inline const std::string kTemplateKey = "Assets/ResourcesAb/Prefabs/PopCommon.prefab";
  static inline const std::string kCanvasName = "ThirdCanvas";

  // Shows `content`; false (with an error line, nothing shown) when the template or the canvas
  // cannot be found.
  bool ShowPop(std::string content, engine::Action OnBtnOKCallback, engine::Action OnBtnCancelCallback,
               bool showCancelBtn);

  // The dialog object, or none before the first ShowPop (and once it has been destroyed).
  engine::GameObject* PopObject() const { return _popCommonGO.Get(); }

 private:
  friend class Singleton<PopCommon>;
  PopCommon() = default;
  bool MakeDialog();
  void ClosePop();

  engine::Ref<engine::GameObject> _popCommonGO;
};
