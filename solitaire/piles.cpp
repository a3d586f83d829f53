/*
 * Decides which dropped cards a pile accepts, books the points and moves for them, and keeps the
 * piles' children in order. A drop event is reduced to its card, tested against the pile's rule
 * and, if it fits, recorded on the card as its new parent and offset; the card is not reparented
 * at that moment. AssignNewChild does that as a separate step. The child list is the pile itself,
 * with the last card as the top one, so temporary drop-area helpers must be gone before positions
 * are measured. Scores live in the shared MatchStatistics, and a scene without it still accepts
 * moves.
 */
#include "solitaire/piles.h"

#include "engine/assets/instantiate.h"
#include "engine/assets/prefab.h"
#include "engine/assets/resources.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/event_data.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/match_statistics.h"
#include "solitaire/sound_manager.h"
#include "solitaire/tween_animator.h"

using engine::Transform;
using engine::Vector3;

namespace {
// Messages are sent to objects that may have no such method, which is no error here.
constexpr auto kQuiet = engine::SendMessageOptions::DontRequireReceiver;

// Detaching first takes the object out of the pile's child list at once, so a child count or
// last-child lookup made right after does not see it, whenever the destruction itself takes
// effect.
void MoveToTopAndDestroy(engine::GameObject* go) {
  go->GetTransform()->SetParent(nullptr, true);
  engine::Destroy(go);
}

// Null when there is no event, nothing is being dragged or the dragged object is no card.
Card* CardOf(const engine::ui::PointerEventData* event) {
  engine::GameObject* dragged = event ? event->pointerDrag.Get() : nullptr;
  return dragged ? dragged->GetComponent<Card>() : nullptr;
}

// A drop is taken only for a card whose drag is still running: a drag ended early (the app was
// paused) has sent its card back already, and a late drop must not redirect that flight.
bool DragEnded(const Card* card) { return card && !card->isOnDrag; }

// Cards lifted together hang below the leading card as its children; other children are not
// counted.
int CarriedCards(Card* card) {
  int n = 0;
  for (Transform* child : card->GetTransform()->Children()) {
    if (child->GetGameObject()->GetComponent<Card>()) ++n;
  }
  return n;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// DropZone

void DropZone::Awake() {
  layoutGroup = engine::Ref<engine::ui::LayoutGroup>(GetComponent<engine::ui::LayoutGroup>());
  canvasGroup = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
}

void DropZone::LogNoCard() { engine::Log::Error("There is no Card component in dropped object"); }

// Turns layout units into the scale of world positions; 1 without settings.
float DropZone::ScaleFactor() {
  BehaviourSettings* settings = BehaviourSettings::instance.Get();
  return settings ? settings->GetScaleFactor() : 1.0f;
}

void DropZone::OnDrop(engine::ui::PointerEventData* event) {
  if (event) OnDropEvent(event);
}

void DropZone::OnDropEvent(engine::ui::PointerEventData* event) {
  // A missing card does not count as an ended drag, so it passes on to OnDrop, which deals with
  // null.
  if (DragEnded(CardOf(event))) return;
  OnDrop(CardOf(event));
}

// Takes any card; the piles with rules check them first and then call this. It only tells the card
// where to go, with the offset measured from the zone as it stands now.
void DropZone::OnDrop(Card* card) {
  if (!card) return;
  card->parentToReturnTo = engine::Ref<Transform>(GetTransform());
  card->offsetToMove = CalculatePosition(card->size.y);
}

// The world position is kept, so the card does not jump on changing parent. It must become the
// last sibling because LastCard looks for the top card from the end.
void DropZone::AssignNewChild(Transform* child) {
  sounds::DropCard();
  child->SetParent(GetTransform(), true);
  child->SetAsLastSibling();
}

void DropZone::LockZone(float unlockTime) {
  if (canvasGroup) canvasGroup->SetBlocksRaycasts(false);
  // A new lock replaces the pending unlock. Locked for 1 s and again 0.5 s later, the zone opens
  // at 1.5 s; without the cancel the first timer would open it at 1 s.
  CancelInvoke("UnlockZone");
  Invoke("UnlockZone", unlockTime);
}

void DropZone::UnlockZone() {
  if (canvasGroup) canvasGroup->SetBlocksRaycasts(true);
}

// Switching the layout group off and on makes it arrange its children again.
void DropZone::RefreshZone() {
  if (engine::ui::LayoutGroup* group = layoutGroup.Get()) {
    group->SetEnabled(false);
    group->SetEnabled(true);
  }
}

// A grid counts with its vertical spacing only, and a zone without a layout group has none.
float DropZone::CalculateSpacing() const {
  engine::ui::LayoutGroup* group = layoutGroup.Get();
  if (auto* line = dynamic_cast<engine::ui::HorizontalOrVerticalLayoutGroup*>(group)) return line->Spacing();
  if (auto* grid = dynamic_cast<engine::ui::GridLayoutGroup*>(group)) return grid->GetSpacing().y;
  return 0;
}

// The offset from the zone to the next free place. With the last child 200 below the zone, spacing
// -100, height 150 and scale 1, y is -200 - 50 = -250; a negative spacing makes the cards overlap.
// The last child counts whatever it is, so a helper still attached would shift the result.
Vector3 DropZone::CalculatePosition(float height) const {
  Transform* self = GetTransform();
  if (self->ChildCount() == 0) return {0, 0, 0};
  Vector3 d = self->GetChild(self->ChildCount() - 1)->Position() - self->Position();
  d.y -= (CalculateSpacing() + height) * ScaleFactor();
  return d;
}

// Helpers at the end are passed over; any other object that is no card ends the search with null,
// and the callers then treat the pile as empty.
Card* DropZone::LastCard() const {
  Transform* self = GetTransform();
  for (int i = self->ChildCount() - 1; i >= 0; --i) {
    if (Card* c = self->GetChild(i)->GetGameObject()->GetComponent<Card>()) return c;
    if (!self->GetChild(i)->GetGameObject()->CompareTag("RaycastHelper")) return nullptr;
  }
  return nullptr;
}

void DropZone::ActivateExtraZone() {
  // Removing the former helper first keeps it to one per zone, and leaves none if the prefab can't
  // be loaded.
  DeactivateExtraZone();
  engine::Prefab* prefab = engine::Resources::Load<engine::Prefab>("RaycastHelper");
  if (!prefab) {
    engine::Log::Error("The drop-area extension 'RaycastHelper' is missing from the resources; drops reach only the piles' own cards.");
    return;
  }
  Transform* self = GetTransform();
  Vector3 base = self->ChildCount() > 0 ? self->GetChild(self->ChildCount() - 1)->Position() : self->Position();
  // Half a spacing from the last child: a spacing of -100 at scale 1 puts the helper 50 below it,
  // and a positive one above.
  Vector3 at = base + Vector3{0, 1, 0} * (CalculateSpacing() * ScaleFactor() * 0.5f);
  engine::GameObject* helper = engine::Instantiate(*prefab, at, engine::Quaternion::Identity(), self);
  if (helper) {
    helper->GetTransform()->SetAsLastSibling();
    raycastHelper = engine::Ref<engine::GameObject>(helper);
  }
}

void DropZone::DeactivateExtraZone() {
  if (engine::GameObject* helper = raycastHelper.Get()) MoveToTopAndDestroy(helper);
  raycastHelper = {};
}

// ---------------------------------------------------------------------------------------------
// Foundation

void Foundation::OnDropEvent(engine::ui::PointerEventData* event) {
  // Reaches every pile under the root, not just this one. It comes before the test below so that
  // the helpers go even when the drop is refused, and before OnDrop because the offset is measured
  // from the last child.
  GetTransform()->Root()->GetGameObject()->BroadcastMessage("DeactivateExtraZone", engine::Value(), kQuiet);
  if (DragEnded(CardOf(event))) return;
  OnDrop(CardOf(event));
}

// Only the number of children is compared; suit and order are not looked at here.
bool Foundation::CheckIsFoundationComplete() const {
  return GetTransform()->ChildCount() == Constants::NUMBER_OF_FULL_COLOR_CARDS;
}

// Only cards from the waste or a column earn points; any other origin, or none, gives 0.
int Foundation::CalculatePoints(Card* card) const {
  Transform* from = card->previousParent.Get();
  if (!from) return 0;
  if (from->GetGameObject()->GetComponent<Waste>()) return Constants::WASTE2FOUNDATIONS_POINTS;
  if (from->GetGameObject()->GetComponent<Tableau>()) return Constants::TABLEAU2FOUNDATIONS_POINTS;
  return 0;
}

void Foundation::OnDrop(Card* card) {
  if (!card) {
    LogNoCard();
    return;
  }
  Card* last = LastCard();
  // On a five only the six of the same suit fits; an empty foundation takes only an Ace.
  bool fits = last ? card->cardColor == last->cardColor &&
                         static_cast<int>(card->cardValue) == static_cast<int>(last->cardValue) + 1
                   : card->cardValue == Enums::CardValue::Ace;
  const int carried = CarriedCards(card);
  if (carried > 0) {
    for (Transform* child : card->GetTransform()->Children()) {
      if (child->GetGameObject()->GetComponent<Card>()) {
        engine::Log::Info(child->GetGameObject()->Name());
        break;
      }
    }
  }
  // A run is refused even if its leading card fits, since a foundation takes one card at a time. A
  // refused card keeps the parentToReturnTo it had, and nothing is scored.
  if (!fits || carried > 0) return;
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
    stats->AddScore(CalculatePoints(card));
    stats->set_vegasScore(stats->vegasScore() + Constants::VEGAS_SCORE_PER_CARD);
    stats->set_moves(stats->moves() + 1);
    // AddScore leaves the label alone, so it is refreshed once the numbers are in.
    stats->RefreshPointsText();
  }
  DropZone::OnDrop(card);
}

void Foundation::AssignNewChild(Transform* child) { DropZone::AssignNewChild(child); }

// ---------------------------------------------------------------------------------------------
// Tableau

void Tableau::OnDropEvent(engine::ui::PointerEventData* event) {
  GetTransform()->Root()->GetGameObject()->BroadcastMessage("DeactivateExtraZone", engine::Value(), kQuiet);
  if (DragEnded(CardOf(event))) return;
  OnDrop(CardOf(event));
}

// Searches below the cards too, and an empty column counts as exposed.
bool Tableau::CheckIfTableauHasAllCardExposed() const {
  for (Card* c : GetGameObject()->GetComponentsInChildren<Card>(true)) {
    if (c->isReversed()) return false;
  }
  return true;
}

// Not a pure calculation: for a card from a foundation it also lowers the Vegas score, so it must
// run exactly once per accepted drop. A move between columns gives 0.
int Tableau::CalculatePoints(Card* card) {
  Transform* from = card->previousParent.Get();
  if (!from) {
    engine::Log::Error("CalculatePoints - Previous parent is empty " + GetGameObject()->Name() + " : " +
                       card->GetGameObject()->Name());
    return 0;
  }
  if (from->GetGameObject()->GetComponent<Waste>()) return Constants::WASTE2TABLEAU_POINTS;
  if (from->GetGameObject()->GetComponent<Foundation>()) {
    if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
      // Takes back what Foundation::OnDrop added, so a card moved up and down again leaves the
      // Vegas score unchanged.
      stats->set_vegasScore(stats->vegasScore() - Constants::VEGAS_SCORE_PER_CARD);
    }
    return Constants::FOUNDATION2TABLEAU_POINTS;
  }
  return 0;
}

void Tableau::OnDrop(Card* card) {
  if (!card) {
    LogNoCard();
    return;
  }
  Card* last = LastCard();
  // A black eight takes a red seven, and an empty column only a King. Cards carried along are not
  // checked: the leading card decides for the whole run.
  bool fits = last ? card->isRed() != last->isRed() &&
                         static_cast<int>(last->cardValue) == static_cast<int>(card->cardValue) + 1
                   : card->cardValue == Enums::CardValue::King;
  if (!fits) return;
  // Called only after the rule has passed, because of its effect on the Vegas score.
  int points = CalculatePoints(card);
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) {
    stats->AddScore(points);
    stats->set_moves(stats->moves() + 1);
    stats->RefreshPointsText();
  }
  DropZone::OnDrop(card);
}

// ---------------------------------------------------------------------------------------------
// Waste

void Waste::Awake() { DropZone::Awake(); }

void Waste::AssignNewChild(Transform* child) {
  DropZone::AssignNewChild(child);
  RefreshChildren();
}

// Cancelling the pending call merges requests that come within one fixed step into a single
// Refresh after the last of them.
void Waste::RefreshChildren() {
  CancelInvoke("Refresh");
  Invoke("Refresh", engine::Time::FixedDeltaTime());
}

void Waste::Refresh() {
  // Positions from the former fan must not be recorded while a new one is being laid out.
  CancelInvoke("RefreshCardsPos");
  Transform* self = GetTransform();
  // Loops over a copy, because detaching a helper changes the child list. The count below is taken
  // only afterwards, so helpers get no place in the fan.
  for (Transform* child : std::vector<Transform*>(self->Children())) {
    if (child->GetGameObject()->CompareTag("RaycastHelper")) MoveToTopAndDestroy(child->GetGameObject());
  }
  const int n = self->ChildCount();
  for (int i = 0; i < n; ++i) {
    Transform* child = self->GetChild(i);
    // A shake still running would end at the card's former place, over the new fan.
    if (Card* c = child->GetGameObject()->GetComponent<Card>()) c->StopCardAnim();
    // Each child is locked first and the last one then unlocked, so only the top card can be
    // played.
    child->GetGameObject()->SendMessage("UnlockCard", engine::Value(false), kQuiet);
    if (i == n - 1) child->GetGameObject()->SendMessage("UnlockCard", engine::Value(true), kQuiet);
    // The top card sits at the origin, the next one step to the left and all deeper ones two
    // steps. Five cards with an offset of 30 get x = -60, -60, -60, -30, 0.
    int a = i == n - 1 ? 0 : i == n - 2 ? 1 : 2;
    child->SetLocalPosition({-static_cast<float>(a) * offset, 0, 0});
  }
  Invoke("RefreshCardsPos", engine::Time::DeltaTime() + 0.0625f);
}

// Second stage of Refresh: each card stores its new place first, and only then are the listeners
// of OnRefreshWaste called.
void Waste::RefreshCardsPos() {
  for (Transform* child : std::vector<Transform*>(GetTransform()->Children())) {
    if (Card* c = child->GetGameObject()->GetComponent<Card>()) c->SetLastGoodParametres();
  }
  ActionsManager::RunAction(OnRefreshWaste);
}

bool Waste::IsWasteEmpty() const { return GetTransform()->ChildCount() == 0; }

// Invoke and BroadcastMessage name UnlockZone and DeactivateExtraZone as strings, so a rename must
// be made in both places.
ENGINE_REGISTER_CLASS(DropZone, "DropZone") {
  c.Base<engine::Component>().Factory();
  c.Method("LockZone", &DropZone::LockZone);
  c.Method("UnlockZone", &DropZone::UnlockZone);
  c.Method("RefreshZone", &DropZone::RefreshZone);
  c.Method("ActivateExtraZone", &DropZone::ActivateExtraZone);
  c.Method("DeactivateExtraZone", &DropZone::DeactivateExtraZone);
}
ENGINE_REGISTER_CLASS(Foundation, "Foundation") {
  c.Base<DropZone>().Factory();
  c.Method("CheckIsFoundationComplete", &Foundation::CheckIsFoundationComplete);
}
ENGINE_REGISTER_CLASS(Tableau, "Tableau") {
  c.Base<DropZone>().Factory();
  c.Method("CheckIfTableauHasAllCardExposed", &Tableau::CheckIfTableauHasAllCardExposed);
}
// Refresh and RefreshCardsPos are likewise started by name through Invoke.
ENGINE_REGISTER_CLASS(Waste, "Waste") {
  c.Base<DropZone>().Factory();
  c.Field("offset", &Waste::offset);
  c.Method("RefreshChildren", &Waste::RefreshChildren);
  c.Method("Refresh", &Waste::Refresh);
  c.Method("RefreshCardsPos", &Waste::RefreshCardsPos);
  c.Method("IsWasteEmpty", &Waste::IsWasteEmpty);
}
