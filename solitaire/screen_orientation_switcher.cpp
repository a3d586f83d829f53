/*
 * Lays out the board's rows and bottom menu for a portrait screen at start, then moves the menu
 * every frame to stay clear of the ad banner. Start looks up the tagged objects and runs the
 * layout; the references found then are reused, and a missing object just leaves its part undone.
 * FollowBanner turns the banner's pixel height into canvas units before placing the menu. The
 * converter at the end is separate from the layout and shares one cached canvas between its two
 * conversions.
 */
#include "solitaire/screen_orientation_switcher.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/sdk/scene_banner.h"
#include "engine/ui/canvas.h"
#include "solitaire/enums.h"
#include "solitaire/hint_manager.h"
#include "solitaire/tools.h"

using engine::Vector2;
using engine::ui::GridLayoutGroup;
using engine::ui::RectTransform;

namespace {
constexpr int kMiddleCenter = 4;
constexpr int kColumns = 7;
constexpr Vector2 kRowSpacing{0, 20};

// The rect and grid of the object with `tag`; a missing object is logged once, at set-up.
void FindTagged(const char* tag, engine::Ref<RectTransform>& rect, engine::Ref<GridLayoutGroup>& grid) {
  engine::GameObject* go = engine::GameObject::FindWithTag(tag);
  if (!go) {
    engine::Log::Error(std::string("ScreenOrientationSwitcher: no object tagged \"") + tag +
                       "\" in the scene; tag the row to lay out for a portrait screen.");
    return;
  }
  rect = engine::Ref<RectTransform>(engine::ui::RectOf(go));
  grid = engine::Ref<GridLayoutGroup>(go->GetComponent<GridLayoutGroup>());
}

// Anchors the rect across its parent's top edge with the pivot on its own top edge, so a y of -180
// puts its top 180 units below the parent's. The pointer is not tested here; callers do that.
void TopStretch(RectTransform* rect) {
  rect->SetAnchorMin({0, 1});
  rect->SetAnchorMax({1, 1});
  rect->SetPivot({0.5f, 1});
}

// Accepts null, so callers can pass a reference's Get() straight in. The spacing of {0, 20} leaves
// no gap between columns and 20 units between rows.
void RowGrid(GridLayoutGroup* grid) {
  if (!grid) return;
  grid->SetChildAlignment(kMiddleCenter);
  grid->SetConstraintCount(kColumns);
  grid->SetSpacing(kRowSpacing);
}

// Sets the rect's width and height (its size, whatever its anchors).
void SetSize(RectTransform* rect, Vector2 size) {
  rect->SetSizeWithCurrentAnchors(engine::ui::Axis::Horizontal, size.x);
  rect->SetSizeWithCurrentAnchors(engine::ui::Axis::Vertical, size.y);
}
}  // namespace

ScreenOrientationSwitcher::ScreenOrientationSwitcher()
    : bannerPath(std::string("/") + engine::sdk::SceneBanner::kImagePath) {}

void ScreenOrientationSwitcher::Awake() { instance = engine::Ref<ScreenOrientationSwitcher>(this); }

void ScreenOrientationSwitcher::FindTargets() {
  // Set before the lookups and kept even when some fail, so a missing object is logged once and
  // not searched for again.
  found_ = true;
  hintManager = HintManager::instance;
  FindTagged("Tableau", tableauTransform, tableauGripLayoutGroup);
  tableauLayoutGroups.clear();
  if (RectTransform* t = tableauTransform.Get()) {
    for (auto* group : t->GetGameObject()->GetComponentsInChildren<engine::ui::VerticalLayoutGroup>(true)) {
      tableauLayoutGroups.emplace_back(group);
    }
  }
  FindTagged("TopGrid", topGridTransform, topGridLayoutGroup);
  FindTagged("Stock", stockGridTransform, stockGridLayoutGroup);
  FindTagged("BottomMenu", bottomMenuTransform, bottomMenuLayoutGroup);
}

void ScreenOrientationSwitcher::Start() {
  isPortrait = true;
  if (!found_) FindTargets();
  SwitchScreenToPortrait();
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) tools->ShowBannerAd();
}

void ScreenOrientationSwitcher::SwitchScreenToPortrait() {
  // The method is registered for calls by name and can run before Start, so it does its own
  // lookup; Start then skips it.
  if (!found_) FindTargets();
  isPortrait = true;
  if (HintManager* hints = hintManager.Get()) hints->isInHintMode = false;

  if (RectTransform* tableau = tableauTransform.Get()) {
    TopStretch(tableau);
    tableau->SetAnchoredPosition({0, -390});
  }
  SetVerticalTableauOffset(Constants::TABLEAU_SPACING);
  RowGrid(tableauGripLayoutGroup.Get());
  if (!OnOrientationSwitchToPortrait.Empty()) OnOrientationSwitchToPortrait.Invoke();

  float top_width = 0;
  if (RectTransform* top = topGridTransform.Get()) {
    TopStretch(top);
    // The width is read after TopStretch because new anchors can change it; it is written back as
    // it is, and the height becomes kRowHeight.
    SetSize(top, {top->GetRect().width, kRowHeight});
    top->SetAnchoredPosition({0, -180});
    top_width = top->GetRect().width;
  }
  RowGrid(topGridLayoutGroup.Get());
  // The stock takes the top row's width and offset, so the top row must be sized first; without
  // one, top_width is still 0. Both rows reach from 180 to 180 + 194 = 374 units below their
  // parent's top, 16 short of the tableau's 390 if the parents are the same.
  if (RectTransform* stock = stockGridTransform.Get()) {
    TopStretch(stock);
    SetSize(stock, {top_width, kRowHeight});
    stock->SetAnchoredPosition({0, -180});
  }
  RowGrid(stockGridLayoutGroup.Get());
  if (RectTransform* menu = bottomMenuTransform.Get()) {
    // With anchors and pivot on the bottom edge, the y set in FollowBanner is the height of the
    // menu's lower edge above its parent's. No y is set here, so the menu keeps the one it had
    // until a banner is found.
    menu->SetAnchorMin({0, 0});
    menu->SetAnchorMax({1, 0});
    menu->SetPivot({0.5f, 0});
    // As wide as the screen: stretched across the game's full-screen root, so the menu's band
    // spans the screen whatever the canvas's scale (the screen's width in pixels is that width in
    // canvas units only at scale 1).
    menu->SetSizeDelta({0, kBottomMenuHeight});
  }
}

// Does nothing until FindTargets has filled the list; groups destroyed since are skipped. The next
// portrait layout puts TABLEAU_SPACING back.
void ScreenOrientationSwitcher::SetVerticalTableauOffset(float offset) {
  for (auto& ref : tableauLayoutGroups) {
    if (auto* group = ref.Get()) group->SetSpacing(offset);
  }
}

void ScreenOrientationSwitcher::Update() { FollowBanner(); }

void ScreenOrientationSwitcher::FollowBanner() {
  RectTransform* banner = banner_.Get();
  if (!banner || !banner->GetGameObject()->ActiveInHierarchy()) {
    // Looked up again only when the one seen last is gone or hidden.
    engine::GameObject* go = engine::GameObject::Find(bannerPath);
    banner = go ? engine::ui::RectOf(go) : nullptr;
    banner_ = engine::Ref<RectTransform>(banner);
  }
  if (!banner) return;
  adBannerViewHeight = banner->GetRect().height;
  RectTransform* menu = bottomMenuTransform.Get();
  if (!menu) return;
  // The banner's height is in screen pixels; the menu's place is in the game canvas's units.
  const engine::ui::Canvas* canvas = menu->GetCanvas();
  // A missing canvas or a scale of 0 counts as 1, which keeps the division below defined. A
  // 150-pixel banner at scale 1.5 is 100 units high, so the menu goes to y = 110.
  const float scale = canvas && canvas->ScaleFactor() > 0.0f ? canvas->ScaleFactor() : 1.0f;
  menu->SetAnchoredPosition({0, adBannerViewHeight / scale + kBannerGap});
}

// ---------------------------------------------------------------------------------------------

engine::ui::Canvas* CanvasScaleFactorConverter::GameCanvas() {
  if (engine::ui::Canvas* c = gameCanvas.Get()) return c;
  engine::GameObject* go = engine::GameObject::FindWithTag("GameCanvas");
  engine::ui::Canvas* canvas = go ? go->GetComponent<engine::ui::Canvas>() : nullptr;
  // An empty result is stored too, so the next call searches again.
  gameCanvas = engine::Ref<engine::ui::Canvas>(canvas);
  return canvas;
}

// Canvas units to pixels: 100 at scale 1.5 gives 150. DivideByScaleFactor is the inverse.
float CanvasScaleFactorConverter::MultiplyByScaleFactor(float value) {
  engine::ui::Canvas* canvas = GameCanvas();
  if (!canvas) {
    engine::Log::Error("Empty canvas!");
    return 0;
  }
  return value * canvas->ScaleFactor();
}

float CanvasScaleFactorConverter::DivideByScaleFactor(float value) {
  engine::ui::Canvas* canvas = GameCanvas();
  if (!canvas) {
    engine::Log::Error("Empty canvas!");
    return 0;
  }
  return value / canvas->ScaleFactor();
}

ENGINE_REGISTER_CLASS(ScreenOrientationSwitcher, "ScreenOrientationSwitcher") {
  c.Base<engine::Component>().Factory();
  c.Field("bannerPath", &ScreenOrientationSwitcher::bannerPath);
  c.Field("adBannerViewHeight", &ScreenOrientationSwitcher::adBannerViewHeight);
  c.Method("SwitchScreenToPortrait", &ScreenOrientationSwitcher::SwitchScreenToPortrait);
  c.Method("SwitchScreenToLandscape", &ScreenOrientationSwitcher::SwitchScreenToLandscape);
  c.Method("RefreshLandscape", &ScreenOrientationSwitcher::RefreshLandscape);
  c.Method("SetVerticalTableauOffset", &ScreenOrientationSwitcher::SetVerticalTableauOffset);
  c.StaticMethod("IsPortrait", &ScreenOrientationSwitcher::IsPortrait);
  c.StaticProperty("instance", [] { return ScreenOrientationSwitcher::instance.Get(); });
}
