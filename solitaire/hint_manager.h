#pragma once
// Hints: one search of the board for moves, shown one after another with the board dimmed, and
// the no-moves check after each move.

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "solitaire/enums.h"
#include "solitaire/hud.h"

class Card;
class Tableau;
class Foundation;
class Stock;
class Waste;
class AnimationQueueController;

// The candidates of one search, from the board as it stands.
struct HintPossibilities {
  HintPossibilities() = default;
  explicit HintPossibilities(bool searchAllStockAndWaste) { Collect(searchAllStockAndWaste); }
  // Empties the lists (keeping their storage) and fills them from the board.
  void Collect(bool searchAllStockAndWaste);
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
  // The same suit (not the same red or black).
  static bool CardsAreInTheSameColor(const Card* c1, const Card* c2);
  static float CalculateCardsOffset(float cardHeight);

 private:
  void UnlockBoardUnlessAutocomplete();
  // A column's top card as the search reads it, gathered once per search.
  struct TopCard {
    Card* card;
    engine::Transform* transform;
    engine::Transform* pile;
    int value;
    bool red;
  };
  // A foundation's top card likewise.
  struct FoundationTop {
    engine::Transform* transform;
    engine::Transform* pile;
    int value;
    Enums::CardColor color;
  };

  // A move as the search finds it; hintMoves keeps it behind handles.
  struct FoundMove {
    Card* card = nullptr;
    engine::Vector3 offset{};
    engine::Transform* destParent = nullptr;
    bool parentCardsBelow = false;
  };

  // The columns and foundations number far fewer than 32: a set of tops fits in a mask.
  static constexpr std::size_t kMaxTops = 32;
  static constexpr int kValues = 15;  // a card's value and the one above a King
  static constexpr int kSuits = 5;    // the four suits and none

  void FindReferences();
  void IndexTops(const HintPossibilities& p);
  // The tops a card of this value and colour goes onto, and the foundations taking this suit and
  // value, as masks over tops_ and foundationTops_.
  std::uint32_t TopsTaking(int value, bool red) const;
  std::uint32_t FoundationsTaking(int value, Enums::CardColor color) const;
  void AddMove(Card* card, float offsetY, engine::Transform* destParent, bool parentCardsBelow);
  void KeepFoundMoves();
  void ToFoundations(const std::vector<Card*>& cards, const HintPossibilities& p);
  void ToTableau(const std::vector<Card*>& cards, const HintPossibilities& p);

  // Scratch of the search, kept so a search allocates nothing once warm.
  HintPossibilities scratch_;
  std::vector<TopCard> tops_;
  std::array<std::uint32_t, kValues * 2> topsByValue_{};
  std::vector<FoundationTop> foundationTops_;
  std::array<std::uint32_t, kValues * kSuits> foundationsByValue_{};
  std::vector<FoundMove> found_;
  float scaleFactor_ = 1.0f;
};
