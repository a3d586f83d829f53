#pragma once
// The portrait layout of the board and the bottom menu that keeps above the ad banner, and the
// conversion of values by the game canvas's scale factor.
//
// ScreenOrientationSwitcher, when it first runs (Start): records itself, finds the hint manager
// and the objects tagged "Tableau", "TopGrid", "Stock" and "BottomMenu" with their rects and grid
// layouts, lays them out for a portrait screen once, and asks for the banner. Every frame
// (Update) it looks for the banner's image object by its object-name path (`bannerPath`); while
// it exists the bottom menu sits 10 units above it, at (0, banner height + 10). When the banner
// goes the menu stays where it was.

#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

class HintManager;

class ScreenOrientationSwitcher : public engine::Component {
 public:
  static inline engine::Ref<ScreenOrientationSwitcher> instance;
  // True from the start of the app; the portrait layout sets it again. Nothing sets it false.
  static inline bool isPortrait = true;
  // Run by the portrait layout when they hold any (nothing registers with them).
  static inline engine::Event<> OnOrientationSwitchToPortrait;
  static inline engine::Event<> OnOrientationSwitchToLandscape;

  static constexpr float kBannerGap = 10.0f;
  static constexpr float kRowHeight = 194.0f;
  static constexpr float kBottomMenuHeight = 150.0f;

  engine::Ref<engine::ui::RectTransform> tableauTransform;
  engine::Ref<engine::ui::GridLayoutGroup> tableauGripLayoutGroup;
  std::vector<engine::Ref<engine::ui::VerticalLayoutGroup>> tableauLayoutGroups;
  engine::Ref<engine::ui::RectTransform> topGridTransform;
  engine::Ref<engine::ui::GridLayoutGroup> topGridLayoutGroup;
  engine::Ref<engine::ui::RectTransform> stockGridTransform;
  engine::Ref<engine::ui::GridLayoutGroup> stockGridLayoutGroup;
  engine::Ref<engine::ui::RectTransform> bottomMenuTransform;
  engine::Ref<engine::ui::GridLayoutGroup> bottomMenuLayoutGroup;
  engine::Ref<HintManager> hintManager;
  float adBannerViewHeight = 0;
  // The object-name path of the banner's image that the ad SDK places in the scene.
  std::string bannerPath;

  ScreenOrientationSwitcher();
  void Awake() override;
  void Start() override;
  void Update() override;

  void SwitchScreenToPortrait();
  void SwitchScreenToLandscape() {}
  void RefreshLandscape() {}
  // Sets the spacing of every column's vertical layout group (negative spacing overlaps cards).
  void SetVerticalTableauOffset(float offset);
  static bool IsPortrait() { return isPortrait; }

 private:
  void FindTargets();
  void FollowBanner();
  bool found_ = false;
  engine::Ref<engine::ui::RectTransform> banner_;  // the banner image seen last, while it lives
};

// Values in canvas units and screen pixels: the canvas of the object tagged "GameCanvas" is
// looked up on every use until found (again once it is gone). With none, both log "Empty canvas!"
// and return 0.
class CanvasScaleFactorConverter {
 public:
  static inline engine::Ref<engine::ui::Canvas> gameCanvas;
  static float MultiplyByScaleFactor(float value);
  static float DivideByScaleFactor(float value);

 private:
  static engine::ui::Canvas* GameCanvas();
};
