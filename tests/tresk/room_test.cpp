// The online room: matchmaking, names, the leave rule, the offline pause and the replay of time away.
#include <chrono>
#include <optional>
#include <set>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/tresk/tresk_fixture.h"

namespace tresk_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Puts the mode, the reachability and the wall clock into static state that outlives a test, so
// the destructor has to set each of them back for whichever test runs next.
class RoomTest : public TreskTest {
 protected:
  RoomTest() {
    tresk::GameManager::currentGameMode = tresk::GameMode::MultiPlayer;
    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    // The game reads wall time through this hook, so time away passes when a test moves now_, not
    // while frames run.
    GamePlayManager::wallClock = [this] { return now_; };
  }
  ~RoomTest() override {
    // The lambda holds this fixture's address and must not stay installed once the fixture is
    // gone.
    GamePlayManager::wallClock = nullptr;
    tresk::GameManager::currentGameMode = tresk::GameMode::Computer;
    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    // Tests may end at another scale; the offline test finishes with time stopped at 0.
    engine::Time::SetTimeScale(1);
  }
  // Loads the table in the room, confirms `seats` (toggle names) and waits for the game. The
  // confirmation comes `frames` frames after the start (the popup opens in real time, in 0.25 s).
  void EnterRoom(int seats, std::uint32_t seed = 77, int frames = 64) {
    LoadTable(seed);
    Frames(frames);
    auto* group = Table()->playerChoose->GetGameObject()->GetComponentInChildren<engine::ui::ToggleGroup>(true);
    ASSERT_NE(group, nullptr);
    // Sets every toggle, not just the wanted one, so whichever was on by default goes off.
    for (auto* t : Table()->playerChoose->GetGameObject()->GetComponentsInChildren<engine::ui::Toggle>(true))
      t->SetIsOn(t->GetGameObject()->Name() == std::to_string(seats));
    Table()->OnPlayerSelect(group);
  }
  void UntilLoaded() {
    // Twelve seconds of frames, a margin over the ten that matchmaking may take; the assert then
    // tells a timeout from success.
    for (int i = 0; i < 64 * 12 && !Table()->multiplayerLoaded; ++i) Frame();
    ASSERT_TRUE(Table()->multiplayerLoaded);
  }
  // No frame runs between pause and resume, so the game can learn the span only from the clock. A
  // negative span stands for a clock that was set back.
  void Away(std::chrono::seconds span) {
    engine_->SetPaused(true);
    now_ += span;
    engine_->SetPaused(false);
  }
  // A fixed start far from the epoch keeps runs repeatable and leaves room to step backwards.
  Clock::time_point now_ = Clock::time_point{} + 1000000h;
};

TEST_F(RoomTest, MatchmakingTakesThreeToTenSecondsAndNamesDistinctOpponents) {
  for (int seats : {2, 3, 4}) {
    EnterRoom(seats, 100 + seats);
    EXPECT_TRUE(Table()->loadingView->ActiveSelf());
    Play(2.9);
    EXPECT_FALSE(Table()->multiplayerLoaded);
    UntilLoaded();
    EXPECT_FALSE(Table()->loadingView->ActiveSelf());
    ASSERT_EQ(Table()->SeatCount(), seats);
    for (int i = 1; i < seats; ++i) {
      EXPECT_FALSE(Seat(i)->playerName.empty());
      // Compares each pair of opponents once: for four seats (2,1), (3,1) and (3,2), for two seats
      // none.
      for (int j = 1; j < i; ++j) EXPECT_NE(Seat(i)->playerName, Seat(j)->playerName);
    }
  }
}

TEST_F(RoomTest, NamesRunningOutTakeFallbacksInsteadOfLooping) {
  // Used to loop forever with fewer non-empty lines than opponents.
  engine::Random::InitState(5);
  // After trimming, the lines left are "Ana" and "Bo", one fewer than the three names asked for.
  // Their order is random, hence the set below; the third entry gets index -1 and the name of the
  // fourth player, as the user is the first.
  auto names = GamePlayManager::DrawRoomNames(" Ana \r\n\n  \nBo\n", 3);
  ASSERT_EQ(names.size(), 3u);
  std::set<std::string> got;
  for (auto& [b, n] : names) got.insert(n);
  EXPECT_TRUE(got.count("Ana") && got.count("Bo"));
  EXPECT_EQ(names[2].first, -1);
  EXPECT_EQ(names[2].second, "Player 4");
  EXPECT_TRUE(log_.Contains("too few non-empty lines"));
  // Two lines with the same text are both usable.
  auto same = GamePlayManager::DrawRoomNames("Kim\nKim\n", 2);
  EXPECT_EQ(same[0].second, "Kim");
  EXPECT_EQ(same[1].second, "Kim");
  // The first member identifies the line drawn, so lines count as used by position, not by text.
  EXPECT_NE(same[0].first, same[1].first);
}

TEST_F(RoomTest, PlayerCountToggleNames) {
  struct Case { const char* name; std::optional<int> n; };
  // Surrounding blanks are accepted, but trailing letters, an empty name and a number too large
  // for an int all give no value.
  for (auto c : {Case{"2", 2}, Case{"3", 3}, Case{" 4 ", 4}, Case{"four", std::nullopt}, Case{"3x", std::nullopt},
                 Case{"", std::nullopt}, Case{"99999999999999", std::nullopt}})
    EXPECT_EQ(GamePlayManager::PlayerCountFromName(c.name), c.n) << c.name;
  // A toggle named "Three" (on) gives four seats, not a crash.
  LoadTable(9);
  Frames(64);
  auto* group = Table()->playerChoose->GetGameObject()->GetComponentInChildren<engine::ui::ToggleGroup>(true);
  for (auto* t : Table()->playerChoose->GetGameObject()->GetComponentsInChildren<engine::ui::Toggle>(true)) {
    // Renaming comes before SetIsOn, whose comparison reads the new name. As the toggle stood for
    // 3, a result of 4 shows the fallback at work.
    if (t->GetGameObject()->Name() == "3") t->GetGameObject()->SetName("Three");
    t->SetIsOn(t->GetGameObject()->Name() == "Three");
  }
  Table()->OnPlayerSelect(group);
  UntilLoaded();
  EXPECT_EQ(Table()->SeatCount(), 4);
  EXPECT_TRUE(log_.Contains("not named after a number"));
}

TEST_F(RoomTest, OneOpponentLeavesNeverTheOneWhoseTimerRuns) {
  EnterRoom(4, 31);
  Table()->LeftRoomProbability = 100;
  UntilLoaded();
  UntilSetup();
  // The leave comes within 300 s; after it one seat is out and hidden 2 s later, cards kept.
  int out = -1;
  for (int i = 0; i < 64 * 310 && out < 0 && !Table()->gameOver; ++i) {
    Frame();
    for (int s = 1; s < 4; ++s)
      if (!Seat(s)->isInRoom) {
        out = s;
        // Checked in the very frame the seat goes out, since the turn timer moves between seats as
        // play continues.
        EXPECT_FALSE(Seat(s)->timerOjbect->ActiveSelf());
      }
  }
  ASSERT_GE(out, 1);
  std::size_t cards = Seat(out)->cardsPanel->cards.size();
  Play(2.1);
  EXPECT_FALSE(Seat(out)->GetGameObject()->ActiveSelf());
  EXPECT_EQ(Seat(out)->cardsPanel->cards.size(), cards);
  for (auto& c : Seat(out)->cardsPanel->cards) EXPECT_FALSE(c->GetGameObject()->ActiveSelf());
  int inRoom = 0;
  for (int s = 0; s < 4; ++s) inRoom += Seat(s)->isInRoom;
  // The search above stops at the first frame with a leaver, so this count is what shows that no
  // second seat followed.
  EXPECT_EQ(inRoom, 3);
}

TEST_F(RoomTest, TwoSeatsNeverLoseAnOpponent) {
  EnterRoom(2, 32);
  Table()->LeftRoomProbability = 100;
  UntilLoaded();
  // Runs past the 300 s within which a leave would come.
  Play(320);
  EXPECT_TRUE(Seat(1)->isInRoom);
}

TEST_F(RoomTest, APlayTapWhileTheCountPopupOpensClosesIt) {
  // Twelve frames are 12/64, about 0.19 s, short of the 0.25 s the opening takes.
  EnterRoom(3, 78, 12);  // about 0.2 s after the start: the popup is still opening
  tresk::Popup* popup = Table()->playerChoose.Get();
  EXPECT_FALSE(popup->isOpen);
  EXPECT_FALSE(popup->maskImage->ActiveSelf());
  Play(0.5);
  // By now an opening tween left running would have scaled the popup back up.
  EXPECT_EQ(popup->popupRect->LocalScale(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(tresk::Popup::currentPopup.Get(), nullptr);
  UntilLoaded();
  EXPECT_EQ(Table()->SeatCount(), 3);
}

TEST_F(RoomTest, AGameIsDealtOnceWhateverPlayerCountsArrive) {
  auto cardsOnTable = [this] {
    std::size_t n = Table()->cards.size() + Table()->wasteCards.size();
    for (const auto& p : Table()->players) n += p->cardsPanel->cards.size();
    return n;
  };
  EnterRoom(4, 79);
  auto* group = Table()->playerChoose->GetGameObject()->GetComponentInChildren<engine::ui::ToggleGroup>(true);
  Table()->OnPlayerSelect(group);  // a double tap
  UntilLoaded();
  UntilSetup();
  Table()->OnPlayerSelect(group);  // during play
  // Longer than the slowest matchmaking, so a second deal set off by the extra call would show in
  // the card count.
  Play(12);
  EXPECT_EQ(Table()->SeatCount(), 4);
  EXPECT_EQ(cardsOnTable(), 112u);
  // A table of the computer mode takes no player count at all.
  tresk::GameManager::currentGameMode = tresk::GameMode::Computer;
  LoadTable(80);
  UntilSetup();
  // A null group is harmless here because computer mode must turn the call away before using it.
  Table()->OnPlayerSelect(nullptr);
  Frame();
  EXPECT_FALSE(Table()->loadingView->ActiveSelf());
  Play(12);
  EXPECT_EQ(cardsOnTable(), 112u);
}

TEST_F(RoomTest, ASeatThatHasPlayedItsLastCardNeverLeaves) {
  EnterRoom(3, 81);
  UntilLoaded();
  UntilSetup();
  Freeze();
  ClearHands();
  Card* last = Take(CardType::Red, CardValue::Seven);
  // The other seats keep a card each, so seat 1 alone runs out; its red seven goes on the red five
  // by colour.
  Give(Seat(0), {Take(CardType::Yellow, CardValue::One)});
  Give(Seat(1), {last});
  Give(Seat(2), {Take(CardType::Yellow, CardValue::Two)});
  SetTop(CardType::Red, CardValue::Five);
  // Kept as pointers because the ranking at game over reorders players.
  Player* out = Seat(1);
  Player* other = Seat(2);
  Table()->currentPlayerIndex = 1;
  out->SetTimer(true);
  out->OnCardClick(last);
  // Leaves in the 2 s before game over (each drawn anew; the one who may go comes back each time).
  for (int i = 0; i < 8; ++i) {
    Table()->StartCoroutine(Table()->RemovePlayerFromRoom(0));
    Play(0.1);
    EXPECT_TRUE(out->isInRoom);
    EXPECT_FALSE(other->isInRoom);
    // Without this the next round would have nobody left who may go. Eight rounds of 0.1 s plus
    // the 1.5 s below make 2.3 s, just past the 2 s wait.
    other->isInRoom = true;
  }
  Play(1.5);
  ASSERT_TRUE(Table()->gameOver);
  EXPECT_EQ(Table()->players.front().Get(), out);  // ranked, and first
}

TEST_F(RoomTest, TimeAwayIsReplayedAtTenTimesTheSpeed) {
  struct Case { std::vector<std::chrono::seconds> away; int replayed; };
  // One absence counts for at most an hour, so 3 h gives 3600. The cap is per absence: 600 s and
  // then 3 h add up to 4200. A clock set back gives 0.
  for (auto c : {Case{{600s}, 600}, Case{{3h}, 3600}, Case{{600s, 3h}, 4200}, Case{{-600s}, 0}}) {
    EnterRoom(4, 40);
    UntilLoaded();
    for (auto span : c.away) Away(span);
    EXPECT_EQ(Table()->fastForwardTime, c.replayed);
    if (c.replayed == 0) {
      EXPECT_FALSE(Table()->rayCastBlocker->ActiveSelf());
      continue;
    }
    EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 10.0f);
    EXPECT_TRUE(Table()->rayCastBlocker->ActiveSelf());
    // 0.1 s of real time per replayed second, unless the game ends first.
    int frames = 0;
    // At scale 10 a frame plays 10/64 s, so a replayed second takes 6.4 frames; 7 bounds the loop.
    // For 600 s that is 3840 frames, or 60 s of real time.
    while (engine::Time::GetTimeScale() == 10.0f && frames < c.replayed * 7) {
      Frame(1.0 / 64);
      ++frames;
    }
    EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
    EXPECT_FALSE(Table()->rayCastBlocker->ActiveSelf());
    if (!Table()->gameOver) {
      EXPECT_NEAR(frames / 64.0, c.replayed / 10.0, 1.0);
    }
  }
}

TEST_F(RoomTest, OfflineFreezesTheGameAndTheOfflineTimeIsReplayed) {
  EnterRoom(4, 50);
  // Offline before the count is chosen: the notice, time stops, nothing to replay.
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Frames(64 * 3);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  EXPECT_TRUE(Table()->noNetwork->isOpen);
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaCarrierDataNetwork);
  Frames(64 * 3);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
  EXPECT_FALSE(Table()->noNetwork->isOpen);
  EXPECT_EQ(Table()->fastForwardTime, 0);
  UntilLoaded();
  UntilSetup();
  // Offline for 100 s during play.
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Frames(64 * 3);
  ASSERT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  std::size_t deck = Table()->cards.size();
  // The offline span comes from the wall clock, so it is moved by hand; the frames after it show
  // that the deck stays put.
  now_ += 100s;
  Frames(64 * 10);
  EXPECT_EQ(Table()->cards.size(), deck);  // frozen
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  Frames(64 * 3);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 10.0f);
  EXPECT_GT(Table()->fastForwardTime, 80);
  // Losing the connection during the replay: no notice until the replay ends.
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Frames(64 * 3);
  EXPECT_FALSE(Table()->noNetwork->isOpen);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 10.0f);
  // Replaying 100 s takes about 10 s of real time, half of this limit.
  for (int i = 0; i < 64 * 20 && engine::Time::GetTimeScale() == 10.0f; ++i) Frame();
  Frames(64 * 3);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  EXPECT_TRUE(Table()->noNetwork->isOpen);
}

TEST_F(RoomTest, ComputerModePauseOnlyRecordsTheTime) {
  // Overrides the constructor's mode, and must come before the table loads.
  tresk::GameManager::currentGameMode = tresk::GameMode::Computer;
  LoadTable(60);
  UntilSetup();
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Away(600s);
  Frames(64 * 3);
  // The stored time is that of the pause, before now_ moved on by 600 s, and resuming leaves it
  // alone.
  EXPECT_EQ(Table()->pauseTime, now_ - 600s);
  EXPECT_EQ(Table()->fastForwardTime, 0);
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
}

}  // namespace
}  // namespace tresk_test
