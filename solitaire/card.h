/*
 * Declares the state and calls that let a card be dragged, flown between piles, turned and
 * clicked. Draggable takes the drag events and holds the place to return to, the offset of a
 * flight and the callback for its end; Card adds suit, value, pictures and click handling. The
 * hint code shows the order a flight needs: note the current parent in parentToReturnTo, set
 * offsetToMove and OnAnimationFinishCB, then call MoveCard with a destination. The last settled
 * place is a separate record from those flight fields.
 */
#pragma once
// A playing card and the flying, dragging and settling of cards.

#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/event_handlers.h"
#include "solitaire/enums.h"

class Card;
class Stock;
class AnimationQueueController;

// A card's record of its last settled place.
struct Parametres {
  engine::Ref<engine::Transform> lastParent;
  engine::Vector3 lastPosition;
  int lastChildOrder = 0;
  bool isReverse = true;
  engine::Ref<Card> lastCardAbove;
};

class Draggable : public engine::Component,
                  public engine::ui::IBeginDragHandler,
                  public engine::ui::IDragHandler,
                  public engine::ui::IEndDragHandler {
 public:
  engine::Vector2 size = Constants::baseCardSize;
  Parametres lastGoodParametres;
  engine::Ref<engine::Transform> previousParent;
  engine::Ref<engine::ui::CanvasGroup> canvasGroup;
  bool _isReversed = true;
  bool canDrag = false;
  engine::Action OnAnimationFinishCB;
  engine::Ref<AnimationQueueController> animationQueueController;
  bool isShaking = false;
  engine::Ref<Stock> stock;
  std::vector<engine::RoutineHandle> animations;
  engine::Ref<engine::Transform> draggableParent;
  // Has to be read from the transform before the card is lifted to a holder, because afterwards
  // Parent() gives the holder. A hint without a destination flies to this transform.
  engine::Ref<engine::Transform> parentToReturnTo;
  // Hints set only y: 0 for a foundation or an empty column, minus one fan step for a landing on a
  // column's top card.
  engine::Vector3 offsetToMove;
  engine::Vector2 screenPoint;
  engine::Vector2 offset;
  std::vector<engine::Ref<engine::Transform>> children, siblings;
  engine::RoutineHandle shakeTween;
  bool isOnDrag = false;

  void Awake() override;
  void OnDestroy() override;

  void OnBeginDrag(engine::ui::PointerEventData* event) override;
  void OnDrag(engine::ui::PointerEventData* event) override;
  // The event is not used, so both ways of ending a drag run the same steps, and code without a
  // pointer event can call the overload below.
  void OnEndDrag(engine::ui::PointerEventData*) override { OnEndDrag(); }
  void OnEndDrag();

  void MoveCard(float time);
  void MoveCard(float time, engine::Transform* destination);
  void StartAutoFit();
  void ParentCardsBelow();
  bool StopCardAnim();
  void ShakeCardAnim();
  void FinishShakingAnim();
  void SetLastGoodParametres();
  static engine::Vector3 GetLocalPosition(int cardOrder, float cardHeight);
  void UnlockCard(bool state);
  void ForceStopDrag();
  void RefreshThisZone();
  void FinishCardAnim();
  void UnleashChildren();
  void RestorePosition();
  void SetRaycasts(bool on);

 protected:
  virtual void Lift(const engine::ui::PointerEventData* event);
  void CheckLastCardOfPreviousStack();
  void HoldQueueUntilSettled();
  void RecordLandingPlace();
  void BeginDragSteps(const engine::ui::PointerEventData* event, bool gatherCards);
  bool ParentIsPile() const;
  Card* ParentCard() const;

  engine::Action pause_cb_;
};

class Card : public Draggable, public engine::ui::IPointerClickHandler {
 public:
  Enums::CardColor cardColor = Enums::CardColor::None;
  Enums::CardValue cardValue = Enums::CardValue::Ace;
  int cardID = 0;
  int originSiblingIndex = -1;
  engine::Ref<engine::ui::Image> cardImage;
  engine::Ref<engine::Sprite> cardBackSprite, cardFrontSprite;
  engine::Action OnReverseAnimationFinishCB;

  void Awake() override;

  // A card whose colour is None counts as not red, the same answer as for clubs and spades.
  bool isRed() const { return cardColor == Enums::CardColor::diamonds || cardColor == Enums::CardColor::hearts; }
  bool isReversed() const { return _isReversed; }
  void set_isReversed(bool reversed);
  void ResetState();
  void KillAllAnimations();
  // Loads the pictures for the card's suit and value (again after they were set).
  void LoadPictures();

  void OnPointerClick(engine::ui::PointerEventData* event) override;
  // Declaring this overload would hide the inherited one that takes a pointer event; the
  // using-declaration after it keeps both callable on a Card.
  void OnBeginDrag(bool isMagicClick);
  using Draggable::OnBeginDrag;
  void RotateCard(float time);
  void BackCardToParent();
  void ClickOnCard();
  void RunOnReverseCallback();
  bool QualifiesForTap() const;
  void OnMagicClick();
  void MagicClickOnCard();

  static std::string PicturePath(Enums::CardColor color, Enums::CardValue value);

 private:
  void ResetStateSteps(bool restart_object);
};
