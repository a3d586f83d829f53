/*
 * Finds the moves open to the player and shows them one after another as cards flying to their
 * targets. TryHint checks and charges the request and queues OnHint, which locks the board, runs
 * the search and starts the show. The search collects the candidate cards, indexes the pile tops
 * as bit masks, gathers raw moves in found_ and then copies them into hintMoves. DelayedHint takes
 * one move from the front, its end calls RunHint, and RunHint calls DelayedHint again after a
 * pause, until the list is empty or isInHintMode is false. FinishHintAnim then releases the board
 * and the queue.
 */
#include "solitaire/hint_manager.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/autocomplete.h"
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

void HintPossibilities::Collect(bool searchAllStockAndWaste) {
  // The lists are emptied before the board is looked up, so without a board the search sees no
  // candidates rather than those of the previous call. clear() keeps the vectors' storage, which
  // helps as the same object is reused for each search.
  possibleCardsTableau.clear();
  possibleCardsFoundation.clear();
  possibleOnTopCardsTableau.clear();
  possibleEmptyTableau.clear();
  possibleEmptyFoundation.clear();
  possibleWasteCards.clear();
  possibleStockCards.clear();
  BoardManager* board = BoardManager::instance.Get();
  if (!board) return;
  board->CollectTableauCards(possibleCardsTableau);
  board->CollectFoundationCards(possibleCardsFoundation, possibleEmptyFoundation);
  board->CollectOnTopTableauCards(possibleOnTopCardsTableau, possibleEmptyTableau);
  board->CollectCurrentWasteCards(possibleWasteCards, searchAllStockAndWaste);
  if (searchAllStockAndWaste) board->CollectCurrentStockCards(possibleStockCards);
}

void HintPossibilities::DebugInfo() const {
  // A generic lambda, because the lists hold pointers to different types: cards, tableaus and
  // foundations. Null entries are skipped.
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

// True when nextCard is exactly one lower than previousCard: a Queen (12) followed by a Jack (11)
// passes, the reverse does not. A null card gives false.
bool HintManager::CardHasNextValue(const Card* previousCard, const Card* nextCard) {
  return previousCard && nextCard && static_cast<int>(previousCard->cardValue) == static_cast<int>(nextCard->cardValue) + 1;
}

bool HintManager::CardsAreInTheSameColor(const Card* c1, const Card* c2) {
  return c1 && c2 && c1->cardColor == c2->cardColor;
}

float HintManager::CalculateCardsOffset(float cardHeight) {
  BehaviourSettings* s = BehaviourSettings::instance.Get();
  return BehaviourSettings::CalculateCardsOffset(cardHeight) * (s ? s->GetScaleFactor() : 1.0f);
}

// The checks run from the cheapest refusal to the costly one: a board that ignores the press, then
// no game running (which starts one instead), then the tool's use count. Only a request that
// passes them all costs 10 points and reaches OnHint.
void HintManager::TryHint(bool redeuceUseTims) {
  // A hint would show a half-dealt board, or unlock the board under autocomplete.
  if (BoardManager* b = BoardManager::instance.Get(); b && b->IgnoresToolPress("Hint")) return;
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
    // The queue may run this later, so the action keeps a handle and checks it instead of
    // capturing a bare `this`.
    q->AddActionToQueue("OnHint", engine::Action([self] {
      if (HintManager* h = self.Get()) h->OnHint();
    }));
  } else {
    OnHint();
  }
}

inline void HintManager::AddMove(Card* card, float offsetY, Transform* destParent, bool parentCardsBelow) {
  // Field by field into the list: a record built aside and copied in stalls on the copy.
  FoundMove& m = found_.emplace_back();
  m.card = card;
  m.offset.y = offsetY;
  m.destParent = destParent;
  m.parentCardsBelow = parentCardsBelow;
}

// Returns a mask in which bit i stands for tops_[i]. The table has two slots per value, black then
// red: a black 7 looks for a red 8, which is slot 8 * 2 + 1 = 17. The loop for values outside the
// table gives the same kind of mask.
inline std::uint32_t HintManager::TopsTaking(int value, bool red) const {
  if (value >= 0 && value < kValues) return topsByValue_[static_cast<std::size_t>(value * 2 + (red ? 1 : 0))];
  std::uint32_t mask = 0;  // a value the table does not hold: read the tops one by one
  for (std::size_t i = 0; i < tops_.size(); ++i) {
    if (tops_[i].value == value && tops_[i].red == red) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

inline std::uint32_t HintManager::FoundationsTaking(int value, Enums::CardColor color) const {
  // CardColor::None is -1, so adding one makes each colour a valid column from 0 up; hearts (2)
  // becomes 3. IndexTops has to use the same shift.
  const int suit = static_cast<int>(color) + 1;
  if (value >= 0 && value < kValues && suit >= 0 && suit < kSuits) {
    return foundationsByValue_[static_cast<std::size_t>(value * kSuits + suit)];
  }
  std::uint32_t mask = 0;  // read the foundations one by one
  for (std::size_t i = 0; i < foundationTops_.size(); ++i) {
    if (foundationTops_[i].value == value && foundationTops_[i].color == color) mask |= std::uint32_t{1} << i;
  }
  return mask;
}

// Must run after Collect and before ToFoundations and ToTableau, which read these tables. Both are
// rebuilt from nothing for each search.
inline void HintManager::IndexTops(const HintPossibilities& p) {
  tops_.clear();
  topsByValue_.fill(0);
  for (Card* top : p.possibleOnTopCardsTableau) {
    // The limit bounds the bit number, as shifting a 32-bit value by 32 or more is undefined.
    if (!top || tops_.size() >= kMaxTops) continue;
    Transform* t = top->GetTransform();
    int value = static_cast<int>(top->cardValue);
    if (value >= 0 && value < kValues) {
      // size() is the index this top receives from the push_back below, so the bit has to be set
      // first. A top whose value is outside the table still enters tops_, where the slow path of
      // TopsTaking finds it.
      topsByValue_[static_cast<std::size_t>(value * 2 + (top->isRed() ? 1 : 0))] |= std::uint32_t{1} << tops_.size();
    }
    tops_.push_back({top, t, t->Parent(), value, top->isRed()});
  }
  foundationTops_.clear();
  foundationsByValue_.fill(0);
  for (Card* top : p.possibleCardsFoundation) {
    if (!top || foundationTops_.size() >= kMaxTops) continue;
    Transform* t = top->GetTransform();
    int value = static_cast<int>(top->cardValue), suit = static_cast<int>(top->cardColor) + 1;
    if (value >= 0 && value < kValues && suit >= 0 && suit < kSuits) {
      foundationsByValue_[static_cast<std::size_t>(value * kSuits + suit)] |= std::uint32_t{1} << foundationTops_.size();
    }
    foundationTops_.push_back({t, t->Parent(), static_cast<int>(top->cardValue), top->cardColor});
  }
}

inline void HintManager::ToFoundations(const std::vector<Card*>& cards, const HintPossibilities& p) {
  for (Card* card : cards) {
    if (!card) continue;
    if (card->cardValue == Enums::CardValue::Ace) {
      Transform* t = card->GetTransform();
      // A card with another card lying on it cannot go to a foundation, as foundation moves take a
      // single card.
      if (t->ChildCount() > 0) continue;
      for (Foundation* f : p.possibleEmptyFoundation) {
        // An Ace is not offered the pile it already lies in. Otherwise it gets one move for every
        // empty foundation in the list.
        if (f->GetTransform() == t->Parent()) continue;
        AddMove(card, 0, f->GetTransform(), false);
      }
      continue;
    }
    // The foundation tops of the same suit one below, in foundation order.
    for (std::uint32_t mask = FoundationsTaking(static_cast<int>(card->cardValue) - 1, card->cardColor); mask; mask &= mask - 1) {
      // countr_zero gives the lowest set bit and `mask &= mask - 1` clears it, so a mask of binary
      // 1010 visits tops 1 and 3, in that order.
      const FoundationTop& top = foundationTops_[static_cast<std::size_t>(std::countr_zero(mask))];
      Transform* t = card->GetTransform();
      if (t->ChildCount() > 0 || top.pile == t->Parent()) continue;
      // The destination is the top card's transform, whereas an Ace is sent to the foundation
      // itself.
      AddMove(card, 0, top.transform, false);
    }
  }
}

// Unlike ToFoundations this does not refuse a card with others on it: the moves carry
// parentCardsBelow, so the cards below travel along.
inline void HintManager::ToTableau(const std::vector<Card*>& cards, const HintPossibilities& p) {
  for (Card* card : cards) {
    if (!card) continue;
    if (card->cardValue != Enums::CardValue::King) {
      // The tops of the next value and the other colour, in column order: most cards have none.
      for (std::uint32_t mask = TopsTaking(static_cast<int>(card->cardValue) + 1, !card->isRed()); mask; mask &= mask - 1) {
        const TopCard& top = tops_[static_cast<std::size_t>(std::countr_zero(mask))];
        // Skips a top that has cards hanging from it, and one in the card's own pile.
        if (top.transform->ChildCount() > 0 || top.pile == card->GetTransform()->Parent()) continue;
        // Leaves out the move back onto the card recorded as lying above this one at its last
        // settled place.
        if (card->lastGoodParametres.lastCardAbove.Get() == top.card) continue;
        // The step is the fan distance for the target card's height, scaled once per search. It is
        // negated to land lower: a step of 40 gives an offset of -40.
        float step = BehaviourSettings::CalculateCardsOffset(top.card->size.y) * scaleFactor_;
        AddMove(card, -step, top.transform, true);
      }
      continue;
    }
    if (p.possibleEmptyTableau.empty()) continue;  // a King goes only to an empty column
    Transform* own = card->GetTransform()->Parent();
    BoardManager* board = BoardManager::instance.Get();
    // The board is asked first; the component lookup is the fallback for a missing board or a pile
    // it does not count as a tableau. A King without a parent is in no column.
    bool inTableau = own && ((board && board->IsTableau(own)) || own->GetGameObject()->GetComponent<Tableau>());
    // A King that is first in its column would only swap one empty column for another, so it gives
    // no hint.
    if (inTableau && card->GetTransform()->GetSiblingIndex() == 0) continue;
    for (Tableau* t : p.possibleEmptyTableau) {
      if (t->GetTransform() == own) continue;
      AddMove(card, 0, t->GetTransform(), true);
    }
  }
}

// Makes hintMoves equal to found_, in the same order. With 5 moves found and 3 old entries, 3 are
// overwritten and 2 appended; with 2 found and 5 old, 2 are overwritten and the resize drops 3.
inline void HintManager::KeepFoundMoves() {
  // The handles of a move found again stay as they are: a handle is made only for what is new.
  std::size_t kept = std::min(found_.size(), hintMoves.size());
  auto move = hintMoves.begin();
  for (std::size_t i = 0; i < kept; ++i, ++move) {
    const FoundMove& f = found_[i];
    HintMove& m = *move;
    if (m.card.Get() != f.card) m.card = engine::Ref<Card>(f.card);
    if (m.destParent.Get() != f.destParent) m.destParent = engine::Ref<Transform>(f.destParent);
    m.offset = f.offset;
    m.parentCardsBelow = f.parentCardsBelow;
    // The reused entry may have held the stock graphic of an earlier hint, which does not belong
    // to a card move.
    m.customHintElement.Reset();
  }
  hintMoves.resize(kept);
  for (std::size_t i = kept; i < found_.size(); ++i) {
    const FoundMove& f = found_[i];
    hintMoves.push_back({engine::Ref<Card>(f.card), f.offset, engine::Ref<Transform>(f.destParent), f.parentCardsBelow, {}});
  }
}

bool HintManager::SearchForPossibilitiesOfMove(bool searchAllStockAndWaste) {
  // The scratch lists, found_ and the tables hold bare pointers, and are refilled on each call
  // before they are read. Only hintMoves, with its handles, is meant to outlast the search.
  HintPossibilities& p = scratch_;
  p.Collect(searchAllStockAndWaste);
  found_.clear();
  IndexTops(p);
  BehaviourSettings* settings = BehaviourSettings::instance.Get();
  scaleFactor_ = settings ? settings->GetScaleFactor() : 1.0f;

  // The order of these calls is the order in which hints are shown: waste cards first, foundations
  // before columns for each source.
  ToFoundations(p.possibleWasteCards, p);
  ToTableau(p.possibleWasteCards, p);
  if (searchAllStockAndWaste) {
    ToFoundations(p.possibleStockCards, p);
    ToTableau(p.possibleStockCards, p);
  }
  // Only the top cards of columns are tried on foundations, while every collected column card is
  // tried on other columns.
  ToFoundations(p.possibleOnTopCardsTableau, p);
  ToTableau(p.possibleCardsTableau, p);
  KeepFoundMoves();
  return !hintMoves.empty();
}

void HintManager::OnHint() {
  BoardManager* board = BoardManager::instance.Get();
  if (board) board->LockBoard();
  SearchForPossibilitiesOfMove(false);
  Stock* s = stock.Get();
  // Without a real move the hint points at the stock: its first card is lifted and flown back to
  // the stock. When the stock is empty but the waste is not, its graphic is shown instead, as an
  // entry without a card, which DelayedHint handles in its second branch.
  if (hintMoves.empty() && s) {
    Transform* st = s->GetTransform();
    if (st->ChildCount() > 0) {
      Card* next = st->GetChild(0)->GetGameObject()->GetComponent<Card>();
      if (next) hintMoves.push_back({engine::Ref<Card>(next), {}, engine::Ref<Transform>(st), false, {}});
    } else if (Waste* w = waste.Get(); w && !w->IsWasteEmpty() && s->stockGraphics) {
      hintMoves.push_back({{}, {}, {}, false, engine::Ref<Transform>(s->stockGraphics->GetTransform())});
    }
  }
  // This exit has to undo the lock and move the queue on itself, because FinishHintAnim is reached
  // only through DelayedHint.
  if (hintMoves.empty()) {
    engine::Log::Info("No hints!");
    UnlockBoardUnlessAutocomplete();
    if (AnimationQueueController* q = animationQueueController.Get()) q->CastNextAnimation();
    return;
  }
  if (HintDimScreen* d = dimScreen.Get()) d->MakeScreenDark(0.8f);
  // Set before DelayedHint, which ends the show at once when the flag is false.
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
  // The move is copied and removed before it is shown, so the next call finds the following one at
  // the front.
  hintMoves.pop_front();
  engine::Ref<HintManager> self(this);
  if (Card* card = move.card.Get()) {
    currentCard = move.card;
    // The cards below are gathered while this card is still in its pile; after the change to the
    // holder they would no longer be beside it.
    if (move.parentCardsBelow) card->ParentCardsBelow();
    card->parentToReturnTo = engine::Ref<Transform>(card->GetTransform()->Parent());
    card->offsetToMove = move.offset;
    if (Transform* holder = undoHolder.Get()) card->GetTransform()->SetParent(holder, true);
    sounds::PickCard();
    // Set before MoveCard so that the flight's end finds it. It is the link that carries the show
    // on to the next hint.
    card->OnAnimationFinishCB = engine::Action([self] {
      if (HintManager* h = self.Get()) h->RunHint();
    });
    Transform* dest = move.destParent.Get();
    card->MoveCard(Constants::HINT_ANIM_TIME, dest ? dest : card->parentToReturnTo.Get());
    return;
  }
  if (Transform* element = move.customHintElement.Get()) {
    // Remembered before the element moves to the holder, for the timer to put it back.
    engine::Ref<Transform> parent(element->Parent());
    if (Transform* holder = undoHolder.Get()) element->SetParent(holder, true);
    sounds::PickCard();
    engine::Ref<Transform> el = move.customHintElement;
    OneShotTimer(Constants::HINT_ANIM_TIME, engine::Action([self, el, parent] {
      if (Transform* e = el.Get(); e && parent) {
        e->SetParent(parent.Get(), true);
        // Returning to a parent appends the element as the last child, so it is moved to the front
        // of the child order again.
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
  // A pause of 0.33 seconds between hints. A press during it also counts, as DelayedHint tests the
  // flag only when the timer fires.
  OneShotTimer(0.33f, engine::Action([self] {
    if (HintManager* h = self.Get()) h->DelayedHint();
  }));
}

void HintManager::UnlockBoardUnlessAutocomplete() {
  // Autocomplete, started while the hint showed, keeps the board locked until it ends.
  if (Autocomplete* a = Autocomplete::instance.Get(); a && a->IsRunning()) return;
  if (BoardManager* b = BoardManager::instance.Get()) b->UnlockBoard();
}

// The common end of a show, whether all hints were shown or a press stopped it. The board is
// unlocked and the mode left before the queue goes on, so the next queued action does not start in
// hint mode.
void HintManager::FinishHintAnim() {
  if (HintDimScreen* d = dimScreen.Get()) d->MakeScreenLight(0);
  UnlockBoardUnlessAutocomplete();
  isInHintMode = false;
  currentCard = {};
  if (AnimationQueueController* q = animationQueueController.Get()) q->CastNextAnimation();
}

void HintManager::Update() {
  if (!isInHintMode) return;
  // Any pointer that goes down this frame: the mouse's primary button, or a touch (the engine
  // does not report a touch as a mouse press).
  bool pressed = engine::Input::GetMouseButtonDown(0);
  for (int i = 0; !pressed && i < engine::Input::TouchCount(); ++i) {
    pressed = engine::Input::GetTouch(i).phase == engine::TouchPhase::Began;
  }
  // A press only clears the flag: the flight under way finishes, and the next DelayedHint then
  // calls FinishHintAnim. Moves not yet shown stay in hintMoves until the next search overwrites
  // them.
  if (pressed) isInHintMode = false;
}

ENGINE_REGISTER_CLASS(HintDimScreen, "HintDimScreen") { c.Base<DimScreen>().Factory(); }
ENGINE_REGISTER_CLASS(HintManager, "HintManager") {
  c.Base<engine::Component>().Factory();
  c.Method("TryHint", &HintManager::TryHint);
  c.Method("StopHintMode", &HintManager::StopHintMode);
  c.Method("SearchForPossibilitiesOfMove", &HintManager::SearchForPossibilitiesOfMove);
  c.StaticProperty("instance", [] { return HintManager::instance.Get(); });
}
