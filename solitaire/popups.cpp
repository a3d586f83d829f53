#include "solitaire/popups.h"

#include <climits>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "solitaire/match_statistics.h"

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
