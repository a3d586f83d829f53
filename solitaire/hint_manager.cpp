#include "solitaire/hint_manager.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tools.h"
#include "solitaire/tween_animator.h"

using engine::Transform;

// ---------------------------------------------------------------------------------------------
// HintPossibilities

HintPossibilities::HintPossibilities(bool searchAllStockAndWaste) {
  BoardManager* board = BoardManager::instance.Get();
  if (!board) return;
  possibleCardsTableau = board->GetTableauCards();
  possibleCardsFoundation = board->GetFoundationCards(possibleEmptyFoundation);
  possibleOnTopCardsTableau = board->GetOnTopTableauCards(possibleEmptyTableau);
  possibleWasteCards = board->GetCurrentWasteCards(searchAllStockAndWaste);
  if (searchAllStockAndWaste) possibleStockCards = board->GetCurrentStockCards();
}

void HintPossibilities::DebugInfo() const {
  auto list = [](const char* heading, const auto& items) {
    engine::Log::Info(heading);
    for (auto* item : items) {
      if (item) engine::Log::Info(item->GetGameObject()->Name());
    }
  };
  list("Possbile tableaus cards", possibleCardsTableau);
  list("Possbile empty tableaus", possibleEmptyTableau);
  list("Possbile foundation cards", possibleCardsFoundation);
  list("Possbile empty founds", possibleEmptyFoundation);
  list("Possbile waste card", possibleWasteCards);
  list("Possbile stock card", possibleStockCards);
}

// ---------------------------------------------------------------------------------------------
// HintDimScreen

void HintDimScreen::OnCreated() {
  cg = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
}

// ---------------------------------------------------------------------------------------------
// HintManager

void HintManager::Awake() {
  instance = engine::Ref<HintManager>(this);
  FindReferences();
}

void HintManager::FindReferences() {
  if (engine::GameObject* holder = engine::GameObject::FindWithTag("UndoHolder")) {
    undoHolder = engine::Ref<Transform>(holder->GetTransform());
  }
  stock = engine::Ref<Stock>(engine::FindObjectOfType<Stock>());
  waste = engine::Ref<Waste>(engine::FindObjectOfType<Waste>());
  animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
  dimScreen = engine::Ref<HintDimScreen>(engine::FindObjectOfType<HintDimScreen>());
  if (!undoHolder || !dimScreen) {
    engine::Log::Warning("HintManager: the scene has no object tagged 'UndoHolder' or no HintDimScreen; "
                         "hints fly without them. Add both to the Solitaire tree.");
  }
}

bool HintManager::CardHasNextValue(const Card* previousCard, const Card* nextCard) {
  return previousCard && nextCard && static_cast<int>(previousCard->cardValue) == static_cast<int>(nextCard->cardValue) + 1;
}

float HintManager::CalculateCardsOffset(float cardHeight) {
  BehaviourSettings* s = BehaviourSettings::instance.Get();
  return BehaviourSettings::CalculateCardsOffset(cardHeight) * (s ? s->GetScaleFactor() : 1.0f);
}

void HintManager::TryHint(bool redeuceUseTims) {
  if (!tools::IsGaming()) {
    if (BoardManager* b = BoardManager::instance.Get()) b->NewGame();
    return;
  }
  if (ToolsLimitUseMgr* m = ToolsLimitUseMgr::Instance.Get()) {
    if (!m->TrySpend(ToolType::Hint, redeuceUseTims)) return;
  }
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) stats->set_score(stats->score() - 10);
  engine::Ref<HintManager> self(this);
  if (AnimationQueueController* q = animationQueueController.Get()) {
    q->AddActionToQueue("OnHint", engine::Action([self] {
      if (HintManager* h = self.Get()) h->OnHint();
    }));
  } else {
    OnHint();
  }
}

void HintManager::ToFoundations(const std::vector<Card*>& cards, const HintPossibilities& p) {
  for (Card* card : cards) {
    if (!card || card->GetTransform()->ChildCount() > 0) continue;
    Transform* own = card->GetTransform()->Parent();
    if (card->cardValue == Enums::CardValue::Ace) {
      for (Foundation* f : p.possibleEmptyFoundation) {
        if (f->GetTransform() == own) continue;
        hintMoves.push_back({engine::Ref<Card>(card), {}, engine::Ref<Transform>(f->GetTransform()), false, {}});
      }
      continue;
    }
    for (Card* top : p.possibleCardsFoundation) {
      if (top->cardColor != card->cardColor || !CardHasNextValue(card, top)) continue;
      if (!CardsHaveDifferentParents(top->GetTransform()->Parent(), own)) continue;
      hintMoves.push_back({engine::Ref<Card>(card), {}, engine::Ref<Transform>(top->GetTransform()), false, {}});
    }
  }
}

void HintManager::ToTableau(const std::vector<Card*>& cards, const HintPossibilities& p) {
  for (Card* card : cards) {
    if (!card) continue;
    Transform* own = card->GetTransform()->Parent();
    if (card->cardValue != Enums::CardValue::King) {
      for (Card* top : p.possibleOnTopCardsTableau) {
        // The card's own fields first: most pairs fail on colour or value.
        if (!top || top->isRed() == card->isRed() || !CardHasNextValue(top, card)) continue;
        if (top->GetTransform()->ChildCount() > 0) continue;
        if (!CardsHaveDifferentParents(top->GetTransform()->Parent(), own)) continue;
        if (card->lastGoodParametres.lastCardAbove.Get() == top) continue;
        engine::Vector3 offset{0, -CalculateCardsOffset(top->size.y), 0};
        hintMoves.push_back({engine::Ref<Card>(card), offset, engine::Ref<Transform>(top->GetTransform()), true, {}});
      }
      continue;
    }
    if (p.possibleEmptyTableau.empty()) continue;  // a King goes only to an empty column
    bool inTableau = own && own->GetGameObject()->GetComponent<Tableau>();
    if (inTableau && card->GetTransform()->GetSiblingIndex() == 0) continue;
    for (Tableau* t : p.possibleEmptyTableau) {
      if (t->GetTransform() == own) continue;
      hintMoves.push_back({engine::Ref<Card>(card), {}, engine::Ref<Transform>(t->GetTransform()), true, {}});
    }
  }
}

bool HintManager::SearchForPossibilitiesOfMove(bool searchAllStockAndWaste) {
  HintPossibilities p(searchAllStockAndWaste);
  hintMoves.clear();
  ToFoundations(p.possibleWasteCards, p);
  ToTableau(p.possibleWasteCards, p);
  if (searchAllStockAndWaste) {
    ToFoundations(p.possibleStockCards, p);
    ToTableau(p.possibleStockCards, p);
  }
  ToFoundations(p.possibleOnTopCardsTableau, p);
  ToTableau(p.possibleCardsTableau, p);
  return !hintMoves.empty();
}

void HintManager::OnHint() {
  BoardManager* board = BoardManager::instance.Get();
  if (board) board->LockBoard();
  SearchForPossibilitiesOfMove(false);
  Stock* s = stock.Get();
  if (hintMoves.empty() && s) {
    Transform* st = s->GetTransform();
    if (st->ChildCount() > 0) {
      Card* next = st->GetChild(0)->GetGameObject()->GetComponent<Card>();
      if (next) hintMoves.push_back({engine::Ref<Card>(next), {}, engine::Ref<Transform>(st), false, {}});
    } else if (Waste* w = waste.Get(); w && !w->IsWasteEmpty() && s->stockGraphics) {
      hintMoves.push_back({{}, {}, {}, false, engine::Ref<Transform>(s->stockGraphics->GetTransform())});
    }
  }
  if (hintMoves.empty()) {
    engine::Log::Info("No hints!");
    if (board) board->UnlockBoard();
    if (AnimationQueueController* q = animationQueueController.Get()) q->CastNextAnimation();
    return;
  }
  if (HintDimScreen* d = dimScreen.Get()) d->MakeScreenDark(0.8f);
  isInHintMode = true;
  if (AnimationQueueController* q = animationQueueController.Get()) q->SetAnimationStatus(AnimationStatus::inProgress);
  DelayedHint();
}

void HintManager::DelayedHint() {
  if (hintMoves.empty() || !isInHintMode) {
    FinishHintAnim();
    return;
  }
  HintMove move = hintMoves.front();
  hintMoves.pop_front();
  engine::Ref<HintManager> self(this);
  if (Card* card = move.card.Get()) {
    currentCard = move.card;
    if (move.parentCardsBelow) card->ParentCardsBelow();
    card->parentToReturnTo = engine::Ref<Transform>(card->GetTransform()->Parent());
    card->offsetToMove = move.offset;
    if (Transform* holder = undoHolder.Get()) card->GetTransform()->SetParent(holder, true);
    sounds::PickCard();
    card->OnAnimationFinishCB = engine::Action([self] {
      if (HintManager* h = self.Get()) h->RunHint();
    });
    Transform* dest = move.destParent.Get();
    card->MoveCard(Constants::HINT_ANIM_TIME, dest ? dest : card->parentToReturnTo.Get());
    return;
  }
  if (Transform* element = move.customHintElement.Get()) {
    engine::Ref<Transform> parent(element->Parent());
    if (Transform* holder = undoHolder.Get()) element->SetParent(holder, true);
    sounds::PickCard();
    engine::Ref<Transform> el = move.customHintElement;
    OneShotTimer(Constants::HINT_ANIM_TIME, engine::Action([self, el, parent] {
      if (Transform* e = el.Get(); e && parent) {
        e->SetParent(parent.Get(), true);
        e->SetAsFirstSibling();
      }
      if (HintManager* h = self.Get()) h->RunHint();
    }));
  }
}

void HintManager::RunHint() {
  // The finish callback belongs to this hint's flight only: later moves of the card do not run it.
  if (Card* c = currentCard.Get()) c->OnAnimationFinishCB = {};
  engine::Ref<HintManager> self(this);
  OneShotTimer(0.33f, engine::Action([self] {
    if (HintManager* h = self.Get()) h->DelayedHint();
  }));
}

void HintManager::FinishHintAnim() {
  if (HintDimScreen* d = dimScreen.Get()) d->MakeScreenLight(0);
  if (BoardManager* b = BoardManager::instance.Get()) b->UnlockBoard();
  isInHintMode = false;
  currentCard = {};
  if (AnimationQueueController* q = animationQueueController.Get()) q->CastNextAnimation();
}

void HintManager::Update() {
  if (isInHintMode && engine::Input::GetMouseButtonDown(0)) isInHintMode = false;
}

ENGINE_REGISTER_CLASS(HintDimScreen, "HintDimScreen") { c.Base<DimScreen>().Factory(); }
ENGINE_REGISTER_CLASS(HintManager, "HintManager") {
  c.Base<engine::Component>().Factory();
  c.Method("TryHint", &HintManager::TryHint);
  c.Method("StopHintMode", &HintManager::StopHintMode);
  c.Method("SearchForPossibilitiesOfMove", &HintManager::SearchForPossibilitiesOfMove);
  c.StaticProperty("instance", [] { return HintManager::instance.Get(); });
}
