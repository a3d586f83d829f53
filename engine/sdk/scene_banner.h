#pragma once
// The picture of a shown test banner: the stand-in ad SDK places its banner in the scene as
//
//   "AdBanner"          kept across scene loads; an overlay canvas drawn above every other
//                       (sorting order kSortingOrder)
//     "BannerImage"     RectTransform of the banner's size in screen pixels at its position
//                       (top: centred at the top edge; bottom: at the bottom edge; ...), Image
//       "Label"         Text "Test ad"
//
// so that game layouts can follow its rectangle ("AdBanner/BannerImage", kImagePath). A size is
// taken as screen pixels (320 by 50 is 320 by 50 pixels); the full-width size is the screen's
// width, 32 pixels high on a screen at most 400 high, 50 at most 720, else 90. Main thread only;
// needs a running engine.

#include "engine/core/game_object.h"
#include "engine/sdk/ad_sdk.h"

namespace engine::sdk {

class SceneBanner {
 public:
  static constexpr const char* kRootName = "AdBanner";
  static constexpr const char* kImagePath = "AdBanner/BannerImage";
  static constexpr int kSortingOrder = 30000;

  SceneBanner() = default;
  SceneBanner(const SceneBanner&) = delete;
  SceneBanner& operator=(const SceneBanner&) = delete;
  ~SceneBanner() { Hide(); }

  // Places the banner (once: a shown banner stays as it is).
  void Show(AdSize size, AdPosition position);
  // Takes it out of the scene at once (it is no longer found), destroyed at the end of the frame.
  void Hide();
  bool Shown() const { return root_.Get() != nullptr; }

  // The banner's size in screen pixels on the present screen.
  static Vector2 PixelSize(AdSize size);

 private:
  Ref<GameObject> root_;
};

}  // namespace engine::sdk
