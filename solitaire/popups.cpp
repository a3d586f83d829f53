/*
 * Runs the game's pop-ups: settings, statistics, reset confirmation, win, new game and a general
 * message. All but the message pop-up work from OnEnable: the first full pass binds the buttons,
 * which bound_ keeps from happening twice, and settings, statistics and win also refresh what they
 * show at each activation. Closing one just deactivates its object, so the next opening comes
 * through OnEnable again. Game values are read from and changed through MatchStatistics, while
 * handlers that touch their own pop-up hold a Ref and test it first. The message pop-up instead
 * records itself in Awake and is reached through its static Show.
 */
#include "solitaire/popups.h"

#include <climits>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "solitaire/board_manager.h"
#include "solitaire/game_hooks.h"
#include "solitaire/match_statistics.h"
#include "solitaire/scene_lookup.h"
#include "solitaire/tools.h"

namespace {
using scene_lookup::BindClick;
using scene_lookup::SetLabel;

void Show(const engine::Ref<engine::GameObject>& go) {
  if (engine::GameObject* g = go.Get()) g->SetActive(true);
}
// The toggle at `path` below the menu's game options ("GamePlaySetting").
engine::ui::Toggle* OptionToggle(PopSetting* menu, const std::string& path, bool warn) {
  // The path is resolved below the options object, not below the menu itself. A missing options
  // object, child or toggle component all end in a null result, which the callers have to test.
  engine::GameObject* options = menu->GamePlaySetting.Get();
  engine::Transform* t = options ? options->GetTransform()->Find(path) : nullptr;
  engine::ui::Toggle* toggle = t ? t->GetGameObject()->GetComponent<engine::ui::Toggle>() : nullptr;
  // Bind asks for the warning and ShowOptions does not, so a missing toggle is reported when it is
  // bound and not again at each opening of the menu.
  if (!toggle && warn) {
    engine::Log::Warning(menu->GetGameObject()->Name() + " has no toggle '" + path +
                         "' in its game options (GamePlaySetting); add one to the scene to change that option.");
  }
  return toggle;
}
// `apply` is a plain function pointer, so the lambdas passed in must capture nothing. The
// statistics are looked up when the toggle changes, not when it is bound, so a change reaches the
// instance that is live then and is dropped if there is none.
void BindToggle(PopSetting* menu, const std::string& path, void (*apply)(MatchStatistics&, bool)) {
  engine::ui::Toggle* toggle = OptionToggle(menu, path, true);
  if (!toggle) return;
  toggle->onValueChanged.AddListener([apply](bool on) {
    if (MatchStatistics* stats = MatchStatistics::instance.Get()) apply(*stats, on);
  });
}
}  // namespace

// ---------------------------------------------------------------------------------------------

MoreGamesSettings& MoreGamesSettings::Get() {
  // Built at the first call and shared from then on. Callers get a reference, so an address set at
  // start-up is the one OpenDeveloperPage uses later.
  static MoreGamesSettings settings;
  return settings;
}
bool MoreGamesSettings::OpenDeveloperPage() { return engine::Application::OpenURL(Get().developerPageUrl); }

// ---------------------------------------------------------------------------------------------

void PopSetting::Bind() {
  // Set before the listeners are added. Running Bind a second time would add a second listener to
  // each toggle, and one change would then be applied twice.
  bound_ = true;
  host_ = engine::Ref<engine::GameObject>(engine::GameObject::Find("Corvane"));
  game_ = engine::Ref<engine::GameObject>(engine::GameObject::Find("Solitaire"));
  engine::Ref<PopSetting> self(this);
  BindClick(this, "Root/List/Audio", [self] { if (self) Show(self->AudioSetting); });
  BindClick(this, "Root/List/Stats", [self] { if (self) Show(self->Stats); });
  BindClick(this, "Root/List/MoreGames", [] { MoreGamesSettings::OpenDeveloperPage(); });
  // Leaves the game by scale alone: the host object goes to full size and the game object to zero.
  // Neither is deactivated here, so this sends no OnDisable to their components. Each is tested by
  // itself, so one missing object does not stop the other from being scaled.
  BindClick(this, "Root/List/ExitGame", [self] {
    if (!self) return;
    if (engine::GameObject* h = self->host_.Get()) h->GetTransform()->SetLocalScale({1, 1, 1});
    if (engine::GameObject* g = self->game_.Get()) g->GetTransform()->SetLocalScale({0, 0, 0});
  });
  BindClick(this, "Mask", [self] { if (self) self->CloseSetting(); });
  BindClick(this, "Root/BtnClose", [self] { if (self) self->CloseSetting(); });
  SetLabel(this, "Root/TextVersion", "Version " + engine::Application::Version());
  // The game options: draw three and the scoring type, as the statistics keep them.
  BindToggle(this, "Draw3", [](MatchStatistics& m, bool on) { m.OnDraw3ToggleSetting(on); });
  BindToggle(this, "Scoring/Standard", [](MatchStatistics& m, bool on) { m.OnNormalScoreToggleSetting(on); });
  BindToggle(this, "Scoring/Vegas", [](MatchStatistics& m, bool on) { m.OnVegasScoreToggleSetting(on); });
}

// Setting a toggle without notifying keeps onValueChanged quiet, so the handlers from BindToggle
// do not write the shown values back as if the player had chosen them. With no statistics the
// toggles stay as they were.
void PopSetting::ShowOptions() {
  const MatchStatistics* stats = MatchStatistics::instance.Get();
  if (!stats) return;
  if (auto* t = OptionToggle(this, "Draw3", false)) t->SetIsOnWithoutNotify(stats->isDraw3);
  // The one that is on first, so the group never has both off.
  const bool vegas = stats->scoreType == ScoreType::vegas;
  auto* standard = OptionToggle(this, "Scoring/Standard", false);
  auto* vegasToggle = OptionToggle(this, "Scoring/Vegas", false);
  if (vegas && vegasToggle) vegasToggle->SetIsOnWithoutNotify(true);
  if (standard) standard->SetIsOnWithoutNotify(stats->scoreType == ScoreType::normal);
  if (!vegas && vegasToggle) vegasToggle->SetIsOnWithoutNotify(false);
}

// The toggles are set at each opening, not just the first, because the running values can change
// while the menu is closed.
void PopSetting::OnEnable() {
  if (!bound_) Bind();
  ShowOptions();
  engine::Time::SetTimeScale(0.0f);
}
// Undoes the pause from OnEnable however the menu gets deactivated, not just through CloseSetting.
// The scale always goes back to 1; a different value from before the menu opened is not
// remembered.
void PopSetting::OnDisable() { engine::Time::SetTimeScale(1.0f); }
void PopSetting::CloseSetting() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

void PopStatistics::OnEnable() {
  if (!bound_) {
    bound_ = true;
    engine::Ref<PopStatistics> self(this);
    BindClick(this, "Mask", [self] { if (self) self->ClosePop(); });
    BindClick(this, "Root/BtnClose", [self] { if (self) self->ClosePop(); });
    // Here PopResetData means this class's field, the confirmation's object, and not the class of
    // the same name. The table stays active while the confirmation is open.
    BindClick(this, "Root/BtnReset", [self] { if (self) Show(self->PopResetData); });
  }
  SetData();
}

void PopStatistics::SetData() {
  // The row name is part of the scene path, spaces and capitals included: "MOST MOVES" fills
  // "Root/List/MOST MOVES/Data". Renaming a row here or in the scene alone breaks the link.
  auto row = [this](const char* name, const std::string& text) { SetLabel(this, std::string("Root/List/") + name + "/Data", text); };
  const std::string fastest = MatchStatistics::GetFastestTime();
  // "99:99" stands for no fastest time yet and is shown as "-:-"; a real time such as "03:25" is
  // shown as it is. INT_MAX plays the same part for the least moves below.
  row("FASTEST TIME", fastest == "99:99" ? "-:-" : fastest);
  row("LONGEST TIME", MatchStatistics::GetLongestTime());
  row("AVERAGE TIME", MatchStatistics::GetAverageTime());
  const int least = MatchStatistics::GetLeastMoves();
  row("LEAST MOVES", least == INT_MAX ? "-" : std::to_string(least));
  row("MOST MOVES", std::to_string(MatchStatistics::GetMostMoves()));
  row("AVERAGE MOVES", std::to_string(MatchStatistics::GetAverageMoves()));
  row("HIGHEST SCORES", std::to_string(MatchStatistics::GetHighestScores()));
}

void PopStatistics::ClosePop() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

void PopResetData::OnEnable() {
  // This dialog shows no changing data, so after the first activation there is nothing left to do.
  if (bound_) return;
  bound_ = true;
  engine::Ref<PopResetData> self(this);
  BindClick(this, "Mask", [self] { if (self) self->ClosePop(); });
  BindClick(this, "Root/BtnClose", [self] { if (self) self->ClosePop(); });
  BindClick(this, "Root/BtnReset", [self] { if (self) self->Reset(); });
}

// The dialog closes whether or not there were statistics to reset.
void PopResetData::Reset() {
  if (MatchStatistics* stats = MatchStatistics::instance.Get()) stats->ResetAllData();
  ClosePop();
}
void PopResetData::ClosePop() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

void PopWin::OnEnable() {
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) {
    tools->IsGaming = false;
    tools->ShowBannerAd();
  }
  MatchStatistics* stats = MatchStatistics::instance.Get();
  if (!stats) return;
  // Whole seconds count, with the fraction cut off: 245.8 seconds give 600 - 245 = 355, and 700
  // seconds give -100. The bonus goes into the score before the labels are filled and the game is
  // saved, so both include it.
  const int bonus = 600 - static_cast<int>(stats->GetGameTime());
  stats->set_score(stats->score() + bonus);
  stats->RefreshPointsText();
  // The bonus on a row of its own, so a score that falls at the win (a game past ten minutes)
  // shows why.
  SetLabel(this, "Root/List/Bonus/NowData", (bonus > 0 ? "+" : "") + std::to_string(bonus));
  // The records are read here, ahead of the save at the end.
  const std::string fastest = MatchStatistics::GetFastestTime();
  const int least = MatchStatistics::GetLeastMoves();
  SetLabel(this, "Root/List/Score/NowData", std::to_string(stats->score()));
  SetLabel(this, "Root/List/Score/BestData", std::to_string(MatchStatistics::GetHighestScores()));
  SetLabel(this, "Root/List/Times/NowData", stats->stringTime);
  SetLabel(this, "Root/List/Times/BestData", fastest == "99:99" ? "-:-" : fastest);
  SetLabel(this, "Root/List/Moves/NowData", std::to_string(stats->moves()));
  SetLabel(this, "Root/List/Moves/BestData", least == INT_MAX ? "-" : std::to_string(least));
  if (!bound_) {
    bound_ = true;
    engine::Ref<PopWin> self(this);
    BindClick(this, "Mask", [self] { if (self) self->ClosePop(); });
    BindClick(this, "Root/BtnNewGame", [self] {
      // The new game starts before the pop-up closes, and `self` is tested after that call, so the
      // pop-up need not outlive it.
      if (BoardManager* b = BoardManager::instance.Get()) b->NewGame();
      if (self) self->ClosePop();
    });
  }
  // Has to stay last. Saved before the labels were filled, a game of 80 moves against a record of
  // 90 could show 80 in both columns instead of 80 beside 90.
  stats->SaveCurrentGameStats();
}

void PopWin::ClosePop() { GetGameObject()->SetActive(false); }

void PopStartNewGame::OnEnable() {
  if (bound_) return;
  bound_ = true;
  engine::Ref<PopStartNewGame> self(this);
  BindClick(this, "Root/Mask", [self] { if (self) self->DeActive(); });
  BindClick(this, "Root/Root/BtnClose", [self] { if (self) self->DeActive(); });
  BindClick(this, "Root/Root/BtnNewGame", [self] { if (self) self->StartGame(); });
  // Captures nothing and leaves the dialog open, so the player comes back to it from the page.
  BindClick(this, "Root/Root/BtnMoreGame", [] { MoreGamesSettings::OpenDeveloperPage(); });
}

void PopStartNewGame::StartGame() {
  // Cleared before the reset, so whatever the reset runs already finds NoAds false.
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) tools->NoAds = false;
  UIManager::ResetGameState();
  DeActive();
}

void PopStartNewGame::DeActive() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

void PopCommon_Klondike::Awake() {
  // Recorded before SetUp runs, so code called from there can already find this pop-up through
  // Instance(). A later pop-up's Awake simply replaces the reference.
  instance_ = engine::Ref<PopCommon_Klondike>(this);
  SetUp();
}

bool PopCommon_Klondike::Show(const std::string& content, std::function<void()> onOK, std::function<void()> onCancel,
                              const std::string& okText, const std::string& cancelText) {
  // With no live pop-up the result is false and neither callback is kept or run, so a caller that
  // waits for an answer must check it.
  PopCommon_Klondike* pop = Instance();
  if (!pop) {
    engine::Log::Error("The message '" + content + "' has no message pop-up to show it (none is loaded); nothing is shown.");
    return false;
  }
  pop->ShowPop(content, std::move(onOK), std::move(onCancel), okText, cancelText);
  return true;
}

ENGINE_REGISTER_CLASS(PopCommon_Klondike, "PopCommon_Klondike") {
  c.Base<OkCancelPopup>().Factory();
  // Given as a function rather than a value, so a reader gets the pop-up that is live at that
  // moment.
  c.StaticProperty("Instance", [] { return PopCommon_Klondike::Instance(); });
}
ENGINE_REGISTER_CLASS(PopWin, "PopWin") {
  c.Base<engine::Component>().Factory();
  c.Method("ClosePop", &PopWin::ClosePop);
}
ENGINE_REGISTER_CLASS(PopStartNewGame, "PopStartNewGame") {
  c.Base<engine::Component>().Factory();
  c.Method("StartGame", &PopStartNewGame::StartGame);
  c.Method("DeActive", &PopStartNewGame::DeActive);
}
ENGINE_REGISTER_CLASS(PopSetting, "PopSetting") {
  c.Base<engine::Component>().Factory();
  // The three objects the menu opens or searches are registered as fields; host_ and game_ are
  // not, since Bind finds them by name.
  c.Field("AudioSetting", &PopSetting::AudioSetting);
  c.Field("Stats", &PopSetting::Stats);
  c.Field("GamePlaySetting", &PopSetting::GamePlaySetting);
  c.Method("CloseSetting", &PopSetting::CloseSetting);
}
ENGINE_REGISTER_CLASS(PopStatistics, "PopStatistics") {
  c.Base<engine::Component>().Factory();
  c.Field("PopResetData", &PopStatistics::PopResetData);
  c.Method("SetData", &PopStatistics::SetData);
  c.Method("ClosePop", &PopStatistics::ClosePop);
}
ENGINE_REGISTER_CLASS(PopResetData, "PopResetData") {
  c.Base<engine::Component>().Factory();
  c.Method("Reset", &PopResetData::Reset);
  c.Method("ClosePop", &PopResetData::ClosePop);
}
