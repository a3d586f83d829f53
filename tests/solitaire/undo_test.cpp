// The undo of every move kind: the numbers, the stock's state and the cards come back.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "solitaire/hint_manager.h"
#include "solitaire/tools.h"
#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

using CC = Enums::CardColor;
using CV = Enums::CardValue;

struct Board {
  int score, moves, vegas, stockLimit;
  std::map<const Card*, std::pair<const engine::Transform*, int>> places;
  std::map<const Card*, bool> faces;
};

class UndoTest : public BoardTest {
 protected:
  Board Take() {
    Board b{stats->score(), stats->moves(), stats->vegasScore(), stock->stockLimit, {}, {}};
    for (auto& ref : board->cardsPool) {
      Card* c = ref->GetComponent<Card>();
      b.places[c] = {c->GetTransform()->Parent(), c->GetTransform()->GetSiblingIndex()};
      b.faces[c] = c->isReversed();
    }
    return b;
  }
  void ExpectSame(const Board& a, const Board& b, const char* what) {
    EXPECT_EQ(a.score, b.score) << what;
    EXPECT_EQ(a.moves, b.moves) << what;
    EXPECT_EQ(a.vegas, b.vegas) << what;
    EXPECT_EQ(a.stockLimit, b.stockLimit) << what;
    int misplaced = 0, turned = 0;
    for (auto& [card, place] : a.places) misplaced += b.places.at(card) != place ? 1 : 0;
    for (auto& [card, face] : a.faces) turned += b.faces.at(card) != face ? 1 : 0;
    EXPECT_EQ(misplaced, 0) << what;
    EXPECT_EQ(turned, 0) << what;
  }
  void Undo() {
    saves->TryUndo();
    Settle(1.0);
    EXPECT_FALSE(queue->IsBusy());
  }
};

TEST_F(UndoTest, EveryMoveKindIsUndone) {
  stats->isDraw3 = true;
  stats->scoreType = ScoreType::vegas;
  NewGameDealt();
  ASSERT_EQ(saves->SaveCount(), 0);

  // A draw of three.
  Board before = Take();
  Tap(ScreenOf(stock), 0.8);
  ASSERT_EQ(CardsOf(waste).size(), 3u);
  Undo();
  ExpectSame(before, Take(), "draw of three");
  for (Card* c : CardsOf(stock)) EXPECT_EQ(c->GetTransform()->LocalPosition(), CardsOf(stock)[0]->GetTransform()->LocalPosition());

  // Draw the whole stock, then a turn-back (its pass count comes back too).
  while (stock->CardCount() > 0) Tap(ScreenOf(stock), 0.8);
  before = Take();
  Tap(ScreenOf(stock), 1.5);
  ASSERT_EQ(CardsOf(waste).size(), 0u);
  Undo();
  ExpectSame(before, Take(), "turn-back");

  // A tap-to-move that uncovers and turns a column card, and a Magic move.
  Card* moved = nullptr;
  for (auto& t : board->tableaus) {
    for (Card* top : {t->LastCard()}) {
      if (!top || moved) continue;
      before = Take();
      if (board->TryAutoFitCard(top, false)) moved = top;
    }
  }
  // The shuffled deal may offer no tap-to-move; then the drag test below covers moves.
  if (moved) {
    Settle(1.0);
    Undo();
    ExpectSame(before, Take(), "tap-to-move");
  }
  before = Take();
  const int magic = ToolsLimitUseMgr::Instance->magicUseTimesLeft;
  board->Magic();
  Settle(1.0);
  // Without a face-down card Magic shows a hint, which may still be flying: let it end.
  HintManager* hints = HintManager::instance.Get();
  for (int i = 0; i < 64 * 10 && (queue->IsBusy() || (hints && hints->isInHintMode)); ++i) Frames(1);
  ASSERT_EQ(ToolsLimitUseMgr::Instance->magicUseTimesLeft, magic - 1);
  if (Take().places != before.places) {  // a face-down card was found (else a hint ran)
    Undo();
    ExpectSame(before, Take(), "Magic");  // the 20 points come back; the use does not
    EXPECT_EQ(ToolsLimitUseMgr::Instance->magicUseTimesLeft, magic - 1);
  }
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

TEST_F(UndoTest, ARunCarriedByDragComesBackWithTheTurnedCardFaceDown) {
  // A run of two onto another column, uncovering a face-down card.
  NewGameDealt();
  Card* top = board->tableaus[6]->LastCard();
  Card* red8 = nullptr;
  // Put a fitting pair at the top of column 3: an 8 on it, dragged with the 7 below it.
  Card* nine = PutOnTop(top->isRed() ? CC::clubs : CC::hearts, CV::Nine, board->tableaus[6].Get());
  (void)nine;
  Card* eight = PutOnTop(top->isRed() ? CC::diamonds : CC::spades, CV::Eight, board->tableaus[3].Get());
  red8 = eight;
  Card* seven = PutOnTop(top->isRed() ? CC::spades : CC::clubs, CV::Seven, board->tableaus[3].Get());
  board->tableaus[3]->RefreshZone();
  // Settle the test-made places as the undo's reference (as if they had been played).
  saves->RememberCardParameters();
  Board before = Take();
  const int below = CardsOf(board->tableaus[3].Get()).size() - 3;
  Card* under = CardsOf(board->tableaus[3].Get())[below];
  under->set_isReversed(true);  // the card the run uncovers is face down
  saves->RememberCardParameters();
  before = Take();
  engine::ui::CanvasUpdate::ForceUpdateCanvases();
  Drag(ScreenOf(red8) + engine::Vector2{0, 80}, ScreenOf(board->tableaus[6]->LastCard()) + engine::Vector2{0, -60}, 1.0);
  ASSERT_EQ(board->tableaus[6]->LastCard(), seven);
  EXPECT_FALSE(under->isReversed());
  Undo();
  ExpectSame(before, Take(), "carried run");
  EXPECT_TRUE(under->isReversed());
}

// A deal whose column tops make a chain (J spades on Q diamonds, 10 diamonds, 9 clubs, 8 hearts
// carrying 7 spades) and whose every move uncovers a face-down card.
std::vector<int> ChainOrder() {
  auto id = [](int suit, int value) { return suit * 13 + value - 1; };
  std::map<int, int> at = {{0, id(0, 13)},  {1, id(1, 4)},  {2, id(3, 11)},  {4, id(3, 6)},  {5, id(1, 10)},
                           {8, id(2, 2)},   {9, id(0, 9)},  {14, id(1, 12)}, {19, id(0, 3)}, {20, id(2, 8)},
                           {26, id(2, 5)},  {27, id(3, 7)}};
  std::vector<bool> used(52, false);
  for (auto& [pos, card] : at) used[static_cast<std::size_t>(card)] = true;
  std::vector<int> order(52);
  int next = 0;
  for (int pos = 0; pos < 52; ++pos) {
    if (at.count(pos)) {
      order[static_cast<std::size_t>(pos)] = at[pos];
      continue;
    }
    while (used[static_cast<std::size_t>(next)]) ++next;
    used[static_cast<std::size_t>(next)] = true;
    order[static_cast<std::size_t>(pos)] = next;
  }
  return order;
}

TEST_F(UndoTest, EachUndoRestoresTheBoardBeforeItsMoveAtAnyPace) {
  struct Move {
    CC suit;
    CV value;
    int column;  // where the card lies when the move starts
  };
  // J spades onto Q diamonds; 7 spades onto 8 hearts; 10 diamonds onto J spades; 9 clubs onto
  // 10 diamonds; 8 hearts, carrying 7 spades, onto 9 clubs.
  const std::vector<Move> moves = {{CC::spades, CV::Jack, 1},  {CC::spades, CV::Seven, 6}, {CC::diamonds, CV::Ten, 2},
                                   {CC::clubs, CV::Nine, 3},   {CC::hearts, CV::Eight, 5}};
  const int onto[] = {4, 5, 4, 4, 4};
  // The settled board after 0, 1, ... moves, taken at a person's pace.
  std::vector<Board> after;
  enum class Pace { person, tapsAtOnce, dragsAtOnce };
  for (Pace pace : {Pace::person, Pace::tapsAtOnce, Pace::dragsAtOnce}) {
    SCOPED_TRACE(static_cast<int>(pace));
    DealOrder(ChainOrder());
    ToolsLimitUseMgr::Instance->undoUseTimesLeft = 10;
    if (pace == Pace::person) after.push_back(Take());
    ExpectSame(after[0], Take(), "the deal");
    for (std::size_t i = 0; i < moves.size(); ++i) {
      Card* card = Find(Suit(static_cast<int>(moves[i].suit)), moves[i].value);
      ASSERT_EQ(card->GetTransform()->Parent(), board->tableaus[static_cast<std::size_t>(moves[i].column)]->GetTransform());
      // A card with cards on it is taken by its uncovered top edge.
      const bool covered = card->GetTransform()->GetSiblingIndex() + 1 < card->GetTransform()->Parent()->ChildCount();
      const engine::Vector2 at = ScreenOf(card) + engine::Vector2{0, covered ? 80.0f : 0.0f};
      Tableau* to = board->tableaus[static_cast<std::size_t>(onto[i])].Get();
      switch (pace) {
        case Pace::person:
          Drag(at, ScreenOf(to->LastCard()), 1.0);
          ASSERT_EQ(card->GetTransform()->Parent(), to->GetTransform());
          after.push_back(Take());
          break;
        case Pace::tapsAtOnce:
          engine::ui::InjectedPointers::Tap(at);
          Frame();
          break;
        case Pace::dragsAtOnce:
          // The next drag starts as soon as the card it goes onto has landed: the second one
          // while the first still flies and the card it uncovered still turns.
          Drag(at, ScreenOf(to->LastCard()), i == 0 || i + 1 == moves.size() ? 0.0 : 0.4);
          break;
      }
    }
    std::size_t k = moves.size();
    if (pace == Pace::dragsAtOnce) {
      saves->TryUndo();  // pressed while the last card is still in the air
      --k;
    }
    Settle(2.0);
    ExpectSame(after[k], Take(), "all moves made");
    while (k > 0) {
      Undo();
      --k;
      ExpectSame(after[k], Take(), ("undone back to move " + std::to_string(k)).c_str());
    }
    EXPECT_EQ(saves->SaveCount(), 0);
  }
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0u);
}

// A drag made while a Magic card still flies to its foundation: its undo leaves the Magic card
// there face up, and the next undo takes the Magic move back.
TEST_F(UndoTest, ADragMadeWhileAMagicCardFliesIsUndoneAlone) {
  DealOrder(ChainOrder());
  const Board dealt = Take();
  Card* ace = Find(CC::clubs, CV::Ace);  // face down at the bottom of the third column
  ASSERT_TRUE(ace->isReversed());
  board->Magic();
  Frame();
  ASSERT_EQ(ace->GetTransform()->Parent(), saves->undoHolder.Get());
  Card* jack = Find(CC::spades, CV::Jack);
  Drag(ScreenOf(jack), ScreenOf(board->tableaus[4]->LastCard()), 1.0);
  ASSERT_EQ(board->tableaus[4]->LastCard(), jack);
  ASSERT_NE(ace->GetTransform()->Parent()->GetGameObject()->GetComponent<Foundation>(), nullptr);
  Undo();
  EXPECT_EQ(board->tableaus[1]->LastCard(), jack);
  EXPECT_TRUE(CardsOf(board->tableaus[1].Get())[0]->isReversed());
  EXPECT_NE(ace->GetTransform()->Parent()->GetGameObject()->GetComponent<Foundation>(), nullptr);
  EXPECT_FALSE(ace->isReversed());
  Undo();
  ExpectSame(dealt, Take(), "Magic");  // the 20 points come back too
}

TEST_F(UndoTest, EmptyHistoryNoGameAndTheDeal) {
  ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get();
  // No game: the dialog, nothing spent.
  board->PopStartGame->SetActive(false);
  saves->TryUndo();
  EXPECT_TRUE(board->PopStartGame->ActiveSelf());
  EXPECT_EQ(tools->undoUseTimesLeft, 10);

  // During the deal: ignored and free, the deal ends whole (the last game's moves stay undone).
  NewGameDealt();
  Tap(ScreenOf(stock), 0.8);
  UIManager::ResetGameState();
  Settle(0.5);
  saves->TryUndo();
  Settle(2.0);
  EXPECT_EQ(tools->undoUseTimesLeft, 10);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(CardsOf(board->tableaus[c].Get()).size(), static_cast<std::size_t>(c + 1)) << c;
  EXPECT_EQ(stock->CardCount(), 24);
  EXPECT_FALSE(queue->IsBusy());

  // An empty history: a use is spent and nothing changes.
  Board before = Take();
  saves->TryUndo();
  Settle(0.5);
  EXPECT_EQ(tools->undoUseTimesLeft, 9);
  ExpectSame(before, Take(), "empty history");
  EXPECT_FALSE(queue->IsBusy());

  // Two undos in a row walk back two moves.
  Board first = Take();
  Tap(ScreenOf(stock), 0.8);
  Tap(ScreenOf(stock), 0.8);
  saves->TryUndo();
  saves->TryUndo();
  Settle(2.0);
  ExpectSame(first, Take(), "two undos");
}

TEST_F(UndoTest, ASnapshotCopyKeepsEveryPlaceButNotTheCardBelowNorExp) {
  NewGameDealt();
  Tap(ScreenOf(stock), 0.8);
  ASSERT_EQ(saves->SaveCount(), 1);
  SaveState s = saves->saveList.back();
  s.SetExp(7);
  s.SetScore(42);
  // A column card recorded at a stale place: the copy takes the fan place the column gives now.
  auto column = std::find_if(s.cardsInfo.begin(), s.cardsInfo.end(), [](const CardInfo& i) {
    return i.GetParent() && i.GetParent()->GetGameObject()->GetComponent<Tableau>() && i.GetChildOrder() > 0;
  });
  ASSERT_NE(column, s.cardsInfo.end());
  column->pos = {1, 2, 3};
  column->cardAbove = column->card;

  const SaveState copy = SaveState::CopyOf(s);
  EXPECT_EQ(copy.GetScore(), 42);
  EXPECT_EQ(copy.GetMoves(), s.GetMoves());
  EXPECT_EQ(copy.GetVegasScore(), s.GetVegasScore());
  EXPECT_EQ(copy.GetStockState(), s.GetStockState());
  EXPECT_EQ(copy.GetStockLimit(), s.GetStockLimit());
  EXPECT_EQ(copy.GetExp(), 0);
  ASSERT_EQ(copy.GetCardsInfo().size(), 52u);
  for (std::size_t i = 0; i < 52; ++i) {
    const CardInfo& a = s.GetCardsInfo()[i];
    const CardInfo& b = copy.GetCardsInfo()[i];
    EXPECT_EQ(b.GetCard(), a.GetCard()) << i;
    EXPECT_EQ(b.GetParent(), a.GetParent()) << i;
    EXPECT_EQ(b.GetChildOrder(), a.GetChildOrder()) << i;
    EXPECT_EQ(b.GetReversed(), a.GetReversed()) << i;
    EXPECT_EQ(b.GetCardAbove(), nullptr) << i;
    EXPECT_EQ(b.GetPos(), a.GetPos()) << i;
  }
  const CardInfo& moved = copy.GetCardsInfo()[static_cast<std::size_t>(column - s.cardsInfo.begin())];
  EXPECT_EQ(moved.pos, column->GetPos());
  EXPECT_NE(moved.pos, (engine::Vector3{1, 2, 3}));
}

}  // namespace
}  // namespace solitaire_test
