// The table: the deal and the opening card, card effects and the direction, the call and its
// penalty, the turn timer, the best card and colour, the ranking and gold, and the computer seats.
#include <algorithm>
#include <map>

#include "engine/anim/animator.h"
#include "engine/anim/particle_system.h"
#include "engine/core/player_prefs.h"
#include "engine/core/random.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/tresk/tresk_fixture.h"

namespace tresk_test {
namespace {

using tresk::ExtantionMethods;

// Fixture for the tests that need a known position. UserTurn builds the hands, the top card and
// the turn itself, so a test does not depend on how the deck was shuffled or dealt.
class TableTest : public TreskTest {
 protected:
  // A laid-out position: every hand emptied, each computer seat holding three yellow cards that
  // match nothing below, the top card red five, and the user's turn with `user` in hand.
  void UserTurn(std::initializer_list<Card*> user, int seat = 0) {
    Freeze();
    ClearHands();
    for (int i = 1; i < Table()->SeatCount(); ++i) {
      // The offset gives each computer seat its own yellow cards, so no card is asked for twice:
      // seat 1 takes raw values 0 to 2, seat 2 takes 3 to 5 and seat 3 takes 6 to 8.
      int v = 3 * (i - 1);
      Give(Seat(i), {Take(CardType::Yellow, static_cast<CardValue>(v)), Take(CardType::Yellow, static_cast<CardValue>(v + 1)),
                     Take(CardType::Yellow, static_cast<CardValue>(v + 2))});
    }
    Give(Seat(seat), user);
    SetTop(CardType::Red, CardValue::Five);
    Table()->clockwiseTurn = true;
    Table()->currentPlayerIndex = seat;
    // The turn starts last. The deck arrow and the call button, which several tests read straight
    // after this, depend on the hand, the top card and the current seat set above.
    Seat(seat)->OnTurn();
  }
  std::string Message(int seat) { return Seat(seat)->messageLbl->GetText(); }
  // Corners 0 and 2 are taken as diagonal, so their mean is the middle: corners at (0, 0) and
  // (100, 60) give (50, 30). The result serves as a tap position.
  static engine::Vector2 Centre(engine::Component* c) {
    auto corners = engine::ui::RectOf(c)->GetWorldCorners();
    return engine::Vector2{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  }
};

// The deck is rearranged after the table has loaded but before the first card is dealt, which
// works because the deal starts only after 1 s. No frame may be played before the new order is in
// place.
TEST_F(TableTest, TheDealGivesSevenEachFromSeatZeroAndOpensWithTheFirstColouredCard) {
  LoadTable(11);
  GamePlayManager* t = Table();
  // Two wild cards right after the dealt ones: the opening card is the one after them.
  std::vector<Card*> order;
  for (const auto& c : t->cards) order.push_back(c.Get());
  // Cards 0 to 27 are the deal, 4 seats × 7, and stay where they are. Only the rest is
  // partitioned, so the wild cards move up to index 28.
  auto wilds = std::partition(order.begin() + 28, order.end(), [](Card* c) { return c->Type() == CardType::Other; });
  // The wild cards must fill at least indexes 28 and 29, otherwise index 30 would not be the first
  // coloured card behind them and the test would prove nothing.
  ASSERT_GE(wilds - order.begin(), 30);
  t->cards.assign(order.begin(), order.end());
  // A skip goes to index 30 so that the opener is an action card whose effect would show if it
  // were applied. The swap is not copied into `order`, which is harmless because the later checks
  // use only its first 28 entries.
  std::swap(t->cards[30], *std::find_if(t->cards.begin() + 30, t->cards.end(),
                                        [](const engine::Ref<Card>& c) { return c->Value() == CardValue::Skip; }));
  Card* opening = t->cards[30].Get();
  // The starting seat is not fixed by the test, so it is read before the deal and compared after
  // it.
  int first = t->currentPlayerIndex;
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 4);

  // 1 + 28 × 0.05 + 1.5 = 3.9 s; each wait ends on a frame, so with frames of 1/64 s the 28 waits
  // of 0.05 s take 4 frames each: 4.25 s.
  Play(3.8);
  EXPECT_FALSE(t->setup);
  // 3.8 s is still short of the 3.9 s minimum, and 3.8 + 0.5 = 4.3 s is just past the 4.25 s that
  // the frames really need.
  Play(0.5);
  ASSERT_TRUE(t->setup);
  for (int i = 0; i < 4; ++i) {
    auto& hand = Seat(i)->cardsPanel->cards;
    ASSERT_EQ(hand.size(), 7u);
    for (const auto& c : hand) {
      EXPECT_EQ(c->IsOpen(), i == 0);
      // Seat i took cards i, i + 4, i + 8, ... of the deck.
      auto at = std::find(order.begin(), order.end(), c.Get()) - order.begin();
      // The index in the original order tells who should hold the card: card 9 gives 9 % 4 = 1, so
      // it belongs to seat 1. A card not found would give 112 and fail the next check.
      EXPECT_EQ(at % 4, i);
      EXPECT_LT(at, 28);
    }
  }
  // The opener sets colour and value; a skip there skips nobody and the wild cards stay on top.
  ASSERT_EQ(t->wasteCards.size(), 1u);
  EXPECT_EQ(t->wasteCards[0].Get(), opening);
  EXPECT_TRUE(opening->IsOpen());
  EXPECT_EQ(t->CurrentType(), opening->Type());
  EXPECT_EQ(t->CurrentValue(), CardValue::Skip);
  EXPECT_EQ(t->cardWastePile->GetColor(), ExtantionMethods::GetColor(opening->Type()));
  // The two wild cards were passed over, not removed. With the opener taken from behind them they
  // are still the next cards to be drawn.
  EXPECT_EQ(t->cards[0]->Type(), CardType::Other);
  EXPECT_EQ(t->cards[1]->Type(), CardType::Other);
  // 112 cards in the deck, less 28 dealt and the one opening card.
  EXPECT_EQ(t->cards.size(), 112u - 29u);
  EXPECT_EQ(t->currentPlayerIndex, first);
  EXPECT_TRUE(t->CurrentPlayer()->TimerRunning());
  EXPECT_TRUE(t->clockwiseTurn);
  // The profiles: the user's from the preferences, the computers' from the scene's JSON text.
  EXPECT_EQ(Seat(1)->playerName, "Marta");
  // Only the label is shortened; the stored name keeps its full 18 characters.
  EXPECT_EQ(Seat(3)->playerName, "Lindqvist-Ferreira");
  EXPECT_EQ(Seat(3)->avatarName->GetText(), "Lindqvist-Ferre");  // cut to 15
  EXPECT_TRUE(t->menuButton->ActiveSelf());
  EXPECT_TRUE(t->treskBtn->ActiveSelf());
}

// One row of the effect table: the card that seat 0 plays, what must be true at once, and what
// must be true when the pause after the card has ended.
struct EffectCase {
  const char* name;
  CardType type;
  CardValue value;
  int seatsInPlay;
  int indexAtOnce;     // current seat right after the play
  int seat1Message;    // 0 none, 1 "Turn Skipped!", 2 "+2"
  // Seat 1 starts with three cards, so 5 means that it drew two and 3 that it drew none.
  int seat1CardsLater; // seat 1's cards 1 s later
  double wait;         // then the next turn starts at
  int indexAfter;
  bool clockwiseAfter;
};

class EffectTest : public TableTest, public ::testing::WithParamInterface<EffectCase> {};

// Seat 0 plays one card, and the test looks at the table at three moments: right after the play, 1
// s later, and just before and after the turn should move.
TEST_P(EffectTest, ActionCardsAndTheDirection) {
  const EffectCase& k = GetParam();
  LoadTable();
  UntilSetup();
  Freeze();
  if (k.seatsInPlay == 2) {
    // Index 3 goes before index 1. The other way round, the erase at 1 would shift the last seat
    // down to 2 and the second erase would hit the end of the list. The first and third seats
    // remain.
    Table()->players.erase(Table()->players.begin() + 3);
    Table()->players.erase(Table()->players.begin() + 1);
  }
  Card* c = Take(k.type, k.value);
  // Two blue cards stay in the hand after the play. With none left the game would end, and with
  // one the penalty for not calling would be dealt.
  UserTurn({c, Take(CardType::Blue, CardValue::Zero), Take(CardType::Blue, CardValue::One)});
  // The other seats wait for their timers here, so that only the effect moves the turn.
  for (int i = 1; i < Table()->SeatCount(); ++i) Seat(i)->isUserPlayer = true;
  Seat(0)->OnCardClick(c);
  EXPECT_EQ(Table()->wasteCards.back().Get(), c);
  // Skip and draw two put the current seat on their target straight away and pass it later;
  // reverse leaves the index alone until the pause is over.
  EXPECT_EQ(Table()->currentPlayerIndex, k.indexAtOnce);
  EXPECT_FALSE(Seat(0)->TimerRunning());
  if (k.seat1Message == 1) { EXPECT_EQ(Message(1), "Turn Skipped!"); }
  if (k.seat1Message == 2) { EXPECT_EQ(Message(1), "+2"); }
  if (k.value == CardValue::Reverse) { EXPECT_EQ(Table()->cardEffectAnimator->CurrentStateName(), "AntiClockWiseAnim"); }
  Play(1.0);
  EXPECT_EQ(Seat(1)->CardCount(), k.seat1CardsLater);
  // For a wait of 1.5 s this stops at 1.45 s, where the turn must not have moved yet, and the next
  // 0.1 s carries it to 1.55 s, where it must have. The number card has no such pause, so the
  // check in between is left out for it.
  Play(k.wait - 1.0 - 0.05);
  if (k.wait > 0.1) { EXPECT_EQ(Table()->currentPlayerIndex, k.indexAtOnce); }
  Play(0.1);
  EXPECT_EQ(Table()->currentPlayerIndex, k.indexAfter);
  EXPECT_TRUE(Table()->CurrentPlayer()->TimerRunning());
  EXPECT_EQ(Table()->clockwiseTurn, k.clockwiseAfter);
}

// With four seats a reverse by seat 0 goes to seat 3, wrapping below zero. With two seats a skip
// returns the turn to seat 0, while a reverse only changes the direction and the other seat plays
// next.
INSTANTIATE_TEST_SUITE_P(
    Cards, EffectTest,
    ::testing::Values(EffectCase{"Number", CardType::Red, CardValue::Seven, 4, 1, 0, 3, 0.05, 1, true},
                      EffectCase{"Skip", CardType::Red, CardValue::Skip, 4, 1, 1, 3, 1.5, 2, true},
                      EffectCase{"DrawTwo", CardType::Red, CardValue::DrawTwo, 4, 1, 2, 5, 1.5, 2, true},
                      EffectCase{"Reverse", CardType::Red, CardValue::Reverse, 4, 0, 0, 3, 1.5, 3, false},
                      EffectCase{"SkipWithTwoSeats", CardType::Red, CardValue::Skip, 2, 1, 1, 3, 1.5, 0, true},
                      EffectCase{"ReverseWithTwoSeats", CardType::Red, CardValue::Reverse, 2, 0, 0, 3, 1.5, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TableTest, WildCardsAskTheUserForAColour) {
  // Both kinds go through the same colour choice and differ only in what follows it, so each gets
  // a freshly loaded table.
  for (CardValue kind : {CardValue::Wild, CardValue::DrawFour}) {
    SCOPED_TRACE(tresk::CardValueName(kind));
    LoadTable();
    UntilSetup();
    Card* wild = Take(CardType::Other, kind);
    UserTurn({wild, Take(CardType::Blue, CardValue::Zero), Take(CardType::Green, CardValue::One)});
    Seat(0)->OnCardClick(wild);
    // Until the colour is chosen: white, value of the wild card, the user's timer full again.
    EXPECT_EQ(Table()->CurrentType(), CardType::Other);
    EXPECT_EQ(Table()->cardWastePile->GetColor(), engine::Color::White());
    EXPECT_TRUE(Seat(0)->choosingColor);
    EXPECT_TRUE(Seat(0)->TimerRunning());
    EXPECT_EQ(Table()->currentPlayerIndex, 0);
    Play(0.5);
    EXPECT_TRUE(Table()->colorChoose->isOpen);
    EXPECT_EQ(tresk::Popup::currentPopup.Get(), Table()->colorChoose.Get());
    // Choice 3 is green. The choice closes the popup, stops the user's timer and sets the colour
    // within this call, so no frame is needed before the checks.
    Table()->OnColorSelect(3);
    EXPECT_FALSE(Table()->colorChoose->isOpen);
    EXPECT_EQ(Table()->CurrentType(), CardType::Green);
    EXPECT_FALSE(Seat(0)->TimerRunning());
    EXPECT_EQ(Table()->cardEffectAnimator->CurrentStateName(), "DrawFourAnim");
    if (kind == CardValue::Wild) {
      // A plain wild card keeps the turn on the user during the 1.5 s pause; the draw four below
      // moves the index to its target at once, like a draw two.
      EXPECT_EQ(Table()->currentPlayerIndex, 0);
      Play(1.6);
      EXPECT_EQ(Table()->currentPlayerIndex, 1);
    } else {
      EXPECT_EQ(Table()->currentPlayerIndex, 1);
      EXPECT_EQ(Message(1), "+4");
      Play(1.0);
      // Three cards from the layout plus four drawn, all within the first second.
      EXPECT_EQ(Seat(1)->CardCount(), 7);
      Play(1.1);
      EXPECT_EQ(Table()->currentPlayerIndex, 2);  // the seat that drew is passed
    }
    // Now green or a wild card.
    SetTop(Table()->CurrentType(), kind);
    Card* g = Take(CardType::Green, CardValue::Nine);
    Card* r = Take(CardType::Red, CardValue::Nine);
    EXPECT_TRUE(g->IsAllowCard());
    EXPECT_EQ(r->IsAllowCard(), false);
  }
}

TEST_F(TableTest, TheCallSavesTwoCardsAndForgettingItCostsThem) {
  LoadTable();
  UntilSetup();
  // Without the call: two penalty cards 0.3 s and 0.35 s after the play.
  Card* seven = Take(CardType::Red, CardValue::Seven);
  UserTurn({seven, Take(CardType::Blue, CardValue::Zero)});
  // The button is offered because the hand has two cards and one of them, the red seven, can go on
  // the red five.
  EXPECT_TRUE(Table()->TreskBtnInteractable());
  Seat(0)->OnCardClick(seven);
  EXPECT_EQ(Seat(0)->CardCount(), 1);
  EXPECT_EQ(Message(0), "Tresk Charges");
  EXPECT_FALSE(Table()->TreskBtnInteractable());
  Play(0.5);
  // One card left after the play plus two penalty cards; 0.5 s covers both of their delays.
  EXPECT_EQ(Seat(0)->CardCount(), 3);

  // With the call: no penalty.
  seven = Take(CardType::Red, CardValue::Eight);
  UserTurn({seven, Take(CardType::Blue, CardValue::Two)});
  Table()->OnTreskClick();
  EXPECT_TRUE(Seat(0)->treskClicked);
  EXPECT_EQ(Message(0), "Tresk!");
  EXPECT_TRUE(Seat(0)->starParticleSystem->GetGameObject()->ActiveSelf());
  EXPECT_GT(Seat(0)->starParticleSystem->ParticleCount(), 0);
  EXPECT_FALSE(Table()->TreskBtnInteractable());
  Seat(0)->OnCardClick(seven);
  Play(1);
  EXPECT_EQ(Seat(0)->CardCount(), 1);

  // Called, then a voluntary draw: down to two cards, no penalty; a second draw is refused.
  Card* three = Take(CardType::Red, CardValue::Three);
  // The red three stays playable whatever card the draw brings, so the voluntary draw does not end
  // the turn and the card can still be played afterwards.
  UserTurn({three, Take(CardType::Blue, CardValue::Three)});
  Table()->OnTreskClick();
  Table()->OnDeckClick();
  EXPECT_EQ(Seat(0)->CardCount(), 3);
  // The count has to stay at 3 here: one draw in a turn is all the deck gives.
  Table()->OnDeckClick();
  EXPECT_EQ(Seat(0)->CardCount(), 3);
  Seat(0)->OnCardClick(three);
  Play(1);
  // Three cards less the one played. The hand never came down to one card, so the call made
  // earlier had nothing to answer for.
  EXPECT_EQ(Seat(0)->CardCount(), 2);

  // The call is not offered with three cards, nor with two unplayable ones.
  UserTurn({Take(CardType::Red, CardValue::Nine), Take(CardType::Blue, CardValue::Four),
            Take(CardType::Blue, CardValue::Five)});
  EXPECT_FALSE(Table()->TreskBtnInteractable());
  UserTurn({Take(CardType::Blue, CardValue::Six), Take(CardType::Blue, CardValue::Seven)});
  // Blue six and blue seven match the red five neither by colour nor by value, so the arrow points
  // to the deck instead.
  EXPECT_FALSE(Table()->TreskBtnInteractable());
  EXPECT_TRUE(Table()->IsDeckArrow());
}

TEST_F(TableTest, TheLastCardEndsTheGameWithoutItsEffect) {
  // A negative balance shows that the prize is added to whatever is stored: -300 + 400 for first
  // place = 100.
  engine::PlayerPrefs::SetInt("gold", -300);
  LoadTable();
  UntilSetup();
  // A draw two is used as the last card because its effect would be visible: seat 1 would grow
  // from 3 cards to 5, and the current seat would move to 1.
  Card* last = Take(CardType::Red, CardValue::DrawTwo);
  UserTurn({last});
  Seat(0)->OnCardClick(last);
  EXPECT_EQ(Table()->currentPlayerIndex, 0);
  // The game ends about 2 s after the last card: not yet at 1.9 s, but by 2.1 s.
  Play(1.9);
  EXPECT_FALSE(Table()->gameOver);
  EXPECT_EQ(Seat(1)->CardCount(), 3);
  Play(0.2);
  ASSERT_TRUE(Table()->gameOver);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("gold", 0), 100);
  EXPECT_TRUE(Table()->gameOverPopup->ActiveSelf());
  EXPECT_EQ(Table()->gameOverPopup->GetComponentInChildren<engine::ui::Text>(true)->GetText(), "You win Game.");
  EXPECT_TRUE(Table()->starParticle->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(Table()->gameOverPopup->GetComponent<engine::Animator>()->Enabled());
}

TEST_F(TableTest, TheTimerPlaysTheBestCardAfterExactlyOneHundredAndFiftySteps) {
  LoadTable();
  UntilSetup();
  Card* red = Take(CardType::Red, CardValue::Three);
  Card* blue = Take(CardType::Blue, CardValue::Five);
  UserTurn({red, blue, Take(CardType::Green, CardValue::Four), Take(CardType::Other, CardValue::Wild)});
  EXPECT_EQ(Seat(0)->TotalTimerSteps(), 150);
  // Steps are 0.1 s apart and the first comes at the start of the turn, so the 150th falls at 149
  // × 0.1 = 14.9 s. At 14.85 s one step is left, and the fill is 1/150 give or take one step.
  Play(14.85);
  EXPECT_EQ(Seat(0)->CardCount(), 4);
  EXPECT_NEAR(Seat(0)->timerImage->FillAmount(), 1.0f / 150, 1.0f / 150);
  Play(0.1);  // the 150th step, 14.9 s after the first
  EXPECT_EQ(Seat(0)->CardCount(), 3);
  EXPECT_EQ(Table()->wasteCards.back().Get(), blue);  // blue before red, coloured before wild
}

TEST_F(TableTest, TheTimerDrawsForTheUserAndPlaysADrawnPlayableCard) {
  LoadTable();
  UntilSetup();
  UserTurn({Take(CardType::Blue, CardValue::Six), Take(CardType::Blue, CardValue::Seven)});
  ASSERT_TRUE(Table()->IsDeckArrow());
  Card* top = Take(CardType::Red, CardValue::Nine);
  // Cards are drawn from the front of the deck, so inserting here decides what the timer will
  // draw. Red nine goes on the red five by colour.
  Table()->cards.insert(Table()->cards.begin(), top);
  Play(14.95);
  EXPECT_FALSE(Table()->IsDeckArrow());
  // Running out of time first draws and does not play in the same step: 2 + 1 = 3 cards, with the
  // turn kept because the drawn card fits.
  EXPECT_EQ(Seat(0)->CardCount(), 3);  // drawn, still the user's turn
  EXPECT_EQ(Table()->currentPlayerIndex, 0);
  Play(0.1);
  EXPECT_EQ(Table()->wasteCards.back().Get(), top);  // played on the next step
  EXPECT_EQ(Table()->currentPlayerIndex, 1);

  // An unplayable drawn card passes the turn at once.
  UserTurn({Take(CardType::Blue, CardValue::Eight)});
  // Green eight does not fit the red five, and neither does the blue eight in hand, so nothing can
  // be played after the draw.
  Table()->cards.insert(Table()->cards.begin(), Take(CardType::Green, CardValue::Eight));
  Play(14.95);
  EXPECT_EQ(Seat(0)->CardCount(), 2);
  EXPECT_EQ(Table()->currentPlayerIndex, 1);
}

TEST_F(TableTest, TheTimerChoosesTheColourWhenTheUserDoesNot) {
  LoadTable();
  UntilSetup();
  Card* wild = Take(CardType::Other, CardValue::Wild);
  UserTurn({wild, Take(CardType::Blue, CardValue::Zero), Take(CardType::Blue, CardValue::One)});
  Seat(0)->OnCardClick(wild);
  // Playing the wild card gave the user a full timer again, so the 150 steps count from the click
  // and the last one falls 14.9 s after it.
  Play(14.95);
  EXPECT_FALSE(Table()->colorChoose->isOpen);
  EXPECT_FALSE(Seat(0)->choosingColor);
  EXPECT_NE(Table()->CurrentType(), CardType::Other);
}

// Each hand is judged against a green three. In the first row red three and blue three match by
// value and green seven by colour, and blue wins. In the third the wild card comes first in the
// hand yet red three is chosen, so hand order does not matter.
TEST_F(TableTest, TheBestCardIsOfTheHighestColourWithWildCardsLast) {
  LoadTable();
  UntilSetup();
  Freeze();
  struct Case {
    std::vector<std::pair<CardType, CardValue>> hand;
    CardType best;
  } cases[] = {
      {{{CardType::Red, CardValue::Three}, {CardType::Blue, CardValue::Three}, {CardType::Green, CardValue::Seven},
        {CardType::Other, CardValue::Wild}},
       CardType::Blue},
      {{{CardType::Red, CardValue::Three}, {CardType::Green, CardValue::Seven}, {CardType::Other, CardValue::DrawFour}},
       CardType::Green},
      {{{CardType::Other, CardValue::Wild}, {CardType::Red, CardValue::Three}}, CardType::Red},
      {{{CardType::Other, CardValue::Wild}, {CardType::Blue, CardValue::Six}}, CardType::Other},
  };
  for (const auto& k : cases) {
    ClearHands();
    SetTop(CardType::Green, CardValue::Three);
    // Cards are given one by one, so the hand keeps the order written in the case.
    for (auto [t, v] : k.hand) Give(Seat(1), {Take(t, v)});
    Card* best = Seat(1)->FindBestPutCard();
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->Type(), k.best);
  }
  ClearHands();
  Give(Seat(1), {Take(CardType::Blue, CardValue::Six)});
  // Blue six matches nothing on a green three and no wild card is held, so the result is null and
  // a caller has to be ready for that.
  EXPECT_EQ(Seat(1)->FindBestPutCard(), nullptr);
}

// The choice is random, so the test repeats it for each hand and compares the share of every
// colour with the expected chance. A hand without a clear favourite must give all four colours
// equally.
TEST_F(TableTest, TheBestColourIsTheMostHeldOneSevenTimesInTen) {
  LoadTable();
  UntilSetup();
  Freeze();
  using H = std::vector<std::pair<CardType, CardValue>>;
  struct Case {
    const char* name;
    H hand;
    CardType best;  // Other: the colour is random
  } cases[] = {
      {"most held", {{CardType::Red, CardValue::One}, {CardType::Red, CardValue::Two}, {CardType::Blue, CardValue::One}},
       CardType::Red},
      {"tie: the lower colour", {{CardType::Red, CardValue::Three}, {CardType::Red, CardValue::Four},
                                 {CardType::Blue, CardValue::Three}, {CardType::Blue, CardValue::Four}}, CardType::Red},
      {"one card", {{CardType::Yellow, CardValue::One}}, CardType::Yellow},
      {"one wild card", {{CardType::Other, CardValue::Wild}}, CardType::Other},
      {"no colour twice", {{CardType::Green, CardValue::One}, {CardType::Blue, CardValue::Two}}, CardType::Other},
      {"wild cards the largest group", {{CardType::Other, CardValue::Wild}, {CardType::Other, CardValue::DrawFour},
                                        {CardType::Green, CardValue::Two}, {CardType::Green, CardValue::Three}}, CardType::Other},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ClearHands();
    for (auto [t, v] : k.hand) Give(Seat(1), {Take(t, v)});
    Table()->currentPlayerIndex = 1;
    // The value is a plain wild card, so no choice in the loop makes another seat draw.
    Table()->SetCurrentValue(CardValue::Wild);
    std::map<CardType, int> chosen;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
      // A choice is accepted only while the seat is marked as choosing and the colour is still
      // open, so both are restored before each round.
      Seat(1)->choosingColor = true;
      Table()->SetCurrentType(CardType::Other);
      Seat(1)->ChooseBestColor();
      // Each choice schedules the next turn. Dropping it here keeps 2000 pending turns from piling
      // up, and the index is put back because the choice must come from seat 1.
      Table()->CancelInvoke();
      Table()->currentPlayerIndex = 1;
      ++chosen[Table()->CurrentType()];
    }
    EXPECT_EQ(chosen[CardType::Other], 0);
    for (CardType c : {CardType::Red, CardType::Yellow, CardType::Green, CardType::Blue}) {
      double share = static_cast<double>(chosen[c]) / n;
      // Seven times in ten the favourite is taken; the other 0.3 is spread over all four colours,
      // 0.075 each, the favourite included. It therefore gets 0.775 and each other colour 0.075,
      // while with no favourite each gets 0.25.
      double expected = k.best == CardType::Other ? 0.25 : (c == k.best ? 0.7 + 0.075 : 0.075);
      // With 2000 rounds the standard deviation of a share is at most about 0.01, so a tolerance
      // of 0.035 leaves chance little room to fail the test.
      EXPECT_NEAR(share, expected, 0.035) << tresk::CardTypeName(c);
    }
  }
}

// Each case gives the user a hand whose points fall at a chosen place among the others: 9 + 5 = 14
// lies between 5 and 20, so the user is second. With seat 1 gone, a hand that would be third of
// four becomes second of three.
TEST_F(TableTest, TheRankingGoesByPointsLeftAndPaysThePlace) {
  using H = std::vector<std::pair<CardType, CardValue>>;
  struct Case {
    const char* name;
    H user;       // the other seats hold 5, 20 and 41 points
    bool westLeft;  // seat 1 (5 points) has left the room
    int place;
    int rowsShown;
  } cases[] = {
      {"out first", {}, false, 0, 4},
      {"zero points rank first", {{CardType::Blue, CardValue::Zero}}, false, 0, 4},
      {"second", {{CardType::Blue, CardValue::Nine}, {CardType::Blue, CardValue::Five}}, false, 1, 4},
      {"third", {{CardType::Blue, CardValue::DrawTwo}, {CardType::Blue, CardValue::Nine}}, false, 2, 4},
      {"last", {{CardType::Other, CardValue::DrawFour}, {CardType::Green, CardValue::Two}}, false, 3, 4},
      {"second of three", {{CardType::Blue, CardValue::DrawTwo}, {CardType::Blue, CardValue::Nine}}, true, 1, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    engine::PlayerPrefs::SetInt("gold", 1000);
    LoadTable();
    UntilSetup();
    Freeze();
    ClearHands();
    Give(Seat(1), {Take(CardType::Red, CardValue::Five)});
    Give(Seat(2), {Take(CardType::Red, CardValue::Skip)});
    Give(Seat(3), {Take(CardType::Other, CardValue::Wild), Take(CardType::Red, CardValue::One)});
    for (auto [t, v] : k.user) Give(Seat(0), {Take(t, v)});
    if (k.westLeft) Seat(1)->isInRoom = false;
    // The user is remembered before the game ends, because the ranking reorders the players and
    // seat 0 is then whoever came first.
    Player* user = Seat(0);
    Table()->SetupGameOver();
    ASSERT_TRUE(Table()->gameOver);
    // A reference, so it shows the list as the ranking left it: sorted by points and without a
    // seat that has left the room.
    auto& ranked = Table()->players;
    ASSERT_EQ(ranked.size(), k.westLeft ? 3u : 4u);
    if (k.user.empty() || k.place != 0) { EXPECT_EQ(ranked[static_cast<std::size_t>(k.place)].Get(), user); }
    int place = static_cast<int>(std::find(ranked.begin(), ranked.end(), engine::Ref<Player>(user)) - ranked.begin());
    for (std::size_t i = 1; i < ranked.size(); ++i) EXPECT_LE(ranked[i - 1]->GetTotalPoints(), ranked[i]->GetTotalPoints());
    // First place pays 400 and each place below it 100 less, so second place ends at 1000 + 400 -
    // 100 = 1300.
    EXPECT_EQ(engine::PlayerPrefs::GetInt("gold", 0), 1000 + 400 - 100 * place);
    int shown = 0;
    for (int r = 0; r < 4; ++r)
      if (engine::Transform* row = Table()->gameOverPopup->GetTransform()->Find("Panel/Row" + std::to_string(r)))
        shown += row->GetGameObject()->ActiveSelf() ? 1 : 0;
    EXPECT_EQ(shown, k.rowsShown);
    // The rows run parallel to the ranked players, so row i must carry the name of player i.
    ASSERT_EQ(Table()->playerObject.size(), ranked.size());
    for (std::size_t i = 0; i < ranked.size(); ++i) {
      auto* name = Table()->playerObject[i]->GetTransform()->Find("Name")->GetGameObject()->GetComponent<engine::ui::Text>();
      EXPECT_EQ(name->GetText(), ranked[i]->playerName);
    }
    EXPECT_EQ(Table()->starParticle->GetGameObject()->ActiveSelf(), place == 0);
    EXPECT_EQ(Table()->gameOverPopup->GetComponentInChildren<engine::ui::Text>(true)->GetText(),
              place == 0 ? "You win Game." : "You Lost Game ...   Try Again.");
  }
}

TEST_F(TableTest, ComputerSeatsCallAsOftenAsTheirSettingSays) {
  // 100 and 0 are the ends of the setting, where the outcome is certain whatever the random
  // numbers are.
  for (int probability : {100, 0}) {
    SCOPED_TRACE(probability);
    LoadTable(probability + 5);
    UntilSetup();
    Table()->TreskProbability = probability;
    Card* c = Take(CardType::Red, CardValue::Seven);
    UserTurn({Take(CardType::Blue, CardValue::Zero), Take(CardType::Blue, CardValue::One)});
    // Ends the user's turn by hand, so that the user's timer does not run on beside the turn given
    // to seat 1.
    Seat(0)->OnTurnEnd();
    ClearHands();
    // Red seven fits the red five and blue three does not, so the seat has exactly one play and
    // comes down to one card with it.
    Give(Seat(1), {c, Take(CardType::Blue, CardValue::Three)});
    Table()->currentPlayerIndex = 1;
    Seat(1)->OnTurn();
    Play(0.9);
    EXPECT_EQ(Seat(1)->CardCount(), 2);  // at least 1 s
    Play(7.6);
    EXPECT_EQ(Table()->wasteCards.back().Get(), c);
    EXPECT_EQ(Seat(1)->treskClicked, probability == 100);
    Play(0.5);
    // After a call one card remains; without it the two penalty cards follow and make 1 + 2 = 3.
    EXPECT_EQ(Seat(1)->CardCount(), probability == 100 ? 1 : 3);
    EXPECT_FALSE(Seat(1)->cardsPanel->cards.front()->IsOpen());  // its cards stay face down
  }
}

TEST_F(TableTest, AComputerSeatWithNothingToPlayDrawsWithoutTheArrowAndPassesAnUnplayableCard) {
  LoadTable();
  UntilSetup();
  Freeze();
  ClearHands();
  for (int i = 0; i < 4; ++i) Give(Seat(i), {Take(CardType::Yellow, static_cast<CardValue>(i))});
  Give(Seat(2), {Take(CardType::Yellow, CardValue::Four)});
  SetTop(CardType::Red, CardValue::Five);
  // Blue nine at the front is the card that will be drawn. It does not fit the red five, nor do
  // the yellow two and four that seat 2 holds.
  Table()->cards.insert(Table()->cards.begin(), Take(CardType::Blue, CardValue::Nine));
  Table()->currentPlayerIndex = 2;
  Seat(2)->OnTurn();
  EXPECT_FALSE(Table()->IsDeckArrow());
  Play(0.95);
  EXPECT_EQ(Seat(2)->CardCount(), 2);
  Play(3.6);  // at most 4.5 s
  EXPECT_EQ(Seat(2)->CardCount(), 3);
  EXPECT_FALSE(Table()->IsDeckArrow());
  EXPECT_EQ(Table()->currentPlayerIndex, 3);  // passed at once
}

TEST_F(TableTest, AComputerSeatNamesTheColourOfItsWildCardWithinThreeToNineSeconds) {
  LoadTable();
  UntilSetup();
  Freeze();
  ClearHands();
  Card* wild = Take(CardType::Other, CardValue::Wild);
  Give(Seat(0), {Take(CardType::Yellow, CardValue::Zero)});
  Give(Seat(2), {Take(CardType::Yellow, CardValue::One)});
  Give(Seat(3), {Take(CardType::Yellow, CardValue::Two)});
  Give(Seat(1), {wild, Take(CardType::Blue, CardValue::Two), Take(CardType::Blue, CardValue::Three)});
  SetTop(CardType::Red, CardValue::Five);
  Table()->currentPlayerIndex = 1;
  Seat(1)->OnTurn();
  double t = 0;
  // The seat plays after a random delay, so the test steps frame by frame to catch the moment of
  // the play and measure the colour choice from there. The 10 s limit ends the loop if the card is
  // never played.
  while (Table()->wasteCards.back().Get() != wild && t < 10) {
    Frame();
    t += 1.0 / 64;
  }
  ASSERT_EQ(Table()->wasteCards.back().Get(), wild);
  EXPECT_TRUE(Seat(1)->choosingColor);
  EXPECT_TRUE(Seat(1)->TimerRunning());
  Play(2.95);
  EXPECT_EQ(Table()->CurrentType(), CardType::Other);
  // 2.95 s after the play the colour must still be open; 2.95 + 6.1 = 9.05 s is just past the
  // longest delay.
  Play(6.1);
  EXPECT_NE(Table()->CurrentType(), CardType::Other);
  EXPECT_FALSE(Seat(1)->TimerRunning());
}

// ---- mends ----

TEST_F(TableTest, AnEmptyDeckWithFiveWasteCardsGivesNothingAndTheSeatPasses) {
  LoadTable();
  UntilSetup();
  Freeze();
  ClearHands();
  Give(Seat(0), {Take(CardType::Yellow, CardValue::Zero)});
  Give(Seat(1), {Take(CardType::Yellow, CardValue::One)});
  Give(Seat(2), {Take(CardType::Yellow, CardValue::Two)});
  Give(Seat(3), {Take(CardType::Yellow, CardValue::Three)});
  // Five on the waste pile, nothing in the deck (the rest leave the table for this test).
  auto& waste = Table()->wasteCards;
  while (waste.size() < 5) waste.push_back(Table()->cards.back()), Table()->cards.pop_back();
  // A refill leaves five cards on the waste pile, so with exactly five there and an empty deck
  // there is nothing to draw from either place.
  Table()->cards.clear();
  SetTop(CardType::Red, CardValue::Five);
  // Cleared here so that the log checks below see only what happens once the deck is empty.
  log_.Clear();

  // A computer seat: draws nothing, passes; nothing waits for the missing card.
  Table()->currentPlayerIndex = 1;
  Seat(1)->OnTurn();
  // Just past the 4.5 s that a computer seat takes at most.
  Play(4.6);
  EXPECT_EQ(Seat(1)->CardCount(), 1);
  EXPECT_EQ(Table()->currentPlayerIndex, 2);
  EXPECT_TRUE(log_.Contains("draws nothing"));
  Play(5);  // seat 2 passes the same way (and seat 3 may have too)
  EXPECT_NE(Table()->currentPlayerIndex, 2);
  EXPECT_EQ(Seat(2)->CardCount(), 1);

  // The user: the deck click passes, as does a penalty with nothing to give.
  Freeze();
  Table()->currentPlayerIndex = 0;
  Seat(0)->OnTurn();
  ASSERT_TRUE(Table()->IsDeckArrow());
  Table()->OnDeckClick();
  EXPECT_EQ(Table()->currentPlayerIndex, 1);
  // The penalty is asked for directly. With nothing to give, the hand must stay at one card and no
  // exception may be logged.
  Table()->ApplyTreskCharge(Seat(0));
  Play(1);
  EXPECT_EQ(Seat(0)->CardCount(), 1);
  EXPECT_EQ(waste.size(), 5u);
  EXPECT_EQ(log_.Count(engine::LogLevel::Exception), 0u);
}

TEST_F(TableTest, ARefillTakesTheOldestWasteCardsInOrderAndKeepsFive) {
  LoadTable();
  UntilSetup();
  Freeze();
  auto& waste = Table()->wasteCards;
  while (waste.size() < 12) waste.push_back(Table()->cards.back()), Table()->cards.pop_back();
  std::vector<Card*> oldest;
  // 12 waste cards less the 5 that stay make 7 to move, and the oldest lie at the front of the
  // pile.
  for (std::size_t i = 0; i < 7; ++i) oldest.push_back(waste[i].Get());
  std::vector<engine::Ref<Card>> elsewhere = Table()->cards;
  Table()->cards.clear();
  // The deck is empty, so this draw has to refill it first. It then takes the front card, the
  // oldest of the seven, and leaves six.
  Card* drawn = Table()->PickCardFromDeck(Seat(1), true);
  EXPECT_EQ(drawn, oldest[0]);
  EXPECT_FALSE(drawn->IsOpen());
  ASSERT_EQ(Table()->cards.size(), 6u);
  // The rest must follow in the same order, face down and under the deck's transform, as they were
  // open on the waste pile before.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(Table()->cards[i].Get(), oldest[i + 1]);
    EXPECT_FALSE(Table()->cards[i]->IsOpen());
    EXPECT_EQ(Table()->cards[i]->GetTransform()->Parent(), Table()->cardDeckTransform.Get());
  }
  EXPECT_EQ(waste.size(), 5u);
}

TEST_F(TableTest, TwoSeatsTakeOnlyOneComputerProfile) {
  tresk::GameManager::currentGameMode = tresk::GameMode::MultiPlayer;  // the table waits for a count
  LoadTable();
  EXPECT_TRUE(Table()->cards.empty());
  tresk::GameManager::currentGameMode = tresk::GameMode::Computer;  // the computer profiles, on two seats
  // The number of seats has to be set before SetupGame, which hands out the profiles and starts
  // the deal for the seats that exist by then.
  Table()->SetTotalPlayer(2);
  ASSERT_EQ(Table()->SeatCount(), 2);
  Table()->SetupGame();  // three profiles, one computer seat
  EXPECT_EQ(Seat(1)->playerName, "Marta");
  // With two players the second seat is the object named Player2, so Player1 is the one that must
  // be out of the scene below.
  EXPECT_EQ(Seat(1)->GetGameObject()->Name(), "Player2");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "the rest are unused"));
  EXPECT_LT(Table()->currentPlayerIndex, 2);
  UntilSetup();
  EXPECT_EQ(Seat(0)->CardCount() + Seat(1)->CardCount(), 14);
  EXPECT_FALSE(engine::GameObject::Find("Canvas/Player1")) << "seat 1 takes no part";
}

TEST_F(TableTest, AColourIsTakenOnceWhateverTapsArrive) {
  LoadTable();
  UntilSetup();
  Card* wild = Take(CardType::Other, CardValue::Wild);
  UserTurn({wild, Take(CardType::Blue, CardValue::Zero), Take(CardType::Blue, CardValue::One)});
  Seat(0)->OnCardClick(wild);
  Play(0.1);  // the popup is still opening
  Seat(0)->ChooseBestColor();  // as the timer does
  CardType first = Table()->CurrentType();
  ASSERT_NE(first, CardType::Other);
  EXPECT_TRUE(Table()->colorChoose->isOpen);  // nothing has closed it yet
  // The tap names a colour other than the one already chosen, so if it were accepted the colour
  // would visibly change.
  Table()->OnColorSelect(first == CardType::Red ? 2 : 1);  // a late tap
  Table()->OnColorSelect(first == CardType::Red ? 2 : 1);
  EXPECT_EQ(Table()->CurrentType(), first);
  Play(1.6);
  EXPECT_EQ(Table()->currentPlayerIndex, 1);
  EXPECT_FALSE(Table()->IsInvoking("NextPlayerTurn"));
  // A second accepted choice would have scheduled a second turn change; the extra half second
  // gives it time to show.
  Play(0.5);
  EXPECT_EQ(Table()->currentPlayerIndex, 1);  // one turn passed, not two
}

TEST_F(TableTest, AColourTappedWhileThePopupOpensClosesItAndTheNextTapPlays) {
  LoadTable();
  UntilSetup();
  Card* wild = Take(CardType::Other, CardValue::Wild);
  UserTurn({wild, Take(CardType::Blue, CardValue::Zero), Take(CardType::Green, CardValue::One)});
  Seat(0)->OnCardClick(wild);
  Play(0.2);  // the popup is still opening
  Table()->OnColorSelect(3);
  EXPECT_EQ(Table()->CurrentType(), CardType::Green);
  tresk::Popup* popup = Table()->colorChoose.Get();
  EXPECT_FALSE(popup->isOpen);
  // The mask must go together with the popup, or it would lie over the table and catch the user's
  // next tap.
  EXPECT_FALSE(popup->maskImage->ActiveSelf());
  Play(0.5);
  EXPECT_EQ(popup->popupRect->LocalScale(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(tresk::Popup::currentPopup.Get(), nullptr);
  // The user's next turn: a tap on a playable card plays it.
  Card* green = Take(CardType::Green, CardValue::Seven);
  UserTurn({green, Take(CardType::Blue, CardValue::Two), Take(CardType::Blue, CardValue::Three)});
  // The top card is changed after UserTurn, which always lays a red five, so the hand has to be
  // marked again by UpdateCardColor before green seven counts as playable.
  SetTop(CardType::Green, CardValue::Five);
  Seat(0)->UpdateCardColor();
  Play(1);  // the fan settles
  engine::ui::InjectedPointers::Tap(Centre(green) - engine::Vector2{40, 0});  // the part no later card covers
  Frame();
  EXPECT_EQ(Table()->wasteCards.back().Get(), green);
}

TEST_F(TableTest, TheCallButtonServesOnlyTheUsersOwnTurn) {
  LoadTable();
  UntilSetup();
  // The user calls and reverses down to one card; in the 1.5 s before the next turn a voluntary
  // draw brings the hand back to two with a playable card.
  Card* reverse = Take(CardType::Red, CardValue::Reverse);
  UserTurn({reverse, Take(CardType::Blue, CardValue::Zero)});
  Table()->OnTreskClick();
  Seat(0)->OnCardClick(reverse);
  // The drawn card is fixed as well: red nine fits the red reverse, so hand size and playability
  // would both allow the call and only the ended turn rules it out.
  Table()->cards.insert(Table()->cards.begin(), Take(CardType::Red, CardValue::Nine));
  Table()->OnDeckClick();
  ASSERT_EQ(Seat(0)->CardCount(), 2);
  EXPECT_FALSE(Table()->TreskBtnInteractable());  // the user's turn is over
  Play(1.6);
  ASSERT_EQ(Table()->currentPlayerIndex, 3);
  EXPECT_FALSE(Table()->TreskBtnInteractable());
  // A press in the computer's turn, by a tap or through the button's own event, calls for nobody.
  engine::ui::InjectedPointers::Tap(Centre(Table()->treskBtn->GetTransform()));
  Frame();
  // Invoking the event goes past the button's interactable state, so the handler behind it has to
  // check whose turn it is.
  Table()->treskBtn->GetComponent<engine::ui::Button>()->onClick.Invoke();
  EXPECT_FALSE(Seat(3)->treskClicked);
  EXPECT_NE(Message(3), "Tresk!");
  // A computer seat's own call still counts.
  Table()->OnTreskClick();
  EXPECT_TRUE(Seat(3)->treskClicked);
}

TEST_F(TableTest, NothingTouchesAFinishedGame) {
  engine::PlayerPrefs::SetInt("gold", 0);
  LoadTable();
  UntilSetup();
  Card* last = Take(CardType::Red, CardValue::Two);
  // A red three would fit the red two on top, so only the end of the game can be the reason that
  // it is refused below.
  Card* spare = Take(CardType::Red, CardValue::Three);
  UserTurn({last});
  Seat(0)->OnCardClick(last);
  Play(2.1);
  ASSERT_TRUE(Table()->gameOver);
  int gold = engine::PlayerPrefs::GetInt("gold", 0);
  auto waste = Table()->wasteCards.size();
  auto deck = Table()->cards.size();
  int index = Table()->currentPlayerIndex;
  // Marks a seat as still choosing, so that SelectColor is not turned down merely because nobody
  // was asked for a colour.
  Table()->players.back()->choosingColor = true;
  Table()->NextPlayerTurn();
  Table()->SelectColor(2);
  Table()->OnDeckClick();
  Table()->OnTreskClick();
  Table()->PutCardToWastePile(spare, nullptr);
  // A second end of game must not rank and pay again; the gold compared below would otherwise rise
  // by another prize.
  Table()->SetupGameOver();
  Seat(1)->OnCardClick(Seat(1)->cardsPanel->cards.front().Get());
  Seat(1)->UpdateTimer();
  // Long enough for a full 15 s turn timer or any turn change still pending to show itself.
  Play(20);
  EXPECT_EQ(Table()->wasteCards.size(), waste);
  EXPECT_EQ(Table()->cards.size(), deck);
  EXPECT_EQ(Table()->currentPlayerIndex, index);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("gold", 0), gold);
  for (const auto& p : Table()->players) EXPECT_FALSE(p->TimerRunning());
}

}  // namespace
}  // namespace tresk_test

namespace tresk_test {
namespace {

// The user's taps through the scene's event system: a playable card, the deck, the call button.
TEST_F(TableTest, TheUserPlaysByTapping) {
  LoadTable();
  UntilSetup();
  auto centre = [](engine::Component* c) {
    auto corners = engine::ui::RectOf(c)->GetWorldCorners();
    return engine::Vector2{(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2};
  };
  Card* blue = Take(CardType::Blue, CardValue::Four);
  Card* red = Take(CardType::Red, CardValue::Seven);
  // Blue four does not fit the red five and red seven does, so this one hand offers a refused tap,
  // the call and a valid play.
  UserTurn({blue, red});
  Play(1);  // the fan settles
  ASSERT_TRUE(Table()->TreskBtnInteractable());
  // The blue card is not playable: a tap on it does nothing.
  engine::ui::InjectedPointers::Tap(centre(blue) - engine::Vector2{30, 0});
  Frame();
  EXPECT_EQ(Seat(0)->CardCount(), 2);
  engine::ui::InjectedPointers::Tap(centre(Table()->treskBtn.Get()->GetTransform()));
  Frame();
  EXPECT_TRUE(Seat(0)->treskClicked);
  engine::ui::InjectedPointers::Tap(centre(Table()->cardDeckBtn.Get()->GetTransform()));
  Frame();
  // The call does not use up the turn: the deck still gives its one voluntary draw, and red seven
  // can be played after it.
  EXPECT_EQ(Seat(0)->CardCount(), 3);
  // The drawn card changes the fan, so the position of the red card is read only after the cards
  // have come to rest again.
  Play(1);
  engine::ui::InjectedPointers::Tap(centre(red) - engine::Vector2{40, 0});  // the part no later card covers
  Frame();
  EXPECT_EQ(Table()->wasteCards.back().Get(), red);
  EXPECT_EQ(Table()->currentPlayerIndex, 1);
}

}  // namespace
}  // namespace tresk_test
