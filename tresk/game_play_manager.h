#pragma once
// The table controller of "GameScene" (docs/tresk.md, "The table"): setup, deal and draw, turns,
// card effects, the colour choice, the one-card call and its penalty, and game over.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "tresk/card.h"
#include "tresk/player.h"
#include "tresk/widgets.h"

namespace engine {
class Animator;
class AudioClip;
class ParticleSystem;
class TextAsset;
namespace ui {
class Image;
class ToggleGroup;
}
}  // namespace engine

namespace tresk {

class GamePlayManager : public engine::Component {
 public:
  static inline engine::Ref<GamePlayManager> instance;

  engine::Ref<engine::AudioClip> music_win_clip, music_loss_clip, draw_card_clip, throw_card_clip, tresk_btn_clip,
      choose_color_clip;
  int LeftRoomProbability = 10;
  int TreskProbability = 70;
  int LowercaseNameProbability = 30;
  float cardDealTime = 0.05f;
  engine::Ref<engine::GameObject> _cardPrefab;
  engine::Ref<engine::Transform> cardDeckTransform;
  engine::Ref<engine::ui::Image> cardWastePile;
  engine::Ref<engine::GameObject> arrowObject;
  engine::Ref<engine::GameObject> treskBtn;
  engine::Ref<engine::GameObject> cardDeckBtn;
  engine::Ref<Popup> colorChoose, playerChoose, noNetwork;
  engine::Ref<engine::GameObject> loadingView, rayCastBlocker;
  engine::Ref<engine::Animator> cardEffectAnimator;
  engine::Ref<engine::ParticleSystem> wildCardParticle;
  engine::Ref<engine::GameObject> menuButton;
  std::vector<engine::Ref<Player>> players;
  engine::Ref<engine::TextAsset> multiplayerNames;
  engine::Ref<engine::TextAsset> computerProfiles;
  bool clockwiseTurn = true;
  int currentPlayerIndex = 0;
  engine::Ref<engine::GameObject> gameOverPopup;
  engine::Ref<engine::ParticleSystem> starParticle;
  std::vector<engine::Ref<engine::GameObject>> playerObject;
  std::vector<engine::Ref<Card>> cards;       // the deck; index 0 is drawn next
  std::vector<engine::Ref<Card>> wasteCards;  // index 0 oldest, last on top
  CardType _currentType = CardType::Other;
  CardValue _currentValue = CardValue::Zero;
  std::chrono::system_clock::time_point pauseTime;
  int fastForwardTime = 0;
  bool setup = false;
  bool multiplayerLoaded = false;
  bool gameOver = false;

  // Properties.
  Player* CurrentPlayer() const;
  CardType CurrentType() const { return _currentType; }
  void SetCurrentType(CardType t);  // also tints the waste pile
  CardValue CurrentValue() const { return _currentValue; }
  void SetCurrentValue(CardValue v) { _currentValue = v; }
  bool IsDeckArrow() const;

  void Start() override;
  void OnApplicationPause(bool paused) override;

  // The online room (docs/tresk.md, "The online room").
  // Bound to the player-count popup's confirm button: the seats are the number the last toggle
  // that is on is named after (4 with none on; a name that is no integer counts as 4, logged).
  // Only the first call of a table acts.
  void OnPlayerSelect(engine::ui::ToggleGroup* group);
  // The player count a toggle's name spells; nullopt when it is no integer.
  static std::optional<int> PlayerCountFromName(const std::string& name);
  // Draws `count` distinct non-empty lines of `text` (trimmed), as (line index, name); when the
  // lines run out, the rest get the fallback names "Player 2", "Player 3", ... and index -1.
  static std::vector<std::pair<int, std::string>> DrawRoomNames(const std::string& text, int count);
  // The wall clock the pause and offline spans are measured with; tests set it (none = the system clock).
  static inline std::function<std::chrono::system_clock::time_point()> wallClock;
  static std::chrono::system_clock::time_point WallNow();

  // Setup, deal and draw.
  void SetTotalPlayer(int totalPlayer);
  void SetupGame();
  engine::Routine DealCards(int total);
  engine::Routine DealCardsToPlayer(Player* p, int NoOfCard, float delay);
  // Draws the deck's top card into p's hand, refilling an empty deck from the waste pile. None
  // (and a log line) when the deck is empty and the waste pile holds five cards or fewer.
  Card* PickCardFromDeck(Player* p, bool updatePos);

  // Turns and effects.
  void PutCardToWastePile(Card* c, Player* p);
  void NextPlayerIndex();
  void NextPlayerTurn();
  void OnColorSelect(int i);
  void SelectColor(int i);
  void EnableDeckClick();
  void OnDeckClick();
  void EnableTreskBtn();
  void DisableTreskBtn();
  bool TreskBtnInteractable() const;
  void OnTreskClick();  // the current seat's call (a computer seat's, or the user's through the button)
  // The call button's press: the user's call, only while the user's own turn runs and the call is
  // offered; a press at any other time calls for nobody.
  void OnTreskButton();
  void ApplyTreskCharge(Player* p);
  void SetupGameOver();

  // One opponent leaves the room after `time` seconds (scheduled by the matchmaking; public so a
  // test can have the leave come at a chosen moment).
  engine::Routine RemovePlayerFromRoom(float time);

  // Called by name 3 to 9 s after a computer seat played a wild card.
  void ChooseColorforAI();

  // Seats still in play, in list order.
  int SeatCount() const { return static_cast<int>(players.size()); }

 private:
  engine::Routine StartMultiPlayerGameMode(int i);
  engine::Routine CheckNetwork();
  bool CheckInternet() const;
  engine::Routine DoFastForward();
  void ResumeFromAway();
  void NameRoomSeats();
  void CreateDeck();
  Card* CreateCardOnDeck(CardType t, CardValue v);
  void SetButtonInteractable(bool on);
  void SetShown(engine::GameObject* go, bool on);
  void PruneSeats();

  bool button_interactable_ = false;
  bool game_begun_ = false;  // the game of this table is dealt or being set up
};

}  // namespace tresk
