#pragma once
// GeneralUtils.DownloadImage: a routine that fetches an image over http or https and hands it to
// the callback as a sprite of the whole picture (point filtering, pivot in the centre, 100 pixels
// per unit). A failed download (no answer, an HTTP error status, the time limit passed) or an
// answer that is not a PNG or JPEG image calls nothing and writes the reason to the log.

#include <string>

#include "engine/assets/asset.h"
#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

class GeneralUtils : public engine::Object {
 public:
  using SpriteCallback = engine::Callback<void(engine::Sprite*)>;

  // The whole transfer's limit, in seconds (a setting; 0: none).
  static inline int downloadTimeoutSeconds = 30;

  // The routine; the caller runs it (StartCoroutine).
  static engine::Routine DownloadImage(std::string MediaUrl, SpriteCallback callback);
  // Runs DownloadImage on `runner` (scripts: GeneralUtils.DownloadImage(url, callback, runner)).
  // False, with an error, when the runner is none or not active and enabled.
  static bool DownloadImageOn(engine::Component* runner, std::string MediaUrl, SpriteCallback callback);
};
