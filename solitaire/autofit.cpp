// Tap-to-move, the end-of-move check, autocomplete and Magic.

#include "solitaire/autocomplete.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/hint_manager.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/stock.h"
#include "solitaire/tools.h"

using engine::Transform;

// ---------------------------------------------------------------------------------------------
// AutofitCard

void AutofitCard::GetPossibleCards() {
  // The board's collectors append to the empty-pile lists, so these are cleared first; the two
  // card lists are replaced whole. The pointers serve the present search only, which is why
  // TryAutoFitCard gathers them anew for each card.
  possibleEmptyTableau.clear();
  possibleEmptyFoundation.clear();
  BoardManager* board = BoardManager::instance.Get();
  if (!board) {
    possibleCardsFoundation.clear();
    possibleOnTopCardsTableau.clear();
    return;
  }
  possibleCardsFoundation = board->GetFoundationCards(possibleEmptyFoundation);
  possibleOnTopCardsTableau = board->GetOnTopTableauCards(possibleEmptyTableau);
}

// Foundations are tried before columns, so a card that fits both goes to the foundation. True
// means that a fitting zone was found and handed to StartCardAutoFitAnimation.
bool AutofitCard::TryAutoFitCard(Card* card, bool isMagic) {
  if (!card) return false;
  GetPossibleCards();
  if (SearchInFoundation(card, isMagic)) return true;
  return SearchInTableau(card);
}

namespace {
bool RidesCards(const Card* card) {
  // Cards lying on a card are its later siblings in a pile (or its children while carried).
  const Transform* t = card->GetTransform();
  if (t->ChildCount() > 0) return true;
  const Transform* parent = t->Parent();
  // In a column of three, index 1 gives 2 < 3, so another card rides on it; index 2 gives 3 < 3
  // and is free.
  return parent && parent->GetGameObject()->GetComponent<Tableau>() && t->GetSiblingIndex() + 1 < parent->ChildCount();
}
}  // namespace

bool AutofitCard::SearchInFoundation(Card* card, bool isMagicClick) {
  Transform* parent = card->GetTransform()->Parent();
  // A normal tap sends only the last child of its pile to a foundation: in a pile of 5, index 4
  // passes and index 3 does not. A Magic click skips the test because its card may lie deeper in a
  // column.
  if (!isMagicClick && parent && card->GetTransform()->GetSiblingIndex() + 1 != parent->ChildCount()) return false;
  if (card->cardValue == Enums::CardValue::Ace) {
    // An ace takes the first empty foundation in board order. Other values never open one; they
    // can only follow a top card.
    if (possibleEmptyFoundation.empty()) return false;
    StartCardAutoFitAnimation(card, possibleEmptyFoundation.front()->GetTransform(), isMagicClick);
    return true;
  }
  if (!isMagicClick && RidesCards(card)) return false;
  for (Card* top : possibleCardsFoundation) {
    // Same suit and exactly one higher: a top card of value 5 takes the 6 of its suit.
    if (top->cardColor == card->cardColor && static_cast<int>(top->cardValue) + 1 == static_cast<int>(card->cardValue)) {
      StartCardAutoFitAnimation(card, top->GetTransform()->Parent(), isMagicClick);
      return true;
    }
  }
  return false;
}

// A king looks only for an empty column; other cards look for a top card of the other colour that
// is one higher, so a red 8 goes onto a black 9.
bool AutofitCard::SearchInTableau(Card* card) {
  Transform* own = card->GetTransform()->Parent();
  if (card->cardValue != Enums::CardValue::King) {
    for (Card* top : possibleOnTopCardsTableau) {
      // A top card with children is carrying other cards and is no free end of a column.
      if (top->GetTransform()->ChildCount() > 0 || top->isRed() == card->isRed()) continue;
      if (static_cast<int>(top->cardValue) != static_cast<int>(card->cardValue) + 1) continue;
      if (top->GetTransform()->Parent() == own) continue;
      StartCardAutoFitAnimation(card, top->GetTransform()->Parent(), false);
      return true;
    }
    return false;
  }
  // A king that already heads a column stays there. Otherwise autocomplete could shift it between
  // empty columns for ever and count each shift as a fit, so its idle count would never grow.
  if (own && own->GetGameObject()->GetComponent<Tableau>() && card->GetTransform()->GetSiblingIndex() == 0) return false;
  for (Tableau* t : possibleEmptyTableau) {
    if (t->GetTransform() == own) continue;
    StartCardAutoFitAnimation(card, t->GetTransform(), false);
    return true;
  }
  return false;
}

// Plays a tap as a drag without a pointer: the drag begins, the zone receives the drop as it would
// from a finger, and StartAutoFit follows. The zone must be the pile's transform, not that of a
// card in it.
void AutofitCard::StartCardAutoFitAnimation(Card* card, Transform* zone, bool isMagicClick) {
  engine::Ref<Card> ref(card);
  card->OnBeginDrag(isMagicClick);
  // The reference is tested again after the drag and drop calls, so a card destroyed during them
  // is not touched.
  if (!ref) return;
  if (Tableau* t = zone->GetGameObject()->GetComponent<Tableau>()) {
    t->OnDrop(card);
  } else if (Foundation* f = zone->GetGameObject()->GetComponent<Foundation>()) {
    f->OnDrop(card);
  } else {
    // A zone that is neither kind of pile takes no drop, so the drag begun above is ended here.
    card->OnEndDrag();
    return;
  }
  if (ref) card->StartAutoFit();
}

// ---------------------------------------------------------------------------------------------
// Autocomplete

void Autocomplete::Awake() {
  instance = engine::Ref<Autocomplete>(this);
  // The time scale belongs to the whole engine, so it is put back to 1 in case an earlier routine
  // left it changed.
  engine::Time::SetTimeScale(1.0f);
  cg = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
  stock = engine::Ref<Stock>(engine::FindObjectOfType<Stock>());
  engine::GameObject* n = engine::GameObject::Find("NewGameBtn");
  engine::GameObject* r = engine::GameObject::Find("ReplayBtn");
  // Both buttons are taken or neither, because SetButtons acts only on the pair. When both are
  // missing the message names 'NewGameBtn'.
  if (!n || !r) {
    engine::Log::Error("Empty object " + std::string(!n ? "'NewGameBtn'" : "'ReplayBtn'") +
                       " is not in the scene; autocomplete leaves the New Game and Replay buttons alone.");
  } else {
    newGameBtn = engine::Ref<engine::ui::Button>(n->GetComponent<engine::ui::Button>());
    restartGameBtn = engine::Ref<engine::ui::Button>(r->GetComponent<engine::ui::Button>());
  }
  ChangeVisibility(false);
}

void Autocomplete::ChangeVisibility(bool state) {
  if (engine::ui::CanvasGroup* g = cg.Get()) {
    // The group stays in the scene and is hidden by its alpha. Without the raycast switch the
    // invisible offer could still catch taps meant for what lies beneath it.
    g->SetInteractable(state);
    g->SetBlocksRaycasts(state);
    g->SetAlpha(state ? 1.0f : 0.0f);
  }
  // Set even without a canvas group, so IsShown reports the state last asked for.
  visible_ = state;
}

void Autocomplete::SetButtonState(bool state) {
  if (state && canShowAgain) OnShow();
}

void Autocomplete::SetButtons(bool interactable) {
  if (newGameBtn && restartGameBtn) {
    newGameBtn->SetInteractable(interactable);
    restartGameBtn->SetInteractable(interactable);
  }
}

// Gives back what StartAutocomplete and Run took: normal time, the two buttons, the running flag
// and the board. The win, the stalled exit and ResetState share it.
void Autocomplete::EndRoutine() {
  engine::Time::SetTimeScale(1.0f);
  SetButtons(true);
  running_ = false;
  if (BoardManager* b = BoardManager::instance.Get()) b->UnlockBoard();
}

void Autocomplete::StartAutocomplete() {
  // A second start while one runs is ignored, since two routines would move cards on the same
  // board.
  if (running_) return;
  OnHide();
  if (BoardManager* b = BoardManager::instance.Get()) b->LockBoard();
  // Set before the coroutine starts, so that an EndRoutine called from Run always comes later and
  // its false stands.
  running_ = true;
  routine_ = StartCoroutine(Run());
}

void Autocomplete::ResetState() {
  canShowAgain = true;
  if (running_) {
    // A stopped coroutine does not reach its own exits, so EndRoutine has to be called here.
    StopCoroutine(routine_);
    EndRoutine();
  }
  OnHide();
}

namespace {

// Waits while `busy` holds, for a few seconds of game time at the most: a flight that never
// reports must not keep the board locked for good.
engine::WaitWhile WhileForAtMost(std::function<bool()> busy) {
  constexpr double kLongestWait = 3.0;
  const double deadline = engine::Time::TimeSinceStart() + kLongestWait;
  auto condition = [busy = std::move(busy), deadline] { return busy() && engine::Time::TimeSinceStart() < deadline; };
  return engine::WaitWhile(condition);
}

}  // namespace

engine::Routine Autocomplete::Run() {
  engine::Time::SetTimeScale(Constants::AUTOCOMPLETE_TIME_SCALE);
  SetButtons(false);
  // A draw or turn-back goes on only when its cards have landed and the waste is laid out again:
  // a turn-back started with cards still in the air would leave them out of the stock, and the
  // count of cards left to cycle through would miss them.
  auto drawing = [this] {
    Stock* s = stock.Get();
    return s && s->IsDrawing();
  };
  // A fitted card has landed (the next fit may go onto it).
  auto flying = [] {
    BoardManager* b = BoardManager::instance.Get();
    AnimationQueueController* q = b ? b->animationQueueController.Get() : nullptr;
    return q && q->cardsInMove > 0;
  };
  // A hint still showing ends after its card in flight, and board actions still waiting run
  // first: autocomplete's moves never run beside them (nor does a hint's end unlock the board).
  if (HintManager* h = HintManager::instance.Get()) h->StopHintMode();
  auto queueBusy = [] {
    BoardManager* b = BoardManager::instance.Get();
    AnimationQueueController* q = b ? b->animationQueueController.Get() : nullptr;
    return q && (q->IsBusy() || q->cardsInMove > 0 || !q->actionQueue.empty());
  };
  co_await WhileForAtMost(queueBusy);
  if (Stock* s = stock.Get()) s->GetCard();
  co_await engine::WaitForSeconds{Constants::ANIM_TIME};
  co_await WhileForAtMost(drawing);
  // A full stock cycle without a card fitting ends the routine: the board is handed back.
  int idlePasses = 0;
  while (true) {
    BoardManager* board = BoardManager::instance.Get();
    if (!board) co_return;
    bool fitted = false;
    const int cycle = stock ? stock->CardCount() + (board->waste ? static_cast<int>(board->waste->GetTransform()->ChildCount()) : 0) + 2 : 2;
    std::vector<engine::Ref<Card>> tops;
    for (Card* c : board->GetOnTopTableauCards()) tops.emplace_back(c);
    for (auto& ref : tops) {
      Card* c = ref.Get();
      if (c && board->autofitCard && board->autofitCard->TryAutoFitCard(c, false)) {
        fitted = true;
        co_await engine::WaitForSeconds{Constants::ANIM_TIME};
      }
    }
    // The waste's top card, and the one it uncovers while they fit: in the draw-three game the
    // cards under the top one would otherwise come up again only in the same threes.
    while (Card* w = board->waste ? board->waste->LastCard() : nullptr) {
      if (!board->autofitCard || !board->autofitCard->TryAutoFitCard(w, false)) break;
      fitted = true;
      co_await engine::WaitForSeconds{Constants::ANIM_TIME};
      co_await WhileForAtMost(flying);
    }
    board->CheckIfGameComplete();
    if (board->isGameWon) {
      EndRoutine();
      co_return;
    }
    // A whole stock cycle (or, with the passes spent, as many draws) without a card fitting: no
    // win can come, so the board is handed back.
    idlePasses = fitted ? 0 : idlePasses + 1;
    if (idlePasses > cycle) {
      engine::Log::Info("Autocomplete can make no more progress; the board is handed back to the player.");
      EndRoutine();
      co_return;
    }
    if (Stock* s = stock.Get()) s->GetCard();
    co_await engine::WaitForSeconds{Constants::ANIM_TIME};
    co_await WhileForAtMost(drawing);
  }
}

ENGINE_REGISTER_CLASS(Autocomplete, "Autocomplete") {
  c.Base<engine::Component>().Factory();
  c.Field("canShowAgain", &Autocomplete::canShowAgain);
  c.Method("StartAutocomplete", &Autocomplete::StartAutocomplete);
  c.Method("OnShow", &Autocomplete::OnShow);
  c.Method("OnHide", &Autocomplete::OnHide);
  c.Method("SetButtonState", &Autocomplete::SetButtonState);
  c.Method("ResetState", &Autocomplete::ResetState);
  c.StaticProperty("instance", [] { return Autocomplete::instance.Get(); });
}

// ---------------------------------------------------------------------------------------------
// The end-of-move check and Magic

bool BoardManager::CheckIfGameCanBeAutocomplete() {
  // A locked board means that a deal or autocomplete is at work, so its passing states are not
  // judged.
  if (IsBoardLocked()) return false;
  if (CheckIfGameComplete()) return false;
  // The search for moves runs only while neither flag is set. Once probablyLostGameContinued is
  // true, the pop-up is not raised again by this check.
  if (!probablyLostGameContinued && !tableauCardsExposed) {
    HintManager* hints = HintManager::instance.Get();
    if (hints && !hints->SearchForPossibilitiesOfMove(true)) {
      if (engine::GameObject* pop = noMoreMovesPopup.Get()) pop->SetActive(true);
      return false;
    }
  }
  for (const auto& t : tableaus) {
    if (!t) continue;
    for (Transform* child : t->GetTransform()->Children()) {
      Card* c = child->GetGameObject()->GetComponent<Card>();
      if (c && c->isReversed()) {
        // One face-down card is enough to refuse the offer. Clearing the flag here matters when
        // such a card comes back after the columns were exposed: the next check then searches for
        // moves again.
        tableauCardsExposed = false;
        return false;
      }
    }
  }
  tableauCardsExposed = true;
  // The return value tells that the columns are exposed, even when canShowAgain keeps the offer
  // hidden.
  if (Autocomplete* a = Autocomplete::instance.Get(); a && a->canShowAgain) a->OnShow();
  return true;
}

bool BoardManager::CheckDraw3OrVegasStockState() const {
  MatchStatistics* stats = MatchStatistics::instance.Get();
  if (!stats || (!stats->isDraw3 && !stats->IsVegasGame())) return true;
  // Outside draw-three and Vegas games the answer is already true. In them, one card in stock and
  // waste together passes, and one in each gives 2 and fails.
  const int held = (stock ? stock->CardCount() : 0) + (waste ? static_cast<int>(waste->GetTransform()->ChildCount()) : 0);
  return held < 2;
}

// Returns face-down cards lying directly in a column, and nothing else: face-up cards, stock and
// waste are not considered. Suit None matches any suit, which Magic uses for aces.
Card* BoardManager::FindTheCard(Enums::CardValue value, Enums::CardColor suit) const {
  for (const auto& t : tableaus) {
    if (!t) continue;
    for (Transform* child : t->GetTransform()->Children()) {
      Card* c = child->GetGameObject()->GetComponent<Card>();
      if (!c || !c->isReversed() || c->cardValue != value) continue;
      if (suit == Enums::CardColor::None || c->cardColor == suit) return c;
    }
  }
  return nullptr;
}

void BoardManager::Magic() {
  if (IgnoresToolPress("Magic")) return;
  ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get();
  if (tools && !tools->TrySpend(ToolType::Magic, true)) return;
  if (!tools::IsGaming()) {
    NewGame();
    return;
  }
  std::vector<Foundation*> order;
  for (auto it = foundations.rbegin(); it != foundations.rend(); ++it) {
    if (*it) order.push_back(it->Get());
  }
  // Fewest cards first; equal ones in reverse board order.
  SortFoundationsByCards(order);
  Card* found = nullptr;
  for (Foundation* f : order) {
    Transform* ft = f->GetTransform();
    Card* bottom = ft->ChildCount() > 0 ? ft->GetChild(0)->GetGameObject()->GetComponent<Card>() : nullptr;
    if (bottom) {
      found = FindTheCard(static_cast<Enums::CardValue>(ft->ChildCount() + 1), bottom->cardColor);
    } else {
      found = FindTheCard(Enums::CardValue::Ace, Enums::CardColor::None);
    }
    if (found) break;
  }
  if (found) {
    found->OnMagicClick();
    return;
  }
  if (HintManager* hints = HintManager::instance.Get()) hints->TryHint(false);
}

void Card::OnMagicClick() {
  originSiblingIndex = GetTransform()->GetSiblingIndex();
  // The action may wait in the queue for some time, so it holds a reference and does nothing if
  // the card is gone by then.
  engine::Ref<Card> self(this);
  engine::Action act([self] {
    if (Card* c = self.Get()) c->MagicClickOnCard();
  });
  if (animationQueueController) {
    animationQueueController->AddActionToQueue("MagicClickOnCard", act);
  } else {
    act();
  }
}

void Card::MagicClickOnCard() {
  BoardManager* board = BoardManager::instance.Get();
  // The card turns face up and the 20 points are charged with the move itself, so a move that
  // does not start leaves neither (and a face-down card never shows in the middle of a column).
  if (board && board->TryAutoFitCard(this, true)) {
    set_isReversed(false);
    lastGoodParametres.isReverse = false;  // it rests face up on the foundation it flies to
    if (MatchStatistics* stats = MatchStatistics::instance.Get()) stats->set_score(stats->score() - 20);
    return;
  }
  originSiblingIndex = -1;
  if (animationQueueController) animationQueueController->CastNextAnimation();
  ShakeCardAnim();
}
