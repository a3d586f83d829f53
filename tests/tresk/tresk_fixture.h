#pragma once
// The table scene as shipped, on a fresh engine with a fixed seed, frames stepped by hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tresk/game_play_manager.h"

namespace tresk_test {

using tresk::Card;
using tresk::CardType;
using tresk::CardValue;
using tresk::GamePlayManager;
using tresk::Player;

class TreskTest : public testing_support::EngineTest {
 protected:
  TreskTest();
  ~TreskTest() override;

  // Loads "GameScene" (computer mode) with the generator seeded; the table starts on the next frame.
  void LoadTable(std::uint32_t seed = 1234);
  // Steps until the deal is done (at most `seconds` of game time).
  void UntilSetup(double seconds = 10);
  // Steps `seconds` of game time in frames of 1/64 s.
  void Play(double seconds);
  // Stops every turn routine, timer and delayed call of the table and the seats, so a test can lay
  // out a position by hand.
  void Freeze();
  // Takes a card of that colour and value out of the deck (or a hand, or the waste pile).
  Card* Take(CardType t, CardValue v);
  // Empties every hand back into the deck list (face down, under the deck).
  void ClearHands();
  // Gives the seat these cards (face up for the user), laid out.
  void Give(Player* p, std::initializer_list<Card*> cs);
  // Sets the waste pile's top colour and value.
  void SetTop(CardType t, CardValue v);
  // Loads the head atlas through the content layer (for the pictures).
  void LoadAvatars();

  GamePlayManager* Table() const { return GamePlayManager::instance.Get(); }
  Player* Seat(int i) const { return Table()->players[static_cast<std::size_t>(i)].Get(); }

  std::string data_;
};

}  // namespace tresk_test
