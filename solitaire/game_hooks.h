#pragma once
// The board's neighbours that later work fills out: the undo history, the start of a game, the
// tap-to-move search and the win pop-up's statistics. Each keeps the calls the board makes.

#include <string>
#include <vector>

#include "engine/core/game_object.h"

class Card;

// The undo history: a snapshot of the numbers and of every card's last resting place before each
// move; an undo flies the cards back to the newest one.
class Stock;
class Waste;
class AnimationQueueController;

struct CardInfo {
  bool reversed = true;
  engine::Vector3 pos;
  int childOrder = 0;
  engine::Ref<engine::Transform> parentTransform;
  engine::Ref<Card> card;
  engine::Ref<Card> cardAbove;
  // The local place in the recorded pile (a column's fan is computed with the present spacing).
  engine::Vector3 GetPos() const;

  // A new record of the same place: face, index, pile and card, with the place as GetPos gives it
  // now; the card it lay on is not kept. (Copying a CardInfo keeps everything, as containers need.)
  static CardInfo CopyOf(const CardInfo& other);

  Card* GetCard() const { return card.Get(); }
  Card* GetCardAbove() const { return cardAbove.Get(); }
  bool GetReversed() const { return reversed; }
  engine::Transform* GetParent() const { return parentTransform.Get(); }
  int GetChildOrder() const { return childOrder; }
};

struct SaveState {
  int score = 0, vegasScore = 0, moves = 0, exp = 0;
  bool stockState = true;
  int stockLimit = 0;
  std::vector<CardInfo> cardsInfo;  // in the order of the game's card set

  // A new snapshot with the same numbers and stock state and a CopyOf of every card's record;
  // `exp` is not carried.
  static SaveState CopyOf(const SaveState& other);

  int GetScore() const { return score; }
  void SetScore(int v) { score = v; }
  int GetVegasScore() const { return vegasScore; }
  void SetVegasScore(int v) { vegasScore = v; }
  int GetMoves() const { return moves; }
  void SetMoves(int v) { moves = v; }
  int GetExp() const { return exp; }
  void SetExp(int v) { exp = v; }
  bool GetStockState() const { return stockState; }
  void SetStockState(bool v) { stockState = v; }
  int GetStockLimit() const { return stockLimit; }
  void SetStockLimit(int v) { stockLimit = v; }
  const std::vector<CardInfo>& GetCardsInfo() const { return cardsInfo; }
  void SetCardsInfo(std::vector<CardInfo> v) { cardsInfo = std::move(v); }
};

class SaveManager : public engine::Component {
 public:
  static inline engine::Ref<SaveManager> instance;
  std::vector<SaveState> saveList;
  std::vector<engine::Ref<Card>> gameCardsSet;
  engine::Ref<Stock> stock;
  engine::Ref<Waste> waste;
  engine::Ref<engine::Transform> undoHolder;
  std::vector<CardInfo> cardsToAnimate;
  std::vector<engine::Ref<Card>> cardsToRotate;
  std::vector<CardInfo> filteredCardList;
  engine::Ref<AnimationQueueController> animationQueueController;
  float noOfAnimations = 0;
  bool allMovesSet = false;
  bool refreshWaste = false;

  void Awake() override;

  // Records the game's cards and resets each of them.
  void SetGameCardsSet(const std::vector<engine::Ref<engine::GameObject>>& cards);
  void Save();
  void RemoveLastSave();
  void ClearSaveList();
  int SaveCount() const { return static_cast<int>(saveList.size()); }
  void TryUndo();
  void Undo();
  void RememberCardParameters();
  void FinishUndoAnimation();
  void CastNextAnimation();

 private:
  std::vector<CardInfo> FilterCardsToAnimate() const;
  void AnimCards();
};

// Null-safe calls for the board's code.
namespace undo {
inline void Save() {
  if (SaveManager* s = SaveManager::instance.Get()) s->Save();
}
inline void RemoveLastSave() {
  if (SaveManager* s = SaveManager::instance.Get()) s->RemoveLastSave();
}
inline void ClearSaveList() {
  if (SaveManager* s = SaveManager::instance.Get()) s->ClearSaveList();
}
}  // namespace undo

// Starts games: sends "ResetState" through the Solitaire tree, then resets the action queue.
// When created it shows every HUD screen of the Solitaire tree (the object that holds its own).
class IHUD;
class UIManager : public engine::Component {
 public:
  static inline engine::Ref<UIManager> instance;
  std::vector<engine::Ref<IHUD>> UIScreens;
  engine::Ref<AnimationQueueController> animationQueueController;
  void Awake() override;
  static void ResetGameState();
  // The canvas scaler's width-or-height match for a screen of this width / height.
  static float MatchForAspect(float ratio);
  // Shows the pop-up of that name below the HUD (for scripts and tests); false when none is.
  static bool ShowPopup(const std::string& name);
  // What the new-game dialog's start button does: a counted game begins and the dialog closes.
  static void StartNewGame();
};

// The tap-to-move search: finds a pile for a tapped card (a foundation first, then a column) and
// moves the card there as a drag and drop would.
class Foundation;
class Tableau;
class AutofitCard {
 public:
  virtual ~AutofitCard() = default;
  // True when the card was sent to a pile.
  virtual bool TryAutoFitCard(Card* card, bool isMagic);

  std::vector<Card*> possibleCardsFoundation, possibleOnTopCardsTableau;
  std::vector<Tableau*> possibleEmptyTableau;
  std::vector<Foundation*> possibleEmptyFoundation;

 private:
  void GetPossibleCards();
  bool SearchInFoundation(Card* card, bool isMagicClick);
  bool SearchInTableau(Card* card);
  static void StartCardAutoFitAnimation(Card* card, engine::Transform* zone, bool isMagicClick);
};
