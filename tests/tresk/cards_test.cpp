// Cards, the deck and the hand layout.
#include <map>

#include "engine/assets/asset.h"
#include "engine/sdk/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/tresk/tresk_fixture.h"

namespace tresk_test {
namespace {

using tresk::ExtantionMethods;

class CardsTest : public TreskTest {};

TEST_F(CardsTest, TheDeckHoldsTheHundredAndTwelveCardsFaceDownWithTheirPoints) {
  LoadTable();
  // Before the deal: the whole deck, shuffled, under the deck's transform.
  GamePlayManager* t = Table();
  ASSERT_EQ(t->cards.size(), 112u);
  std::map<std::string, int> names;
  int wild = 0, four = 0, points = 0;
  std::map<CardType, int> perColour;
  for (const auto& c : t->cards) {
    // Names join colour and value, so copies of a card share a name and this counts them.
    ++names[c->GetGameObject()->Name()];
    EXPECT_FALSE(c->IsOpen());
    EXPECT_EQ(c->GetTransform()->Parent(), t->cardDeckTransform.Get());
    if (c->Value() == CardValue::Wild) ++wild;
    if (c->Value() == CardValue::DrawFour) ++four;
    ++perColour[c->Type()];
    points += c->point;
  }
  EXPECT_EQ(wild, 4);
  EXPECT_EQ(four, 4);
  // Four colours of 26 make 104, and the eight wild cards bring the deck to 112.
  for (CardType colour : {CardType::Red, CardType::Yellow, CardType::Green, CardType::Blue})
    EXPECT_EQ(perColour[colour], 26);
  // Evaluated from the left in whole numbers this is 52 + 2 = 54, the 52 being four colours of 13
  // values.
  EXPECT_EQ(names.size(), 8u * 13u / 2u * 2u / 2u + 2u);  // 52 coloured kinds and the two wild ones
  EXPECT_EQ(names["Red_Skip"], 2);
  EXPECT_EQ(names["Blue_Seven"], 2);
  EXPECT_EQ(names["Other_Wild"], 4);
  // Per colour 2 × (0 + ... + 9) + 6 action cards × 20; 8 wild cards × 40.
  EXPECT_EQ(points, 4 * (2 * 45 + 6 * 20) + 8 * 40);
}

TEST_F(CardsTest, PicturesAndLabelsFollowTheColourAndValue) {
  LoadTable();
  // One card state and what it must show. The third label has no column because it repeats the
  // first.
  struct Case {
    CardType t;
    CardValue v;
    bool open;
    const char* sprite;
    const char* l1;
    const char* l2;
  };
  // The digit in a picture name is the colour: 1 red, 2 yellow, 3 green, 4 blue. Six and nine use
  // the underlined picture, and face-down cards show the blank one without text.
  const Case cases[] = {
      {CardType::Red, CardValue::Seven, false, "BlankCard", "", ""},
      {CardType::Red, CardValue::Seven, true, "Number_1", "7", "7"},
      {CardType::Yellow, CardValue::Six, true, "Number_2_Underline", "6", "6"},
      {CardType::Blue, CardValue::Nine, true, "Number_4_Underline", "9", "9"},
      {CardType::Green, CardValue::Zero, true, "Number_3", "0", "0"},
      {CardType::Red, CardValue::Skip, true, "Skip_1", "", ""},
      {CardType::Green, CardValue::Reverse, true, "Reverse_3", "", ""},
      {CardType::Blue, CardValue::DrawTwo, true, "DrawTwo_4", "+2", ""},
      {CardType::Other, CardValue::Wild, true, "Wild", "", ""},
      {CardType::Other, CardValue::DrawFour, true, "DrawFour", "", ""},
      {CardType::Other, CardValue::Three, true, "BlankCard", "", ""},  // no such card is built
  };
  // One card goes through the whole table, so a row also checks that the previous state was
  // cleared: the wild card after the blue draw two must lose its "+2".
  Card* c = Table()->cards.front().Get();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(tresk::CardTypeName(k.t)) + "_" + tresk::CardValueName(k.v) + (k.open ? " up" : " down"));
    c->SetType(k.t);
    c->SetValue(k.v);
    c->SetIsOpen(k.open);
    auto* image = c->GetComponent<engine::ui::Image>();
    ASSERT_NE(image->GetSprite(), nullptr);
    EXPECT_EQ(image->GetSprite()->Name(), k.sprite);
    EXPECT_EQ(c->label1->GetText(), k.l1);
    EXPECT_EQ(c->label2->GetText(), k.l2);
    EXPECT_EQ(c->label3->GetText(), k.l1);
    // The middle label keeps the card's colour in each row, including the face-down one where its
    // text is empty.
    EXPECT_EQ(c->label2->GetColor(), ExtantionMethods::GetColor(k.t));
  }
}

TEST_F(CardsTest, GreyingOutTintsOnlyFaceUpCards) {
  LoadTable();
  Card* c = Table()->cards.front().Get();
  c->SetType(CardType::Yellow);
  c->SetValue(CardValue::Two);
  c->SetIsOpen(true);
  c->SetGaryColor(true);
  engine::Color grey{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(c->GetComponent<engine::ui::Image>()->GetColor(), grey);
  EXPECT_EQ(c->label1->GetColor(), grey);
  // This label takes a darker shade from the colour's own table, not the flat grey of the picture
  // and the first label.
  EXPECT_EQ(c->label2->GetColor(), ExtantionMethods::GetGrayColor(CardType::Yellow));
  c->SetGaryColor(false);
  EXPECT_EQ(c->GetComponent<engine::ui::Image>()->GetColor(), engine::Color::White());
  EXPECT_EQ(c->label2->GetColor(), ExtantionMethods::GetColor(CardType::Yellow));
  c->SetIsOpen(false);
  c->SetGaryColor(true);  // face down: as restored
  EXPECT_EQ(c->GetComponent<engine::ui::Image>()->GetColor(), engine::Color::White());
  EXPECT_EQ(c->label1->GetColor(), engine::Color::White());
}

TEST_F(CardsTest, ColourTables) {
  // Divides by a float, since whole-number division would turn 218 / 255 into 0.
  auto rgb = [](int r, int g, int b) { return engine::Color{r / 255.0f, g / 255.0f, b / 255.0f, 1}; };
  EXPECT_EQ(ExtantionMethods::GetColor(CardType::Red), rgb(218, 66, 65));
  EXPECT_EQ(ExtantionMethods::GetColor(CardType::Blue), rgb(60, 136, 198));
  EXPECT_EQ(ExtantionMethods::GetColor(CardType::Other), engine::Color::White());
  EXPECT_EQ(ExtantionMethods::GetGrayColor(CardType::Green), rgb(0, 100, 0));
  EXPECT_EQ(ExtantionMethods::GetGrayColor(CardType::Other), engine::Color::White());
}

TEST_F(CardsTest, ShuffleDrawsOverTheWholeListAndLeavesShortListsAlone) {
  engine::Random::InitState(7);
  // Lists of no and one element have nothing to swap and must come back unchanged.
  std::vector<int> empty, one{5};
  ExtantionMethods::Shuffle(empty);
  ExtantionMethods::Shuffle(one);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, std::vector<int>{5});
  // The same seed, the same swaps: i with Range(0, n) for every i.
  std::vector<int> list{0, 1, 2, 3, 4, 5}, expected = list;
  engine::Random::InitState(99);
  // Repeats the algorithm by hand, with one draw over the full range for each index in order. A
  // shuffle that drew from a shrinking range, or in another order, would use the same random
  // numbers for different swaps.
  for (int i = 0; i < 6; ++i) std::swap(expected[i], expected[engine::Random::Range(0, 6)]);
  // Seeding again rewinds the generator, so Shuffle sees the very draws the loop above used.
  engine::Random::InitState(99);
  ExtantionMethods::Shuffle(list);
  EXPECT_EQ(list, expected);
}

TEST_F(CardsTest, PlayableWhenColourOrValueMatchesAndWildAlways) {
  LoadTable();
  SetTop(CardType::Green, CardValue::Five);
  Card* c = Table()->cards.front().Get();
  // Against a green five, the green nine matches by colour and the red five by value. The red six
  // and the blue skip match by neither, so being an action card does not help.
  struct Case {
    CardType t;
    CardValue v;
    bool allowed;
  } cases[] = {{CardType::Green, CardValue::Nine, true}, {CardType::Red, CardValue::Five, true},
               {CardType::Red, CardValue::Six, false}, {CardType::Other, CardValue::Wild, true},
               {CardType::Other, CardValue::DrawFour, true}, {CardType::Blue, CardValue::Skip, false}};
  for (const auto& k : cases) {
    c->SetType(k.t);
    c->SetValue(k.v);
    EXPECT_EQ(c->IsAllowCard(), k.allowed) << tresk::CardTypeName(k.t) << " " << tresk::CardValueName(k.v);
  }
}

TEST_F(CardsTest, TheHandFansOutCentredAndSortsOnlyTheUsersHand) {
  LoadTable();
  UntilSetup();
  Freeze();
  // The hands must start empty, because the positions and the count of 13 below depend on how many
  // cards are held.
  ClearHands();
  Player* user = Seat(0);
  Player* north = Seat(2);
  float W = engine::ui::RectOf(user->cardsPanel.Get())->GetRect().width;
  float cw = user->cardsPanel->cardSize.x;
  float maxSpace = user->cardsPanel->maxSpace;

  // One card sits in the middle.
  Give(user, {Take(CardType::Red, CardValue::One)});
  // Lets a second pass so that the cards have reached their places before the positions are read.
  Play(1);
  EXPECT_NEAR(user->cardsPanel->cards[0]->GetTransform()->LocalPosition().x, 0, 1e-3);

  // Two cards on a wide panel: maxSpace apart, centred.
  Give(user, {Take(CardType::Blue, CardValue::Two)});
  Play(1);
  // A reference, so it shows the cards given later; a copy would stay at two.
  auto& hand = user->cardsPanel->cards;
  EXPECT_EQ(hand[0]->Type(), CardType::Blue);  // sorted: blue first
  EXPECT_NEAR(hand[0]->GetTransform()->LocalPosition().x, -maxSpace / 2, 1e-3);
  EXPECT_NEAR(hand[1]->GetTransform()->LocalPosition().x, maxSpace / 2, 1e-3);

  // Many cards: spread over the whole width, colours descending, wild cards last.
  Give(user, {Take(CardType::Other, CardValue::Wild), Take(CardType::Green, CardValue::Three),
              Take(CardType::Yellow, CardValue::Four), Take(CardType::Red, CardValue::Five),
              Take(CardType::Blue, CardValue::Six), Take(CardType::Green, CardValue::Seven),
              Take(CardType::Red, CardValue::Eight), Take(CardType::Yellow, CardValue::Nine),
              Take(CardType::Blue, CardValue::Skip), Take(CardType::Red, CardValue::Reverse),
              Take(CardType::Green, CardValue::DrawTwo)});
  Play(1);
  // The two cards from before and the eleven just given make 13.
  int n = static_cast<int>(hand.size());
  ASSERT_EQ(n, 13);
  // Equal colours may be neighbours, so the test asks for a falling order but not a strict one.
  for (int i = 1; i < n; ++i) EXPECT_GE(static_cast<int>(hand[i - 1]->Type()), static_cast<int>(hand[i]->Type()));
  EXPECT_EQ(hand.back()->Type(), CardType::Other);
  // The outer cards touch the panel's edges with their sides, not their centres: a panel 1000 wide
  // with cards 100 wide puts the centres at -450 and 450.
  EXPECT_NEAR(hand.front()->GetTransform()->LocalPosition().x, cw / 2 - W / 2, 1e-2);
  EXPECT_NEAR(hand.back()->GetTransform()->LocalPosition().x, W / 2 - cw / 2, 1e-2);
  // Sorting must move the child objects too, not just the list, so that the order in the hierarchy
  // matches the hand.
  for (int i = 0; i < n; ++i) EXPECT_EQ(hand[i]->GetTransform()->GetSiblingIndex(), i);
  EXPECT_EQ(engine::ui::RectOf(hand[0].Get())->SizeDelta(), user->cardsPanel->cardSize);

  // A computer's hand keeps the order the cards came in.
  Card* a = Take(CardType::Red, CardValue::Zero);
  Card* b = Take(CardType::Blue, CardValue::Zero);
  // Red comes before blue here on purpose: the user's hand puts blue first, so sorting would swap
  // these two.
  Give(north, {a, b});
  EXPECT_EQ(north->cardsPanel->cards[0].Get(), a);
  EXPECT_EQ(north->cardsPanel->cards[1].Get(), b);
}

TEST_F(CardsTest, AMoveTakesDistanceTimesSpeedAndAMoveToTheSameSpotTakesNoTime) {
  LoadTable();
  Card* c = Table()->cards.front().Get();
  // Starts from a known place, so that the distance and with it the duration can be worked out.
  c->GetTransform()->SetLocalPosition({0, 0, 0});
  // The distance is taken from x and y, the root of 600² + 800², and the z of 5 adds nothing. At
  // 0.0003 seconds a unit the move is still running after 0.25 seconds and over after 0.35.
  c->SetTargetPosAndRot({600, 800, 5}, 90);  // 1000 units: 0.3 s
  Play(0.25);
  EXPECT_TRUE(engine::Tween::IsTweening(c->GetGameObject()));
  Play(0.1);
  EXPECT_FALSE(engine::Tween::IsTweening(c->GetGameObject()));
  EXPECT_NEAR(c->GetTransform()->LocalPosition().x, 600, 1e-3);
  EXPECT_NEAR(c->GetTransform()->LocalEulerAngles().z, 90, 1e-2);
  // The same x and y (another z): duration 0, done on the next frame.
  c->SetTargetPosAndRot({600, 800, 1}, 0);
  Frame();
  EXPECT_FALSE(engine::Tween::IsTweening(c->GetGameObject()));
  // A move of no duration must still deliver its target: z goes from 5 to 1 although no distance
  // was covered.
  EXPECT_NEAR(c->GetTransform()->LocalPosition().z, 1, 1e-4);
}

}  // namespace
}  // namespace tresk_test
