#pragma once
// One seat of the table (docs/tresk.md, "Seats and turns"): its hand, name and picture, the
// 15-second turn timer, the turn flags, and the turn routine of a computer seat.

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "tresk/card.h"
#include "tresk/widgets.h"

namespace engine {
class ParticleSystem;
namespace ui {
class Image;
class Text;
}  // namespace ui
}  // namespace engine

namespace tresk {

class Player : public engine::Component {
 public:
  engine::Ref<engine::GameObject> CardPanelBG;
  engine::Ref<PlayerCards> cardsPanel;
  std::string playerName;
  bool isUserPlayer = false;
  engine::Ref<engine::ui::Image> avatarImage;
  engine::Ref<engine::ui::Text> avatarName;
  engine::Ref<engine::ui::Text> messageLbl;
  engine::Ref<engine::ParticleSystem> starParticleSystem;
  engine::Ref<engine::ui::Image> timerImage;
  engine::Ref<engine::GameObject> timerOjbect;
  float totalTimer = 15;
  bool pickFromDeck = false;
  bool treskClicked = false;
  bool choosingColor = false;
  bool isInRoom = true;

  void Start() override;

  void SetAvatarProfile(const std::shared_ptr<AvatarProfile>& p);
  void ShowMessage(const std::string& message, bool playStarParticle);

  void AddCard(Card* c);
  void RemoveCard(Card* c);

  void OnTurn();
  void UpdateCardColor();
  void OnCardClick(Card* c);
  void OnTurnEnd();

  // The "Timer" property: running while timerOjbect is active.
  bool TimerRunning() const;
  void SetTimer(bool on);
  void UpdateTimer();
  // Whole 0.1 s steps of a full turn (150 for 15 s), and the steps taken since the timer started.
  int TotalTimerSteps() const;
  int TimerSteps() const { return timer_steps_; }

  Card* FindBestPutCard() const;
  void ChooseBestColor();
  int GetTotalPoints() const;

  int CardCount() const { return cardsPanel ? static_cast<int>(cardsPanel->cards.size()) : 0; }
  std::vector<Card*> AllowedCards() const;

  engine::Routine DoComputerTurn();

 private:
  engine::Routine ComputerTurnHasCard(float treskCoef);
  bool MyTurnRuns() const;  // this seat is the table's current seat and its timer runs

  int timer_steps_ = 0;
};

}  // namespace tresk
