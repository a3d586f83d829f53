/*
 * Builds the test banner as a three-level object tree and keeps a reference to its root, which
 * alone decides whether a banner counts as shown. Show sizes the image through PixelSize and pins
 * it with AnchorOf; Hide drops the reference and destroys the root. A new size or position
 * therefore needs Hide before Show.
 */
#include "engine/sdk/scene_banner.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine::sdk {

namespace {
// Anchor (and pivot) of the banner's rectangle on the screen for a position.
Vector2 AnchorOf(AdPosition position) {
  // The same point serves as anchor and pivot, so the rectangle grows inward from its edge: {1, 0}
  // puts its lower right corner on the screen's.
  switch (position) {
    case AdPosition::Top: return {0.5f, 1};
    case AdPosition::Bottom: return {0.5f, 0};
    case AdPosition::TopLeft: return {0, 1};
    case AdPosition::TopRight: return {1, 1};
    case AdPosition::BottomLeft: return {0, 0};
    case AdPosition::BottomRight: return {1, 0};
    case AdPosition::Center: return {0.5f, 0.5f};
  }
  return {0.5f, 1};
}
}  // namespace

Vector2 SceneBanner::PixelSize(AdSize size) {
  if (!size.full_width) return {static_cast<float>(size.width), static_cast<float>(size.height)};
  const int high = Screen::Height();
  // The limits are inclusive: a screen 720 high gives 50, one 721 high gives 90.
  const float height = high <= 400 ? 32.0f : high <= 720 ? 50.0f : 90.0f;
  return {static_cast<float>(Screen::Width()), height};
}

void SceneBanner::Show(AdSize size, AdPosition position) {
  if (Shown()) return;
  GameObject* root = ui::UiObject(kRootName, nullptr);
  DontDestroyOnLoad(root);
  auto* canvas = root->AddComponent<ui::Canvas>();
  canvas->SetRenderMode(ui::RenderMode::ScreenSpaceOverlay);
  canvas->SetSortingOrder(kSortingOrder);

  GameObject* image = ui::UiObject("BannerImage", root->GetTransform());
  ui::RectTransform* rect = ui::RectOf(image);
  const Vector2 anchor = AnchorOf(position);
  rect->SetAnchorMin(anchor);
  rect->SetAnchorMax(anchor);
  rect->SetPivot(anchor);
  rect->SetAnchoredPosition({0, 0});
  rect->SetSizeDelta(PixelSize(size));
  image->AddComponent<ui::Image>()->SetColor({0.93f, 0.93f, 0.9f, 1});

  GameObject* label = ui::UiObject("Label", image->GetTransform());
  ui::RectTransform* label_rect = ui::RectOf(label);
  label_rect->SetAnchorMin({0, 0});
  label_rect->SetAnchorMax({1, 1});
  label_rect->SetSizeDelta({0, 0});
  auto* text = label->AddComponent<ui::Text>();
  text->SetText("Test ad");
  // Two fifths of the banner's height, at least 12: 50 pixels give 20, 32 give 12.8, cut to 12.
  text->SetFontSize(static_cast<int>(std::max(12.0f, rect->SizeDelta().y * 0.4f)));
  text->SetAlignment(ui::TextAnchor::MiddleCenter);
  text->SetColor({0.35f, 0.35f, 0.38f, 1});
  text->SetRaycastTarget(false);

  root_ = Ref<GameObject>(root);
}

void SceneBanner::Hide() {
  GameObject* root = root_.Get();
  // Cleared before the test so that the reference is empty afterwards even when the object was
  // already gone.
  root_ = {};
  if (!root) return;
  root->SetActive(false);  // gone for lookups at once, freed at the end of the frame
  Destroy(root);
}

}  // namespace engine::sdk
