/*
 * Takes a card from press to rest and handles its turning over, taps and reset. A lift moves the
 * card out of its pile with the cards above it attached as transform children, a release flies it
 * to parentToReturnTo, and the landing gives it to that pile and detaches the carried cards there.
 * canDrag marks an open lift, previousParent is where it began, and lastGoodParametres keeps the
 * last resting place. The landing finishes in a delayed RefreshThisZone, whose OnAnimationFinishCB
 * lets the action queue go on, so every held queue depends on that step being reached.
 */
#include "solitaire/card.h"

#include "engine/assets/resources.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/event_data.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/game_hooks.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tween_animator.h"

using engine::Transform;
using engine::Vector3;

namespace {
// For messages sent to objects that may have no method of that name.
constexpr auto kQuiet = engine::SendMessageOptions::DontRequireReceiver;

// May be none, so callers test it; without an animator MoveCard and RotateCard go straight to
// their end state.
TweenAnimator* Animator() { return TweenAnimator::instance.Get(); }

// Starts at the root of the sender's hierarchy, so zones outside the card's own subtree hear it
// too. During a drag that is the root above the holder the card was lifted into.
void BroadcastToTree(engine::Component* from, const char* message) {
  from->GetTransform()->Root()->GetGameObject()->BroadcastMessage(message, engine::Value(), kQuiet);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Draggable

void Draggable::Awake() {
  children.clear();
  // Without a tagged holder draggableParent stays unset, and Lift then leaves the card under its
  // pile.
  if (engine::GameObject* holder = engine::GameObject::FindWithTag("UndoHolder")) {
    draggableParent = engine::Ref<Transform>(holder->GetTransform());
  }
  canvasGroup = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
  // The height taken here sets the step between overlapping cards in GetLocalPosition.
  if (auto* element = GetComponent<engine::ui::LayoutElement>()) size = {element->MinWidth(), element->MinHeight()};
  stock = engine::Ref<Stock>(engine::FindObjectOfType<Stock>());
  animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
  lastGoodParametres = Parametres{};
  // The forced end of a drag when the app is paused. It holds the card by a handle and leaves
  // the list when the card goes.
  engine::Ref<Draggable> self(this);
  pause_cb_ = engine::Action([self] {
    if (Draggable* d = self.Get()) d->ForceStopDrag();
  });
  ApplicationPauseWatcher::RegisterOnAppPauseCB(pause_cb_);
}

// Passes back the same Action that Awake registered, which is why pause_cb_ is kept as a member.
void Draggable::OnDestroy() { ApplicationPauseWatcher::UnregisterOnAppPauseCB(pause_cb_); }

bool Draggable::ParentIsPile() const {
  Transform* p = GetTransform()->Parent();
  return p && p->GetGameObject()->GetComponent<DropZone>();
}

// A card has a Card for parent while it is carried in a run, or while the card under it shakes.
Card* Draggable::ParentCard() const {
  Transform* p = GetTransform()->Parent();
  return p ? p->GetGameObject()->GetComponent<Card>() : nullptr;
}

void Draggable::SetRaycasts(bool on) {
  if (engine::ui::CanvasGroup* g = canvasGroup.Get()) g->SetBlocksRaycasts(on);
}

// Shared start of pointer drags, taps and Magic. A null event means no pointer is holding the
// card; gatherCards is false for Magic, which takes one card and leaves those above it in the
// pile. Each refusal clears canDrag, which turns the later OnDrag and OnEndDrag into no-ops.
void Draggable::BeginDragSteps(const engine::ui::PointerEventData* event, bool gatherCards) {
  // The depth recorded by Magic belongs to the undo of that move only: a later move by the
  // player (a drag or a tap) lands on top.
  if (gatherCards) {
    if (Card* self_card = dynamic_cast<Card*>(this)) self_card->originSiblingIndex = -1;
  }
  const bool pile = ParentIsPile();
  Card* parent_card = ParentCard();
  if (!pile && !parent_card) {
    canDrag = false;
    return;
  }
  if (pile && animationQueueController && animationQueueController->IsCurrentActionUndoOrGetCard()) {
    canDrag = false;
    return;
  }
  // A shaking card holds the cards above it as children. Stopping its shake puts this card back
  // into the pile, so that the ParentIsPile test in Lift passes; if the parent was not shaking,
  // the lift is refused there.
  if (parent_card) parent_card->StopCardAnim();
  StopCardAnim();
  // Has to come before Lift: the cards above are found as siblings in the pile, and Lift moves
  // this card to the holder.
  if (gatherCards) ParentCardsBelow();
  Lift(event);
}

void Draggable::OnBeginDrag(engine::ui::PointerEventData* event) { BeginDragSteps(event, true); }

void Draggable::Lift(const engine::ui::PointerEventData* event) {
  Transform* parent = GetTransform()->Parent();
  previousParent = engine::Ref<Transform>(parent);
  canDrag = ParentIsPile();
  if (!canDrag) return;
  sounds::PickCard();
  // The start pile is the default target. CheckLastCardOfPreviousStack later compares the two to
  // tell a move from a return.
  parentToReturnTo = previousParent;
  // Measured before the card changes parent. With the pile at (100, 400) and the card at (100,
  // 340) it is (0, -60), and a return flight ends at the pile's position plus that, (100, 340)
  // again.
  offsetToMove = GetTransform()->Position() - parent->Position();
  if (draggableParent) GetTransform()->SetParent(draggableParent.Get(), true);
  if (event) {
    isOnDrag = true;
    if (TweenAnimator* a = Animator()) {
      animations.push_back(a->RunScaleAnimation(GetTransform(), Constants::vectorZoom, Constants::CARD_SIZE_ANIM_SPEED));
    }
    BroadcastToTree(this, "ActivateExtraZone");
  }
  // The dragged card lies under the pointer, so it must let raycasts through for the pile beneath
  // to be hit.
  SetRaycasts(false);
  Vector3 p = GetTransform()->Position();
  screenPoint = {p.x, p.y};
  // Keeps the grabbed point under the pointer. A card at (300, 200) pressed at (310, 215) gives
  // (-10, -15); with the pointer at (350, 260) OnDrag places it at (340, 245).
  if (event) offset = screenPoint - event->pressPosition;
  // One save per lift; a release that sends the card back to its start pile removes it again.
  undo::Save();
}

// Attaches the cards above this one so they follow it. For index 3 in a pile of six, these are the
// cards at 4 and 5.
void Draggable::ParentCardsBelow() {
  Transform* parent = GetTransform()->Parent();
  if (!parent) return;
  siblings.clear();
  const int index = GetTransform()->GetSiblingIndex();
  // Collected first, since reparenting shortens the pile's child list and would shift the indices
  // being walked.
  for (int i = index + 1; i < parent->ChildCount(); ++i) siblings.emplace_back(parent->GetChild(i));
  for (auto& s : siblings) {
    if (!s) continue;
    if (Card* c = s->GetGameObject()->GetComponent<Card>()) {
      s->SetParent(GetTransform(), true);
      // A carried card that was shaking holds cards of its own. Stopped after the reparenting, it
      // hands them to this card, and the loop below places them too.
      c->StopCardAnim();
    }
  }
  int i = 0;
  for (Transform* child : std::vector<Transform*>(GetTransform()->Children())) {
    if (Card* c = child->GetGameObject()->GetComponent<Card>()) {
      // Steps count from the lifted card: with a step of 30 the first carried card sits at y -30
      // and the second at -60. Children that are not cards take no step.
      child->SetLocalPosition(GetLocalPosition(i + 1, c->size.y));
      ++i;
    }
  }
}

void Draggable::OnDrag(engine::ui::PointerEventData* event) {
  if (!canDrag || !event) return;
  engine::Vector2 p = event->position + offset;
  GetTransform()->SetPosition({p.x, p.y, 0});
}

void Draggable::OnEndDrag() {
  if (!canDrag) return;
  // One release per lift: a drag ended by the app's pause is not released again by the pointer.
  canDrag = false;
  isOnDrag = false;
  if (TweenAnimator* a = Animator()) {
    animations.push_back(a->RunScaleAnimation(GetTransform(), Constants::vectorOne, Constants::CARD_SIZE_ANIM_SPEED));
  }
  BroadcastToTree(this, "DeactivateExtraZone");
  // The callback that releases the queue is set after this call. Even when the card lands at once
  // for lack of an animator that is in time, because FinishCardAnim leaves the callback to a
  // delayed RefreshThisZone.
  MoveCard(Constants::MOVE_ANIM_TIME);
  CheckLastCardOfPreviousStack();
}

void Draggable::CheckLastCardOfPreviousStack() {
  // Different piles mean the move stands. Equal ones mean the card is going home, so nothing is
  // turned over or scored and the undo point is dropped.
  if (parentToReturnTo != previousParent) {
    lastGoodParametres.lastCardAbove = {};
    // The card and the cards it carries rest on their new pile from now on: an undo point taken
    // while they fly holds them there, and the flight holds the action queue until they settle.
    RecordLandingPlace();
    HoldQueueUntilSettled();
    Tableau* column = previousParent ? previousParent->GetGameObject()->GetComponent<Tableau>() : nullptr;
    if (column) {
      // The lifted cards have already left the column, so this is the card they uncovered.
      if (Card* last = column->LastCard()) {
        if (last->isReversed()) {
          // The turn-over reports its own start and finish to the queue, besides the pair reported
          // for the flying card.
          if (animationQueueController) animationQueueController->AddMovingCard();
          engine::Ref<AnimationQueueController> queue = animationQueueController;
          last->OnReverseAnimationFinishCB = engine::Action([queue] {
            if (queue) queue->FinishCardMoving();
          });
          last->RotateCard(Constants::STOCK_ANIM_TIME);
          if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
            stats->AddScore(Constants::TURN_OVER_CARD_POINTS);
            stats->RefreshPointsText();
          }
          sounds::ReverseCard();
        } else {
          // Set only when the uncovered card was already face up; after a turn-over the field
          // stays empty.
          lastGoodParametres.lastCardAbove = engine::Ref<Card>(last);
        }
      }
    }
  } else {
    // A card flying home holds the queue as well, until it has settled.
    HoldQueueUntilSettled();
    undo::RemoveLastSave();
  }
}

// Each call replaces OnAnimationFinishCB, so two calls for one flight would add two moving cards
// and report just one finished. The callback holds the queue by handle and does not need the card.
void Draggable::HoldQueueUntilSettled() {
  if (animationQueueController) animationQueueController->AddMovingCard();
  engine::Ref<AnimationQueueController> queue = animationQueueController;
  OnAnimationFinishCB = engine::Action([queue] {
    if (queue) queue->FinishCardMoving();
  });
}

void Draggable::RecordLandingPlace() {
  Transform* pile = parentToReturnTo.Get();
  if (!pile) return;
  // The card lands on top of the pile, the cards it carries above it at the column step.
  const int index = pile->ChildCount();
  auto record = [&](Draggable* d, int at, Vector3 local) {
    d->lastGoodParametres.isReverse = d->_isReversed;
    d->lastGoodParametres.lastChildOrder = at;
    d->lastGoodParametres.lastParent = engine::Ref<Transform>(pile);
    d->lastGoodParametres.lastPosition = local;
  };
  // The same end point as the flight in MoveCard, turned into the pile's local space, because the
  // card is still under the holder.
  record(this, index, pile->InverseTransformPoint(pile->Position() + offsetToMove));
  int i = 0;
  for (Transform* child : GetTransform()->Children()) {
    if (Card* c = child->GetGameObject()->GetComponent<Card>()) {
      ++i;
      // On a pile of 5 cards the lifted card is recorded at index 5 and two carried ones at 6 and
      // 7, placed 6 and 7 steps down.
      record(c, index + i, GetLocalPosition(index + i, c->size.y));
    }
  }
}

void Draggable::StartAutoFit() {
  // A lifted card's release holds the queue until it has settled (wherever it goes).
  const bool lifted = canDrag;
  // Clears canDrag, so the lift state has to be read before this call.
  OnEndDrag();
  if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::inProgress);
  if (!lifted) HoldQueueUntilSettled();
}

void Draggable::MoveCard(float time) { MoveCard(time, parentToReturnTo.Get()); }

// The flight aims at destination, but FinishCardAnim attaches the card to parentToReturnTo; the
// two may differ, and both must exist.
void Draggable::MoveCard(float time, Transform* destination) {
  if (!GetGameObject()->ActiveInHierarchy()) return;
  StopCardAnim();
  SetRaycasts(true);
  Transform* target = parentToReturnTo.Get();
  if (!target || !destination) {
    engine::Log::Error("Card '" + Name() + "' was asked to move with no pile to go to; it stays where it is.");
    return;
  }
  // The message carries nine tenths of the flight time: 0.45 for a flight of 0.5.
  target->GetGameObject()->SendMessage("LockZone", engine::Value(0.9 * time), kQuiet);
  TweenAnimator* animator = Animator();
  Vector3 to = destination->Position() + offsetToMove;
  engine::Ref<Draggable> self(this);
  // The card is held by a handle, so a flight that outlives it ends without touching it.
  engine::Action done([self] {
    if (Draggable* d = self.Get()) d->FinishCardAnim();
  });
  if (animator) {
    animations.push_back(animator->RunMoveAnimation(GetTransform(), to, time, 0, done));
  } else {
    GetTransform()->SetPosition(to);
    done();
  }
  // Only a card that really leaves the waste makes it rearrange its remaining cards; a return
  // skips this.
  if (previousParent && previousParent != parentToReturnTo) {
    if (Waste* w = previousParent->GetGameObject()->GetComponent<Waste>()) {
      // Emptied first so that this refresh does not carry a callback set for an earlier one.
      w->OnRefreshWaste = {};
      w->RefreshChildren();
      if (stock) stock->RefreshStockRefreshImage();
    }
  }
}

// Runs when the flight ends. The card gets its pile first, then its depth and face, and only then
// lets go of the cards it carried.
void Draggable::FinishCardAnim() {
  Transform* target = parentToReturnTo.Get();
  if (!target) return;
  DropZone* pile = target->GetGameObject()->GetComponent<DropZone>();
  if (pile) {
    pile->AssignNewChild(GetTransform());
  } else {
    GetTransform()->SetParent(target, true);
  }
  if (Card* self_card = dynamic_cast<Card*>(this)) {
    // The depth a card held before the Magic tool moved it, restored when it comes back (by an
    // undo) to a pile that is not a foundation; used once, so later moves go on top.
    if (self_card->originSiblingIndex >= 0 && !target->GetGameObject()->GetComponent<Foundation>()) {
      GetTransform()->SetSiblingIndex(self_card->originSiblingIndex);
      self_card->originSiblingIndex = -1;
    }
    // A card back in the stock goes under all its other children and lies face down.
    if (stock && target == stock->GetTransform()) {
      GetTransform()->SetAsFirstSibling();
      self_card->set_isReversed(true);
    }
  }
  // The carried cards go to whatever parent this card has now, so it must already be in its final
  // pile; earlier they would end up in the holder.
  UnleashChildren();
  // Face-down cards take no pointer events.
  SetRaycasts(!_isReversed);
  Invoke("RefreshThisZone", engine::Time::DeltaTime());
}

void Draggable::UnleashChildren() {
  Transform* parent = GetTransform()->Parent();
  // Works on a copy, because each SetParent removes an entry from the list being walked. World
  // positions are kept, so the cards do not jump.
  for (Transform* child : std::vector<Transform*>(GetTransform()->Children())) {
    child->SetParent(parent, true);
    // Carried cards have no flight of their own to record their resting place, so each is told to
    // do it here.
    child->GetGameObject()->SendMessage("SetLastGoodParametres", engine::Value(), kQuiet);
  }
}

// The order matters: the pile is refreshed before the card's place is recorded, and the callback
// comes last, so the next queued action starts from a settled card.
void Draggable::RefreshThisZone() {
  if (BoardManager* board = BoardManager::instance.Get()) board->CheckIfGameCanBeAutocomplete();
  if (Transform* parent = GetTransform()->Parent()) {
    parent->GetGameObject()->SendMessage("RefreshZone", engine::Value(), kQuiet);
  }
  SetLastGoodParametres();
  ActionsManager::RunAction(OnAnimationFinishCB);
}

void Draggable::SetLastGoodParametres() {
  Transform* parent = GetTransform()->Parent();
  // Under the holder or another card nothing is recorded, and the last real resting place stays
  // valid for undo.
  if (parent && (parent->GetGameObject()->GetComponent<DropZone>() || parent->GetGameObject()->GetComponent<Stock>())) {
    lastGoodParametres.isReverse = _isReversed;
    lastGoodParametres.lastChildOrder = GetTransform()->GetSiblingIndex();
    lastGoodParametres.lastParent = engine::Ref<Transform>(parent);
    lastGoodParametres.lastPosition = GetTransform()->LocalPosition();
  }
  if (stock) stock->RefreshCount();
}

Vector3 Draggable::GetLocalPosition(int cardOrder, float cardHeight) {
  // Order 0 lies at the pile's origin; with a step of 25, order 3 lies at y -75.
  return {0, -static_cast<float>(cardOrder) * BehaviourSettings::CalculateCardsOffset(cardHeight), 0};
}

void Draggable::UnlockCard(bool state) { SetRaycasts(state); }

void Draggable::ForceStopDrag() {
  // isOnDrag is set only for lifts made with a pointer event, so a pause does not release a tap or
  // Magic move.
  if (isOnDrag) OnEndDrag();
}

// Returns whether a shake was running. FinishShakingAnim clears isShaking before the tween is
// killed, so a completion callback arriving after that does nothing.
bool Draggable::StopCardAnim() {
  if (!isShaking) return false;
  FinishShakingAnim();
  if (TweenAnimator* a = Animator()) a->Kill(shakeTween);
  shakeTween = {};
  return true;
}

void Draggable::ShakeCardAnim() {
  // A repeated shake starts again from the resting position, not from mid-swing. The cards above
  // stay attached, and ParentCardsBelow just sets their places again.
  if (isShaking) {
    isShaking = false;
    if (TweenAnimator* a = Animator()) a->Kill(shakeTween);
    RestorePosition();
  }
  TweenAnimator* a = Animator();
  if (!a) return;
  isShaking = true;
  ParentCardsBelow();
  engine::Ref<Draggable> self(this);
  shakeTween = a->RunShakeAnimation(GetTransform(), 0.5f, engine::Action([self] {
                                      if (Draggable* d = self.Get()) d->FinishShakingAnim();
                                    }));
}

void Draggable::FinishShakingAnim() {
  if (!isShaking) return;
  isShaking = false;
  UnleashChildren();
  RestorePosition();
}

void Draggable::RestorePosition() {
  Transform* parent = GetTransform()->Parent();
  if (!parent) return;
  // In the waste only the top card has a place known here, the origin; the others are left where
  // they are. Elsewhere the place follows from the sibling index.
  if (parent->GetGameObject()->GetComponent<Waste>()) {
    if (parent->GetChild(parent->ChildCount() - 1) == GetTransform()) GetTransform()->SetLocalPosition({0, 0, 0});
    return;
  }
  GetTransform()->SetLocalPosition(GetLocalPosition(GetTransform()->GetSiblingIndex(), size.y));
}

// ---------------------------------------------------------------------------------------------
// Card

std::string Card::PicturePath(Enums::CardColor color, Enums::CardValue value) {
  // The suit name is used twice, as the folder and as the start of the file name, so the assets
  // must follow both.
  std::string suit = Enums::ToString(color);
  return "Cards/" + suit + "/" + suit + "_" + Enums::ToString(value);
}

void Card::Awake() {
  // Must run first: it finds the canvas group and the stock that ResetStateSteps uses.
  Draggable::Awake();
  cardImage = engine::Ref<engine::ui::Image>(GetComponent<engine::ui::Image>());
  LoadPictures();
  // Awake passes false, so the object is not switched off and on while it is still waking.
  ResetStateSteps(false);
}

void Card::LoadPictures() {
  if (cardColor != Enums::CardColor::None) {
    cardFrontSprite = engine::Ref<engine::Sprite>(engine::Resources::Load<engine::Sprite>(PicturePath(cardColor, cardValue)));
  }
  cardBackSprite = engine::Ref<engine::Sprite>(engine::Resources::Load<engine::Sprite>("Cards/covers/cardBack0"));
  if (cardImage) cardImage->SetSprite(_isReversed ? cardBackSprite.Get() : cardFrontSprite.Get());
}

// Changes the face only. Whether the card takes raycasts is set separately by the callers.
void Card::set_isReversed(bool reversed) {
  _isReversed = reversed;
  if (cardImage) cardImage->SetSprite(reversed ? cardBackSprite.Get() : cardFrontSprite.Get());
}

void Card::KillAllAnimations() {
  if (TweenAnimator* a = Animator()) {
    for (auto& h : animations) a->Kill(h);
  }
  animations.clear();
}

void Card::ResetState() { ResetStateSteps(true); }

// Brings a card back to its start state: face down, not clickable, at normal scale, with the stock
// as its previous pile.
void Card::ResetStateSteps(bool restart_object) {
  if (auto* rect = engine::ui::RectOf(this)) {
    rect->SetPivot(Constants::vectorHalf);
    rect->SetAnchorMin(Constants::vectorHalf);
    rect->SetAnchorMax(Constants::vectorHalf);
  }
  originSiblingIndex = -1;
  set_isReversed(true);
  lastGoodParametres.lastCardAbove = {};
  // Before the scale and rotation are set below, as a tween still running would overwrite them.
  KillAllAnimations();
  CancelInvoke();  // a settling or turn-over of the game before reports nothing to this one
  isShaking = false;
  shakeTween = {};
  isOnDrag = false;
  canDrag = false;
  if (restart_object) {
    // Off and on again: every routine running on the card ends.
    GetGameObject()->SetActive(false);
    GetGameObject()->SetActive(true);
  }
  GetTransform()->SetLocalScale(Constants::vectorOne);
  GetTransform()->SetLocalRotation(engine::Quaternion::Identity());
  previousParent = stock ? engine::Ref<Transform>(stock->GetTransform()) : engine::Ref<Transform>();
  SetRaycasts(false);
  // Callbacks of the former game are dropped, so no late finish reaches the queue through this
  // card.
  OnAnimationFinishCB = {};
  OnReverseAnimationFinishCB = {};
}

// Any card of a column qualifies, in the waste only the top one, and cards in other places never
// do.
bool Card::QualifiesForTap() const {
  Transform* parent = GetTransform()->Parent();
  if (!parent) return false;
  if (parent->GetGameObject()->GetComponent<Tableau>()) return true;
  if (parent->GetGameObject()->GetComponent<Waste>()) return parent->GetChild(parent->ChildCount() - 1) == GetTransform();
  return false;
}

void Card::OnPointerClick(engine::ui::PointerEventData*) {
  bool qualifies = QualifiesForTap();
  if (!qualifies) {
    // While a card shakes, those above it are its children and fail the pile test. Ending the
    // shake returns them to the pile, so a tap on one still counts.
    Card* parent_card = ParentCard();
    if (parent_card && parent_card->isShaking) {
      parent_card->StopCardAnim();
      qualifies = true;
    }
  }
  if (!qualifies || !animationQueueController) return;
  engine::Ref<Card> self(this);
  engine::Ref<AnimationQueueController> queue = animationQueueController;
  animationQueueController->AddActionToQueue("ClickOnCard", engine::Action([self, queue] {
                                               if (Card* c = self.Get()) {
                                                 c->ClickOnCard();
                                               } else if (queue) {
                                                 // The queue waits for each action to pass it on, so
                                                 // this must happen even if the card is gone when its
                                                 // turn comes.
                                                 queue->CastNextAnimation();
                                               }
                                             }));
}

void Card::ClickOnCard() {
  // Tested again because actions queued earlier may have moved or covered the card since the tap.
  // Each exit that starts no move advances the queue itself; a successful fit returns without
  // doing so.
  if (!QualifiesForTap()) {
    if (animationQueueController) animationQueueController->CastNextAnimation();
    return;
  }
  BoardManager* board = BoardManager::instance.Get();
  if (board && board->autofitCard && board->autofitCard->TryAutoFitCard(this, false)) return;
  if (animationQueueController) animationQueueController->CastNextAnimation();
  ShakeCardAnim();
}

// Lifts without a pointer: no zoom, no extra zones and no grab offset.
void Card::OnBeginDrag(bool isMagicClick) { BeginDragSteps(nullptr, !isMagicClick); }

void Card::RotateCard(float time) {
  GetTransform()->SetLocalScale(Constants::vectorOne);
  GetTransform()->SetLocalRotation(engine::Quaternion::Identity());
  SetRaycasts(!_isReversed);
  SetLastGoodParametres();
  // A card turning over where it lies rests with the face it turns to: an undo point taken from
  // now on (while it turns or long after) holds that face.
  if (lastGoodParametres.lastParent.Get() == GetTransform()->Parent()) lastGoodParametres.isReverse = !_isReversed;
  TweenAnimator* a = Animator();
  engine::Ref<Card> self(this);
  engine::Action flip([self] {
    if (Card* c = self.Get()) {
      // At 90 degrees the card is edge-on, so the change of sprite is not seen. Past that point
      // the picture would appear mirrored, and the x scale of -1 cancels this until finish resets
      // scale and rotation together.
      c->set_isReversed(!c->isReversed());
      c->GetTransform()->SetLocalScale({-1, 1, 1});
    }
  });
  engine::Action finish([self] {
    if (Card* c = self.Get()) {
      c->GetTransform()->SetLocalScale(Constants::vectorOne);
      c->GetTransform()->SetLocalRotation(engine::Quaternion::Identity());
      c->SetRaycasts(!c->isReversed());
      // The callback waits about a frame, so it runs after the turned card has its final state.
      c->Invoke("RunOnReverseCallback", engine::Time::DeltaTime());
    }
  });
  if (!a) {
    flip();
    finish();
    return;
  }
  animations.push_back(a->RunRotationAnimation(GetTransform(), {0, 90, 0}, time, 0, flip));
  animations.push_back(a->RunRotationAnimation(GetTransform(), {0, 180, 0}, time, time, finish));
}

void Card::RunOnReverseCallback() { ActionsManager::RunAction(OnReverseAnimationFinishCB); }

// Puts the card back in its pile without a flight. Unlike FinishCardAnim it schedules no
// RefreshThisZone, so OnAnimationFinishCB is not run from here.
void Card::BackCardToParent() {
  StopCardAnim();
  GetTransform()->SetLocalScale(Constants::vectorOne);
  GetTransform()->SetLocalRotation(engine::Quaternion::Identity());
  UnleashChildren();
  SetRaycasts(!_isReversed);
  if (Transform* target = parentToReturnTo.Get()) {
    if (DropZone* pile = target->GetGameObject()->GetComponent<DropZone>()) {
      pile->AssignNewChild(GetTransform());
    } else {
      GetTransform()->SetParent(target, true);
    }
  }
}

// Invoke and SendMessage name methods by string, for example RefreshThisZone and
// SetLastGoodParametres, so a renamed method needs its string changed here and at those calls.
ENGINE_REGISTER_CLASS(Draggable, "Draggable") {
  c.Base<engine::Component>().Factory();
  c.Field("size", &Draggable::size);
  c.Method("UnlockCard", &Draggable::UnlockCard);
  c.Method("SetLastGoodParametres", &Draggable::SetLastGoodParametres);
  c.Method("RefreshThisZone", &Draggable::RefreshThisZone);
  // MoveCard is overloaded; the lambda picks the form that flies to parentToReturnTo.
  c.Method("MoveCard", [](Draggable& d, float time) { d.MoveCard(time); });
  c.Method("StopCardAnim", &Draggable::StopCardAnim);
  c.Method("ShakeCardAnim", &Draggable::ShakeCardAnim);
}
ENGINE_REGISTER_CLASS(Card, "Card") {
  c.Base<Draggable>().Factory();
  c.Field("cardColor", &Card::cardColor);
  c.Field("cardValue", &Card::cardValue);
  c.Field("cardID", &Card::cardID);
  c.Field("originSiblingIndex", &Card::originSiblingIndex);
  c.Field("cardImage", &Card::cardImage);
  c.Field("cardBackSprite", &Card::cardBackSprite);
  c.Field("cardFrontSprite", &Card::cardFrontSprite);
  c.Method("ResetState", &Card::ResetState);
  c.Method("KillAllAnimations", &Card::KillAllAnimations);
  c.Method("RotateCard", &Card::RotateCard);
  c.Method("RunOnReverseCallback", &Card::RunOnReverseCallback);
  c.Property("isRed", &Card::isRed);
  // Writes go through the setter, so the sprite stays in step with the flag.
  c.Property("isReversed", &Card::isReversed, &Card::set_isReversed);
}
