#pragma once
// The stock: the face-down cards not dealt. A tap draws one or three onto the waste, or turns the
// waste back when the stock is empty (a limited number of passes in Vegas scoring).

#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/event_handlers.h"

class Waste;
class AnimationQueueController;

class Stock : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  engine::Ref<engine::GameObject> stockCardNumBg;
  engine::Ref<engine::ui::Text> stockCardNumText;
  int stockLimit = 1;
  engine::Ref<engine::GameObject> stockGraphics;
  engine::Ref<Waste> waste;
  engine::Ref<engine::ui::Image> stockImage;
  engine::Ref<AnimationQueueController> animationQueueController;
  engine::Ref<engine::GameObject> refreshImage;
  float noOfAnimations = 0;
  std::vector<engine::Ref<engine::Transform>> wasteOrderList;
  engine::Ref<engine::Transform> undoHolder;
  bool sortStock = false;
  bool _stockState = true;
  engine::Ref<engine::ui::LayoutElement> layoutElement;

  void Start() override;
  void OnPointerClick(engine::ui::PointerEventData*) override;

  bool stockState() const { return _stockState; }
  // A draw or turn-back has cards in the air or the waste still to lay out.
  bool IsDrawing() const { return noOfAnimations > 0; }
  void GetCard();
  void ReturnCardsFromWasteToStock();
  void FinishReturnWasteAnimation();
  void RestoreGoodStockOrder();
  void RefreshStockState(bool state, bool shouldRefreshImage);
  void RefreshStockRefreshImage();
  void CheckStockState() { RefreshStockState(false, true); }
  void ResetStockCardsPos();
  void RefreshStockSize();
  void ResetState();
  void RefreshCount();
  int CardCount() const;

 private:
  void FindReferences();
  bool found_ = false;
};
