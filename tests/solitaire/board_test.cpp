// The pool, the shuffle and the deal, the piles' rules and scores, the waste fan and the stock.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

using engine::Vector3;

TEST_F(BoardTest, ThePoolHoldsTheDeckInSuitOrder) {
  ASSERT_EQ(board->cardsPool.size(), 52u);
  EXPECT_EQ(board->cardsPool.front()->Name(), "clubs_Ace");
  EXPECT_EQ(board->cardsPool[13]->Name(), "diamonds_Ace");
  EXPECT_EQ(board->cardsPool.back()->Name(), "spades_King");
  EXPECT_EQ(stock->GetTransform()->GetChild(0)->GetGameObject()->Name(), "clubs_Ace");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(board->tableaus[i]->Name(), "Tableau" + std::to_string(i));
  Card* queen = Find(Enums::CardColor::hearts, Enums::CardValue::Queen);
  EXPECT_TRUE(queen->isRed());
  EXPECT_EQ(queen->cardFrontSprite->Name(), "hearts_Queen");
  EXPECT_EQ(queen->cardImage->GetSprite(), queen->cardBackSprite.Get());
}

// A seeded run deals what another run with that seed deals (the app's --seed); another seed deals
// otherwise. (The generator stays seeded for the tests after this one.)
TEST_F(BoardTest, ASeedRepeatsTheShuffle) {
  const std::vector<engine::Ref<engine::GameObject>> suit_order = board->cardsPool;
  auto shuffled = [&](std::uint32_t seed) {
    board->cardsPool = suit_order;
    Randomizer::Seed(seed);
    board->ShuffleCards();
    std::vector<std::string> order;
    for (auto& c : board->cardsPool) order.push_back(c->Name());
    return order;
  };
  const std::vector<std::string> first = shuffled(41);
  EXPECT_EQ(shuffled(41), first);
  EXPECT_NE(shuffled(42), first);
}

TEST_F(BoardTest, TheShuffleMovesEveryCardAndTheDealIsPlayable) {
  // One pass leaves no card where it was (a single cycle).
  std::vector<engine::GameObject*> before;
  for (auto& c : board->cardsPool) before.push_back(c.Get());
  board->ShufflePass();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(board->cardsPool[i].Get(), before[i]) << i;
  board->ShuffleCards();
  EXPECT_TRUE(board->IsPlayable());

  // All Aces face down and nothing that fits onto a face-up card: refused. Face up lie black
  // Kings, Queens, Jacks and a Ten; the red cards that would fit on them lie face down too.
  std::vector<int> face_up(Constants::availableCardsIndexes.begin(), Constants::availableCardsIndexes.end());
  std::vector<int> ids(52, -1);
  std::vector<int> up = {12, 51, 11, 50, 10, 49, 9};
  for (int i = 0; i < 7; ++i) ids[face_up[i]] = up[i];
  std::vector<int> rest;
  for (int id = 0; id < 52; ++id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) rest.push_back(id);
  }
  std::stable_partition(rest.begin(), rest.end(), [](int id) {
    int v = id % 13 + 1, suit = id / 13;
    return v == 1 || ((suit == 1 || suit == 2) && v >= 9 && v <= 12);
  });
  std::size_t r = 0;
  for (int p = 0; p < 52; ++p) {
    if (ids[p] < 0) ids[p] = rest[r++];
  }
  std::vector<engine::Ref<engine::GameObject>> pool(52);
  for (auto& ref : board->cardsPool) {
    int id = ref->GetComponent<Card>()->cardID;
    pool[std::find(ids.begin(), ids.end(), id) - ids.begin()] = ref;
  }
  board->cardsPool = pool;
  EXPECT_FALSE(board->IsPlayable());
  std::swap(board->cardsPool[1], board->cardsPool[28]);  // an Ace into the stock
  EXPECT_TRUE(board->IsPlayable());
  std::swap(board->cardsPool[1], board->cardsPool[28]);
  std::swap(board->cardsPool[3], board->cardsPool[0]);  // an Ace face up
  EXPECT_TRUE(board->IsPlayable());
}

TEST_F(BoardTest, TheDealFillsTheColumnsAndLeavesTheStock) {
  std::vector<int> ids(52);
  std::iota(ids.begin(), ids.end(), 0);
  UIManager::ResetGameState();
  EXPECT_TRUE(board->IsBoardLocked());
  EXPECT_FALSE(queue->IsBusy());  // the queue is reset after the broadcast
  Settle(1.5);
  EXPECT_TRUE(board->IsBoardLocked());  // the last card is still flying
  Settle(0.5);
  EXPECT_FALSE(board->IsBoardLocked());
  for (int c = 0; c < 7; ++c) {
    std::vector<Card*> cards = CardsOf(board->tableaus[c].Get());
    ASSERT_EQ(cards.size(), static_cast<std::size_t>(c + 1)) << c;
    for (int r = 0; r <= c; ++r) {
      EXPECT_EQ(cards[r]->isReversed(), r < c) << c << "/" << r;
      EXPECT_EQ(cards[r]->GetGameObject(), board->cardsPool[c * (c + 1) / 2 + r].Get());
      // Each row lies one column step (59 at scale 1) below the one before.
      EXPECT_NEAR(cards[r]->GetTransform()->LocalPosition().y, -59.0f * r, 0.01f);
    }
  }
  EXPECT_EQ(stock->CardCount(), 24);
  EXPECT_EQ(stock->GetTransform()->GetChild(0)->GetGameObject(), board->cardsPool[28].Get());
  EXPECT_EQ(stock->stockCardNumText->GetText(), "24");
  EXPECT_EQ(saves->SaveCount(), 0);
}

TEST_F(BoardTest, ANewGameDuringTheDealDealsAgainFromTheStart) {
  UIManager::ResetGameState();
  Settle(0.6);
  board->isReplay = true;  // the same order again
  UIManager::ResetGameState();
  Settle(2.0);
  int on_columns = 0;
  for (auto& t : board->tableaus) on_columns += static_cast<int>(CardsOf(t.Get()).size());
  EXPECT_EQ(on_columns, 28);
  EXPECT_EQ(stock->CardCount(), 24);
  EXPECT_FALSE(board->IsBoardLocked());
  for (auto& ref : board->cardsPool) {
    engine::Transform* parent = ref->GetTransform()->Parent();
    EXPECT_TRUE(parent->GetGameObject()->GetComponent<Tableau>() || parent == stock->GetTransform()) << ref->Name();
    EXPECT_EQ(ref->GetTransform()->LocalScale(), (Vector3{1, 1, 1}));
  }
}

TEST_F(BoardTest, ReplayDealsThePreviousOrderAgain) {
  NewGameDealt();
  std::vector<engine::GameObject*> first;
  for (auto& r : board->cardsPool) first.push_back(r.Get());
  board->Replay();
  Settle(2.0);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(board->cardsPool[i].Get(), first[i]);
  board->NewGame();
  EXPECT_FALSE(board->isReplay);
}

// A card placed on a pile by hand, as if it had settled there.
void Place(Card* card, engine::Component* pile, bool face_up = true) {
  card->GetTransform()->SetParent(pile->GetTransform(), false);
  card->set_isReversed(!face_up);
}

TEST_F(BoardTest, PilesAcceptByTheirRulesAndScoreEveryKindOfMove) {
  NewGameDealt();
  // Empty piles to work on: the columns and foundations are cleared into the stock.
  auto clear = [&](engine::Component* pile) {
    for (Card* c : CardsOf(pile)) c->GetTransform()->SetParent(stock->GetTransform(), false);
  };
  for (auto& t : board->tableaus) clear(t.Get());
  Tableau* col = board->tableaus[0].Get();
  Foundation* f0 = board->foundations[0].Get();
  Foundation* f1 = board->foundations[1].Get();
  using CC = Enums::CardColor;
  using CV = Enums::CardValue;
  struct Case {
    const char* what;
    CC suit;
    CV value;
    engine::Component* from;  // the pile it was taken from
    engine::Component* to;
    engine::Component* holding;  // what the target holds: a card of (hsuit, hvalue), or none
    CC hsuit;
    CV hvalue;
    bool accepted;
    int score, vegas, moves;
  };
  std::vector<Case> cases = {
      {"waste Ace to empty foundation", CC::hearts, CV::Ace, waste, f0, nullptr, CC::None, CV::Ace, true, 15, 5, 1},
      {"column Two on its Ace", CC::hearts, CV::Two, col, f0, f0, CC::hearts, CV::Ace, true, 10, 5, 1},
      {"foundation Ace to empty foundation", CC::clubs, CV::Ace, f0, f1, nullptr, CC::None, CV::Ace, true, 0, 5, 1},
      {"Two of another suit on a foundation", CC::clubs, CV::Two, col, f0, f0, CC::hearts, CV::Ace, false, 0, 0, 0},
      {"Two on an empty foundation", CC::clubs, CV::Two, col, f1, nullptr, CC::None, CV::Ace, false, 0, 0, 0},
      {"waste card to column", CC::hearts, CV::Six, waste, col, col, CC::spades, CV::Seven, true, 5, 0, 1},
      {"foundation card to column", CC::hearts, CV::Six, f0, col, col, CC::spades, CV::Seven, true, -15, -5, 1},
      {"column to column", CC::hearts, CV::Six, board->tableaus[1].Get(), col, col, CC::clubs, CV::Seven, true, 0, 0, 1},
      {"red on red", CC::hearts, CV::Six, waste, col, col, CC::diamonds, CV::Seven, false, 0, 0, 0},
      {"one too low", CC::hearts, CV::Six, waste, col, col, CC::spades, CV::Five, false, 0, 0, 0},
      {"King on an empty column", CC::spades, CV::King, waste, col, nullptr, CC::None, CV::Ace, true, 5, 0, 1},
      {"Queen on an empty column", CC::hearts, CV::Queen, waste, col, nullptr, CC::None, CV::Ace, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear(col);
    clear(f0);
    clear(f1);
    Card* card = Find(c.suit, c.value);
    if (c.holding) Place(Find(c.hsuit, c.hvalue), c.holding);
    card->GetTransform()->SetParent(stock->GetTransform(), false);
    card->previousParent = engine::Ref<engine::Transform>(c.from->GetTransform());
    card->parentToReturnTo = card->previousParent;
    stats->ResetState();
    int score = stats->score(), vegas = stats->vegasScore(), moves = stats->moves();
    dynamic_cast<DropZone*>(c.to)->OnDrop(card);
    EXPECT_EQ(card->parentToReturnTo == engine::Ref<engine::Transform>(c.to->GetTransform()), c.accepted);
    EXPECT_EQ(stats->score() - score, c.score);
    EXPECT_EQ(stats->vegasScore() - vegas, c.vegas);
    EXPECT_EQ(stats->moves() - moves, c.moves);
  }
  // A run is refused by a foundation even when its lead fits, and its first carried card is named.
  clear(f0);
  Card* ace = Find(CC::spades, CV::Ace);
  Card* carried = Find(CC::spades, CV::Two);
  ace->GetTransform()->SetParent(stock->GetTransform(), false);
  carried->GetTransform()->SetParent(ace->GetTransform(), false);
  ace->parentToReturnTo = engine::Ref<engine::Transform>(col->GetTransform());
  f0->OnDrop(ace);
  EXPECT_NE(ace->parentToReturnTo.Get(), f0->GetTransform());
  EXPECT_TRUE(log_.Contains("spades_Two"));
  // No card at all.
  f0->OnDrop(static_cast<Card*>(nullptr));
  EXPECT_TRUE(log_.Contains("There is no Card component in dropped object"));
}

TEST_F(BoardTest, TheWasteFansItsTopCardsAndOnlyTheTopCanBeTouched) {
  NewGameDealt();
  for (int i = 0; i < 4; ++i) {
    Tap(ScreenOf(stock), 0.7);
  }
  std::vector<Card*> cards = CardsOf(waste);
  ASSERT_EQ(cards.size(), 4u);
  std::vector<float> xs;
  for (Card* c : cards) xs.push_back(c->GetTransform()->LocalPosition().x);
  EXPECT_EQ(xs, (std::vector<float>{-100, -100, -50, 0}));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cards[i]->canvasGroup->BlocksRaycasts(), i == 3) << i;
    EXPECT_FALSE(cards[i]->isReversed());
  }
  EXPECT_EQ(stats->moves(), 4);
  EXPECT_EQ(stock->stockCardNumText->GetText(), "20");
  EXPECT_EQ(saves->SaveCount(), 4);
}

TEST_F(BoardTest, DrawOneAndThreeAndTheTurnBackInBothScorings) {
  struct Case {
    bool draw3;
    ScoreType scoring;
    int allowed_turn_backs;  // before one is refused (-1: never refused)
  };
  for (Case c : {Case{false, ScoreType::normal, -1}, Case{false, ScoreType::vegas, 0}, Case{true, ScoreType::vegas, 2},
                 Case{true, ScoreType::normal, -1}}) {
    SCOPED_TRACE(std::to_string(c.draw3) + " " + stats->GetStringScoreType());
    stats->isDraw3 = c.draw3;
    stats->ChangeScoringType(c.scoring);
    NewGameDealt();
    EXPECT_EQ(stock->stockLimit, c.draw3 ? 3 : 1);
    std::vector<engine::GameObject*> first_pass;
    int taps = c.draw3 ? 8 : 24;
    for (int i = 0; i < taps; ++i) {
      Tap(ScreenOf(stock), 0.7);
      EXPECT_FALSE(queue->IsBusy());
    }
    EXPECT_EQ(stock->CardCount(), 0);
    for (Card* card : CardsOf(waste)) first_pass.push_back(card->GetGameObject());
    EXPECT_FALSE(stock->stockState());
    int turn_backs = c.allowed_turn_backs < 0 ? 2 : c.allowed_turn_backs;
    for (int pass = 0; pass < turn_backs; ++pass) {
      int score = stats->score(), moves = stats->moves(), saved = saves->SaveCount();
      Tap(ScreenOf(stock), 0.7);  // the turn-back
      ASSERT_EQ(stock->CardCount(), 24);
      EXPECT_EQ(stats->score() - score, -10);
      EXPECT_EQ(stats->moves(), moves);
      EXPECT_EQ(saves->SaveCount(), saved + 1);
      EXPECT_TRUE(stock->GetComponentInChildren<Card>()->isReversed());
      // The next pass draws in the order of the one before.
      Tap(ScreenOf(stock), 0.7);
      EXPECT_EQ(CardsOf(waste).front()->GetGameObject(), first_pass.front());
      for (int i = 1; i < taps; ++i) Tap(ScreenOf(stock), 0.7);
      std::vector<engine::GameObject*> again;
      for (Card* card : CardsOf(waste)) again.push_back(card->GetGameObject());
      EXPECT_EQ(again, first_pass);
    }
    if (c.allowed_turn_backs >= 0) {
      EXPECT_FALSE(stock->refreshImage->ActiveSelf());  // the icon no longer invites it
      int score = stats->score(), moves = stats->moves(), saved = saves->SaveCount();
      Tap(ScreenOf(stock), 0.7);  // refused
      EXPECT_EQ(stock->CardCount(), 0);
      EXPECT_EQ(stats->score(), score);
      EXPECT_EQ(stats->moves(), moves);
      EXPECT_EQ(saves->SaveCount(), saved);
      EXPECT_FALSE(queue->IsBusy());
    } else {
      EXPECT_TRUE(stock->refreshImage->ActiveSelf());
    }
  }
}

TEST_F(BoardTest, ADrawWaitsForItsReportsAndTheQueueHoldsTapsMeanwhile) {
  stats->isDraw3 = true;
  NewGameDealt();
  Tap(ScreenOf(stock), 0);  // the draw starts
  EXPECT_TRUE(queue->IsBusy());
  EXPECT_EQ(queue->GetFirstActionName(), "GetCard");
  EXPECT_FLOAT_EQ(stock->noOfAnimations, 7);  // 1 + 2 x 3 reports
  Frames(10);  // the drawn cards have left the stock (a card in flight takes the taps on it)
  engine::ui::InjectedPointers::Tap(ScreenOf(stock));
  Frame();
  EXPECT_TRUE(queue->IsBusy());
  EXPECT_EQ(queue->actionQueue.size(), 1u);
  Settle(1.0);
  EXPECT_EQ(CardsOf(waste).size(), 6u);
  EXPECT_FALSE(queue->IsBusy());
}

TEST_F(BoardTest, ANewGameDuringATurnBackLeavesTheNewStockInItsOrder) {
  NewGameDealt();
  for (int i = 0; i < 24; ++i) Tap(ScreenOf(stock), 0.7);
  Tap(ScreenOf(stock), 0.05);  // the turn-back is under way
  ASSERT_TRUE(stock->sortStock);
  NewGameDealt();  // a new shuffle
  EXPECT_FALSE(queue->IsBusy());
  Tap(ScreenOf(stock), 0.7);
  std::vector<engine::GameObject*> expected, actual;
  for (int p = 29; p < 52; ++p) expected.push_back(board->cardsPool[p].Get());
  for (Card* c : CardsOf(stock)) actual.push_back(c->GetGameObject());
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(CardsOf(waste).size(), 1u);
}

TEST_F(BoardTest, FoundationsSortByTheirCardsWithAStrictOrder) {
  NewGameDealt();
  std::vector<Foundation*> list;
  for (auto& f : board->foundations) list.push_back(f.Get());
  Place(Find(Enums::CardColor::clubs, Enums::CardValue::Ace), list[0]);
  Place(Find(Enums::CardColor::clubs, Enums::CardValue::Two), list[0]);
  Place(Find(Enums::CardColor::hearts, Enums::CardValue::Ace), list[2]);
  std::vector<Foundation*> sorted = list;
  BoardManager::SortFoundationsByCards(sorted);
  EXPECT_EQ(sorted, (std::vector<Foundation*>{list[1], list[3], list[2], list[0]}));  // equal ones keep order
}

}  // namespace
}  // namespace solitaire_test
