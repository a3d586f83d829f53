/*
 * Implements a card and the hand that holds cards. A Card derives its picture, label texts and
 * points from its type and value, and compares itself with the table's current type and value to
 * tell whether it may be played. PlayerCards sorts an open hand, spreads it in a centred row and
 * sends each card to its place, where the card animates itself. The blocks at the end register
 * both classes and their enums with the engine by name.
 */
#include "tresk/card.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/asset.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/sdk/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tresk/game_play_manager.h"

namespace tresk {

namespace {
// Indexed by the number of the enum value, so the order here must follow the enum. The value names
// also form picture paths and registered names, so renaming one affects both.
constexpr const char* kTypeNames[] = {"Other", "Red", "Yellow", "Green", "Blue"};
constexpr const char* kValueNames[] = {"Zero", "One",  "Two",  "Three",   "Four",    "Five", "Six",     "Seven",
                                       "Eight", "Nine", "Skip", "Reverse", "DrawTwo", "Wild", "DrawFour"};

engine::Color Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }
const engine::Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};
}  // namespace

const char* CardTypeName(CardType t) {
  int i = static_cast<int>(t);
  // A number outside the table, for instance from a cast, falls back to the first name instead of
  // reading past the end.
  return i >= 0 && i < 5 ? kTypeNames[i] : "Other";
}

const char* CardValueName(CardValue v) {
  int i = static_cast<int>(v);
  return i >= 0 && i < 15 ? kValueNames[i] : "Zero";
}

engine::Color ExtantionMethods::GetColor(CardType t) {
  switch (t) {
    case CardType::Red: return Rgb(218, 66, 65);
    case CardType::Yellow: return Rgb(242, 216, 77);
    case CardType::Green: return Rgb(79, 174, 149);
    case CardType::Blue: return Rgb(60, 136, 198);
    default: return engine::Color::White();
  }
}

// Darker partners of the colours in GetColor, used for label2 when a card is greyed out. Keep the
// two switches in step when a type is added.
engine::Color ExtantionMethods::GetGrayColor(CardType t) {
  switch (t) {
    case CardType::Red: return Rgb(125, 20, 0);
    case CardType::Yellow: return Rgb(127, 90, 0);
    case CardType::Green: return Rgb(0, 100, 0);
    case CardType::Blue: return Rgb(0, 60, 126);
    default: return engine::Color::White();
  }
}

// ---- Card ----

engine::ui::Image* Card::Picture() const { return GetComponent<engine::ui::Image>(); }

// A closed card gives the blank picture whatever its type and value. Number cards of one colour
// share a picture, as the labels supply the digit: an open red Seven gives "Cards/Number_1" and a
// blue Skip gives "Cards/Skip_4".
std::string Card::SpritePath() const {
  if (!_isOpen) return "Cards/BlankCard";
  if (_type == CardType::Other) {
    if (_value == CardValue::DrawFour) return "Cards/DrawFour";
    if (_value == CardValue::Wild) return "Cards/Wild";
    return "Cards/BlankCard";
  }
  int v = static_cast<int>(_value);
  std::string colour = std::to_string(static_cast<int>(_type));
  if (v <= 9) {
    std::string path = "Cards/Number_" + colour;
    // Six and Nine look alike upside down, so they use the underlined picture.
    if (_value == CardValue::Six || _value == CardValue::Nine) path += "_Underline";
    return path;
  }
  return std::string("Cards/") + CardValueName(_value) + "_" + colour;
}

void Card::UpdateCard() {
  // Stays empty for closed cards, Other cards, Skip and Reverse, so the calls below also clear
  // text left from an earlier state.
  std::string t;
  if (_isOpen && _type != CardType::Other) {
    int v = static_cast<int>(_value);
    if (v <= 9) t = std::to_string(v);
    else if (_value == CardValue::DrawTwo) t = "+2";
  }
  if (auto* image = Picture()) {
    std::string path = SpritePath();
    engine::Sprite* sprite = engine::Resources::Load<engine::Sprite>(path);
    if (!sprite) engine::Log::Warning("Card '" + GetGameObject()->Name() + "': no picture '" + path +
                                      "' in the resources; the card shows none. Build the art (art_maker).");
    // Runs with a null sprite too, so a failed load does not leave the previous picture showing.
    image->SetSprite(sprite);
  }
  if (label2) label2->SetColor(ExtantionMethods::GetColor(_type));
  if (label1) label1->SetText(t);
  // For DrawTwo the "+2" goes only on the other two labels.
  if (label2) label2->SetText(_value == CardValue::DrawTwo ? std::string() : t);
  if (label3) label3->SetText(t);
}

// An Other card counts 40, an action card 20 and a number card its face value, so a Seven gives 7.
// UpdateCard does not refresh the points.
void Card::CalcPoint() {
  if (_type == CardType::Other) point = 40;
  else if (_value == CardValue::Skip || _value == CardValue::Reverse || _value == CardValue::DrawTwo) point = 20;
  else point = static_cast<int>(_value);
}

bool Card::IsAllowCard() const {
  // Tested before the table is looked up, so an Other card is allowed even when there is no table,
  // while a coloured one is then refused.
  if (_type == CardType::Other) return true;
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!table) return false;
  // One match is enough: a blue Five may go on a red Five, or on any blue card.
  return _type == table->CurrentType() || _value == table->CurrentValue();
}

void Card::SetGaryColor(bool b) {
  auto* image = Picture();
  // A closed card takes the second branch even when b is true, so it is never greyed.
  if (b && _isOpen) {
    if (image) image->SetColor(kGrey);
    if (label1) label1->SetColor(kGrey);
    if (label2) label2->SetColor(ExtantionMethods::GetGrayColor(_type));
    if (label3) label3->SetColor(kGrey);
  } else {
    if (image) image->SetColor(engine::Color::White());
    if (label1) label1->SetColor(engine::Color::White());
    if (label2) label2->SetColor(ExtantionMethods::GetColor(_type));
    if (label3) label3->SetColor(engine::Color::White());
  }
}

void Card::SetTargetPosAndRot(engine::Vector3 pos, float rotZ) {
  engine::GameObject* go = GetGameObject();
  // Ends the running move first; otherwise the old and the new tween would both drive the card.
  if (engine::Tween::IsTweening(go)) engine::Tween::Cancel(go);
  engine::Vector3 now = GetTransform()->LocalPosition();
  float dx = pos.x - now.x, dy = pos.y - now.y;
  // Time grows with distance, so cards move at the same pace however far they go. A larger
  // moveSpeed is slower: 500 units at 2 give a time of 1. Only x and y count towards the distance.
  float time = std::sqrt(dx * dx + dy * dy) * moveSpeed / 1000.0f;
  engine::Tween::MoveLocal(go, pos, time);
  engine::Tween::RotateLocal(go, {0, 0, rotZ}, time);
}

void Card::OnPointerClick(engine::ui::PointerEventData*) {
  if (_isOpen && _isClickable && onClick) {
    // Calling through the copy keeps the function object alive while it runs, even if onClick is
    // reset meanwhile.
    auto call = onClick;  // the handler may clear onClick (the card leaves the hand)
    call(this);
  }
}

// ---- PlayerCards ----

void PlayerCards::Prune() {
  // Drops empty references. UpdatePos relies on it, because its sort and its layout loop use the
  // cards without a null check.
  std::erase_if(cards, [](const engine::Ref<Card>& c) { return !c; });
}

// Keeps the order of the hand and skips empty references, as a const method cannot prune them. The
// result is a snapshot of plain pointers, so do not keep it after cards may have gone.
std::vector<Card*> PlayerCards::AllowedCard() const {
  std::vector<Card*> out;
  for (const auto& c : cards)
    if (c && c->IsAllowCard()) out.push_back(c.Get());
  return out;
}

std::vector<Card*> PlayerCards::DisallowedCard() const {
  std::vector<Card*> out;
  for (const auto& c : cards)
    if (c && !c->IsAllowCard()) out.push_back(c.Get());
  return out;
}

int PlayerCards::GetCount(CardType t) const {
  return static_cast<int>(std::count_if(cards.begin(), cards.end(),
                                        [t](const engine::Ref<Card>& c) { return c && c->Type() == t; }));
}

// Spaces the cards by maxSpace, or closer if the row would not fit the width W. With W 600, cards
// 100 wide, six of them and maxSpace 60, the limit is (600 - 100) / 5 = 100, so the step is 60,
// the row is 400 wide and the centres run from -150 to 150. With maxSpace 120 the step becomes 100
// and the row fills W.
void PlayerCards::UpdatePos() {
  Prune();
  // The first card stands for the whole hand here. A closed hand keeps its order; an open one is
  // grouped by type from the highest number down, so Other cards come last, and the stable sort
  // keeps the order within a type.
  if (!cards.empty() && cards.front()->IsOpen()) {
    std::stable_sort(cards.begin(), cards.end(), [](const engine::Ref<Card>& a, const engine::Ref<Card>& b) {
      return static_cast<int>(a->Type()) > static_cast<int>(b->Type());
    });
  }
  auto* rect = engine::ui::RectOf(this);
  float W = rect ? rect->GetRect().width : 0.0f;
  float cw = cardSize.x;
  int n = static_cast<int>(cards.size());
  float step = 0, first = 0;
  // With fewer than two cards, step and first stay 0: a single card sits in the middle and n - 1
  // is never a zero divisor.
  if (n >= 2) {
    float c = (W - cw) / static_cast<float>(n - 1);
    float width = W;
    if (c > maxSpace) {
      step = maxSpace;
      width = cw + maxSpace * static_cast<float>(n - 1);
    } else {
      step = c;
    }
    first = cw / 2 - width / 2;
  }
  for (int i = 0; i < n; ++i) {
    Card* card = cards[static_cast<std::size_t>(i)].Get();
    card->GetTransform()->SetSiblingIndex(i);
    if (auto* r = engine::ui::RectOf(card)) {
      // Centred anchors and pivot make positions count from the middle of the hand to the middle
      // of the card, which is what first and step assume.
      r->SetAnchorMin({0.5f, 0.5f});
      r->SetAnchorMax({0.5f, 0.5f});
      r->SetPivot({0.5f, 0.5f});
      r->SetSizeDelta(cardSize);
    }
    card->SetTargetPosAndRot({first + static_cast<float>(i) * step, 0, 0}, 0);
  }
}

}  // namespace tresk

ENGINE_REGISTER_ENUM(tresk::CardType, "tresk.CardType") {
  e.Value("Other", tresk::CardType::Other).Value("Red", tresk::CardType::Red);
  e.Value("Yellow", tresk::CardType::Yellow).Value("Green", tresk::CardType::Green);
  e.Value("Blue", tresk::CardType::Blue);
}

ENGINE_REGISTER_ENUM(tresk::CardValue, "tresk.CardValue") {
  // Takes the names from kValueNames, so the bound must match that table and the enum; past the
  // table, CardValueName would repeat "Zero".
  for (int i = 0; i < 15; ++i) e.Value(tresk::CardValueName(static_cast<tresk::CardValue>(i)), static_cast<tresk::CardValue>(i));
}

ENGINE_REGISTER_CLASS(tresk::Card, "tresk.Card") {
  c.Base<engine::Component>().Factory();
  // The underscore fields are bound directly to the members, while the properties further down go
  // through the setters.
  c.Field("_isOpen", &tresk::Card::_isOpen);
  c.Field("_isClickable", &tresk::Card::_isClickable);
  c.Field("_type", &tresk::Card::_type);
  c.Field("_value", &tresk::Card::_value);
  c.Field("label1", &tresk::Card::label1);
  c.Field("label2", &tresk::Card::label2);
  c.Field("label3", &tresk::Card::label3);
  c.Field("moveSpeed", &tresk::Card::moveSpeed);
  c.Property("IsOpen", &tresk::Card::IsOpen, &tresk::Card::SetIsOpen);
  c.Property("IsClickable", &tresk::Card::IsClickable, &tresk::Card::SetIsClickable);
  c.Property("Type", &tresk::Card::Type, &tresk::Card::SetType);
  c.Property("Value", &tresk::Card::Value, &tresk::Card::SetValue);
  c.Method("UpdateCard", &tresk::Card::UpdateCard);
  c.Method("CalcPoint", &tresk::Card::CalcPoint);
  c.Method("IsAllowCard", &tresk::Card::IsAllowCard);
  c.Method("SetGaryColor", &tresk::Card::SetGaryColor);
  // Wrapped because a caller by name has no event data to pass. The handler ignores that argument,
  // so null does no harm.
  c.Method("OnPointerClick", [](tresk::Card& self) { self.OnPointerClick(nullptr); });
}

ENGINE_REGISTER_CLASS(tresk::PlayerCards, "tresk.PlayerCards") {
  c.Base<engine::Component>().Factory();
  c.Field("maxSpace", &tresk::PlayerCards::maxSpace);
  c.Field("cardSize", &tresk::PlayerCards::cardSize);
  c.Method("UpdatePos", &tresk::PlayerCards::UpdatePos);
  c.Method("GetCount", &tresk::PlayerCards::GetCount);
}
