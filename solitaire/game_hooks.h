#pragma once
// The board's neighbours that later work fills out: the undo history, the start of a game, the
// tap-to-move search and the win pop-up's statistics. Each keeps the calls the board makes.

#include <vector>

#include "engine/core/game_object.h"

class Card;

// The undo history. Each undo point is a record of every card's place.
class SaveManager : public engine::Component {
 public:
  static inline engine::Ref<SaveManager> instance;
  void Awake() override { instance = engine::Ref<SaveManager>(this); }

  // Records the game's cards and resets each of them.
  void SetGameCardsSet(const std::vector<engine::Ref<engine::GameObject>>& cards);
  void Save();
  void RemoveLastSave();
  void ClearSaveList();
  int SaveCount() const { return static_cast<int>(saves_.size()); }

  // The place of one card at an undo point.
  struct CardPlace {
    engine::Ref<Card> card;
    engine::Ref<engine::Transform> parent;
    int siblingIndex = 0;
    bool reversed = true;
  };

 private:
  std::vector<engine::Ref<Card>> cards_;
  std::vector<std::vector<CardPlace>> saves_;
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
class UIManager : public engine::Component {
 public:
  static inline engine::Ref<UIManager> instance;
  void Awake() override;
  static void ResetGameState();
  // The canvas scaler's width-or-height match for a screen of this width / height.
  static float MatchForAspect(float ratio);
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
