// The tool allowances, the canvas fit and hints.

#include <algorithm>
#include <tuple>

#include "engine/core/player_prefs.h"
#include "foundation/timer_manager_k.h"
#include "solitaire/hint_manager.h"
#include "solitaire/tools.h"
#include "tests/solitaire/solitaire_fixture.h"

using engine::PlayerPrefs;
using namespace solitaire_test;

namespace {

class ToolsTest : public BoardTest {
 protected:
  ToolsTest() {
    tools = ToolsLimitUseMgr::Instance.Get();
    hints = HintManager::instance.Get();
  }

  // Empties a dealt column by moving its cards to the bottom of the waste.
  void EmptyColumn(int column) {
    for (Card* c : CardsOf(board->tableaus[column].Get())) {
      c->GetTransform()->SetParent(waste->GetTransform(), true);
      c->GetTransform()->SetAsFirstSibling();
    }
  }
  // The destinations of the last search's moves of one card.
  std::vector<engine::Transform*> MovesOf(Card* card) {
    std::vector<engine::Transform*> out;
    for (auto& m : hints->hintMoves) {
      if (m.card.Get() == card) out.push_back(m.destParent.Get());
    }
    return out;
  }

  ToolsLimitUseMgr* tools = nullptr;
  HintManager* hints = nullptr;
};

TEST_F(ToolsTest, AllowancesAreCountedStoredAndRefilled) {
  ASSERT_TRUE(tools);
  EXPECT_EQ(tools->MagicUseTimes->GetText(), "10");
  EXPECT_EQ(tools->HintUseTimes->GetText(), "10");
  EXPECT_EQ(tools->UndoUseTimes->GetText(), "10");

  // No game: the dialog opens and nothing is spent.
  board->PopStartGame->SetActive(false);
  EXPECT_FALSE(tools->TrySpend(ToolType::Undo, true));
  EXPECT_TRUE(board->PopStartGame->ActiveSelf());
  EXPECT_EQ(tools->undoUseTimesLeft, 10);

  NewGameDealt();
  EXPECT_TRUE(tools->IsGaming);
  tools->AddUndoUseTimes(-9);
  EXPECT_TRUE(tools->TrySpend(ToolType::Undo, true));
  EXPECT_EQ(tools->UndoUseTimes->GetText(), "0");
  EXPECT_EQ(PlayerPrefs::GetInt("undoUseTimesLeft"), 0);
  // With none left the press refills in full and does not act.
  EXPECT_FALSE(tools->TrySpend(ToolType::Undo, true));
  EXPECT_EQ(tools->UndoUseTimes->GetText(), "3");
  EXPECT_EQ(PlayerPrefs::GetInt("undoUseTimesLeft"), 3);
  EXPECT_TRUE(tools->TrySpend(ToolType::Undo, true));
  EXPECT_EQ(tools->undoUseTimesLeft, 2);
  // An uncounted use (Magic asking for a hint) spends nothing.
  EXPECT_TRUE(tools->TrySpend(ToolType::Hint, false));
  EXPECT_EQ(tools->hintUseTimesLeft, 10);

  // No-ads mode: a new game with the badges hidden and nothing counted.
  tools->CurRewardToolType = ToolType::NoAds;
  tools->GetRewardAd();
  Settle(2.0);
  EXPECT_TRUE(tools->NoAds);
  EXPECT_FALSE(tools->MagicUseTimes->GetTransform()->Parent()->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(tools->TrySpend(ToolType::Magic, true));
  EXPECT_EQ(tools->magicUseTimesLeft, 10);
  // The new-game dialog turns counting on again.
  tools->NoAds = false;
  NewGameDealt();
  EXPECT_TRUE(tools->MagicUseTimes->GetTransform()->Parent()->GetGameObject()->ActiveSelf());
}

TEST_F(ToolsTest, TheGameSetsUpItsTimerServiceAndKeepsItsQueue) {
  // The allowance component sets the game's timer service running (before, a start gives id 0).
  TimerManager_K* timers = TimerManager_K::Instance();
  ASSERT_TRUE(timers);
  EXPECT_NE(timers->StartTimer(1.0f, [] {}), 0u);
  ASSERT_TRUE(UIManager::instance);
  EXPECT_EQ(UIManager::instance->animationQueueController.Get(), queue);
}

TEST_F(ToolsTest, StoredAllowancesAreReadOnTheFirstFrame) {
  PlayerPrefs::SetInt("hintUseTimesLeft", 4);
  tools->Start();
  EXPECT_EQ(tools->hintUseTimesLeft, 4);
  EXPECT_EQ(tools->HintUseTimes->GetText(), "4");
}

TEST(CanvasFit, MatchFollowsTheAspectRatio) {
  struct Case {
    float ratio, match;
  } cases[] = {{0.4f, 0.455f}, {0.4499f, 0.455f}, {0.45f, 0.48f}, {0.5f, 0.48f}, {0.5625f, 0.5f}, {0.75f, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(UIManager::MatchForAspect(c.ratio), c.match) << c.ratio;
}

TEST_F(ToolsTest, ResetGameStateDropsWaitingActions) {
  NewGameDealt();
  int ran = 0;
  queue->SetAnimationStatus(AnimationStatus::inProgress);
  queue->AddActionToQueue("GetCard", engine::Action([&ran] { ++ran; }));
  UIManager::ResetGameState();
  EXPECT_FALSE(queue->IsBusy());
  EXPECT_TRUE(queue->actionQueue.empty());
  Settle(2.0);
  EXPECT_EQ(ran, 0);
}

TEST_F(ToolsTest, HintDestinations) {
  NewGameDealt();
  using V = Enums::CardValue;
  // An Ace on the waste with four empty foundations: one move to each.
  Card* ace = PutOnWaste(Suit(2), V::Ace);
  ASSERT_TRUE(hints->SearchForPossibilitiesOfMove(false));
  auto aceMoves = MovesOf(ace);  // the foundations come first, then a red-on-black 2 if one lies on top
  aceMoves.resize(std::min<std::size_t>(aceMoves.size(), 4));
  for (std::size_t i = 4; i < MovesOf(ace).size(); ++i) EXPECT_EQ(MovesOf(ace)[i]->GetGameObject()->GetComponent<Card>()->cardValue, V::Two);
  ASSERT_EQ(aceMoves.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(aceMoves[i], board->foundations[i]->GetTransform());

  // A black 6 on the waste with the two red 7s on two columns: two moves, onto each 7, placed
  // where a card lying on the 7 sits.
  Card* seven1 = PutOnTop(Suit(1), V::Seven, board->tableaus[2].Get());
  Card* seven2 = PutOnTop(Suit(2), V::Seven, board->tableaus[4].Get());
  Card* six = PutOnWaste(Suit(3), V::Six);
  hints->SearchForPossibilitiesOfMove(false);
  EXPECT_EQ(MovesOf(six), (std::vector<engine::Transform*>{seven1->GetTransform(), seven2->GetTransform()}));
  EXPECT_TRUE(MovesOf(ace).empty()) << "only the waste's top card is a candidate";
  for (auto& m : hints->hintMoves) {
    if (m.card.Get() == six) { EXPECT_FLOAT_EQ(m.offset.y, -(194.0f - 135.0f)); }
  }

  // The card that lay on a 7 before its last move is not hinted back there.
  six->lastGoodParametres.lastCardAbove = engine::Ref<Card>(seven1);
  hints->SearchForPossibilitiesOfMove(false);
  EXPECT_EQ(MovesOf(six), (std::vector<engine::Transform*>{seven2->GetTransform()}));

  // Kings and empty columns: a King on top of other cards goes to each empty column; a King at
  // the bottom of a column never does; the end-of-move check counts a waste King.
  EmptyColumn(0);
  EmptyColumn(1);
  Card* kingAlone = PutOnTop(Suit(0), V::King, board->tableaus[0].Get());
  Card* kingOnTop = PutOnTop(Suit(3), V::King, board->tableaus[6].Get());
  hints->SearchForPossibilitiesOfMove(false);
  EXPECT_TRUE(MovesOf(kingAlone).empty());
  EXPECT_EQ(MovesOf(kingOnTop), (std::vector<engine::Transform*>{board->tableaus[1]->GetTransform()}));
  Card* kingWaste = PutOnWaste(Suit(1), V::King);
  hints->SearchForPossibilitiesOfMove(true);
  EXPECT_EQ(MovesOf(kingWaste), (std::vector<engine::Transform*>{board->tableaus[1]->GetTransform()}));
}

// A search reuses the last search's list: what it leaves is what a search into an empty list finds,
// whether the last list was longer, shorter or held a stock hint without a card.
TEST_F(ToolsTest, HintSearchReplacesTheLastMoves) {
  NewGameDealt();
  using Move = std::tuple<Card*, engine::Transform*, float, bool, engine::Transform*>;
  auto snapshot = [&] {
    std::vector<Move> out;
    for (auto& m : hints->hintMoves) out.emplace_back(m.card.Get(), m.destParent.Get(), m.offset.y, m.parentCardsBelow, m.customHintElement.Get());
    return out;
  };
  auto fresh = [&](bool all) {
    hints->hintMoves.clear();
    hints->SearchForPossibilitiesOfMove(all);
    return snapshot();
  };
  PutOnWaste(Suit(2), Enums::CardValue::Ace);
  Find(Suit(3), Enums::CardValue::Ace)->GetTransform()->SetParent(stock->GetTransform(), true);  // four more with the stock
  const std::vector<Move> all = fresh(true), top = fresh(false);
  ASSERT_FALSE(top.empty());
  ASSERT_GT(all.size(), top.size());

  hints->SearchForPossibilitiesOfMove(true);
  hints->SearchForPossibilitiesOfMove(false);  // from the longer list
  EXPECT_EQ(snapshot(), top);
  hints->SearchForPossibilitiesOfMove(true);  // from the shorter one
  EXPECT_EQ(snapshot(), all);

  hints->hintMoves.clear();
  hints->hintMoves.push_back({{}, {}, {}, false, engine::Ref<engine::Transform>(stock->GetTransform())});
  hints->hintMoves.push_back({engine::Ref<Card>(Find(Suit(0), Enums::CardValue::King)), {1, 2, 3}, {}, true, {}});
  hints->SearchForPossibilitiesOfMove(false);
  EXPECT_EQ(snapshot(), top);
}

TEST_F(ToolsTest, HintSmallChecks) {
  NewGameDealt();
  using V = Enums::CardValue;
  EXPECT_TRUE(HintManager::CardHasNextValue(Find(Suit(0), V::Eight), Find(Suit(1), V::Seven)));
  EXPECT_FALSE(HintManager::CardHasNextValue(Find(Suit(0), V::Seven), Find(Suit(1), V::Eight)));
  EXPECT_FLOAT_EQ(HintManager::CalculateCardsOffset(194), 59.0f);
  // Same suit, not same red or black.
  EXPECT_TRUE(HintManager::CardsAreInTheSameColor(Find(Suit(1), V::Two), Find(Suit(1), V::King)));
  EXPECT_FALSE(HintManager::CardsAreInTheSameColor(Find(Suit(1), V::Two), Find(Suit(2), V::Two)));
  EXPECT_FALSE(HintManager::CardsAreInTheSameColor(Find(Suit(1), V::Two), nullptr));
}

TEST_F(ToolsTest, HintIsChargedShownAndEnds) {
  // No game: the dialog, nothing charged.
  board->PopStartGame->SetActive(false);
  hints->TryHint(true);
  EXPECT_TRUE(board->PopStartGame->ActiveSelf());
  EXPECT_EQ(tools->hintUseTimesLeft, 10);

  NewGameDealt();
  std::vector<std::size_t> counts;
  for (auto& t : board->tableaus) counts.push_back(CardsOf(t.Get()).size());
  const int score = stats->score();
  hints->TryHint(true);
  EXPECT_EQ(tools->hintUseTimesLeft, 9);
  EXPECT_EQ(stats->score(), score - 10);
  Frame();
  EXPECT_TRUE(hints->isInHintMode);
  EXPECT_TRUE(board->IsBoardLocked());
  EXPECT_TRUE(queue->IsBusy());
  Settle(30.0);
  EXPECT_FALSE(hints->isInHintMode);
  EXPECT_FALSE(board->IsBoardLocked());
  EXPECT_FALSE(queue->IsBusy());
  for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(CardsOf(board->tableaus[i].Get()).size(), counts[i]) << i;
  // Mend: the hint's finish callback does not stay on the card for its later moves.
  for (auto& ref : board->cardsPool) EXPECT_FALSE(static_cast<bool>(ref->GetComponent<Card>()->OnAnimationFinishCB));
  // Asked by Magic: no use spent, the points are.
  hints->TryHint(false);
  EXPECT_EQ(tools->hintUseTimesLeft, 9);
  EXPECT_EQ(stats->score(), score - 20);
  Settle(30.0);
}

TEST_F(ToolsTest, APressEndsTheHintAfterTheMoveInFlight) {
  // The primary pointer as the platform reports it, on the dimmed board (not on a button): a mouse
  // press, and a touch (which the engine does not turn into a mouse press).
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "mouse");
    NewGameDealt();
    // An Ace on the waste: at least four moves to show, about 0.83 s each.
    Card* ace = PutOnWaste(Suit(2), Enums::CardValue::Ace);
    hints->TryHint(true);
    Frame();
    ASSERT_TRUE(hints->isInHintMode);
    ASSERT_GE(hints->hintMoves.size(), 3u);
    EXPECT_EQ(ace->GetTransform()->Parent(), hints->undoHolder.Get());
    Settle(0.1);
    const engine::Vector2 at{540, 960};
    if (touch) {
      engine::Input::PostTouch(0, engine::TouchPhase::Began, at);
    } else {
      engine::Input::PostMouseButton(0, true, at);
    }
    Frame();
    if (touch) {
      engine::Input::PostTouch(0, engine::TouchPhase::Ended, at);
    } else {
      engine::Input::PostMouseButton(0, false, at);
    }
    EXPECT_FALSE(hints->isInHintMode);
    EXPECT_TRUE(queue->IsBusy());  // the card in flight completes its move
    Settle(1.2);
    EXPECT_FALSE(queue->IsBusy());
    EXPECT_FALSE(board->IsBoardLocked());
    EXPECT_EQ(ace->GetTransform()->Parent(), waste->GetTransform());
    EXPECT_FLOAT_EQ(hints->dimScreen->currentDim(), 0.0f);
    EXPECT_FALSE(hints->dimScreen->cg->BlocksRaycasts());
  }
}

TEST_F(ToolsTest, HintWithNothingToShowUnlocksAtOnce) {
  NewGameDealt();
  // Stock and waste empty, no column move: everything on the foundations but the top cards.
  for (Card* c : CardsOf(stock)) {
    c->GetTransform()->SetParent(board->foundations[0]->GetTransform(), true);
  }
  for (auto& t : board->tableaus) {
    for (Card* c : CardsOf(t.Get())) c->GetTransform()->SetParent(board->foundations[1]->GetTransform(), true);
  }
  const int score = stats->score();
  hints->TryHint(true);
  Frame();
  EXPECT_FALSE(hints->isInHintMode);
  EXPECT_FALSE(board->IsBoardLocked());
  EXPECT_FALSE(queue->IsBusy());
  EXPECT_EQ(stats->score(), score - 10);
}

}  // namespace
