#pragma once
// The board: the 52 cards, the shuffle, the deal, the board lock, the pile queries and the win;
// and the Solitaire screen's settings.

#include <array>
#include <memory>
#include <vector>

#include "engine/assets/prefab.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "solitaire/enums.h"
#include "solitaire/game_hooks.h"

class Card;
class Foundation;
class Tableau;
class Waste;
class Stock;
class AnimationQueueController;

class BehaviourSettings : public engine::Component {
 public:
  static inline engine::Ref<BehaviourSettings> instance;
  bool isTestMode = false;
  engine::Ref<engine::ui::Canvas> canvas;

  void Awake() override;
  float GetScaleFactor() const;
  static float CalculateCardsOffset(float cardHeight);
};

class BoardManager : public engine::Component {
 public:
  static inline engine::Ref<BoardManager> instance;
  bool isGameWon = false;
  engine::Ref<engine::GameObject> noMoreMovesPopup, PopWin, PopStartGame;
  engine::Ref<engine::Prefab> cardPrefab;
  std::vector<engine::Ref<engine::GameObject>> cardsPool;
  bool isReplay = false;
  std::array<engine::Ref<Tableau>, 7> tableaus;
  std::array<engine::Ref<Foundation>, 4> foundations;
  engine::Ref<Waste> waste;
  engine::Ref<Stock> stock;
  engine::Ref<engine::ui::CanvasGroup> canvasGroup;
  std::unique_ptr<AutofitCard> autofitCard;
  engine::Ref<AnimationQueueController> animationQueueController;
  bool tableauCardsExposed = false;
  bool probablyLostGameContinued = false;
  engine::RoutineHandle dealCardsCoroutine;
  // How many times the current game's win was counted (the clock stopped): once at most.
  int winsCounted = 0;

  void Awake() override;
  void Start() override;

  void NewGame();
  void Replay();
  void ContinueGame() { probablyLostGameContinued = true; }
  void LockBoard();
  void UnlockBoard();
  void LockBoardForOneFrame();
  void CloseGame();
  void ResetState();
  bool IsBoardLocked() const;
  // From the start of a deal until its last card has landed.
  bool IsDealing() const { return dealing_; }
  // True (and logged) when a press of this tool is ignored and costs nothing: while the cards are
  // dealt, and while autocomplete plays the game out.
  bool IgnoresToolPress(const char* tool) const;

  void CreatePool();
  void PutCardsIntoStock();
  void ShuffleCards();
  // One pass of the shuffle: every card leaves its place (a single cycle).
  void ShufflePass();
  bool IsPlayable() const;
  void CardDealt(Card* card);

  std::vector<Card*> GetOnTopTableauCards(std::vector<Tableau*>& emptyTabelau) const;
  std::vector<Card*> GetOnTopTableauCards() const;
  std::vector<Card*> GetFoundationCards(std::vector<Foundation*>& emptyFoundation) const;
  std::vector<Card*> GetCurrentWasteCards(bool searchAllStockAndWaste) const;
  std::vector<Card*> GetCurrentStockCards() const;
  std::vector<Card*> GetTableauCards() const;
  // The same queries appending to the caller's buffers (kept between calls by the move search).
  void CollectOnTopTableauCards(std::vector<Card*>& out, std::vector<Tableau*>& emptyTableau) const;
  void CollectFoundationCards(std::vector<Card*>& out, std::vector<Foundation*>& emptyFoundation) const;
  void CollectCurrentWasteCards(std::vector<Card*>& out, bool searchAllStockAndWaste) const;
  void CollectCurrentStockCards(std::vector<Card*>& out) const;
  void CollectTableauCards(std::vector<Card*>& out) const;
  // True when the pile is one of the board's columns.
  bool IsTableau(const engine::Transform* pile) const;
  bool CheckIfGameComplete();
  void FinishGame();
  // The check after each finished move (the autocomplete offer comes later): the win test while
  // the board is not locked.
  bool CheckIfGameCanBeAutocomplete();
  bool CheckDraw3OrVegasStockState() const;
  bool TryAutoFitCard(Card* card, bool isMagicClick) { return autofitCard && autofitCard->TryAutoFitCard(card, isMagicClick); }
  // The Magic tool: the next card a foundation needs, taken from the face-down tableau cards.
  void Magic();
  // The first face-down tableau card of this value (and suit, unless None), or none.
  Card* FindTheCard(Enums::CardValue value, Enums::CardColor suit) const;
  // The foundations ordered by their number of cards, fewest first; equal ones keep their order.
  static void SortFoundationsByCards(std::vector<Foundation*>& list);
  Card* PoolCard(int i) const;
  // The card of a board object, from the pool's index (no component search); none for others.
  Card* CardOf(const engine::Transform* t) const;
  // The top card of a pile, skipping drop-area helpers, from the pool's index.
  Card* TopCardOf(const engine::Transform* pile) const;

 private:
  void IndexCards() const;
  void CardsBelow(const engine::Transform* t, std::vector<Card*>& out) const;
  // The pool's cards by their object: open addressing on the object's address, a free slot has
  // no key. Twice the deck and more, so a lookup mostly reads one slot.
  struct IndexSlot {
    const engine::GameObject* go = nullptr;
    engine::Ref<Card> card;
  };
  static constexpr std::size_t kIndexBits = 7;
  static constexpr std::size_t kIndexSlots = std::size_t{1} << kIndexBits;
  // CardOf without the index check, for the queries that checked it once.
  Card* IndexedCardOf(const engine::Transform* t) const;
  void EnsureIndex() const;
  mutable std::array<IndexSlot, kIndexSlots> cardIndex_{};
  mutable std::size_t indexedCards_ = 0;
  mutable std::size_t indexedPool_ = 0;
  bool dealing_ = false;

 public:

 private:
  engine::Routine DealCards();
};
