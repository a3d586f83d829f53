/*
 * Runs one table of the card game, from seating through the deal and the turns to the final
 * ranking. Start either begins a four-seat computer game or waits for a player count; both ways
 * lead through SetTotalPlayer and SetupGame to DealCards, which gives the first turn. After that
 * PutCardToWastePile drives the game: it passes the turn at once, by a delayed Invoke, or through
 * SelectColor after a wild card. Cards move from the front of `cards` to the hands, then to the
 * back of `wasteCards`, whose oldest cards refill an empty deck. Coroutines and delayed calls run
 * when the table may have changed, so they check flags such as gameOver and hold seats by Ref.
 */
#include "tresk/game_play_manager.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "engine/anim/animator.h"
#include "engine/anim/particle_system.h"
#include "engine/assets/asset.h"
#include "engine/assets/instantiate.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/reflect/record_json.h"
#include "engine/sdk/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace tresk {

// ---- properties ----

Player* GamePlayManager::CurrentPlayer() const {
  // Gives null both for an index outside the list and for a seat whose object is gone, so callers
  // test the result.
  if (currentPlayerIndex < 0 || currentPlayerIndex >= static_cast<int>(players.size())) return nullptr;
  return players[static_cast<std::size_t>(currentPlayerIndex)].Get();
}

void GamePlayManager::SetCurrentType(CardType t) {
  // A wild card on the pile stores Other here until SelectColor replaces it with the chosen
  // colour. The card's own type stays Other, so it can go back into the deck unchanged.
  _currentType = t;
  if (auto* pile = cardWastePile.Get()) pile->SetColor(ExtantionMethods::GetColor(t));
}

bool GamePlayManager::IsDeckArrow() const {
  // The arrow's visibility is itself the state "the current seat has to draw"; there is no
  // separate flag. An arrow under an inactive parent counts as not shown.
  auto* arrow = arrowObject.Get();
  return arrow && arrow->ActiveInHierarchy();
}

void GamePlayManager::SetShown(engine::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

void GamePlayManager::PruneSeats() {
  // Erasing shifts the later seats down, so Start does this before anything uses a seat index.
  std::erase_if(players, [](const engine::Ref<Player>& p) { return !p; });
}

// ---- start, setup, deal, draw ----

void GamePlayManager::Start() {
  instance = this;
  engine::Input::SetMultiTouchEnabled(false);
  PruneSeats();
  if (GameManager::currentGameMode != GameMode::Computer) {
    // The online room: the network check runs from now on; the player count comes first.
    StartCoroutine(CheckNetwork());
    if (auto* popup = playerChoose.Get()) popup->ShowPopup(true);
    else engine::Log::Error("GamePlayManager: the table has no 'playerChoose' popup; set it in the scene to pick the player count.");
    return;
  }
  game_begun_ = true;
  SetTotalPlayer(4);
  SetupGame();
}

void GamePlayManager::OnApplicationPause(bool paused) {
  if (paused) {
    pauseTime = WallNow();
    return;
  }
  ResumeFromAway();
}

std::chrono::system_clock::time_point GamePlayManager::WallNow() {
  // Time away is measured on the wall clock because it keeps running while the time scale is 0. A
  // set wallClock function takes its place.
  return wallClock ? wallClock() : std::chrono::system_clock::now();
}

// ---- the online room ----

namespace {
std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}
}  // namespace

std::optional<int> GamePlayManager::PlayerCountFromName(const std::string& name) {
  // The whole trimmed name has to be a number: " 3 " gives 3, while "3 seats" gives nothing
  // because parsing stops before the end. The range is not checked here; SetTotalPlayer treats
  // every value except 2 and 3 as four.
  std::string t = Trim(name);
  int n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return n;
}

void GamePlayManager::OnPlayerSelect(engine::ui::ToggleGroup* group) {
  // One game per table: a second count (a double tap, a script) while the room is being filled or
  // played, or any count at a table of the computer mode, does nothing.
  if (game_begun_) return;
  game_begun_ = true;
  if (auto* popup = playerChoose.Get()) popup->HidePopup(false);
  // Four stands when no toggle is active. If several are active, the last one in the group's order
  // decides.
  int n = 4;
  if (group) {
    for (auto* toggle : group->ActiveToggles()) {
      if (!toggle) continue;
      const std::string& name = toggle->GetGameObject()->Name();
      if (auto parsed = PlayerCountFromName(name)) {
        n = *parsed;
      } else {
        engine::Log::Warning("GamePlayManager: the player-count toggle '" + name +
                             "' is not named after a number; playing with four seats. Name the toggles \"2\", \"3\" and \"4\".");
        n = 4;
      }
    }
  } else {
    engine::Log::Warning("GamePlayManager: OnPlayerSelect got no toggle group; bind the confirm button with the group as its argument. Playing with four seats.");
  }
  StartCoroutine(StartMultiPlayerGameMode(n));
  GameManager::PlayButton();
}

engine::Routine GamePlayManager::StartMultiPlayerGameMode(int n) {
  SetShown(loadingView.Get(), true);
  // The loading view stays up for a random 3 to 10 seconds before the seats are filled.
  co_await engine::WaitForSeconds{engine::Random::Range(3.0f, 10.0f)};
  SetShown(loadingView.Get(), false);
  SetTotalPlayer(n);
  SetupGame();
  int a = engine::Random::Range(0, 100);
  // With at least three seats, an opponent remains after one has left. A two-seat table is
  // therefore never picked for a departure.
  if (a <= LeftRoomProbability && players.size() >= 3)
    StartCoroutine(RemovePlayerFromRoom(static_cast<float>(engine::Random::Range(7, 300))));
  // Set last, because ResumeFromAway ignores time spent away until the seats exist.
  multiplayerLoaded = true;
}

std::vector<std::pair<int, std::string>> GamePlayManager::DrawRoomNames(const std::string& text, int count) {
  // The index counts blank lines too, since NameRoomSeats derives the picture from it. The text
  // "A", blank line, " B " gives (0, "A") and (2, "B").
  std::vector<std::pair<int, std::string>> lines;  // the usable lines: index, trimmed name
  std::size_t start = 0;
  int index = 0;
  // With <= an empty text or one ending in a newline gets one more pass over an empty line, which
  // is dropped. After the last line start is size + 1, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string name = Trim(text.substr(start, end - start));
    if (!name.empty()) lines.emplace_back(index, std::move(name));
    ++index;
    start = end + 1;
  }
  std::vector<std::pair<int, std::string>> out;
  for (int k = 0; k < count; ++k) {
    if (lines.empty()) {
      // Seat 0 belongs to the user, so the first opponent, k = 0, is "Player 2". The index -1
      // tells NameRoomSeats that no text line stands behind the name.
      std::string fallback = "Player " + std::to_string(k + 2);
      engine::Log::Warning("GamePlayManager: the names text has too few non-empty lines for the opponents; seat " +
                           std::to_string(k + 1) + " is called '" + fallback + "'. Add names to the text, one a line.");
      out.emplace_back(-1, fallback);
      continue;
    }
    int b = engine::Random::Range(0, static_cast<int>(lines.size()));
    out.push_back(lines[static_cast<std::size_t>(b)]);
    // Removing the drawn line means no line is used for two seats.
    lines.erase(lines.begin() + b);
  }
  return out;
}

void GamePlayManager::NameRoomSeats() {
  int seats = static_cast<int>(players.size()) - 1;
  if (seats <= 0) return;
  const std::string text = multiplayerNames ? multiplayerNames->Text() : std::string();
  if (!multiplayerNames) engine::Log::Warning("GamePlayManager: no 'multiplayerNames' text; the opponents get fallback names.");
  auto names = DrawRoomNames(text, seats);
  for (int k = 1; k <= seats; ++k) {
    auto [b, name] = names[static_cast<std::size_t>(k - 1)];
    if (engine::Random::Value() < LowercaseNameProbability / 100.0f)
      for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The line's index picks the picture, so a given line of the text keeps the same picture from
    // game to game. A fallback name has no index and uses the seat number.
    int picture = b >= 0 ? b % GameManager::TOTAL_AVATAR : k;
    if (players[static_cast<std::size_t>(k)])
      players[static_cast<std::size_t>(k)]->SetAvatarProfile(std::make_shared<AvatarProfile>(picture, name));
  }
}

// Takes one random opponent out of the game after `time` seconds. The seat stays in `players`, so
// the indices of the others hold; NextPlayerIndex passes over it and SetupGameOver finally removes
// it.
engine::Routine GamePlayManager::RemovePlayerFromRoom(float time) {
  co_await engine::WaitForSeconds{time};
  if (gameOver) co_return;
  std::vector<int> candidates;
  // Counting starts at 1 because seat 0 is the user's and must not leave.
  for (int i = 1; i < static_cast<int>(players.size()); ++i) candidates.push_back(i);
  ExtantionMethods::Shuffle(candidates);
  Player* leaving = nullptr;
  for (int i : candidates) {
    Player* p = players[static_cast<std::size_t>(i)].Get();
    if (!p || !p->isInRoom) continue;
    // A seat that has played its last card has won or is about to be ranked: it stays.
    if (p->CardCount() == 0) continue;
    auto* timer = p->timerOjbect.Get();
    // A visible timer means the seat is in the middle of its turn or choosing a colour. Taking it
    // out then could leave the game waiting for a move, so another candidate is tried.
    if (timer && timer->ActiveSelf()) continue;
    leaving = p;
    break;
  }
  if (!leaving) {
    engine::Log::Warning("GamePlayManager: no opponent could leave the room (each is playing or gone).");
    co_return;
  }
  // Cleared before the wait, so the turn order skips the seat at once while it is still on view
  // for two seconds.
  leaving->isInRoom = false;
  if (auto* toast = Toast::instance.Get()) toast->ShowMessage(leaving->playerName + " left the room", 2.5f);
  // The Ref notices if the seat is destroyed during the wait; a plain pointer would dangle.
  engine::Ref<Player> seat = leaving;
  co_await engine::WaitForSeconds{2.0f};
  if (Player* p = seat.Get()) {
    // The cards are only hidden. They stay in the hand's list and do not return to the deck.
    if (auto* panel = p->cardsPanel.Get())
      for (auto& c : panel->cards)
        if (c) SetShown(c->GetGameObject(), false);
    SetShown(p->GetGameObject(), false);
  }
}

bool GamePlayManager::CheckInternet() const {
  auto r = engine::Application::InternetReachability();
  return r == engine::NetworkReachability::ReachableViaCarrierDataNetwork ||
         r == engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

engine::Routine GamePlayManager::CheckNetwork() {
  for (;;) {
    if (CheckInternet()) {
      if (auto* popup = noNetwork.Get(); popup && popup->isOpen) {
        popup->HidePopup(true);
        // Normal speed has to be back before ResumeFromAway, which starts the fast-forward only at
        // a time scale of 1.
        engine::Time::SetTimeScale(1.0f);
        ResumeFromAway();
      }
    } else if (engine::Time::GetTimeScale() == 1.0f) {
      // Reached only at normal speed, so later checks while offline neither open the popup again
      // nor overwrite pauseTime with a later moment. An outage during a fast-forward is picked up
      // once that has ended.
      if (auto* popup = noNetwork.Get()) popup->ShowPopup(true);
      engine::Time::SetTimeScale(0.0f);
      pauseTime = WallNow();
    }
    // The wait runs in real time; a scaled one would never end while the time scale is 0, and the
    // popup would stay open.
    co_await engine::WaitForSecondsRealtime{2.0f};
  }
}

void GamePlayManager::ResumeFromAway() {
  if (GameManager::currentGameMode != GameMode::MultiPlayer || !multiplayerLoaded || gameOver) return;
  auto span = std::chrono::duration_cast<std::chrono::seconds>(WallNow() - pauseTime).count();
  // One absence counts for at most an hour. A negative span, from a clock set back, is ignored by
  // the next line.
  long long s = std::min<long long>(span, 3600);
  if (s > 0) fastForwardTime += static_cast<int>(s);
  // If a fast-forward is already running, the seconds just added are used up by it. A second
  // coroutine would count the same number down twice as fast.
  if (engine::Time::GetTimeScale() == 1.0f) StartCoroutine(DoFastForward());
}

engine::Routine GamePlayManager::DoFastForward() {
  // Ninety seconds away become 90 waits of one game second, which at ten times the speed take
  // about 9 real seconds. The blocker keeps the user from tapping meanwhile.
  engine::Time::SetTimeScale(10.0f);
  SetShown(rayCastBlocker.Get(), true);
  for (;;) {
    // The test is <= 0 because SetupGameOver can clear the counter during the wait below, and the
    // decrement then leaves -1.
    if (fastForwardTime <= 0) {
      engine::Time::SetTimeScale(1.0f);
      SetShown(rayCastBlocker.Get(), false);
      co_return;
    }
    co_await engine::WaitForSeconds{1.0f};
    --fastForwardTime;
  }
}

// Shows the table and cuts `players` down to the seats in play. It has to run before SetupGame,
// which draws the starting seat and hands out names by the final indices.
void GamePlayManager::SetTotalPlayer(int n) {
  SetShown(cardDeckBtn.Get(), true);
  if (cardWastePile) SetShown(cardWastePile->GetGameObject(), true);
  SetShown(treskBtn.Get(), true);
  auto show = [this](std::size_t i) {
    if (i >= players.size() || !players[i]) return;
    SetShown(players[i]->GetGameObject(), true);
    SetShown(players[i]->CardPanelBG.Get(), true);
  };
  if (players.size() < 4) {
    engine::Log::Error("GamePlayManager: the table has " + std::to_string(players.size()) +
                       " seats; the scene must list four in 'players'. Playing with the seats there are.");
    for (std::size_t i = 0; i < players.size(); ++i) show(i);
    return;
  }
  if (n == 2) {
    show(0);
    show(2);
    // The higher index goes first, since erasing seat 1 would move seat 3 to another place. The
    // former seat 2 ends up at index 1.
    players.erase(players.begin() + 3);
    players.erase(players.begin() + 1);
  } else if (n == 3) {
    show(0);
    show(1);
    show(2);
    SetShown(players[3]->CardPanelBG.Get(), true);
    players.erase(players.begin() + 3);
  } else {
    for (std::size_t i = 0; i < 4; ++i) show(i);
  }
}

void GamePlayManager::SetupGame() {
  SetShown(menuButton.Get(), true);
  if (players.empty()) {
    engine::Log::Error("GamePlayManager: no seats to play with; the game is not set up.");
    return;
  }
  // The upper bound is exclusive, so any seat in the list can start.
  currentPlayerIndex = engine::Random::Range(0, static_cast<int>(players.size()));
  players[0]->SetAvatarProfile(GameManager::PlayerAvatarProfile());
  if (GameManager::currentGameMode == GameMode::MultiPlayer) {
    NameRoomSeats();
  } else if (auto* text = computerProfiles.Get()) {
    std::string error;
    std::vector<std::string> issues;
    auto profiles = engine::JsonToRecord<AvatarProfiles>(text->Text(), &error, &issues);
    if (!profiles) {
      engine::Log::Error("GamePlayManager: the computer profiles '" + text->Name() + "' do not read (" + error +
                         "); the computer seats keep the names of the scene.");
    } else {
      for (const auto& issue : issues) engine::Log::Warning("GamePlayManager: computer profiles: " + issue);
      // One profile per computer seat; profiles beyond the last seat are not used.
      std::size_t seats = players.size() - 1;
      if (profiles->profiles.size() > seats)
        engine::Log::Warning("GamePlayManager: " + std::to_string(profiles->profiles.size()) +
                             " computer profiles for " + std::to_string(seats) + " computer seats; the rest are unused.");
      for (std::size_t k = 0; k < profiles->profiles.size() && k < seats; ++k)
        if (players[k + 1]) players[k + 1]->SetAvatarProfile(profiles->profiles[k]);
    }
  }
  // CreateDeck makes the cards in a fixed order, so the shuffle has to come between it and the
  // deal.
  CreateDeck();
  ExtantionMethods::Shuffle(cards);
  StartCoroutine(DealCards(7));
}

// Deals one card per seat and round, as at a real table: seven rounds with four seats hand out 28
// cards. Then it opens the waste pile and starts the first turn.
engine::Routine GamePlayManager::DealCards(int total) {
  co_await engine::WaitForSeconds{1.0f};
  for (int round = 0; round < total; ++round) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      if (players[i]) PickCardFromDeck(players[i].Get(), false);
      co_await engine::WaitForSeconds{cardDealTime};
    }
  }
  co_await engine::WaitForSeconds{1.5f};
  // Wild cards are passed over and stay where they are in the deck, because an opening card must
  // bring a colour and no seat is there to choose one.
  auto first = std::find_if(cards.begin(), cards.end(),
                            [](const engine::Ref<Card>& c) { return c && c->Type() != CardType::Other; });
  if (first != cards.end()) {
    // The pointer is taken before the erase, which invalidates the iterator.
    Card* c = first->Get();
    cards.erase(first);
    PutCardToWastePile(c, nullptr);
  } else {
    engine::Log::Error("GamePlayManager: no coloured card left in the deck to open the waste pile.");
  }
  // The deal moved cards without arranging them, so the hands are laid out together here.
  for (const auto& p : players)
    if (p && p->cardsPanel) p->cardsPanel->UpdatePos();
  // Until this is set OnDeckClick does nothing, which keeps taps from drawing during the deal.
  setup = true;
  if (Player* p = CurrentPlayer()) p->OnTurn();
}

// Gives penalty cards one by one after a delay. It stops early when the seat is gone or when
// neither the deck nor the waste pile can supply a card.
engine::Routine GamePlayManager::DealCardsToPlayer(Player* p, int NoOfCard, float delay) {
  engine::Ref<Player> seat(p);
  co_await engine::WaitForSeconds{delay};
  for (int i = 0; i < NoOfCard; ++i) {
    if (!seat) co_return;
    if (!PickCardFromDeck(seat.Get(), true)) co_return;  // nothing left to give
    co_await engine::WaitForSeconds{cardDealTime};
  }
}

Card* GamePlayManager::PickCardFromDeck(Player* p, bool updatePos) {
  if (!p) return nullptr;
  std::erase_if(cards, [](const engine::Ref<Card>& c) { return !c; });
  if (cards.empty()) {
    std::erase_if(wasteCards, [](const engine::Ref<Card>& c) { return !c; });
    // The oldest waste cards go back until the newest five remain: of 40 cards, 35 return. They
    // keep their order and are not shuffled, and with five or fewer nothing returns.
    while (wasteCards.size() > 5) {
      Card* c = wasteCards.front().Get();
      cards.push_back(c);
      // A card may still be sliding to the pile. Without the cancel that movement would go on and
      // undo the position set below.
      engine::Tween::Cancel(c->GetGameObject());
      c->GetTransform()->SetParent(cardDeckTransform.Get(), false);
      c->GetTransform()->SetLocalPosition({0, 0, 0});
      c->GetTransform()->SetLocalRotation(engine::Quaternion::Identity());
      c->SetIsOpen(false);
      wasteCards.erase(wasteCards.begin());
    }
  }
  if (cards.empty()) {
    engine::Log::Info("GamePlayManager: the deck is empty and the waste pile holds " +
                      std::to_string(wasteCards.size()) + " cards; '" + p->playerName + "' draws nothing.");
    return nullptr;
  }
  Card* c = cards.front().Get();
  p->AddCard(c);
  c->SetIsOpen(p->isUserPlayer);
  if (updatePos) {
    if (p->cardsPanel) p->cardsPanel->UpdatePos();
  } else {
    // During the deal the cards just gather at local zero; DealCards spreads the hands at its end.
    c->SetTargetPosAndRot({0, 0, 0}, 0);
  }
  cards.erase(cards.begin());
  GameManager::PlaySound(throw_card_clip.Get());
  return c;
}

void GamePlayManager::CreateDeck() {
  cards.clear();
  wasteCards.clear();
  for (int i = 0; i < 4; ++i) {
    // The deck comes to 112 cards: four of each wild kind make 8, and 13 values in four colours,
    // twice each, make 104. Zero is doubled like the other values.
    cards.push_back(CreateCardOnDeck(CardType::Other, CardValue::Wild));
    cards.push_back(CreateCardOnDeck(CardType::Other, CardValue::DrawFour));
  }
  for (int v = 0; v <= static_cast<int>(CardValue::DrawTwo); ++v)
    for (int t = 1; t <= 4; ++t)
      for (int k = 0; k < 2; ++k) cards.push_back(CreateCardOnDeck(static_cast<CardType>(t), static_cast<CardValue>(v)));
  // CreateCardOnDeck returns null when the scene lacks something, and those entries must not stay
  // in the deck.
  std::erase_if(cards, [](const engine::Ref<Card>& c) { return !c; });
}

Card* GamePlayManager::CreateCardOnDeck(CardType t, CardValue v) {
  engine::GameObject* prefab = _cardPrefab.Get();
  engine::Transform* deck = cardDeckTransform.Get();
  if (!prefab || !deck) {
    engine::Log::Error("GamePlayManager: the card template or the deck transform is not set in the scene; no card is made.");
    return nullptr;
  }
  engine::GameObject* go = engine::Instantiate(*prefab, deck->Position(), engine::Quaternion::Identity(), deck);
  Card* card = go ? go->GetComponent<Card>() : nullptr;
  if (!card) {
    engine::Log::Error("GamePlayManager: the card template has no tresk.Card component.");
    if (go) engine::Destroy(go);
    return nullptr;
  }
  go->SetActive(true);
  card->SetIsOpen(false);  // also sets the picture
  // Type and value have to be set before UpdateCard and CalcPoint, which work out the picture,
  // labels and points from them.
  card->SetType(t);
  card->SetValue(v);
  card->UpdateCard();
  card->CalcPoint();
  go->SetName(std::string(CardTypeName(t)) + "_" + CardValueName(v));
  return card;
}

// ---- turns ----

void GamePlayManager::PutCardToWastePile(Card* c, Player* p) {
  // `p` is null only for the opening card in DealCards. That card gives the pile its colour and
  // value but has no effect on any seat, even if it is a skip or a draw two.
  if (!c || gameOver) return;
  if (p) {
    p->RemoveCard(c);
    // The count is taken after the removal, so this is the moment when one card is left. The two
    // charge cards arrive 0.3 seconds later and do not disturb the checks below.
    if (p->CardCount() == 1 && !p->treskClicked) ApplyTreskCharge(CurrentPlayer());
    GameManager::PlaySound(draw_card_clip.Get());
  }
  SetCurrentType(c->Type());
  _currentValue = c->Value();
  wasteCards.push_back(c);
  c->SetIsOpen(true);
  if (cardWastePile) c->GetTransform()->SetParent(cardWastePile->GetTransform(), true);
  float x = engine::Random::Range(-15.0f, 15.0f);
  float y = engine::Random::Range(-15.0f, 15.0f);
  // The angle is read after the change of parent, because it is relative to the parent. fmod keeps
  // the sign, so -30 becomes 330 before the random tilt of up to 15 degrees is added.
  float z = c->GetTransform()->LocalEulerAngles().z;
  z = std::fmod(z, 360.0f);
  if (z < 0) z += 360.0f;
  c->SetTargetPosAndRot({x, y, 1}, z + engine::Random::Range(-15.0f, 15.0f));
  if (!p) return;
  // The last card ends the game, so its own effect is not carried out and no further turn is
  // started.
  if (p->CardCount() == 0) {
    Invoke("SetupGameOver", 2.0f);
    return;
  }
  switch (c->Value()) {
    case CardValue::Skip:
      // The index steps onto the skipped seat and NextPlayerTurn later steps past it. With four
      // seats going clockwise, a skip from seat 3 stops at 0 and seat 1 plays.
      NextPlayerIndex();
      if (Player* next = CurrentPlayer()) next->ShowMessage("Turn Skipped!", false);
      Invoke("NextPlayerTurn", 1.5f);
      break;
    case CardValue::DrawTwo:
      // As with a skip, the index rests on the seat that draws, so that seat takes two cards and
      // also loses its turn.
      NextPlayerIndex();
      if (Player* next = CurrentPlayer()) {
        next->ShowMessage("+2", false);
        if (auto* particles = wildCardParticle.Get()) particles->Emit(30);
        StartCoroutine(DealCardsToPlayer(next, 2, 0.5f));
      }
      Invoke("NextPlayerTurn", 1.5f);
      break;
    case CardValue::Reverse: {
      bool wasClockwise = clockwiseTurn;
      clockwiseTurn = !clockwiseTurn;
      // The animation is named after the new direction, hence the opposite of the old one.
      if (auto* animator = cardEffectAnimator.Get()) animator->Play(wasClockwise ? "AntiClockWiseAnim" : "ClockWiseAnim");
      Invoke("NextPlayerTurn", 1.5f);
      break;
    }
    case CardValue::Wild:
    case CardValue::DrawFour:
      if (Player* seat = CurrentPlayer()) {
        // The turn stays with this seat until SelectColor runs, which also schedules the next
        // turn. choosingColor is what lets exactly one choice through.
        seat->SetTimer(true);
        seat->choosingColor = true;
        if (seat->isUserPlayer) {
          if (auto* popup = colorChoose.Get()) popup->ShowPopup(true);
        } else {
          Invoke("ChooseColorforAI", engine::Random::Range(3.0f, 9.0f));
        }
      }
      break;
    default:
      NextPlayerTurn();
      break;
  }
}

void GamePlayManager::NextPlayerIndex() {
  int n = static_cast<int>(players.size());
  if (n == 0) return;
  int d = clockwiseTurn ? 1 : -1;
  for (int tries = 0; tries < n; ++tries) {
    // Adding n before the second remainder handles the step back from seat 0: (0 - 1) % 4 is -1 in
    // C++, and -1 + 4 gives seat 3. If no seat is in the room, n steps lead back to the starting
    // index.
    currentPlayerIndex = ((currentPlayerIndex + d) % n + n) % n;
    Player* p = players[static_cast<std::size_t>(currentPlayerIndex)].Get();
    if (p && p->isInRoom) return;
  }
}

void GamePlayManager::NextPlayerTurn() {
  if (gameOver) return;
  NextPlayerIndex();
  if (Player* p = CurrentPlayer()) p->OnTurn();
}

void GamePlayManager::OnColorSelect(int i) {
  auto* popup = colorChoose.Get();
  // The popup's state guards this entry, so a tap on a popup that is already closing is dropped.
  // Choices made without the popup go to SelectColor directly.
  if (!popup || !popup->isOpen) return;
  popup->HidePopup(true);
  SelectColor(i);
}

void GamePlayManager::SelectColor(int i) {
  Player* seat = CurrentPlayer();
  // A colour is taken once, while the seat that played the wild card is choosing; a second choice
  // (a double tap, a tap after the timer chose) or a choice after the game is over does nothing.
  if (gameOver || !seat || !seat->choosingColor) return;
  if (i < 1 || i > 4) {
    engine::Log::Warning("GamePlayManager.SelectColor: " + std::to_string(i) +
                         " is no colour (1 red, 2 yellow, 3 green, 4 blue); nothing is chosen.");
    return;
  }
  seat->SetTimer(false);
  seat->choosingColor = false;
  SetCurrentType(static_cast<CardType>(i));
  if (auto* animator = cardEffectAnimator.Get()) animator->Play("DrawFourAnim");
  float delay;
  // _currentValue still holds the wild card just played and so tells the two kinds apart.
  if (_currentValue == CardValue::Wild) {
    if (auto* particles = wildCardParticle.Get()) {
      particles->GetGameObject()->SetActive(true);
      particles->Emit(30);
    }
    delay = 1.5f;
  } else {
    // The next seat draws four and is then passed over, because NextPlayerTurn steps on from it
    // after the delay.
    NextPlayerIndex();
    if (Player* next = CurrentPlayer()) {
      next->ShowMessage("+4", false);
      StartCoroutine(DealCardsToPlayer(next, 4, 0.5f));
    }
    delay = 2.0f;
  }
  Invoke("NextPlayerTurn", delay);
  GameManager::PlaySound(choose_color_clip.Get());
}

void GamePlayManager::ChooseColorforAI() {
  if (Player* seat = CurrentPlayer()) seat->ChooseBestColor();
}

void GamePlayManager::EnableDeckClick() { SetShown(arrowObject.Get(), true); }

void GamePlayManager::OnDeckClick() {
  if (!setup || gameOver) return;
  Player* seat = CurrentPlayer();
  if (!seat) return;
  // There are two ways to draw. With the arrow shown the draw is required and may end the turn;
  // without it the user may draw one card by choice, and pickFromDeck blocks a second.
  if (IsDeckArrow()) {
    SetShown(arrowObject.Get(), false);
    seat->pickFromDeck = true;
    PickCardFromDeck(seat, true);  // may give nothing: the seat then has nothing to play and passes
    // The turn passes on when the hand still has nothing to play, or when the user's timer has
    // stopped and no move can be expected.
    if (seat->AllowedCards().empty() || (seat->isUserPlayer && !seat->TimerRunning())) {
      seat->OnTurnEnd();
      NextPlayerTurn();
      return;
    }
  } else {
    if (seat->pickFromDeck || !seat->isUserPlayer) return;
    PickCardFromDeck(seat, true);
    seat->pickFromDeck = true;
  }
  seat->UpdateCardColor();
}

void GamePlayManager::SetButtonInteractable(bool on) {
  // The state is kept apart from the button, so TreskBtnInteractable answers correctly even when
  // the scene has no button.
  button_interactable_ = on;
  engine::GameObject* go = treskBtn.Get();
  if (!go) return;
  if (auto* button = go->GetComponent<engine::ui::Button>()) button->SetInteractable(on);
}

void GamePlayManager::EnableTreskBtn() { SetButtonInteractable(true); }
void GamePlayManager::DisableTreskBtn() { SetButtonInteractable(false); }
bool GamePlayManager::TreskBtnInteractable() const { return button_interactable_; }

void GamePlayManager::OnTreskButton() {
  Player* seat = CurrentPlayer();
  // The user's button is accepted only during the user's own running turn. OnTreskClick skips
  // these checks and acts for whichever seat is current.
  if (!seat || !seat->isUserPlayer || !seat->TimerRunning() || !TreskBtnInteractable()) return;
  OnTreskClick();
}

void GamePlayManager::OnTreskClick() {
  if (gameOver) return;
  DisableTreskBtn();
  Player* seat = CurrentPlayer();
  if (!seat) return;
  seat->ShowMessage("Tresk!", true);
  // PutCardToWastePile reads this flag when the hand drops to one card, so the call has to come
  // before that card is played.
  seat->treskClicked = true;
  GameManager::PlaySound(tresk_btn_clip.Get());
}

void GamePlayManager::ApplyTreskCharge(Player* p) {
  DisableTreskBtn();
  if (Player* seat = CurrentPlayer()) seat->ShowMessage("Tresk Charges", false);
  if (p) StartCoroutine(DealCardsToPlayer(p, 2, 0.3f));
}

void GamePlayManager::SetupGameOver() {
  if (gameOver) return;
  // Set first, so turns, colour choices and deck taps that are still pending do nothing from here
  // on.
  gameOver = true;
  // The user's seat is remembered before the list is thinned and sorted, since its index means
  // nothing afterwards.
  Player* user = nullptr;
  for (const auto& p : players)
    if (p && p->isUserPlayer) user = p.Get();
  // Going backwards keeps an erase from shifting seats not yet visited. It also removes empty
  // Refs, which the sort below would dereference.
  for (int i = static_cast<int>(players.size()) - 1; i >= 0; --i)
    if (!players[static_cast<std::size_t>(i)] || !players[static_cast<std::size_t>(i)]->isInRoom)
      players.erase(players.begin() + i);
  auto showRow = [this](std::size_t i, bool on) {
    if (i < playerObject.size()) SetShown(playerObject[i].Get(), on);
  };
  if (players.size() == 2) {
    showRow(0, true);
    showRow(1, true);
    // Rows without a seat are dropped from the end, so that the remaining rows match the ranking
    // by index.
    if (playerObject.size() > 3) playerObject.erase(playerObject.begin() + 3);
    if (playerObject.size() > 2) playerObject.erase(playerObject.begin() + 2);
  } else if (players.size() == 3) {
    if (playerObject.size() > 3) playerObject.erase(playerObject.begin() + 3);
    for (std::size_t i = 0; i < 3; ++i) showRow(i, true);
  } else {
    for (std::size_t i = 0; i < 4; ++i) showRow(i, true);
  }
  // The fewest points come first, and seats with equal points keep their table order.
  std::stable_sort(players.begin(), players.end(), [](const engine::Ref<Player>& a, const engine::Ref<Player>& b) {
    return a->GetTotalPoints() < b->GetTotalPoints();
  });
  bool userWon = !players.empty() && players.front().Get() == user;
  if (auto* stars = starParticle.Get()) stars->GetGameObject()->SetActive(userWon);
  for (std::size_t i = 0; i < playerObject.size() && i < players.size(); ++i) {
    engine::GameObject* row = playerObject[i].Get();
    if (!row) continue;
    if (engine::Transform* t = row->GetTransform()->Find("AvatarImage"))
      if (auto* image = t->GetGameObject()->GetComponent<engine::ui::Image>())
        image->SetSprite(players[i]->avatarImage ? players[i]->avatarImage->GetSprite() : nullptr);
    if (engine::Transform* t = row->GetTransform()->Find("Name"))
      if (auto* label = t->GetGameObject()->GetComponent<engine::ui::Text>()) label->SetText(players[i]->playerName);
  }
  GameManager::PlaySound(userWon ? music_win_clip.Get() : music_loss_clip.Get());
  engine::GameObject* panel = gameOverPopup.Get();
  SetShown(panel, true);
  for (std::size_t k = 0; k < players.size(); ++k) {
    if (players[k].Get() == user) {
      // The reward falls by 100 a place: index 0 gets 400, index 1 gets 300, and the last of four
      // gets 100.
      GameManager::AddGold(400 - 100 * static_cast<int>(k));
      break;
    }
  }
  if (panel) {
    if (auto* animator = panel->GetComponent<engine::Animator>()) animator->SetEnabled(userWon);
    if (auto* label = panel->GetComponentInChildren<engine::ui::Text>(true))
      label->SetText(userWon ? "You win Game." : "You Lost Game ...   Try Again.");
  }
  // Ends a running fast-forward at its next check, so the result is shown at normal speed.
  fastForwardTime = 0;
}

}  // namespace tresk

// Publishes the members under text names. The names are strings that the compiler does not compare
// with the members, so a rename in the class has to be weighed against scenes that use the old
// name.
ENGINE_REGISTER_CLASS(tresk::GamePlayManager, "tresk.GamePlayManager") {
  using G = tresk::GamePlayManager;
  c.Base<engine::Component>().Factory();
  c.Field("music_win_clip", &G::music_win_clip);
  c.Field("music_loss_clip", &G::music_loss_clip);
  c.Field("draw_card_clip", &G::draw_card_clip);
  c.Field("throw_card_clip", &G::throw_card_clip);
  c.Field("tresk_btn_clip", &G::tresk_btn_clip);
  c.Field("choose_color_clip", &G::choose_color_clip);
  c.Field("LeftRoomProbability", &G::LeftRoomProbability);
  c.Field("TreskProbability", &G::TreskProbability);
  c.Field("LowercaseNameProbability", &G::LowercaseNameProbability);
  c.Field("cardDealTime", &G::cardDealTime);
  c.Field("_cardPrefab", &G::_cardPrefab);
  c.Field("cardDeckTransform", &G::cardDeckTransform);
  c.Field("cardWastePile", &G::cardWastePile);
  c.Field("arrowObject", &G::arrowObject);
  c.Field("treskBtn", &G::treskBtn);
  c.Field("cardDeckBtn", &G::cardDeckBtn);
  c.Field("colorChoose", &G::colorChoose);
  c.Field("playerChoose", &G::playerChoose);
  c.Field("noNetwork", &G::noNetwork);
  c.Field("loadingView", &G::loadingView);
  c.Field("rayCastBlocker", &G::rayCastBlocker);
  c.Field("cardEffectAnimator", &G::cardEffectAnimator);
  c.Field("wildCardParticle", &G::wildCardParticle);
  c.Field("menuButton", &G::menuButton);
  c.Field("players", &G::players);
  c.Field("multiplayerNames", &G::multiplayerNames);
  c.Field("computerProfiles", &G::computerProfiles);
  c.Field("clockwiseTurn", &G::clockwiseTurn);
  c.Field("currentPlayerIndex", &G::currentPlayerIndex);
  c.Field("gameOverPopup", &G::gameOverPopup);
  c.Field("starParticle", &G::starParticle);
  c.Field("playerObject", &G::playerObject);
  c.StaticField("instance", &G::instance);
  // A property given without a setter, like this one and IsDeckArrow, can only be read.
  c.Property("CurrentPlayer", &G::CurrentPlayer);
  c.Property("CurrentType", &G::CurrentType, &G::SetCurrentType);
  c.Property("CurrentValue", &G::CurrentValue, &G::SetCurrentValue);
  c.Property("IsDeckArrow", &G::IsDeckArrow);
  c.Method("SetTotalPlayer", &G::SetTotalPlayer);
  c.Method("SetupGame", &G::SetupGame);
  c.Method("PickCardFromDeck", &G::PickCardFromDeck);
  c.Method("PutCardToWastePile", &G::PutCardToWastePile);
  c.Method("NextPlayerIndex", &G::NextPlayerIndex);
  // The Invoke calls above refer to NextPlayerTurn, ChooseColorforAI and SetupGameOver as text, so
  // those strings and these have to stay the same.
  c.Method("NextPlayerTurn", &G::NextPlayerTurn);
  c.Method("OnColorSelect", &G::OnColorSelect);
  c.Method("SelectColor", &G::SelectColor);
  c.Method("ChooseColorforAI", &G::ChooseColorforAI);
  c.Method("EnableDeckClick", &G::EnableDeckClick);
  c.Method("OnDeckClick", &G::OnDeckClick);
  c.Method("EnableTreskBtn", &G::EnableTreskBtn);
  c.Method("DisableTreskBtn", &G::DisableTreskBtn);
  c.Method("OnTreskClick", &G::OnTreskClick);
  c.Method("OnTreskButton", &G::OnTreskButton);
  c.Method("ApplyTreskCharge", &G::ApplyTreskCharge);
  c.Method("SetupGameOver", &G::SetupGameOver);
  c.Method("OnPlayerSelect", &G::OnPlayerSelect);
}
