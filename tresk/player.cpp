/*
 * Runs one seat at the table: its hand, its turn timer and, for seats not played by the user, its
 * choices. OnTurn starts the timer and either opens the user's cards and the deck for clicks or
 * starts a computer routine. A click, a computer's choice and a timeout all play a card through
 * OnCardClick, which hands it to GamePlayManager and ends the turn. Since routines wait while the
 * game moves on, they check MyTurnRuns again after each wait.
 */
#include "tresk/player.h"

#include <algorithm>
#include <cmath>

#include "content/sprite_manager.h"
#include "engine/anim/animator.h"
#include "engine/anim/particle_system.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tresk/game_play_manager.h"

namespace tresk {

void Player::Start() { SetTimer(false); }

void Player::SetAvatarProfile(const std::shared_ptr<AvatarProfile>& p) {
  if (!p) return;
  playerName = p->avatarName;
  if (auto* label = avatarName.Get()) {
    label->SetText(playerName);
    // Runs after SetText, since it works on the label's new text.
    if (auto* cut = label->GetComponent<EllipsisText>()) cut->UpdateText();
  }
  if (auto* image = avatarImage.Get()) {
    // The sprite is found by name: avatarIndex 3 gives "head_3".
    image->SetSprite(SpriteManager::Instance()->GetSpriteByName("head_" + std::to_string(p->avatarIndex)));
  }
}

void Player::ShowMessage(const std::string& message, bool playStarParticle) {
  if (auto* label = messageLbl.Get()) {
    label->SetText(message);
    if (auto* animator = label->GetComponent<engine::Animator>()) animator->SetTrigger("show");
  }
  if (playStarParticle) {
    if (auto* stars = starParticleSystem.Get()) {
      stars->GetGameObject()->SetActive(true);
      stars->Emit(30);
    }
  }
}

void Player::AddCard(Card* c) {
  if (!c || !cardsPanel) return;
  cardsPanel->cards.push_back(c);
  c->GetTransform()->SetParent(cardsPanel->GetTransform(), true);
  if (isUserPlayer) {
    // The card keeps this handler, so it holds a Ref and not `this`, in case the seat is destroyed
    // first.
    engine::Ref<Player> self(this);
    c->onClick = [self](Card* card) {
      if (Player* p = self.Get()) p->OnCardClick(card);
    };
    // A new card cannot be clicked until UpdateCardColor finds it allowed.
    c->SetIsClickable(false);
  }
}

void Player::RemoveCard(Card* c) {
  if (!c || !cardsPanel) return;
  auto& list = cardsPanel->cards;
  list.erase(std::remove(list.begin(), list.end(), engine::Ref<Card>(c)), list.end());
  // Cuts the card's link to this seat, so a click on it after it has left the hand no longer
  // arrives here.
  c->onClick = nullptr;
  c->SetIsClickable(false);
}

// A missing panel looks the same as a hand with no playable card.
std::vector<Card*> Player::AllowedCards() const {
  return cardsPanel ? cardsPanel->AllowedCard() : std::vector<Card*>{};
}

void Player::OnTurn() {
  pickFromDeck = false;
  treskClicked = false;
  SetTimer(true);
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!isUserPlayer) {
    if (table) table->DisableTreskBtn();  // the call button is the user's, in the user's turn only
    StartCoroutine(DoComputerTurn());
    return;
  }
  UpdateCardColor();
  // The user may draw only when no card in the hand can be played.
  if (table && AllowedCards().empty()) table->EnableDeckClick();
}

void Player::UpdateCardColor() {
  if (!isUserPlayer || !cardsPanel) return;
  auto allowed = cardsPanel->AllowedCard();
  for (Card* c : allowed) {
    c->SetGaryColor(false);
    c->SetIsClickable(true);
  }
  for (Card* c : cardsPanel->DisallowedCard()) {
    c->SetGaryColor(true);
    c->SetIsClickable(false);
  }
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!table) return;
  // Offered only while this seat's own turn runs: a draw in the pause after the seat has played
  // (a Reverse's 1.5 s) must not leave the button on into the next seat's turn.
  if (!allowed.empty() && CardCount() == 2 && MyTurnRuns()) table->EnableTreskBtn();
  else table->DisableTreskBtn();
}

void Player::OnCardClick(Card* c) {
  GamePlayManager* table = GamePlayManager::instance.Get();
  // A null card is accepted quietly because FindBestPutCard gives null when nothing can be played.
  // The timer check rejects clicks outside a running turn.
  if (!c || !table || table->gameOver || !TimerRunning()) return;
  // Only a card of this hand (a stale click on a card that has left it does nothing).
  if (!cardsPanel || std::find(cardsPanel->cards.begin(), cardsPanel->cards.end(), engine::Ref<Card>(c)) ==
                         cardsPanel->cards.end())
    return;
  table->PutCardToWastePile(c, this);
  OnTurnEnd();
}

void Player::OnTurnEnd() {
  // While a colour is being chosen the timer runs on, so that UpdateTimer can choose one when the
  // time is up.
  if (!choosingColor) SetTimer(false);
  if (!cardsPanel) return;
  cardsPanel->UpdatePos();
  for (const auto& c : cardsPanel->cards)
    if (c) c->SetGaryColor(false);
}

// The timer object's active state is the only record that the timer is on. A seat without that
// object never counts as running, and OnCardClick refuses its cards.
bool Player::TimerRunning() const {
  engine::GameObject* go = timerOjbect.Get();
  return go && go->ActiveInHierarchy();
}

// Rounds because dividing by 0.1f may land just under a whole number: a totalTimer of 10 gives 100
// steps, not 99. The minimum of 1 keeps UpdateTimer from dividing by zero.
int Player::TotalTimerSteps() const { return std::max(1, static_cast<int>(std::lround(totalTimer / 0.1f))); }

void Player::SetTimer(bool on) {
  // Cancelled even when switching on, so that restarting a running timer does not leave two
  // repeating calls that count at double speed.
  CancelInvoke("UpdateTimer");
  timer_steps_ = 0;
  if (auto* go = timerOjbect.Get()) go->SetActive(on);
  if (auto* image = timerImage.Get()) image->SetFillAmount(on ? 1.0f : 0.0f);
  if (on) InvokeRepeating("UpdateTimer", 0, 0.1f);
}

// True only while it is this seat's turn in a game still going on. A null table gives false, so
// callers may use their table pointer after a true result.
bool Player::MyTurnRuns() const {
  GamePlayManager* table = GamePlayManager::instance.Get();
  return table && !table->gameOver && table->CurrentPlayer() == this && TimerRunning();
}

void Player::UpdateTimer() {
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!table || table->gameOver || table->CurrentPlayer() != this) {
    // A timer left over from a finished game or another seat's turn: stop it, play nothing.
    SetTimer(false);
    return;
  }
  // Whole steps, so a full turn is exactly TotalTimerSteps() steps whatever the float error.
  if (timer_steps_ < TotalTimerSteps()) ++timer_steps_;
  // With 100 steps, step 25 fills 0.75 of the image and step 100 empties it.
  float fill = 1.0f - static_cast<float>(timer_steps_) / static_cast<float>(TotalTimerSteps());
  if (auto* image = timerImage.Get()) image->SetFillAmount(fill);
  // From here on the time is up. The count stays at its limit, so while the timer remains on, the
  // next tick comes here again; after a forced draw, that tick can play a card or pass.
  if (timer_steps_ < TotalTimerSteps()) return;
  // The colour choice comes first because the card is already played and only the colour is still
  // owed.
  if (choosingColor) {
    if (isUserPlayer && table->colorChoose) table->colorChoose->HidePopup(true);
    ChooseBestColor();
  } else if (table->IsDeckArrow()) {
    table->OnDeckClick();
  } else if (AllowedCards().empty()) {
    // With nothing to draw or play, the seat passes. The timer is stopped before the next seat's
    // turn begins.
    OnTurnEnd();
    table->NextPlayerTurn();
  } else {
    OnCardClick(FindBestPutCard());
  }
}

Card* Player::FindBestPutCard() const {
  auto allowed = AllowedCards();
  if (allowed.empty()) return nullptr;
  // Puts the highest CardType number first, and the stable sort keeps equal types in their given
  // order. Types 1, 3, 3 yield the first of the two 3s.
  std::stable_sort(allowed.begin(), allowed.end(), [](Card* a, Card* b) {
    return static_cast<int>(a->Type()) > static_cast<int>(b->Type());
  });
  return allowed.front();
}

void Player::ChooseBestColor() {
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!table || !cardsPanel) return;
  CardType best = CardType::Other;
  if (CardCount() == 1) {
    best = cardsPanel->cards.front()->Type();
  } else {
    // Starting at 1 means a colour needs at least two cards to count as best, and the strict
    // comparison keeps the first of equals. Counts of 2, 3 and 3 choose the second colour; with no
    // pair, `best` stays Other and the choice is random.
    int count = 1;
    for (int colour = 0; colour <= 4; ++colour) {
      int n = cardsPanel->GetCount(static_cast<CardType>(colour));
      if (n > count) {
        best = static_cast<CardType>(colour);
        count = n;
      }
    }
  }
  // The best colour is taken seven times in ten. Otherwise the draw is from 1 to 4, as Range
  // leaves out its upper end, and may hit the best colour too, which brings a best colour in that
  // range to about 0.7 + 0.3 / 4 = 77.5%.
  if (best != CardType::Other && engine::Random::Value() < 0.7f) table->SelectColor(static_cast<int>(best));
  else table->SelectColor(engine::Random::Range(1, 5));
}

int Player::GetTotalPoints() const {
  int total = 0;
  if (cardsPanel)
    for (const auto& c : cardsPanel->cards)
      if (c) total += c->point;
  return total;
}

engine::Routine Player::DoComputerTurn() {
  if (AllowedCards().empty()) {
    // With a totalTimer of 10 the pause is 1 to 3 seconds, well before the timer runs out.
    co_await engine::WaitForSeconds{engine::Random::Range(1.0f, totalTimer * 0.3f)};
    GamePlayManager* table = GamePlayManager::instance.Get();
    // Covers a null table as well as a turn that ended during the wait.
    if (!MyTurnRuns()) co_return;
    table->EnableDeckClick();
    table->OnDeckClick();
    // Checked again because the deck click can itself change whose turn it is. The shorter 0.2
    // allows for the time already spent before drawing.
    if (MyTurnRuns() && !AllowedCards().empty()) StartCoroutine(ComputerTurnHasCard(0.2f));
    co_return;
  }
  StartCoroutine(ComputerTurnHasCard(0.25f));
}

engine::Routine Player::ComputerTurnHasCard(float treskCoef) {
  GamePlayManager* table = GamePlayManager::instance.Get();
  if (!table) co_return;
  float r = engine::Random::Value();
  // TreskProbability is a percentage: at 80 the call is made when r is below 0.8, and only with
  // exactly two cards in hand.
  if (r < static_cast<float>(table->TreskProbability) / 100.0f && CardCount() == 2) {
    co_await engine::WaitForSeconds{engine::Random::Range(1.0f, totalTimer * treskCoef)};
    if (!MyTurnRuns()) co_return;
    table->OnTreskClick();
    // This second pause lies between the call and the card. With a totalTimer of 10 and a
    // coefficient of 0.25, each pause lasts at most 2.5 seconds, so both together stay within the
    // 5 seconds that the branch without a call may take.
    co_await engine::WaitForSeconds{engine::Random::Range(1.0f, totalTimer * treskCoef)};
  } else {
    co_await engine::WaitForSeconds{engine::Random::Range(1.0f, totalTimer * 2 * treskCoef)};
  }
  if (!MyTurnRuns()) co_return;
  // The card is chosen after the waits, so the choice fits the table as it is now.
  OnCardClick(FindBestPutCard());
}

}  // namespace tresk

ENGINE_REGISTER_CLASS(tresk::Player, "tresk.Player") {
  c.Base<engine::Component>().Factory();
  c.Field("CardPanelBG", &tresk::Player::CardPanelBG);
  c.Field("cardsPanel", &tresk::Player::cardsPanel);
  c.Field("playerName", &tresk::Player::playerName);
  c.Field("isUserPlayer", &tresk::Player::isUserPlayer);
  c.Field("avatarImage", &tresk::Player::avatarImage);
  c.Field("avatarName", &tresk::Player::avatarName);
  c.Field("messageLbl", &tresk::Player::messageLbl);
  c.Field("starParticleSystem", &tresk::Player::starParticleSystem);
  c.Field("timerImage", &tresk::Player::timerImage);
  c.Field("timerOjbect", &tresk::Player::timerOjbect);
  c.Field("isInRoom", &tresk::Player::isInRoom);
  // Setting this property runs the whole of SetTimer, so it restarts the count as well as showing
  // or hiding the timer.
  c.Property("Timer", &tresk::Player::TimerRunning, &tresk::Player::SetTimer);
  c.Method("OnTurn", &tresk::Player::OnTurn);
  c.Method("OnTurnEnd", &tresk::Player::OnTurnEnd);
  c.Method("UpdateCardColor", &tresk::Player::UpdateCardColor);
  c.Method("OnCardClick", &tresk::Player::OnCardClick);
  // SetTimer refers to this method by the same string when it starts and cancels the repeating
  // call.
  c.Method("UpdateTimer", &tresk::Player::UpdateTimer);
  c.Method("ChooseBestColor", &tresk::Player::ChooseBestColor);
  c.Method("FindBestPutCard", &tresk::Player::FindBestPutCard);
  c.Method("GetTotalPoints", &tresk::Player::GetTotalPoints);
  c.Method("ShowMessage", &tresk::Player::ShowMessage);
}
