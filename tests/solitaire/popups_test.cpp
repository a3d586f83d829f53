// The settings menu (time frozen while open, its buttons) and the statistics table with its reset.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "solitaire/popups.h"
#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

// The pop-ups of the shipped main scene are found by name under the HUD, shown through UIManager
// or a game action, and worked by invoking a button's onClick directly. No pointer or raycast
// takes part in such a click, so it also reaches the button of a hidden pop-up, which the replay
// test relies on. Results are read from active flags, label texts, the time scale and the piles,
// after enough frames for a flight, a deal or a destruction to finish.
class PopupTest : public BoardTest {
 protected:
  engine::GameObject* Pop(const char* name) { return engine::GameObject::Find("HUD")->GetTransform()->Find(name)->GetGameObject(); }
  // The assert leaves this helper, not the calling test, so a wrong path is reported and the test
  // goes on.
  void Click(engine::GameObject* pop, const char* path) {
    engine::Transform* t = pop->GetTransform()->Find(path);
    ASSERT_NE(t, nullptr) << path;
    t->GetGameObject()->GetComponent<engine::ui::Button>()->onClick.Invoke();
  }
  std::string Data(engine::GameObject* pop, const std::string& row) {
    return pop->GetTransform()->Find("Root/List/" + row + "/Data")->GetGameObject()->GetComponent<engine::ui::Text>()->GetText();
  }
};

TEST_F(PopupTest, TheSettingsMenuFreezesTimeWhileOpen) {
  NewGameDealt();
  engine::GameObject* settings = Pop("PopSetting");
  // A card in flight stands still while the menu is open.
  Tap(ScreenOf(stock), 0.0);
  // Tap with a settle of 0 runs one frame, which starts the draw without letting the card land.
  ASSERT_TRUE(UIManager::ShowPopup("PopSetting"));
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  const float clock = stats->GetGameTime();
  const int wasteCards = static_cast<int>(CardsOf(waste).size());
  // These are 128 frames of 1/64 s, enough for the card to land if its flight ignored the time
  // scale.
  Settle(2.0);
  EXPECT_FLOAT_EQ(stats->GetGameTime(), clock);
  EXPECT_EQ(static_cast<int>(CardsOf(waste).size()), wasteCards);
  EXPECT_NE(settings->GetTransform()->Find("Root/TextVersion")->GetGameObject()->GetComponent<engine::ui::Text>()->GetText().find("Version "),
            std::string::npos);
  Click(settings, "Root/BtnClose");
  EXPECT_FALSE(settings->ActiveSelf());
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
  Settle(1.0);
  EXPECT_EQ(CardsOf(waste).size(), 1u);

  // Its buttons: statistics and sound open their pop-ups; ExitGame shows the host, time stays 0.
  UIManager::ShowPopup("PopSetting");
  Click(settings, "Root/List/Stats");
  EXPECT_TRUE(Pop("PopStatistics")->ActiveSelf());
  Click(settings, "Root/List/Audio");
  EXPECT_TRUE(Pop("PopAudioSetting")->ActiveSelf());
  Click(settings, "Root/List/ExitGame");
  // The fixture opens the board by setting this scale to 1, so 0 means the board has been closed.
  EXPECT_EQ(engine::GameObject::Find("Solitaire")->GetTransform()->LocalScale().x, 0.0f);
  EXPECT_TRUE(settings->ActiveSelf());
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  Click(settings, "Mask");
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
}

TEST_F(PopupTest, ATapOnAControlPlaysTheClickOnce) {
  NewGameDealt();
  SoundManager* sounds = SoundManager::instance.Get();
  ASSERT_TRUE(sounds);
  engine::GameObject* dialog = board->PopStartGame.Get();
  auto tapOn = [&](engine::GameObject* go) {
    const int before = sounds->playedCount;
    Tap(ScreenOf(go->GetTransform()), 0.2);
    return sounds->playedCount - before;
  };
  engine::GameObject* newGame = engine::GameObject::Find("NewGameBtn");
  // A bottom-menu button: the new-game dialog opens with one click.
  EXPECT_EQ(tapOn(newGame), 1);
  ASSERT_TRUE(dialog->ActiveSelf());
  // A pop-up button that closes its pop-up still clicks once.
  EXPECT_EQ(tapOn(dialog->GetTransform()->Find("Root/Root/BtnClose")->GetGameObject()), 1);
  EXPECT_FALSE(dialog->ActiveSelf());
  // A control that is not interactable stays silent.
  newGame->GetComponent<engine::ui::Button>()->SetInteractable(false);
  EXPECT_EQ(tapOn(newGame), 0);
  EXPECT_FALSE(dialog->ActiveSelf());

  // Every button and toggle of the game's screens has its click.
  engine::GameObject* game = engine::GameObject::Find("Solitaire");
  for (auto* control : game->GetComponentsInChildren<engine::ui::Selectable>(true)) {
    if (dynamic_cast<engine::ui::Slider*>(control)) continue;
    EXPECT_TRUE(control->GetGameObject()->GetComponent<ClickableBehaviour>()) << control->GetGameObject()->Name();
  }
}

TEST_F(PopupTest, MoreGamesOpensTheDeveloperPageFromTheMenuAndTheDialog) {
  std::vector<std::string> opened;
  engine::Application::SetLinkOpener([&](const std::string& url) { opened.push_back(url); });
  const std::string page = MoreGamesSettings::Get().developerPageUrl;
  UIManager::ShowPopup("PopSetting");
  Click(Pop("PopSetting"), "Root/List/MoreGames");
  EXPECT_EQ(opened, std::vector<std::string>{page});
  Click(Pop("PopSetting"), "Root/BtnClose");

  // The new-game dialog's four buttons have the size of a button and lie apart inside the panel,
  // so "More games" can be seen and tapped.
  board->NewGame();
  Frame();
  engine::GameObject* dialog = board->PopStartGame.Get();
  ASSERT_TRUE(dialog->ActiveSelf());
  auto rectOf = [&](const char* path) {
    auto* rt = dynamic_cast<engine::ui::RectTransform*>(dialog->GetTransform()->Find(path));
    auto c = rt->GetWorldCorners();
    return engine::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
  };
  const engine::Rect panel = rectOf("Root/Root");
  const char* buttons[] = {"Root/Root/BtnNewGame", "Root/Root/BtnWorldRank", "Root/Root/BtnAchievement", "Root/Root/BtnMoreGame"};
  for (std::size_t i = 0; i < 4; ++i) {
    const engine::Rect r = rectOf(buttons[i]);
    EXPECT_GE(r.height, 100.0f) << buttons[i];
    EXPECT_TRUE(r.x >= panel.x && r.XMax() <= panel.XMax() && r.y >= panel.y && r.YMax() <= panel.YMax()) << buttons[i];
    if (i > 0) EXPECT_LE(r.YMax(), rectOf(buttons[i - 1]).y) << buttons[i] << " lies below the one before";
  }
  Tap(ScreenOf(dialog->GetTransform()->Find("Root/Root/BtnMoreGame")), 0.1);
  EXPECT_EQ(opened, (std::vector<std::string>{page, page}));
  EXPECT_TRUE(dialog->ActiveSelf());

  // The page is a setting; a link that is not http or https is refused.
  MoreGamesSettings::Get().developerPageUrl = "file:///etc/passwd";
  Click(dialog, "Root/Root/BtnMoreGame");
  MoreGamesSettings::Get().developerPageUrl = page;
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
}

TEST_F(PopupTest, TheWinPopupShowsItsTimeBonusAsARow) {
  NewGameDealt();
  engine::GameObject* win = board->PopWin.Get();
  auto label = [&](const std::string& path) {
    return win->GetTransform()->Find(path)->GetGameObject()->GetComponent<engine::ui::Text>()->GetText();
  };
  // 600 less the whole seconds played; a game of 670 s won at 280 points ends with 210.
  const struct {
    float seconds;
    int scoreAfter;
    const char* bonus;
  } cases[] = {{75.0f, 280 + 525, "+525"}, {600.9f, 280, "0"}, {670.0f, 210, "-70"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    stats->set_score(280);
    stats->totalTime = stats->startTime + c.seconds;
    win->SetActive(true);
    EXPECT_EQ(stats->score(), c.scoreAfter);
    EXPECT_EQ(label("Root/List/Score/NowData"), std::to_string(c.scoreAfter));
    EXPECT_EQ(label("Root/List/Bonus/NowData"), c.bonus);
    EXPECT_EQ(label("Root/List/Bonus/Name"), "Time bonus");
    win->SetActive(false);
  }
}

TEST_F(PopupTest, StatisticsTableAndReset) {
  // Stored before the table is shown, because it takes its figures on showing.
  engine::PlayerPrefs::SetString("FastestTime", "03:07");
  engine::PlayerPrefs::SetInt("LeastMoves", 95);
  engine::GameObject* table = Pop("PopStatistics");
  ASSERT_TRUE(UIManager::ShowPopup("PopStatistics"));
  EXPECT_EQ(Data(table, "FASTEST TIME"), "03:07");
  EXPECT_EQ(Data(table, "LEAST MOVES"), "95");
  Click(table, "Root/BtnReset");
  engine::GameObject* confirm = Pop("PopResetData");
  ASSERT_TRUE(confirm->ActiveSelf());
  Click(confirm, "Root/BtnReset");
  EXPECT_FALSE(confirm->ActiveSelf());
  // The figures on display stay until the table is shown again.
  EXPECT_EQ(Data(table, "FASTEST TIME"), "03:07");
  Click(table, "Root/BtnClose");
  UIManager::ShowPopup("PopStatistics");
  // Dashes stand for no record; the values the getters give after ResetAllData, 99:99 and
  // 2147483647, must not appear here.
  EXPECT_EQ(Data(table, "FASTEST TIME"), "-:-");
  EXPECT_EQ(Data(table, "LEAST MOVES"), "-");
  // An unknown name returns false and logs one error; an error from an earlier step would raise
  // the count too.
  EXPECT_FALSE(UIManager::ShowPopup("NoSuchPopup"));
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
}

}  // namespace
}  // namespace solitaire_test

namespace solitaire_test {
namespace {

TEST_F(PopupTest, ReplayAsksThroughTheMessagePopup) {
  NewGameDealt();
  PopCommon_Klondike* pop = PopCommon_Klondike::Instance();
  ASSERT_NE(pop, nullptr);
  engine::GameObject* msg = pop->GetGameObject();
  auto text = [&](const char* path) {
    return msg->GetTransform()->Find(path)->GetGameObject()->GetComponentsInChildren<engine::ui::Text>(true).front()->GetText();
  };
  // The deal leaves 52 - 28 = 24 cards in the stock and this tap draws one, so below 23 means the
  // game went on and 24 that it was dealt again.
  Tap(ScreenOf(stock), 0.8);
  board->Replay();
  EXPECT_TRUE(pop->root->ActiveSelf());
  EXPECT_EQ(text("Root/Root/Text"), "Want to restart the game ?");
  EXPECT_EQ(text("Root/Root/BtnOK"), "OK");
  EXPECT_EQ(text("Root/Root/BtnCancel"), "Cancel");
  Click(msg, "Root/Root/BtnCancel");
  EXPECT_FALSE(pop->root->ActiveSelf());
  EXPECT_EQ(stock->CardCount(), 23);  // nothing restarted
  board->Replay();
  Click(msg, "Root/Root/BtnOK");
  Settle(2.0);
  EXPECT_EQ(stock->CardCount(), 24);  // the same deal again
  EXPECT_EQ(stats->moves(), 0);
  // The OK handler ran once: a later click of the hidden pop-up's button restarts nothing.
  Tap(ScreenOf(stock), 0.8);
  // Were the handler still attached, this would deal again and bring the stock back to 24.
  Click(msg, "Root/Root/BtnOK");
  Settle(0.5);
  EXPECT_EQ(stock->CardCount(), 23);
}

TEST_F(PopupTest, TheMessagePopupIsTheLiveOneOrNone) {
  PopCommon_Klondike* first = PopCommon_Klondike::Instance();
  ASSERT_NE(first, nullptr);
  engine::Destroy(first->GetGameObject());
  // The frame completes the destruction; from here on first must not be used.
  Frame();
  EXPECT_EQ(PopCommon_Klondike::Instance(), nullptr);
  EXPECT_FALSE(PopCommon_Klondike::Show("Hello", {}, {}));
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
  // The main scene loaded again: the new pop-up answers.
  engine::LoadSceneFile(std::string(SOLITAIRE_TEST_DATA) + "/scenes/main.json");
  Frame();
  PopCommon_Klondike* second = PopCommon_Klondike::Instance();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(PopCommon_Klondike::Show("Hello", {}, {}));
  EXPECT_TRUE(second->root->ActiveSelf());
}

}  // namespace
}  // namespace solitaire_test
