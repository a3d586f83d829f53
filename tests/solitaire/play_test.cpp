// Play through the event system: drags, drops, taps, turn-overs, the mends of the deal's end, the
// win and a paused drag, and a whole game dealt and won by injected drags.

#include <gtest/gtest.h>

#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

using CC = Enums::CardColor;
using CV = Enums::CardValue;

TEST_F(BoardTest, AGameIsDealtAndWonWithInjectedDrags) {
  DealOrder(WinnableOrder());
  // The stock: each card drawn goes from the waste to its suit's foundation.
  for (int i = 0; i < 24; ++i) {
    Tap(ScreenOf(stock), 0.7);
    Card* top = waste->LastCard();
    ASSERT_NE(top, nullptr);
    DragCard(top, board->foundations[static_cast<int>(top->cardColor)].Get());
    ASSERT_EQ(top->GetTransform()->Parent(), board->foundations[static_cast<int>(top->cardColor)]->GetTransform())
        << top->Name();
  }
  EXPECT_EQ(stats->score(), 24 * 15);
  // The columns: the top cards go up in turn, uncovering and turning the next.
  int turned = 0;
  for (int c = 6; c >= 0; --c) {
    while (Card* top = board->tableaus[c]->LastCard()) {
      ASSERT_FALSE(top->isReversed()) << top->Name();
      bool uncovers = CardsOf(board->tableaus[c].Get()).size() > 1;
      DragCard(top, board->foundations[static_cast<int>(top->cardColor)].Get(), 0.8);
      ASSERT_EQ(top->GetTransform()->Parent(), board->foundations[static_cast<int>(top->cardColor)]->GetTransform())
          << top->Name();
      turned += uncovers ? 1 : 0;
    }
  }
  EXPECT_EQ(turned, 21);
  EXPECT_TRUE(board->isGameWon);
  EXPECT_EQ(board->winsCounted, 1);
  EXPECT_FALSE(stats->timeRun);
  EXPECT_TRUE(board->PopWin->ActiveSelf());
  // The win pop-up adds the time bonus: 600 less the whole seconds played.
  EXPECT_EQ(stats->score(), 24 * 15 + 28 * 10 + 21 * 5 + 600 - static_cast<int>(stats->GetGameTime()));
  EXPECT_EQ(stats->vegasScore(), -52 + 52 * 5);
  EXPECT_EQ(stats->moves(), 24 + 52);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);

  // A card taken off a complete foundation and put back counts the win no second time.
  board->PopWin->SetActive(false);
  Card* king = board->foundations[0]->LastCard();
  DragCard(king, board->tableaus[0].Get(), 0.8);
  ASSERT_EQ(king->GetTransform()->Parent(), board->tableaus[0]->GetTransform());
  EXPECT_TRUE(board->isGameWon);
  board->PopWin->SetActive(false);
  DragCard(king, board->foundations[0].Get(), 0.8);
  EXPECT_EQ(board->winsCounted, 1);
  EXPECT_TRUE(board->PopWin->ActiveSelf());  // the pop-up shows again
}

TEST_F(BoardTest, LegalAndIllegalDropsByDrag) {
  DealOrder(WinnableOrder());
  Card* seven = Find(CC::clubs, CV::Seven);
  ASSERT_EQ(seven, board->tableaus[6]->LastCard());
  struct Case {
    const char* what;
    engine::Component* onto;  // none: empty table
    bool accepted;
  };
  Card* eight_red = PutOnTop(CC::hearts, CV::Eight, board->tableaus[1].Get());
  Card* eight_black = PutOnTop(CC::spades, CV::Eight, board->tableaus[2].Get());
  for (Case c : {Case{"an empty foundation", board->foundations[0].Get(), false},
                 Case{"nothing", nullptr, false},
                 Case{"a black Eight", eight_black, false},
                 Case{"the waste", waste, false},
                 Case{"a red Eight", eight_red, true}}) {
    SCOPED_TRACE(c.what);
    int saved = saves->SaveCount(), moves = stats->moves();
    Drag(ScreenOf(seven), c.onto ? ScreenOf(c.onto) : engine::Vector2{540, 300});
    engine::Transform* expected = c.accepted ? board->tableaus[1]->GetTransform() : board->tableaus[6]->GetTransform();
    EXPECT_EQ(seven->GetTransform()->Parent(), expected);
    EXPECT_EQ(saves->SaveCount() - saved, c.accepted ? 1 : 0);
    EXPECT_EQ(stats->moves() - moves, c.accepted ? 1 : 0);
    EXPECT_FLOAT_EQ(seven->GetTransform()->LocalScale().x, 1.0f);
    EXPECT_FALSE(queue->IsBusy());
  }
  // The card under it turned over and counted 5 points.
  EXPECT_FALSE(board->tableaus[6]->LastCard()->isReversed());
  EXPECT_EQ(stats->score(), 5);
  // Face-down cards take no pointer.
  EXPECT_FALSE(CardsOf(board->tableaus[6].Get()).front()->canvasGroup->BlocksRaycasts());
}

TEST_F(BoardTest, ARunIsCarriedAndTheUncoveredCardTurnsOver) {
  // Column 1 ends with a red Six on... build a run by hand: the Five of spades on the Six of
  // hearts on column 2's top, then move the run onto a black Seven.
  NewGameDealt();
  Tableau* a = board->tableaus[2].Get();
  Tableau* b = board->tableaus[3].Get();
  Card* seven = PutOnTop(CC::clubs, CV::Seven, b);
  Card* six = PutOnTop(CC::hearts, CV::Six, a);
  Card* five = PutOnTop(CC::spades, CV::Five, a);
  engine::ui::CanvasUpdate::ForceUpdateCanvases();
  Card* under = CardsOf(a)[CardsOf(a).size() - 3];
  bool under_face_down = under->isReversed();
  int score = stats->score();
  // Press the Six (the upper part of it shows above the Five).
  engine::Vector2 grip = ScreenOf(six) + engine::Vector2{0, 80};
  Drag(grip, ScreenOf(seven) + engine::Vector2{0, -60}, 0.8);
  ASSERT_EQ(six->GetTransform()->Parent(), b->GetTransform());
  ASSERT_EQ(five->GetTransform()->Parent(), b->GetTransform());
  std::vector<Card*> cards = CardsOf(b);
  EXPECT_EQ(cards[cards.size() - 2], six);
  EXPECT_EQ(cards.back(), five);
  EXPECT_NEAR(five->GetTransform()->Position().y, six->GetTransform()->Position().y - 59, 0.5f);
  if (under_face_down) {
    EXPECT_FALSE(under->isReversed());
    EXPECT_EQ(stats->score() - score, 5);
  } else {
    EXPECT_EQ(six->lastGoodParametres.lastCardAbove.Get(), under);
  }
}

TEST_F(BoardTest, TheDealsLastCardKeepsNoEndOfDealCallback) {
  DealOrder(WinnableOrder());
  Card* last = board->PoolCard(27);  // the 28th card: column 6's top, the Seven of clubs
  ASSERT_EQ(last, Find(CC::clubs, CV::Seven));
  EXPECT_FALSE(static_cast<bool>(last->OnAnimationFinishCB));
  // A legal move of it: onto a red Eight put on column 0.
  PutOnTop(CC::hearts, CV::Eight, board->tableaus[0].Get());
  DragCard(last, board->tableaus[0].Get(), 0.8);
  ASSERT_EQ(last->GetTransform()->Parent(), board->tableaus[0]->GetTransform());
  EXPECT_EQ(saves->SaveCount(), 1);  // the move's undo point stays
}

TEST_F(BoardTest, PausingDuringADragSendsTheCardBackOnce) {
  DealOrder(WinnableOrder());
  Card* seven = Find(CC::clubs, CV::Seven);
  Card* eight = PutOnTop(CC::hearts, CV::Eight, board->tableaus[0].Get());
  engine::Vector2 from = ScreenOf(seven);
  engine::ui::InjectedPointers::Press(from);
  Frame();
  engine::ui::InjectedPointers::Move(from + engine::Vector2{0, -300});
  Frame();
  ASSERT_TRUE(seven->isOnDrag);
  engine_->SetPaused(true);
  engine_->SetPaused(false);
  EXPECT_FALSE(seven->isOnDrag);
  // The pointer is released later over a pile that would take the card: the drag has ended, so
  // nothing more happens.
  engine::ui::InjectedPointers::Move(ScreenOf(eight));
  engine::ui::InjectedPointers::Release(ScreenOf(eight));
  Frame();
  Settle(0.8);
  EXPECT_EQ(seven->GetTransform()->Parent(), board->tableaus[6]->GetTransform());
  EXPECT_FLOAT_EQ(seven->GetTransform()->LocalScale().x, 1.0f);
  EXPECT_EQ(stats->moves(), 0);
  EXPECT_EQ(saves->SaveCount(), 0);
  EXPECT_EQ(queue->cardsInMove, 0);
  EXPECT_FALSE(queue->IsBusy());
  EXPECT_TRUE(seven->canvasGroup->BlocksRaycasts());
}

TEST_F(BoardTest, ADragDuringAFlightOrTheDealIsRefused) {
  UIManager::ResetGameState();
  Settle(0.5);
  // Cards are flying and the board is locked: a press reaches nothing that moves.
  int in_columns = 0;
  for (auto& t : board->tableaus) in_columns += static_cast<int>(CardsOf(t.Get()).size());
  Drag({540, 900}, {540, 1500}, 0);
  Settle(2.0);
  int after = 0;
  for (auto& t : board->tableaus) after += static_cast<int>(CardsOf(t.Get()).size());
  EXPECT_EQ(after, 28);
  EXPECT_GE(after, in_columns);
  for (auto& ref : board->cardsPool) EXPECT_NE(ref->GetTransform()->Parent()->GetGameObject()->Tag(), "UndoHolder");
}

TEST_F(BoardTest, ATapOnAColumnCardThatFitsNowhereShakesIt) {
  DealOrder(WinnableOrder());
  Card* seven = Find(CC::clubs, CV::Seven);
  engine::Vector3 at = seven->GetTransform()->Position();
  engine::ui::InjectedPointers::Tap(ScreenOf(seven));
  Frame();
  Frames(3);
  EXPECT_TRUE(seven->isShaking);
  Settle(0.6);
  EXPECT_FALSE(seven->isShaking);
  EXPECT_EQ(seven->GetTransform()->Position(), at);
  EXPECT_FALSE(queue->IsBusy());
  // A tap on a foundation card does nothing.
  Tap(ScreenOf(stock), 0.7);
  Card* ace = waste->LastCard();
  DragCard(ace, board->foundations[0].Get());
  engine::ui::InjectedPointers::Tap(ScreenOf(ace));
  Frame();
  EXPECT_FALSE(ace->isShaking);
  EXPECT_TRUE(queue->actionQueue.empty());
}

// A waste card that fits nowhere shakes; a draw at once lays the waste out again, which ends the
// shake: the drawn card on top, the shaken one in the next place, and both stay there.
TEST_F(BoardTest, AWasteCardsShakeEndsWhenTheWasteIsLaidOutAgain) {
  DealOrder(WinnableOrder());
  Card* two = PutOnWaste(CC::hearts, CV::Two);
  Settle(0.2);
  engine::ui::InjectedPointers::Tap(ScreenOf(two));
  Frame();
  Frames(3);
  ASSERT_TRUE(two->isShaking);
  engine::ui::InjectedPointers::Tap(ScreenOf(stock));
  Frame();
  Settle(1.0);
  Card* drawn = waste->LastCard();
  ASSERT_NE(drawn, two);
  EXPECT_FALSE(two->isShaking);
  EXPECT_EQ(drawn->GetTransform()->LocalPosition(), (engine::Vector3{0, 0, 0}));
  EXPECT_EQ(two->GetTransform()->LocalPosition(), (engine::Vector3{-waste->offset, 0, 0}));
  EXPECT_FALSE(queue->IsBusy());
}

}  // namespace
}  // namespace solitaire_test
