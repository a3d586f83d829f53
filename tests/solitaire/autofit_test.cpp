// Tap-to-move, Magic, autocomplete and a whole game won through the tools.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/ui/text.h"
#include "solitaire/autocomplete.h"
#include "solitaire/hint_manager.h"
#include "solitaire/tools.h"
#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

using CC = Enums::CardColor;
using CV = Enums::CardValue;

class ToolPlayTest : public BoardTest {
 protected:
  Card* OnFoundation(CC suit, CV value, int f) {
    Card* c = Find(suit, value);
    c->GetTransform()->SetParent(board->foundations[f]->GetTransform(), true);
    c->GetTransform()->SetAsLastSibling();
    c->set_isReversed(false);
    board->foundations[f]->RefreshZone();
    return c;
  }
  engine::Transform* ParentOf(Card* c) { return c->GetTransform()->Parent(); }
  // Every column card face up, recorded as where the cards rest.
  void ExposeColumns() {
    for (auto& t : board->tableaus) {
      for (Card* c : CardsOf(t.Get())) {
        c->set_isReversed(false);
        c->SetRaycasts(true);
      }
      t->RefreshZone();
    }
    saves->RememberCardParameters();
  }
};

TEST_F(ToolPlayTest, TapToMoveDestinations) {
  DealOrder(WinnableOrder());
  // A top 6 of hearts with the 5 of hearts on a foundation: the foundation is tried first, even
  // with a black 7 on a column top.
  OnFoundation(CC::hearts, CV::Five, 2);
  Card* six = PutOnTop(CC::hearts, CV::Six, board->tableaus[3].Get());
  PutOnTop(CC::spades, CV::Seven, board->tableaus[5].Get());
  ASSERT_TRUE(board->TryAutoFitCard(six, false));
  Settle(0.6);
  EXPECT_EQ(ParentOf(six), board->foundations[2]->GetTransform());

  // A face-up 6 in the middle of a column goes onto a red 7 of another column, carrying its cards.
  Card* red7 = PutOnTop(CC::diamonds, CV::Seven, board->tableaus[1].Get());
  Card* mid6 = PutOnTop(CC::clubs, CV::Six, board->tableaus[4].Get());
  Card* rider = PutOnTop(CC::hearts, CV::Two, board->tableaus[4].Get());
  ASSERT_TRUE(board->TryAutoFitCard(mid6, false));
  Settle(0.6);
  auto col1 = CardsOf(board->tableaus[1].Get());
  ASSERT_GE(col1.size(), 3u);
  EXPECT_EQ(col1[col1.size() - 3], red7);
  EXPECT_EQ(col1[col1.size() - 2], mid6);
  EXPECT_EQ(col1.back(), rider);

  // Kings: the bottom card of a column stays; from the waste one goes to the first empty column.
  for (Card* c : CardsOf(board->tableaus[0].Get())) PutOnWaste(c->cardColor, c->cardValue)->GetTransform()->SetAsFirstSibling();
  for (Card* c : CardsOf(board->tableaus[2].Get())) PutOnWaste(c->cardColor, c->cardValue)->GetTransform()->SetAsFirstSibling();
  Card* bottomKing = PutOnTop(CC::clubs, CV::King, board->tableaus[0].Get());
  EXPECT_FALSE(board->TryAutoFitCard(bottomKing, false));
  Card* wasteKing = PutOnWaste(CC::spades, CV::King);
  ASSERT_TRUE(board->TryAutoFitCard(wasteKing, false));
  Settle(0.6);
  EXPECT_EQ(ParentOf(wasteKing), board->tableaus[2]->GetTransform());
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

TEST_F(ToolPlayTest, MagicChoosesTheLaterFoundationAndCharges) {
  DealOrder(WinnableOrder());
  ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get();
  // Foundations 0 and 1 hold 2 hearts and 2 spades; both 3s lie face down in the tableau; the
  // other two foundations are empty and want an Ace, which lies in the stock.
  OnFoundation(CC::hearts, CV::Ace, 0);
  OnFoundation(CC::hearts, CV::Two, 0);
  OnFoundation(CC::spades, CV::Ace, 1);
  OnFoundation(CC::spades, CV::Two, 1);
  Card* h3 = PutOnTop(CC::hearts, CV::Three, board->tableaus[5].Get());
  h3->GetTransform()->SetAsFirstSibling();
  h3->set_isReversed(true);
  Card* s3 = PutOnTop(CC::spades, CV::Three, board->tableaus[6].Get());
  s3->GetTransform()->SetAsFirstSibling();
  s3->set_isReversed(true);
  const int score = stats->score();
  board->Magic();
  Settle(0.8);
  // Equal foundations are served later first: spades (1) before hearts (0).
  EXPECT_EQ(ParentOf(s3), board->foundations[1]->GetTransform());
  EXPECT_FALSE(s3->isReversed());
  EXPECT_TRUE(h3->isReversed());
  EXPECT_EQ(tools->magicUseTimesLeft, 9);
  EXPECT_EQ(stats->score(), score + 10 - 20);  // tableau-to-foundation points, then the charge
  // The card taken from under others leaves them in place: its column is still in order.
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);

  // Nothing to find: the use is spent and a hint runs for 10 points, no hint use.
  for (auto& t : board->tableaus) {
    for (Card* c : CardsOf(t.Get())) c->set_isReversed(false);
  }
  const int before = stats->score();
  board->Magic();
  EXPECT_EQ(tools->magicUseTimesLeft, 8);
  EXPECT_EQ(tools->hintUseTimesLeft, 10);
  EXPECT_EQ(stats->score(), before - 10);
  Settle(40.0);
  EXPECT_FALSE(queue->IsBusy());

  // No uses left: a refill of 3, no move.
  tools->AddMagicUseTimes(-tools->magicUseTimesLeft);
  h3->set_isReversed(true);
  board->Magic();
  Settle(0.8);
  EXPECT_EQ(tools->magicUseTimesLeft, 3);
  EXPECT_TRUE(h3->isReversed());
}

class MagicSevensTest : public ToolPlayTest {
 protected:
  // Aces to Sixes on their suits' foundations: Magic looks for a face-down 7.
  void SixesUp() {
    DealOrder(WinnableOrder());
    for (int f = 0; f < 4; ++f) {
      for (int v = 1; v <= 6; ++v) OnFoundation(static_cast<CC>(f), static_cast<CV>(v), f);
    }
  }
};

TEST_F(MagicSevensTest, AQueuedMagicMoveTurnsAndChargesOnlyWithItsMove) {
  SixesUp();
  Card* s7 = Find(CC::spades, CV::Seven);  // the later foundation first: spades
  ASSERT_TRUE(s7->isReversed());
  queue->SetAnimationStatus(AnimationStatus::inProgress);  // a flight still running
  const int score = stats->score();
  board->Magic();
  EXPECT_EQ(queue->actionQueue.size(), 1u);
  // While the move waits nothing shows or is charged.
  EXPECT_TRUE(s7->isReversed());
  EXPECT_EQ(stats->score(), score);
  queue->CastNextAnimation();  // the flight ends: the Magic move runs
  Settle(0.8);
  EXPECT_EQ(ParentOf(s7), board->foundations[3]->GetTransform());
  EXPECT_FALSE(s7->isReversed());
  EXPECT_EQ(stats->score(), score + 10 - 20);
}

TEST_F(MagicSevensTest, AMagicCardLaterMovedByThePlayerLandsOnTop) {
  SixesUp();
  board->Magic();
  Settle(0.8);
  Card* s7 = Find(CC::spades, CV::Seven);
  ASSERT_EQ(ParentOf(s7), board->foundations[3]->GetTransform());
  ASSERT_GE(s7->originSiblingIndex, 0);  // kept for the undo of the Magic move
  // A red 8 on top of a column; the player drags the 7 there from the foundation: on top.
  Card* eight = PutOnTop(CC::hearts, CV::Eight, board->tableaus[2].Get());
  DragCard(s7, board->tableaus[2].Get(), 0.8);
  EXPECT_EQ(ParentOf(s7), board->tableaus[2]->GetTransform());
  EXPECT_EQ(board->tableaus[2]->LastCard(), s7);
  EXPECT_EQ(CardsOf(board->tableaus[2].Get()).end()[-2], eight);
}

TEST_F(ToolPlayTest, AutocompleteThatCannotFinishHandsTheBoardBack) {
  DealOrder(WinnableOrder());
  // Every column card face up, but the 2 of clubs buried at the bottom of a column: clubs stop at
  // the Ace and no win can come.
  Card* two = Find(CC::clubs, CV::Two);
  two->GetTransform()->SetParent(board->tableaus[6]->GetTransform(), true);
  two->GetTransform()->SetAsFirstSibling();
  for (auto& t : board->tableaus) {
    for (Card* c : CardsOf(t.Get())) {
      c->set_isReversed(false);
      c->SetRaycasts(true);
    }
    t->RefreshZone();
  }
  Autocomplete* ac = Autocomplete::instance.Get();
  ASSERT_NE(ac, nullptr);
  ac->StartAutocomplete();
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.5f);
  EXPECT_FALSE(ac->newGameBtn->Interactable());
  Settle(120.0);
  EXPECT_FALSE(ac->IsRunning());
  EXPECT_FALSE(board->isGameWon);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
  EXPECT_TRUE(ac->newGameBtn->Interactable());
  EXPECT_TRUE(ac->restartGameBtn->Interactable());
  EXPECT_FALSE(board->IsBoardLocked());
}

// Every column card face up and all 24 others in the stock: autocomplete draws, turns the waste
// back and fits until the win, in both draws and both scorings. A stock that starts 2, Ace, 3 of
// clubs is won too in draw-one standard scoring; in Vegas draw-one its one pass buries the 2 under
// the 3, and in draw-three every three it shows tops with a card that fits nowhere: those end
// with the board handed back.
TEST_F(ToolPlayTest, AutocompleteFromAFullStockInEveryDrawAndScoring) {
  struct Case {
    bool draw3;
    ScoreType scoring;
    bool clubsBuried;
    bool won;
  };
  for (const Case& k : {Case{false, ScoreType::normal, false, true}, Case{true, ScoreType::normal, false, true},
                        Case{false, ScoreType::vegas, false, true}, Case{true, ScoreType::vegas, false, true},
                        Case{false, ScoreType::normal, true, true}, Case{false, ScoreType::vegas, true, false},
                        Case{true, ScoreType::normal, true, false}}) {
    SCOPED_TRACE(std::string(k.draw3 ? "draw three" : "draw one") + (k.scoring == ScoreType::vegas ? ", Vegas" : "") +
                 (k.clubsBuried ? ", clubs 2, Ace, 3 first" : ""));
    stats->isDraw3 = k.draw3;
    stats->scoreType = k.scoring;
    std::vector<int> order = WinnableOrder();
    if (k.clubsBuried) {
      // The stock starts 2, Ace, 3 of clubs.
      std::swap(order[28], order[32]);
      std::swap(order[30], order[36]);
    }
    DealOrder(order);
    ExposeColumns();
    ASSERT_EQ(stock->CardCount(), 24);
    Autocomplete* ac = Autocomplete::instance.Get();
    ac->StartAutocomplete();
    for (int i = 0; i < 64 * 300 && ac->IsRunning(); ++i) Frame();
    EXPECT_EQ(board->isGameWon, k.won);
    EXPECT_FALSE(ac->IsRunning());
    EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
    EXPECT_TRUE(ac->newGameBtn->Interactable());
    EXPECT_TRUE(ac->restartGameBtn->Interactable());
    EXPECT_FALSE(board->IsBoardLocked());
    Settle(1.0);
    EXPECT_FALSE(queue->IsBusy());
    for (auto& ref : board->cardsPool) EXPECT_NE(ref->GetTransform()->Parent()->GetGameObject()->Tag(), "UndoHolder") << ref->Name();
    board->PopWin->SetActive(false);
  }
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

// Hint, Magic and Undo pressed while the cards are dealt, or while autocomplete plays the game
// out, do nothing and cost nothing: no use, no points, the board stays locked, and the game ends as
// it would have without them.
TEST_F(ToolPlayTest, ToolsPressedDuringTheDealOrAutocompleteAreIgnored) {
  ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get();
  HintManager* hints = HintManager::instance.Get();
  auto pressAll = [&] {
    hints->TryHint(true);
    board->Magic();
    saves->TryUndo();
  };
  auto uses = [&] { return std::vector<int>{tools->hintUseTimesLeft, tools->magicUseTimesLeft, tools->undoUseTimesLeft}; };

  // The deal: presses early, half-way and between the last card's start and its landing.
  for (double at : {0.05, 0.5, 1.5}) {
    SCOPED_TRACE(at);
    const std::vector<int> before = uses();
    UIManager::StartNewGame();
    Settle(at);
    ASSERT_TRUE(board->IsBoardLocked());
    pressAll();
    EXPECT_EQ(uses(), before);
    EXPECT_EQ(stats->score(), 0);
    while (board->IsBoardLocked() && CardsOf(stock).size() + 28 > 52) {
      Frame();
      int dealt = 0;
      for (auto& t : board->tableaus) dealt += static_cast<int>(CardsOf(t.Get()).size());
      if (dealt < 28) {
        EXPECT_TRUE(board->IsBoardLocked()) << dealt;
      }
    }
    Settle(1.0);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(CardsOf(board->tableaus[c].Get()).size(), static_cast<std::size_t>(c + 1)) << c;
    EXPECT_EQ(stock->CardCount(), 24);
    EXPECT_FALSE(board->IsBoardLocked());
    EXPECT_FALSE(queue->IsBusy());
    EXPECT_FALSE(hints->isInHintMode);
    EXPECT_EQ(saves->SaveCount(), 0);
    EXPECT_EQ(stats->score(), 0);
  }

  // Autocomplete from a full stock, once untouched, once with every tool pressed again and again
  // while it runs, and once started while a hint shows (the hint ends first): the same win and
  // moves, and the same score but for the hint's charge.
  enum class While { untouched, toolsPressed, hintShowing };
  std::vector<int> scores, moves;
  for (While w : {While::untouched, While::toolsPressed, While::hintShowing}) {
    SCOPED_TRACE(static_cast<int>(w));
    DealOrder(WinnableOrder());
    ExposeColumns();
    if (w == While::hintShowing) {
      hints->TryHint(true);
      Frames(10);
      ASSERT_TRUE(hints->isInHintMode);
    }
    const std::vector<int> before = uses();
    Autocomplete* ac = Autocomplete::instance.Get();
    ac->StartAutocomplete();
    int unlocked = 0;
    for (int i = 0; i < 64 * 120 && ac->IsRunning(); ++i) {
      if (w == While::toolsPressed && i % 40 == 20) pressAll();
      Frame();
      unlocked += ac->IsRunning() && !board->IsBoardLocked() ? 1 : 0;
    }
    EXPECT_EQ(unlocked, 0);
    EXPECT_TRUE(board->isGameWon);
    EXPECT_EQ(uses(), before);
    Settle(1.0);
    EXPECT_FALSE(queue->IsBusy());
    EXPECT_FALSE(hints->isInHintMode);
    EXPECT_FLOAT_EQ(hints->dimScreen->currentDim(), 0.0f);
    scores.push_back(stats->score() + (w == While::hintShowing ? 10 : 0));
    moves.push_back(stats->moves());
    board->PopWin->SetActive(false);
  }
  EXPECT_EQ(scores[1], scores[0]);
  EXPECT_EQ(moves[1], moves[0]);
  EXPECT_EQ(moves[2], moves[0]);
}

// A whole game from the deal to the win pop-up through the tools: taps on the stock and the
// waste, a hint, Magic, taps on the columns, then the autocomplete offer.
TEST_F(ToolPlayTest, AWholeGameIsWonThroughTheTools) {
  DealOrder(WinnableOrder());
  for (int i = 0; i < 24; ++i) {
    Tap(ScreenOf(stock), 0.7);
    Card* top = waste->LastCard();
    ASSERT_NE(top, nullptr);
    Tap(ScreenOf(top), 0.7);
    ASSERT_EQ(ParentOf(top), board->foundations[static_cast<int>(top->cardColor)]->GetTransform()) << top->Name();
  }
  HintManager::instance->TryHint(true);
  Settle(20.0);
  EXPECT_EQ(ToolsLimitUseMgr::Instance->hintUseTimesLeft, 9);
  board->Magic();  // a face-down 7
  Settle(0.8);
  EXPECT_EQ(ToolsLimitUseMgr::Instance->magicUseTimesLeft, 9);
  Autocomplete* ac = Autocomplete::instance.Get();
  for (int guard = 0; guard < 60 && !ac->IsShown(); ++guard) {
    bool tapped = false;
    for (int c = 6; c >= 0 && !tapped; --c) {
      Card* top = board->tableaus[c]->LastCard();
      if (!top) continue;
      Tap(ScreenOf(top), 0.8);
      tapped = true;
    }
  }
  ASSERT_TRUE(ac->IsShown());
  Tap(ScreenOf(ac), 0.1);
  Settle(60.0);
  EXPECT_TRUE(board->isGameWon);
  EXPECT_TRUE(board->PopWin->ActiveSelf());
  // The win pop-up ends the game: the tools open the new-game dialog; the game is in the records.
  EXPECT_FALSE(ToolsLimitUseMgr::Instance->IsGaming);
  auto now = [&](const char* row) {
    return board->PopWin->GetTransform()->Find(std::string("Root/List/") + row + "/NowData")->GetGameObject()->GetComponent<engine::ui::Text>()->GetText();
  };
  EXPECT_EQ(now("Score"), std::to_string(stats->score()));
  EXPECT_EQ(now("Moves"), std::to_string(stats->moves()));
  EXPECT_EQ(board->PopWin->GetTransform()->Find("Root/List/Moves/BestData")->GetGameObject()->GetComponent<engine::ui::Text>()->GetText(), "-");
  EXPECT_EQ(MatchStatistics::GetLeastMoves(), stats->moves());
  EXPECT_FALSE(ac->IsRunning());
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
  EXPECT_FALSE(board->IsBoardLocked());
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

}  // namespace
}  // namespace solitaire_test
