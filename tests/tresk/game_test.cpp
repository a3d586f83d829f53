// A whole game of computer seats, to its game-over panel.
#include <cstdlib>
#include <filesystem>

#include "engine/backend/software_renderer.h"
#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/core/random.h"
#include "engine/ui/selectable.h"
#include "tests/tresk/tresk_fixture.h"
#include "tresk/scenes.h"

namespace tresk_test {
namespace {

class GameTest : public TreskTest {
 protected:
  // The seats play on their own at time scale 10, as a replay of time away runs, until the game
  // is over or four game hours have passed; gives the game time played.
  double PlayToGameOver() {
    engine::Time::SetTimeScale(10);
    double t = 0;
    while (!Table()->gameOver && t < 4 * 3600) {
      Frame(1.0 / 32);
      t += 10.0 / 32;
    }
    engine::Time::SetTimeScale(1);
    return t;
  }
};

TEST_F(GameTest, FourComputerSeatsPlayToGameOver) {
  engine::PlayerPrefs::SetInt("gold", 50);
  LoadTable(2024);
  UntilSetup();
  int total = 0;
  for (const auto& p : Table()->players) total += p->CardCount();
  EXPECT_EQ(total, 28);
  // A game ends within a few game hours.
  const double t = PlayToGameOver();
  ASSERT_TRUE(Table()->gameOver) << "no game over after " << t << " s";
  EXPECT_TRUE(Table()->gameOverPopup->ActiveSelf());
  // Every card is somewhere: deck, hands, waste pile.
  std::size_t cards = Table()->cards.size() + Table()->wasteCards.size();
  for (const auto& p : Table()->players) cards += p->cardsPanel->cards.size();
  EXPECT_EQ(cards, 112u);
  // Ranked by points left, the winner has none.
  EXPECT_EQ(Table()->players.front()->CardCount() == 0 ? 0 : Table()->players.front()->GetTotalPoints(), 0);
  for (std::size_t i = 1; i < Table()->players.size(); ++i)
    EXPECT_LE(Table()->players[i - 1]->GetTotalPoints(), Table()->players[i]->GetTotalPoints());
  // The user's seat, left to its turn timer, gets the gold of its place.
  int place = 0;
  while (!Table()->players[static_cast<std::size_t>(place)]->isUserPlayer) ++place;
  EXPECT_EQ(engine::PlayerPrefs::GetInt("gold", 0), 50 + 400 - 100 * place);
  EXPECT_EQ(Table()->gameOverPopup->GetComponentInChildren<engine::ui::Text>(true)->GetText(),
            place == 0 ? "You win Game." : "You Lost Game ...   Try Again.");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Table()->playerObject[static_cast<std::size_t>(i)]->ActiveSelf());
  // Nothing moves once the game is over.
  Play(30);
  EXPECT_TRUE(Table()->gameOver);
  EXPECT_EQ(log_.Count(engine::LogLevel::Exception), 0u);
}

}  // namespace
}  // namespace tresk_test

namespace tresk_test {
namespace {

// The table during play, drawn by the software renderer: "tresk_table.png" in the test folder
// (APP_TEST_TMP) for a person to look at; the test checks that the hands and the pile are drawn.
TEST_F(GameTest, AScreenshotOfTheTableDuringPlay) {
  LoadAvatars();
  tresk::GameManager::SetPlayerAvatarName("You");
  tresk::GameManager::SetPlayerAvatarIndex(3);
  LoadTable(77);
  UntilSetup();
  Play(25);
  ASSERT_FALSE(Table()->gameOver);
  engine::ui::CanvasUpdate::ForceUpdateCanvases();  // NOLINT
  const engine::ui::DrawList& list = engine::ui::LastDrawList();
  int cardsDrawn = 0;
  for (const auto& command : list.commands)
    if (const auto* g = dynamic_cast<const engine::ui::Graphic*>(command.source);
        g && command.kind == engine::ui::DrawCommand::Kind::Triangles && g->GetComponent<tresk::Card>())
      ++cardsDrawn;
  std::size_t inPlay = Table()->wasteCards.size();
  for (const auto& p : Table()->players) inPlay += p->cardsPanel->cards.size();
  EXPECT_GE(cardsDrawn, static_cast<int>(inPlay));
  const char* tmp = std::getenv("APP_TEST_TMP");
  std::filesystem::path folder = tmp ? tmp : dir_.Path();
  std::filesystem::create_directories(folder);
  std::string path = (folder / "tresk_table.png").string();
  ASSERT_TRUE(engine::WriteScreenshot(list, engine::Screen::Width(), engine::Screen::Height(), path));
  EXPECT_GT(std::filesystem::file_size(path), 10000u);
}

}  // namespace
}  // namespace tresk_test

namespace tresk_test {
namespace {

// From the menu: a computer game and an online-room game to their panels, each back to the menu,
// then back to the host. The seats play on their own at time scale 10 (as a replay runs).
TEST_F(GameTest, FromTheMenuBothModesToGameOverThenBackToTheHost) {
  LoadAvatars();
  engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  engine::PlayerPrefs::SetInt("gold", 1000);
  engine::Random::InitState(4242);
  auto home = [] {
    auto* go = engine::GameObject::Find("HomeScene");
    return go ? go->GetComponent<tresk::HomeScene>() : nullptr;
  };
  auto toGameOver = [&] {
    PlayToGameOver();
    return Table()->gameOver;
  };
  engine::SceneManager::LoadSceneNow(2);
  Frame();
  for (auto mode : {tresk::GameMode::Computer, tresk::GameMode::MultiPlayer}) {
    ASSERT_NE(home(), nullptr);
    int gold = tresk::GameManager::Gold();
    if (mode == tresk::GameMode::Computer) home()->OnComputerPlay();
    else home()->OnMultiPlayerPlay();
    Frames(2);
    ASSERT_NE(Table(), nullptr);
    if (mode == tresk::GameMode::MultiPlayer) {
      Frames(32);
      auto* group = Table()->playerChoose->GetGameObject()->GetComponentInChildren<engine::ui::ToggleGroup>(true);
      Table()->OnPlayerSelect(group);
      for (int i = 0; i < 64 * 11 && !Table()->multiplayerLoaded; ++i) Frame();
      ASSERT_TRUE(Table()->multiplayerLoaded);
      UntilSetup();
      {  // "tresk_online.png" in the test folder, for a person to look at
        Play(8);
        engine::ui::CanvasUpdate::ForceUpdateCanvases();  // NOLINT
        const char* tmp = std::getenv("APP_TEST_TMP");
        std::filesystem::path folder = tmp ? tmp : dir_.Path();
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(engine::WriteScreenshot(engine::ui::LastDrawList(), engine::Screen::Width(), engine::Screen::Height(),
                                            (folder / "tresk_online.png").string()));
      }
    } else {
      UntilSetup();
    }
    ASSERT_TRUE(toGameOver()) << "mode " << static_cast<int>(mode);
    int place = 0;
    while (!Table()->players[static_cast<std::size_t>(place)]->isUserPlayer) ++place;
    EXPECT_EQ(tresk::GameManager::Gold(), gold - 300 + 400 - 100 * place);
    tresk::GameScene::instance->CloseGame();
    Frames(2);
  }
  ASSERT_NE(home(), nullptr);
  home()->BackToMain();
  Frames(2);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->BuildIndex(), 1);
  EXPECT_EQ(log_.Count(engine::LogLevel::Exception), 0u);
}

}  // namespace
}  // namespace tresk_test
