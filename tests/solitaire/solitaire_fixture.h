#pragma once
// The shipped main scene with the Solitaire board open on a 1080 x 1920 screen, frames of 1/64 s,
// and helpers to deal known orders and to drag cards with injected pointers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "solitaire/animation_queue.h"
#include "solitaire/board_manager.h"
#include "solitaire/card.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tween_animator.h"
#include "tests/support/engine_fixture.h"

namespace solitaire_test {

inline Enums::CardColor Suit(int s) { return static_cast<Enums::CardColor>(s); }
inline Enums::CardValue Rank(int v) { return static_cast<Enums::CardValue>(v); }

class BoardTest : public testing_support::EngineTest {
 protected:
  BoardTest() {
    engine::Screen::SetSize(1080, 1920);
    engine::Resources::SetRoot(std::string(SOLITAIRE_TEST_DATA) + "/resources");
    engine::LoadSceneFile(std::string(SOLITAIRE_TEST_DATA) + "/scenes/main.json");
    Frame();  // the board makes its cards
    engine::GameObject::Find("Solitaire")->GetTransform()->SetLocalScale({1, 1, 1});
    board = BoardManager::instance.Get();
    stats = MatchStatistics::instance.Get();
    queue = engine::FindObjectOfType<AnimationQueueController>();
    stock = board->stock.Get();
    waste = board->waste.Get();
    saves = SaveManager::instance.Get();
  }

  // Starts a game as the new-game dialog does, and waits until the deal has ended.
  void NewGameDealt() {
    UIManager::StartNewGame();
    Settle(2.0);
  }

  // Deals this pool order (52 card ids) without shuffling.
  void DealOrder(const std::vector<int>& ids) {
    std::vector<engine::Ref<engine::GameObject>> pool;
    for (int id : ids) {
      for (auto& ref : board->cardsPool) {
        if (ref->GetComponent<Card>()->cardID == id) pool.push_back(ref);
      }
    }
    ASSERT_EQ(pool.size(), 52u);
    board->cardsPool = pool;
    board->isReplay = true;
    NewGameDealt();
  }

  Card* Find(Enums::CardColor suit, Enums::CardValue value) {
    for (auto& ref : board->cardsPool) {
      Card* c = ref->GetComponent<Card>();
      if (c->cardColor == suit && c->cardValue == value) return c;
    }
    return nullptr;
  }

  // Moves a card face up onto the top of a pile's transform (the pile is not told).
  Card* FaceUpOn(Enums::CardColor suit, Enums::CardValue value, engine::Component* pile) {
    Card* c = Find(suit, value);
    c->GetTransform()->SetParent(pile->GetTransform(), true);
    c->GetTransform()->SetAsLastSibling();
    c->set_isReversed(false);
    c->SetRaycasts(true);
    return c;
  }

  // Puts a card face up on the waste's top.
  Card* PutOnWaste(Enums::CardColor suit, Enums::CardValue value) {
    Card* c = FaceUpOn(suit, value, waste);
    waste->RefreshChildren();
    return c;
  }

  void Settle(double seconds) { Frames(static_cast<int>(seconds * 64)); }

  static engine::Vector2 ScreenOf(engine::Component* c) {
    engine::Vector3 p = c->GetTransform()->Position();
    return {p.x, p.y};
  }

  // A drag from one screen point to another through the event system, then frames for the
  // flight to land and settle.
  void Drag(engine::Vector2 from, engine::Vector2 to, double settle = 0.6) {
    engine::ui::InjectedPointers::Press(from);
    Frame();
    engine::Vector2 mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    engine::ui::InjectedPointers::Move(mid);
    Frame();
    engine::ui::InjectedPointers::Move(to);
    engine::ui::InjectedPointers::Release(to);
    Frame();
    Settle(settle);
  }
  void DragCard(Card* card, engine::Component* target, double settle = 0.6) {
    engine::Vector2 to = ScreenOf(target);
    if (auto* pile = dynamic_cast<DropZone*>(target); pile && pile->LastCard()) to = ScreenOf(pile->LastCard());
    Drag(ScreenOf(card), to, settle);
  }
  void Tap(engine::Vector2 at, double settle = 0.6) {
    engine::ui::InjectedPointers::Tap(at);
    Frame();
    Settle(settle);
  }

  // Moves a card face up onto a column's top, as if it had been played there.
  Card* PutOnTop(Enums::CardColor suit, Enums::CardValue value, Tableau* column) {
    Card* c = FaceUpOn(suit, value, column);
    column->RefreshZone();
    engine::ui::CanvasUpdate::ForceUpdateCanvases();
    return c;
  }

  std::vector<Card*> CardsOf(engine::Component* pile) {
    std::vector<Card*> out;
    for (engine::Transform* t : pile->GetTransform()->Children()) {
      if (Card* c = t->GetGameObject()->GetComponent<Card>()) out.push_back(c);
    }
    return out;
  }

  BoardManager* board = nullptr;
  MatchStatistics* stats = nullptr;
  AnimationQueueController* queue = nullptr;
  Stock* stock = nullptr;
  Waste* waste = nullptr;
  SaveManager* saves = nullptr;
};

// A deal that can be won by playing every card straight up: the stock holds Aces to Sixes in the
// order they go up (clubs, diamonds, hearts, spades for each value), the columns Sevens to Kings,
// each column's top card the next one to go up.
inline std::vector<int> WinnableOrder() {
  auto id = [](int suit, int value) { return suit * 13 + value - 1; };
  std::vector<int> up;  // Sevens to Kings in the order they go up
  for (int v = 7; v <= 13; ++v) {
    for (int s = 0; s < 4; ++s) up.push_back(id(s, v));
  }
  std::vector<int> order(52);
  std::size_t next = 0;
  for (int c = 6; c >= 0; --c) {
    // Column c: its top (row c) goes first; its bottom (row 0) last.
    for (int r = c; r >= 0; --r) order[static_cast<std::size_t>(c * (c + 1) / 2 + r)] = up[next++];
  }
  std::size_t p = 28;
  for (int v = 1; v <= 6; ++v) {
    for (int s = 0; s < 4; ++s) order[p++] = id(s, v);
  }
  return order;
}

}  // namespace solitaire_test
