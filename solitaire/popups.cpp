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
#include "solitaire/tools.h"

namespace {
// Binds a click handler to the button at `path` below `root`; a missing one is logged.
void BindClick(engine::Component* owner, const char* path, std::function<void()> handler) {
  engine::Transform* t = owner->GetTransform()->Find(path);
  engine::ui::Button* b = t ? t->GetGameObject()->GetComponent<engine::ui::Button>() : nullptr;
  if (!b) {
    engine::Log::Warning(owner->GetGameObject()->Name() + " has no button at '" + path +
                         "'; add one to the scene to use it.");
    return;
  }
  b->onClick.AddListener(std::move(handler));
}
void SetLabel(engine::Component* owner, const std::string& path, const std::string& text) {
  engine::Transform* t = owner->GetTransform()->Find(path);
  engine::ui::Text* label = t ? t->GetGameObject()->GetComponent<engine::ui::Text>() : nullptr;
  if (!label) {
    engine::Log::Warning(owner->GetGameObject()->Name() + " has no label at '" + path + "'.");
    return;
  }
  label->SetText(text);
}
void Show(const engine::Ref<engine::GameObject>& go) {
  if (engine::GameObject* g = go.Get()) g->SetActive(true);
}
}  // namespace

// ---------------------------------------------------------------------------------------------

void PopSetting::Bind() {
  bound_ = true;
  host_ = engine::Ref<engine::GameObject>(engine::GameObject::Find("Corvane"));
  game_ = engine::Ref<engine::GameObject>(engine::GameObject::Find("Solitaire"));
  engine::Ref<PopSetting> self(this);
  BindClick(this, "Root/List/Audio", [self] { if (self) Show(self->AudioSetting); });
  BindClick(this, "Root/List/Stats", [self] { if (self) Show(self->Stats); });
  BindClick(this, "Root/List/ExitGame", [self] {
    if (!self) return;
    if (engine::GameObject* h = self->host_.Get()) h->GetTransform()->SetLocalScale({1, 1, 1});
    if (engine::GameObject* g = self->game_.Get()) g->GetTransform()->SetLocalScale({0, 0, 0});
  });
  BindClick(this, "Mask", [self] { if (self) self->CloseSetting(); });
  BindClick(this, "Root/BtnClose", [self] { if (self) self->CloseSetting(); });
  SetLabel(this, "Root/TextVersion", "Version " + engine::Application::Version());
}

void PopSetting::OnEnable() {
  if (!bound_) Bind();
  engine::Time::SetTimeScale(0.0f);
}
void PopSetting::OnDisable() { engine::Time::SetTimeScale(1.0f); }
void PopSetting::CloseSetting() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

void PopStatistics::OnEnable() {
  if (!bound_) {
    bound_ = true;
    engine::Ref<PopStatistics> self(this);
    BindClick(this, "Mask", [self] { if (self) self->ClosePop(); });
    BindClick(this, "Root/BtnClose", [self] { if (self) self->ClosePop(); });
    BindClick(this, "Root/BtnReset", [self] { if (self) Show(self->PopResetData); });
  }
  SetData();
}

void PopStatistics::SetData() {
  auto row = [this](const char* name, const std::string& text) { SetLabel(this, std::string("Root/List/") + name + "/Data", text); };
  const std::string fastest = MatchStatistics::GetFastestTime();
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
  if (bound_) return;
  bound_ = true;
  engine::Ref<PopResetData> self(this);
  BindClick(this, "Mask", [self] { if (self) self->ClosePop(); });
  BindClick(this, "Root/BtnClose", [self] { if (self) self->ClosePop(); });
  BindClick(this, "Root/BtnReset", [self] { if (self) self->Reset(); });
}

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
  stats->set_score(stats->score() + 600 - static_cast<int>(stats->GetGameTime()));
  stats->RefreshPointsText();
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
      if (BoardManager* b = BoardManager::instance.Get()) b->NewGame();
      if (self) self->ClosePop();
    });
  }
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
}

void PopStartNewGame::StartGame() {
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) tools->NoAds = false;
  UIManager::ResetGameState();
  DeActive();
}

void PopStartNewGame::DeActive() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------

namespace {
engine::ui::Button* ButtonAt(engine::Component* owner, const char* path) {
  engine::Transform* t = owner->GetTransform()->Find(path);
  return t ? t->GetGameObject()->GetComponent<engine::ui::Button>() : nullptr;
}
void SetFirstText(engine::ui::Button* b, const std::string& text) {
  if (!b) return;
  auto labels = b->GetGameObject()->GetComponentsInChildren<engine::ui::Text>(true);
  if (!labels.empty()) labels.front()->SetText(text);
}
}  // namespace

void PopCommon_Klondike::Awake() {
  instance_ = engine::Ref<PopCommon_Klondike>(this);
  if (engine::Transform* r = GetTransform()->Find("Root")) root = engine::Ref<engine::GameObject>(r->GetGameObject());
}

void PopCommon_Klondike::ShowPop(const std::string& content, std::function<void()> onBtnOKClick,
                                 std::function<void()> onBtnCancelClick, const std::string& okText,
                                 const std::string& cancelText) {
  engine::ui::Button* ok = ButtonAt(this, "Root/Root/BtnOK");
  engine::ui::Button* cancel = ButtonAt(this, "Root/Root/BtnCancel");
  SetFirstText(ok, okText);
  SetFirstText(cancel, cancelText);
  SetLabel(this, "Root/Root/Text", content);
  engine::Ref<PopCommon_Klondike> self(this);
  if (ok) ok->onClick.AddListener([self, onBtnOKClick] {
    if (self) self->ClosePop();
    if (onBtnOKClick) onBtnOKClick();
  });
  if (cancel) cancel->onClick.AddListener([self, onBtnCancelClick] {
    if (self) self->ClosePop();
    if (onBtnCancelClick) onBtnCancelClick();
  });
  if (engine::GameObject* r = root.Get()) r->SetActive(true);
  GetGameObject()->SetActive(true);
}

void PopCommon_Klondike::ClosePop() {
  for (engine::ui::Button* b : {ButtonAt(this, "Root/Root/BtnOK"), ButtonAt(this, "Root/Root/BtnCancel")}) {
    if (b) b->onClick.RemoveAllListeners();
  }
  if (engine::GameObject* r = root.Get()) r->SetActive(false);
}

bool PopCommon_Klondike::Show(const std::string& content, std::function<void()> onOK, std::function<void()> onCancel,
                              const std::string& okText, const std::string& cancelText) {
  PopCommon_Klondike* pop = Instance();
  if (!pop) {
    engine::Log::Error("The message '" + content + "' has no message pop-up to show it (none is loaded); nothing is shown.");
    return false;
  }
  pop->ShowPop(content, std::move(onOK), std::move(onCancel), okText, cancelText);
  return true;
}

ENGINE_REGISTER_CLASS(PopCommon_Klondike, "PopCommon_Klondike") {
  c.Base<engine::Component>().Factory();
  c.Method("ClosePop", &PopCommon_Klondike::ClosePop);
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
