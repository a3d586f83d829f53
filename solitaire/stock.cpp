/*
 * Draws cards from the stock onto the waste and turns the waste back when the stock is empty. A
 * tap only queues GetCard; the cards then rotate and move, and each finished step reports to
 * FinishReturnWasteAnimation, which counts noOfAnimations down. The last report refreshes the
 * display, restores the card order after a turn-back and starts the next queued action. Each path
 * out of a draw has to hand the queue on, either at once or through that last report.
 */
#include "solitaire/stock.h"

#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "solitaire/animation_queue.h"
#include "solitaire/card.h"
#include "solitaire/game_hooks.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"

using engine::Transform;

// Looks things up once, whatever is missing, so methods called before Start work too, but objects
// added to the scene later are not picked up.
void Stock::FindReferences() {
  if (found_) return;
  found_ = true;
  waste = engine::Ref<Waste>(engine::FindObjectOfType<Waste>());
  stockImage = engine::Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
  animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
  if (Transform* parent = GetTransform()->Parent()) {
    if (Transform* g = parent->Find("Graphics")) stockGraphics = engine::Ref<engine::GameObject>(g->GetGameObject());
  }
  if (engine::GameObject* holder = engine::GameObject::FindWithTag("UndoHolder")) {
    undoHolder = engine::Ref<Transform>(holder->GetTransform());
  }
  // "ResetStock" beside the stock (found while hidden too), else anywhere in the scene.
  Transform* icon = GetTransform()->Parent() ? GetTransform()->Parent()->Find("ResetStock") : nullptr;
  if (icon) {
    refreshImage = engine::Ref<engine::GameObject>(icon->GetGameObject());
  } else if (engine::GameObject* found = engine::GameObject::Find("ResetStock")) {
    refreshImage = engine::Ref<engine::GameObject>(found);
  }
  wasteOrderList.clear();
}

void Stock::Start() {
  FindReferences();
  ResetState();
}

void Stock::ResetState() {
  FindReferences();
  // What a draw or turn-back of the game before left half done is dropped with it: a stale order
  // must not sort the new game's stock.
  sortStock = false;
  wasteOrderList.clear();
  noOfAnimations = 0;
  RefreshStockState(true, true);
  MatchStatistics* stats = MatchStatistics::instance.Get();
  // The passes allowed in Vegas scoring. With draw-three, 3 lets the waste be turned back twice (3
  // to 2, 2 to 1) and refuses the third time; with draw-one, 1 refuses the first.
  stockLimit = stats && stats->isDraw3 ? 3 : 1;
}

int Stock::CardCount() const {
  int n = 0;
  for (Transform* child : GetTransform()->Children()) {
    if (child->GetGameObject()->GetComponent<Card>()) ++n;
  }
  return n;
}

void Stock::OnPointerClick(engine::ui::PointerEventData*) {
  FindReferences();
  if (!animationQueueController) return;
  engine::Ref<Stock> self(this);
  engine::Ref<AnimationQueueController> queue = animationQueueController;
  // The action may run well after the tap, so it holds references and tests them; if the stock is
  // gone by then, it still passes the queue on.
  animationQueueController->AddActionToQueue("GetCard", engine::Action([self, queue] {
                                               if (Stock* s = self.Get()) {
                                                 s->GetCard();
                                               } else if (queue) {
                                                 queue->CastNextAnimation();
                                               }
                                             }));
}

namespace {
// Builds the report for one finished step. Its identity is the stock and the method, so all
// reports of one stock carry the same one; it does nothing once the stock is gone.
engine::Action Report(Stock* stock) {
  engine::Ref<Stock> self(stock);
  return engine::Action::WithIdentity(
      [self] {
        if (Stock* s = self.Get()) s->FinishReturnWasteAnimation();
      },
      engine::CallbackIdentity::Of(stock, &Stock::FinishReturnWasteAnimation));
}
}  // namespace

void Stock::GetCard() {
  FindReferences();
  Waste* w = waste.Get();
  if (!w) {
    engine::Log::Error("The stock found no Waste pile in the scene; the draw is skipped.");
    if (animationQueueController) animationQueueController->CastNextAnimation();
    return;
  }
  w->OnRefreshWaste = Report(this);
  // Counts the reports still to come: one for the waste, then two for each card, its turn and its
  // move. A three-card draw waits for 1 + 3 * 2 = 7.
  noOfAnimations = 1;
  // Saved before anything changes; ReturnCardsFromWasteToStock removes the save again if no card
  // moves.
  undo::Save();
  MatchStatistics* stats = MatchStatistics::instance.Get();
  if (stats) stats->set_moves(stats->moves() + 1);
  const int n = stats && stats->isDraw3 ? 3 : 1;
  int drawn = 0;
  while (CardCount() > 0 && drawn < n) {
    // The last card is about to leave, so the stock's picture is hidden and the reset icon may
    // appear before that card has landed.
    if (CardCount() == 1) RefreshStockState(false, true);
    if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::inProgress);
    sounds::PickCard();
    Card* card = nullptr;
    for (Transform* child : GetTransform()->Children()) {
      if ((card = child->GetGameObject()->GetComponent<Card>())) break;
    }
    // Leaving the stock's children lowers CardCount and makes the next card the first one found in
    // the next round.
    if (undoHolder) card->GetTransform()->SetParent(undoHolder.Get(), true);
    card->GetTransform()->SetAsLastSibling();
    card->parentToReturnTo = engine::Ref<Transform>(w->GetTransform());
    card->offsetToMove = {0, 0, 0};
    card->OnReverseAnimationFinishCB = Report(this);
    // Counted before the animation starts, so a report that comes at once cannot bring the count
    // to 0 too early.
    noOfAnimations += 1;
    card->RotateCard(Constants::STOCK_ANIM_TIME);
    card->OnAnimationFinishCB = Report(this);
    noOfAnimations += 1;
    card->MoveCard(0.25f);
    ++drawn;
  }
  RefreshCount();
  if (drawn == 0) ReturnCardsFromWasteToStock();
}

void Stock::ReturnCardsFromWasteToStock() {
  MatchStatistics* stats = MatchStatistics::instance.Get();
  stockLimit -= 1;
  // Takes back the move GetCard has just counted, so a turn-back costs none.
  if (stats) stats->set_moves(stats->moves() - 1);
  // The limit has already been lowered for this attempt. On a refusal no card moves, so the 1 that
  // GetCard put in noOfAnimations is cleared, or IsDrawing would stay true.
  if (stats && stats->scoreType == ScoreType::vegas && stockLimit <= 0) {
    stockLimit = 0;
    noOfAnimations = 0;
    RefreshStockState(false, true);
    undo::RemoveLastSave();
    if (animationQueueController) animationQueueController->CastNextAnimation();
    return;
  }
  wasteOrderList.clear();
  Waste* w = waste.Get();
  const int k = w ? w->GetTransform()->ChildCount() : 0;
  if (k > 0) {
    sounds::PickCard();
    // With the 1 added per card in the loop this makes two reports a card: five cards wait for 10.
    noOfAnimations = static_cast<float>(k);
    sortStock = true;
    if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::inProgress);
    if (stats) {
      stats->AddScore(Constants::REFRESHSTOCKCARD);
      stats->RefreshPointsText();
    }
    Transform* holder = GetTransform()->Parent();
    for (int i = 0; i < k; ++i) {
      // Child 0 each time, as every SetParent moves the remaining cards up. The list therefore
      // keeps the waste's order from first to last.
      Transform* first = w->GetTransform()->GetChild(0);
      if (!first) break;
      wasteOrderList.emplace_back(first);
      first->SetParent(holder, true);
      first->SetAsLastSibling();
      Card* card = first->GetGameObject()->GetComponent<Card>();
      if (!card) continue;
      card->parentToReturnTo = engine::Ref<Transform>(GetTransform());
      card->offsetToMove = {0, 0, 0};
      card->OnReverseAnimationFinishCB = Report(this);
      noOfAnimations += 1;
      card->RotateCard(Constants::STOCK_ANIM_TIME);
      card->OnAnimationFinishCB = Report(this);
      card->MoveCard(0.25f);
    }
  } else {
    noOfAnimations = 0;
    if (animationQueueController) animationQueueController->CastNextAnimation();
    RefreshStockState(false, true);
    undo::RemoveLastSave();
  }
}

void Stock::FinishReturnWasteAnimation() {
  noOfAnimations -= 1;
  if (noOfAnimations > 0) return;
  RefreshStockState(false, true);
  // Sorted before the queue goes on, so a draw already waiting there takes the right card.
  if (sortStock) RestoreGoodStockOrder();
  if (animationQueueController) animationQueueController->CastNextAnimation();
}

// Cards may land in any order, so each is put last in turn: a waste of A, B, C ends as a stock of
// A, B, C, and A, the first child, is drawn next.
void Stock::RestoreGoodStockOrder() {
  sortStock = false;
  for (auto& t : wasteOrderList) {
    if (!t) continue;
    if (t->Parent() != GetTransform()) continue;  // a card that went elsewhere since
    t->SetAsLastSibling();
  }
  ResetStockCardsPos();
  wasteOrderList.clear();
}

void Stock::ResetStockCardsPos() {
  for (Transform* child : GetTransform()->Children()) child->SetLocalPosition({0, 0, 0});
}

void Stock::RefreshStockSize() {
  if (!layoutElement) layoutElement = engine::Ref<engine::ui::LayoutElement>(GetComponent<engine::ui::LayoutElement>());
  if (auto* rect = engine::ui::RectOf(this); rect && layoutElement) {
    rect->SetSizeDelta({layoutElement->MinWidth(), layoutElement->MinHeight()});
  }
  GetTransform()->SetLocalPosition({0, 0, 0});
}

// `state` tells whether the stock's picture shows, and an empty stock overrides true. A finished
// draw passes false even with cards left, so a false _stockState does not mean an empty stock.
void Stock::RefreshStockState(bool state, bool shouldRefreshImage) {
  FindReferences();
  if (state != _stockState) {
    _stockState = state;
    if (stockImage) stockImage->SetColor({1, 1, 1, state ? 1.0f : 0.0f});
  }
  if (CardCount() == 0) {
    if (stockImage) stockImage->SetColor({1, 1, 1, 0});
    _stockState = false;
  }
  RefreshCount();
  if (shouldRefreshImage) RefreshStockRefreshImage();
}

void Stock::RefreshCount() {
  if (engine::ui::Text* t = stockCardNumText.Get()) {
    std::string n = std::to_string(CardCount());
    if (t->GetText() != n) t->SetText(n);
  }
}

void Stock::RefreshStockRefreshImage() {
  FindReferences();
  MatchStatistics* stats = MatchStatistics::instance.Get();
  const bool vegas = stats && stats->scoreType == ScoreType::vegas;
  const bool stock_empty = CardCount() == 0;
  const bool waste_empty = !waste || waste->IsWasteEmpty();
  if (engine::GameObject* icon = refreshImage.Get()) {
    // The limit must be above 1 because a turn-back lowers it first and is refused at 0: at 2 one
    // is still possible, at 1 none. Outside Vegas scoring the limit does not count.
    bool show = !_stockState && (!vegas || stockLimit > 1);
    if (stock_empty && waste_empty) show = false;
    if (icon->ActiveSelf() != show) icon->SetActive(show);
  }
  if (engine::GameObject* badge = stockCardNumBg.Get()) {
    if (badge->ActiveSelf() == stock_empty) badge->SetActive(!stock_empty);
  }
}

ENGINE_REGISTER_CLASS(Stock, "Stock") {
  c.Base<engine::Component>().Factory();
  c.Field("stockCardNumBg", &Stock::stockCardNumBg);
  c.Field("stockCardNumText", &Stock::stockCardNumText);
  c.Field("stockLimit", &Stock::stockLimit);
  c.Property("stockState", &Stock::stockState);
  c.Method("GetCard", &Stock::GetCard);
  c.Method("RefreshStockState", &Stock::RefreshStockState);
  c.Method("RefreshStockRefreshImage", &Stock::RefreshStockRefreshImage);
  c.Method("CheckStockState", &Stock::CheckStockState);
  c.Method("ResetStockCardsPos", &Stock::ResetStockCardsPos);
  c.Method("RefreshStockSize", &Stock::RefreshStockSize);
  c.Method("ResetState", &Stock::ResetState);
}
