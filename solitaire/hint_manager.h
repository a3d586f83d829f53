#pragma once
// Hints: one search of the board for moves, shown one after another with the board dimmed, and
// the no-moves check after each move.

#include <deque>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "solitaire/hud.h"

class Card;
class Tableau;
class Foundation;
class Stock;
class Waste;
class AnimationQueueController;

// The candidates of one search, from the board as it stands.
struct HintPossibilities {
  explicit HintPossibilities(bool searchAllStockAndWaste);
  std::vector<Card*> possibleCardsTableau, possibleCardsFoundation, possibleOnTopCardsTableau;
  std::vector<Tableau*> possibleEmptyTableau;
  std::vector<Foundation*> possibleEmptyFoundation;
  std::vector<Card*> possibleWasteCards, possibleStockCards;
  void DebugInfo() const;
};

// The dark layer behind a lifted hint card: a DimScreen that only takes its UI group when created
// (it is not the HUD's overlay and keeps no distance to the top bar) and does nothing each frame.
class HintDimScreen : public DimScreen {
 protected:
  void OnCreated() override;
  void OnFrame() override {}
};

class HintManager : public engine::Component {
 public:
  struct HintMove {
    engine::Ref<Card> card;
    engine::Vector3 offset;
    engine::Ref<engine::Transform> destParent;
    bool parentCardsBelow = false;
    engine::Ref<engine::Transform> customHintElement;
  };

  static inline engine::Ref<HintManager> instance;
  std::deque<HintMove> hintMoves;
  engine::Ref<engine::Transform> undoHolder;
  bool isInHintMode = false;
  engine::Ref<Card> currentCard;
  engine::Ref<Stock> stock;
  engine::Ref<Waste> waste;
  engine::Ref<AnimationQueueController> animationQueueController;
  engine::Ref<HintDimScreen> dimScreen;

  void Awake() override;
  void Update() override;

  void TryHint(bool redeuceUseTims);
  bool SearchForPossibilitiesOfMove(bool searchAllStockAndWaste);
  void StopHintMode() { isInHintMode = false; }
  void OnHint();
  void DelayedHint();
  void RunHint();
  void FinishHintAnim();

  static bool CardHasNextValue(const Card* previousCard, const Card* nextCard);
  static bool CardsHaveDifferentParents(const engine::Transform* p1, const engine::Transform* p2) { return p1 != p2; }
  static float CalculateCardsOffset(float cardHeight);

 private:
  void FindReferences();
  void ToFoundations(const std::vector<Card*>& cards, const HintPossibilities& p);
  void ToTableau(const std::vector<Card*>& cards, const HintPossibilities& p);
};
