// The undo history and the undo.

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/game_hooks.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tools.h"

using engine::Transform;

namespace {
// The empty argument for messages that carry no value, as RefreshZone in Undo.
const engine::Value kNone;
// Reads the card's last remembered parameters, not its live transform, so a card that has already
// begun to move is still recorded where it last rested. This holds only if the parameters are
// remembered again after each finished move.
CardInfo InfoOf(Card* card) {
  const Parametres& p = card->lastGoodParametres;
  CardInfo info;
  info.reversed = p.isReverse;
  info.pos = p.lastPosition;
  info.childOrder = p.lastChildOrder;
  info.parentTransform = p.lastParent;
  info.card = engine::Ref<Card>(card);
  info.cardAbove = p.lastCardAbove;
  return info;
}
bool IsStock(const Transform* t) { return t && t->GetGameObject()->GetComponent<Stock>(); }
}  // namespace

// In a tableau column the place is worked out anew from the card's order and height; elsewhere, or
// when the card or parent is gone, the recorded position is used. Either way it is local to the
// parent, and Undo turns it into a world position.
engine::Vector3 CardInfo::GetPos() const {
  const Transform* parent = parentTransform.Get();
  const Card* c = card.Get();
  if (parent && c && parent->GetGameObject()->GetComponent<Tableau>()) return Draggable::GetLocalPosition(childOrder, c->size.y);
  return pos;
}

void SaveManager::Awake() {
  instance = engine::Ref<SaveManager>(this);
  stock = engine::Ref<Stock>(engine::FindObjectOfType<Stock>());
  waste = engine::Ref<Waste>(engine::FindObjectOfType<Waste>());
  animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
  // The holder is optional: without it, AnimCards leaves a flying card under its current parent.
  if (engine::GameObject* holder = engine::GameObject::FindWithTag("UndoHolder")) {
    undoHolder = engine::Ref<Transform>(holder->GetTransform());
  }
}

// Must run at each deal before the first Save, which records just the cards listed here. Empty
// references and objects without a Card are left out.
void SaveManager::SetGameCardsSet(const std::vector<engine::Ref<engine::GameObject>>& cards) {
  gameCardsSet.clear();
  // The last game's snapshots never apply to the new deal.
  saveList.clear();
  for (const auto& go : cards) {
    Card* card = go ? go->GetComponent<Card>() : nullptr;
    if (!card) continue;
    gameCardsSet.emplace_back(card);
    card->ResetState();
  }
}

// Undo restores the newest snapshot, so this must run before a move changes the score or move
// count and before the cards' parameters are remembered again.
void SaveManager::Save() {
  SaveState state;
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
    state.moves = stats->moves();
    state.score = stats->score();
    state.vegasScore = stats->vegasScore();
  }
  if (Stock* s = stock.Get()) {
    state.stockState = s->stockState();
    state.stockLimit = s->stockLimit;
  }
  state.cardsInfo.reserve(gameCardsSet.size());
  for (const auto& ref : gameCardsSet) {
    if (Card* card = ref.Get()) state.cardsInfo.push_back(InfoOf(card));
  }
  saveList.push_back(std::move(state));
}

void SaveManager::RemoveLastSave() {
  if (!saveList.empty()) saveList.pop_back();
}

void SaveManager::ClearSaveList() {
  saveList.clear();
  // With the history gone, the present board becomes the state that the next Save records.
  RememberCardParameters();
}

void SaveManager::RememberCardParameters() {
  for (const auto& ref : gameCardsSet) {
    if (Card* card = ref.Get()) card->SetLastGoodParametres();
  }
}

void SaveManager::TryUndo() {
  BoardManager* board = BoardManager::instance.Get();
  // During the deal there is nothing to undo yet, and autocomplete's moves are not taken back.
  if (board && board->IgnoresToolPress("Undo")) return;
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) {
    // The use is spent before the undo is queued, and a refusal ends the call with the board
    // untouched.
    if (!tools->TrySpend(ToolType::Undo, true)) return;
  } else if (!tools::IsGaming()) {
    return;
  }
  // The queue may run the action later, so it holds a Ref and does nothing if the manager is gone
  // by then.
  engine::Ref<SaveManager> self(this);
  engine::Action act([self] {
    if (SaveManager* s = self.Get()) s->Undo();
  });
  if (AnimationQueueController* q = animationQueueController.Get()) {
    q->AddActionToQueue("Undo", act);
  } else {
    act();
  }
}

void SaveManager::Undo() {
  AnimationQueueController* q = animationQueueController.Get();
  noOfAnimations = 0;
  if (Waste* w = waste.Get()) w->OnRefreshWaste = {};
  // While this is false, FinishUndoAnimation counts finished animations but does not close the
  // undo, even if one ends during the set-up below.
  allMovesSet = false;
  if (q) q->SetAnimationStatus(AnimationStatus::inProgress);
  BoardManager* board = BoardManager::instance.Get();
  // A deal still running (its board locked, its cards flying) is never rewound half-way.
  if (saveList.empty() || (board && board->IsBoardLocked())) {
    // Even an undo with nothing to do must pass the turn on, because the queue was marked as in
    // progress above.
    allMovesSet = true;
    if (q) q->CastNextAnimation();
    return;
  }
  cardsToAnimate.clear();
  cardsToRotate.clear();
  SaveState state = std::move(saveList.back());
  saveList.pop_back();
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
    stats->set_score(state.score);
    stats->set_moves(state.moves);
    stats->set_vegasScore(state.vegasScore);
    stats->RefreshPointsText();
    stats->RefreshMovesText();
  }
  if (Stock* s = stock.Get()) s->stockLimit = state.stockLimit;
  for (const CardInfo& info : state.cardsInfo) {
    Card* card = info.card.Get();
    Transform* parent = info.parentTransform.Get();
    if (!card || !parent) continue;
    card->GetGameObject()->SetActive(true);
    card->OnReverseAnimationFinishCB = {};
    // A card turns when its side differs from the snapshot. One bound for the stock also turns
    // whenever it is not reversed now, even if the snapshot says the same, so it lies reversed
    // there.
    if (card->isReversed() != info.reversed || (IsStock(parent) && !card->isReversed())) {
      cardsToRotate.emplace_back(card);
    }
    const engine::Vector3 target = parent->TransformPoint(info.GetPos());
    // A card whose pile changes is prepared for a flight; one that stays in its pile is put in
    // place at once, with its x kept and only its height taken from the snapshot.
    if (card->GetTransform()->Parent() != parent) {
      card->lastGoodParametres.lastCardAbove = info.cardAbove;
      card->parentToReturnTo = info.parentTransform;
      // The distance from the pile to the target in world units: a pile at y 300 and a target at y
      // 180 give -120.
      card->offsetToMove = target - parent->Position();
      bool known = std::any_of(cardsToAnimate.begin(), cardsToAnimate.end(), [&](const CardInfo& i) { return i.card.Get() == card; });
      if (known) {
        engine::Log::Error("Dictionary has already key " + card->GetGameObject()->Name());
      } else {
        cardsToAnimate.push_back(info);
      }
    } else {
      card->GetTransform()->SetParent(parent, true);
      engine::Vector3 p = card->GetTransform()->Position();
      card->GetTransform()->SetPosition({p.x, target.y, 0});
    }
    // A card about to fly is still under its old pile here, since AnimCards moves it later, so the
    // pile it leaves gets the message.
    if (Transform* now = card->GetTransform()->Parent()) {
      now->GetGameObject()->SendMessage("RefreshZone", kNone, engine::SendMessageOptions::DontRequireReceiver);
    }
  }
  AnimCards();
  if (Stock* s = stock.Get()) s->RefreshStockState(state.stockState, false);
  allMovesSet = true;
  // If nothing flies or turns, or every animation has already reported back during the set-up, no
  // later callback will close the undo, so it is closed here.
  if (noOfAnimations <= 0) CastNextAnimation();
}

// Picks which cards fly by themselves and in what order. The waste and stock are told apart by
// object name, so those names must stay "Waste" and "Stock". For any other pile just the lowest
// returning card is kept: of orders 4, 5 and 6 only 4 stays, and ParentCardsBelow lets it take the
// rest along.
std::vector<CardInfo> SaveManager::FilterCardsToAnimate() const {
  std::vector<CardInfo> w, k, others;
  for (const CardInfo& info : cardsToAnimate) {
    const Transform* parent = info.parentTransform.Get();
    if (!parent) continue;
    const std::string& name = parent->GetGameObject()->Name();
    if (name == "Waste") {
      w.push_back(info);
    } else if (name == "Stock") {
      k.push_back(info);
    } else {
      auto it = std::find_if(others.begin(), others.end(), [&](const CardInfo& o) { return o.parentTransform.Get() == parent; });
      if (it == others.end()) {
        others.push_back(info);
      } else if (info.childOrder < it->childOrder) {
        *it = info;
      }
    }
  }
  // Waste cards keep their order and stock cards are reversed: waste a, b and stock c, d, e come
  // out as a, b, e, d, c, followed by the other piles.
  std::vector<CardInfo> out = w;
  out.insert(out.end(), k.rbegin(), k.rend());
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

void SaveManager::AnimCards() {
  filteredCardList = FilterCardsToAnimate();
  refreshWaste = false;
  // All flights are counted before the first one starts, so an early finish cannot bring the count
  // to zero while others wait. A card that is gone gives its share back in the loop.
  noOfAnimations += static_cast<float>(filteredCardList.size());
  engine::Ref<SaveManager> self(this);
  engine::Action finish([self] {
    if (SaveManager* s = self.Get()) s->FinishUndoAnimation();
  });
  for (const CardInfo& info : filteredCardList) {
    Card* card = info.card.Get();
    if (!card) {
      noOfAnimations -= 1;
      continue;
    }
    card->OnAnimationFinishCB = finish;
    float time = Constants::MOVE_ANIM_TIME;
    // Checked while the card is still in its old pile, before the holder becomes its parent. Moves
    // to or from the stock fly one by one and ask for a waste refresh at the end.
    if (IsStock(info.parentTransform.Get()) || IsStock(card->GetTransform()->Parent())) {
      refreshWaste = true;
      time = 0.25f;
    } else {
      card->ParentCardsBelow();
    }
    sounds::PickCard();
    if (Transform* holder = undoHolder.Get()) card->GetTransform()->SetParent(holder, true);
    card->MoveCard(time);
  }
  for (const auto& ref : cardsToRotate) {
    Card* card = ref.Get();
    if (!card) continue;
    sounds::ReverseCard();
    card->OnReverseAnimationFinishCB = finish;
    // A turn counts apart from a flight: a card that does both adds two, and the undo waits for
    // both callbacks.
    noOfAnimations += 1;
    card->RotateCard(0.125f);
  }
}

void SaveManager::FinishUndoAnimation() {
  noOfAnimations -= 1;
  if (noOfAnimations > 0 || !allMovesSet) return;
  // The flights' callbacks belong to this undo only.
  for (const CardInfo& info : filteredCardList) {
    if (Card* c = info.card.Get()) c->OnAnimationFinishCB = {};
  }
  for (const auto& ref : cardsToRotate) {
    if (Card* c = ref.Get()) c->OnReverseAnimationFinishCB = {};
  }
  if (refreshWaste) {
    Waste* w = waste.Get();
    engine::Ref<SaveManager> self(this);
    if (w) {
      // Set before RefreshChildren, so the refresh finds it even if it finishes within that call.
      // The undo then closes when the waste reports that it is done.
      w->OnRefreshWaste = engine::Action([self] {
        if (SaveManager* s = self.Get()) s->CastNextAnimation();
      });
      w->RefreshChildren();
    }
    if (Stock* s = stock.Get()) s->ResetStockCardsPos();
    // Without a waste no refresh callback can come, so the undo closes directly.
    if (!w) CastNextAnimation();
  } else {
    CastNextAnimation();
  }
}

// Closes the undo. The waste callback is cleared so that a later, ordinary refresh does not
// advance the queue, and the restored board is remembered before the queue moves on, so the next
// action starts from the right parameters.
void SaveManager::CastNextAnimation() {
  noOfAnimations = 0;
  if (Waste* w = waste.Get()) w->OnRefreshWaste = {};
  RememberCardParameters();
  if (Stock* s = stock.Get()) s->RefreshStockState(false, true);
  if (AnimationQueueController* q = animationQueueController.Get()) q->CastNextAnimation();
}

ENGINE_REGISTER_CLASS(SaveManager, "SaveManager") {
  // The stock, waste, queue and holder are not registered as fields, since Awake looks them up in
  // the scene.
  c.Base<engine::Component>().Factory();
  c.Method("Save", &SaveManager::Save);
  c.Method("RemoveLastSave", &SaveManager::RemoveLastSave);
  c.Method("ClearSaveList", &SaveManager::ClearSaveList);
  c.Method("SaveCount", &SaveManager::SaveCount);
  c.Method("TryUndo", &SaveManager::TryUndo);
  c.StaticProperty("instance", [] { return SaveManager::instance.Get(); });
}
