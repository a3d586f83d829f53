#pragma once
// The cards of the colour game, the colour tables, the list shuffle and the hand of one seat
// (docs/tresk.md, "Cards and hands").
//
// A card object carries an Image (the picture) and three Text labels; its colour and value pick
// the picture under "Cards/" in the resources and the labels' text. A card lives for the whole
// table scene and moves between the deck, a hand and the waste pile; it is never destroyed.

#include <string>
#include <utility>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/ui/event_handlers.h"

namespace engine::ui {
class Text;
class Image;
}  // namespace engine::ui

namespace tresk {

// Colour of a card; Other is both wild kinds.
enum class CardType { Other = 0, Red = 1, Yellow = 2, Green = 3, Blue = 4 };

enum class CardValue {
  Zero = 0, One, Two, Three, Four, Five, Six, Seven, Eight, Nine, Skip, Reverse, DrawTwo, Wild, DrawFour
};

// The enum names as text (object names, sprite paths).
const char* CardTypeName(CardType t);
const char* CardValueName(CardValue v);

class Card : public engine::Component, public engine::ui::IPointerClickHandler {
 public:
  // Stored with the template object (scene files).
  bool _isOpen = true;
  bool _isClickable = false;
  CardType _type = CardType::Other;
  CardValue _value = CardValue::Zero;
  engine::Ref<engine::ui::Text> label1;
  engine::Ref<engine::ui::Text> label2;
  engine::Ref<engine::ui::Text> label3;
  float moveSpeed = 0.3f;  // seconds of move time per 1000 units of distance
  // Not stored.
  int point = 0;
  engine::Callback<void(Card*)> onClick;  // set while the card is in the user's hand

  bool IsOpen() const { return _isOpen; }
  void SetIsOpen(bool open) {
    _isOpen = open;
    UpdateCard();
  }
  bool IsClickable() const { return _isClickable; }
  void SetIsClickable(bool v) { _isClickable = v; }
  CardType Type() const { return _type; }
  void SetType(CardType t) { _type = t; }
  CardValue Value() const { return _value; }
  void SetValue(CardValue v) { _value = v; }

  // Picture and labels from the open flag, colour and value.
  void UpdateCard();
  // 40 for the wild kinds, 20 for skip, reverse and draw two, else the face value.
  void CalcPoint();
  // Playable now: the table's colour or value, or a wild card. Without a table only wild cards.
  bool IsAllowCard() const;
  // Greys a face-up card out (b true) or restores it.
  void SetGaryColor(bool b);
  // Moves the card to a local position and a rotation about z, over distance × moveSpeed / 1000 s.
  void SetTargetPosAndRot(engine::Vector3 pos, float rotZ);
  // The pointer-click handler: calls onClick when face up, clickable and set.
  void OnPointerClick(engine::ui::PointerEventData* eventData = nullptr) override;

  // The sprite path the card shows now (what UpdateCard loads).
  std::string SpritePath() const;

 private:
  engine::ui::Image* Picture() const;
};

// Colour tables and the list shuffle.
struct ExtantionMethods {
  static engine::Color GetColor(CardType t);
  static engine::Color GetGrayColor(CardType t);
  // For each index i in turn, swaps with an index drawn from the whole list [0, n).
  template <class E>
  static void Shuffle(std::vector<E>& list) {
    const int n = static_cast<int>(list.size());
    for (int i = 0; i < n; ++i) {
      int j = engine::Random::Range(0, n);
      std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
  }
};

// The hand of one seat: its cards are the children of this object, laid out in a fan.
class PlayerCards : public engine::Component {
 public:
  float maxSpace = 100;           // the largest step between neighbouring cards
  engine::Vector2 cardSize{120, 180};
  std::vector<engine::Ref<Card>> cards;  // display order

  std::vector<Card*> AllowedCard() const;
  std::vector<Card*> DisallowedCard() const;
  int GetCount(CardType t) const;
  // Sorts the user's hand (face-up first card) by colour, blue first, wild cards last, and lays
  // the hand out centred on the panel.
  void UpdatePos();
  // Drops cards that are gone (never expected; cards live as long as the table).
  void Prune();
};

}  // namespace tresk
