/*
 * Keeps the remaining uses of three solitaire tools, mirrors each count in the player preferences
 * and on a text label, and decides whether a tool press may act. Start loads the counts, and every
 * later change goes through Add, so number, stored value and label move together. TrySpend is the
 * gate: it spends a use or, at zero, goes through ShowRewardAd to GetRewardAd, which refills the
 * tool held in CurRewardToolType.
 */
#include "solitaire/tools.h"

#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "foundation/timer_manager_k.h"
#include "services/ad_test.h"
#include "solitaire/board_manager.h"
#include "solitaire/game_hooks.h"

void ToolsLimitUseMgr::Awake() {
  // Until this runs, tools::IsGaming finds no instance and answers true.
  Instance = engine::Ref<ToolsLimitUseMgr>(this);
  // The game's own timer service, with a small pool (the game starts no timers through it yet).
  if (TimerManager_K* timers = TimerManager_K::Instance()) timers->Init(3);
}

void ToolsLimitUseMgr::Start() {
  // Replaces the in-class defaults with the saved counts; a key never saved gives 10. A change
  // made before this point would start from the default and overwrite the saved count.
  magicUseTimesLeft = engine::PlayerPrefs::GetInt(magicSaveStr, kStartUses);
  hintUseTimesLeft = engine::PlayerPrefs::GetInt(hintSaveStr, kStartUses);
  undoUseTimesLeft = engine::PlayerPrefs::GetInt(undoSaveStr, kStartUses);
  if (auto* t = MagicUseTimes.Get()) t->SetText(std::to_string(magicUseTimesLeft));
  if (auto* t = HintUseTimes.Get()) t->SetText(std::to_string(hintUseTimesLeft));
  if (auto* t = UndoUseTimes.Get()) t->SetText(std::to_string(undoUseTimesLeft));
}

// Spending passes a negative amount. No lower bound is applied here; TrySpend checks the count
// before it subtracts.
void ToolsLimitUseMgr::Add(int& left, const std::string& key, engine::ui::Text* label, int times) {
  left += times;
  engine::PlayerPrefs::SetInt(key, left);
  if (label) label->SetText(std::to_string(left));
}
void ToolsLimitUseMgr::AddMagicUseTimes(int times) { Add(magicUseTimesLeft, magicSaveStr, MagicUseTimes.Get(), times); }
void ToolsLimitUseMgr::AddHintUseTimes(int times) { Add(hintUseTimesLeft, hintSaveStr, HintUseTimes.Get(), times); }
void ToolsLimitUseMgr::AddUndoUseTimes(int times) { Add(undoUseTimesLeft, undoSaveStr, UndoUseTimes.Get(), times); }

void ToolsLimitUseMgr::ShowRewardAd(ToolType type) {
  // Must be set before GetRewardAd, which takes no argument and switches on this field.
  CurRewardToolType = type;
  if (ADTest* ads = ADTest::Instance()) ads->CreateAndLoadInterstitialAd(true);
  GetRewardAd();
}

void ToolsLimitUseMgr::GetRewardAd() {
  switch (CurRewardToolType) {
    case ToolType::NoAds:
      NoAds = true;
      UIManager::ResetGameState();
      break;
    case ToolType::Magic: AddMagicUseTimes(kRefillUses); break;
    case ToolType::Hint: AddHintUseTimes(kRefillUses); break;
    case ToolType::Undo: AddUndoUseTimes(kRefillUses); break;
    case ToolType::None: break;
  }
}

void ToolsLimitUseMgr::ShowUseTimes(bool show) {
  for (engine::ui::Text* label : {MagicUseTimes.Get(), HintUseTimes.Get(), UndoUseTimes.Get()}) {
    if (!label) continue;
    // Toggles the label's parent, so whatever else sits under that parent hides with the number.
    if (engine::Transform* badge = label->GetTransform()->Parent()) badge->GetGameObject()->SetActive(show);
  }
}

int ToolsLimitUseMgr::UsesLeft(ToolType type) const {
  switch (type) {
    case ToolType::Magic: return magicUseTimesLeft;
    case ToolType::Hint: return hintUseTimesLeft;
    case ToolType::Undo: return undoUseTimesLeft;
    default: return 0;
  }
}

bool ToolsLimitUseMgr::TrySpend(ToolType type, bool counted) {
  // Tested before the counts, so a press outside a game costs nothing, even for uncounted tools.
  if (!IsGaming) {
    if (BoardManager* b = BoardManager::instance.Get()) b->NewGame();
    return false;
  }
  if (!counted || NoAds) return true;
  // The press that finds zero only refills: 0 becomes 3 and the tool does not act; the next press
  // acts and leaves 2.
  if (UsesLeft(type) <= 0) {
    ShowRewardAd(type);
    return false;
  }
  switch (type) {
    case ToolType::Magic: AddMagicUseTimes(-1); break;
    case ToolType::Hint: AddHintUseTimes(-1); break;
    case ToolType::Undo: AddUndoUseTimes(-1); break;
    default: break;
  }
  return true;
}

// ActionsManager::ToEnum finds members by these names and throws for an enumeration that is not
// registered.
ENGINE_REGISTER_ENUM(ToolType, "ToolType") {
  e.Value("None", ToolType::None);
  e.Value("NoAds", ToolType::NoAds);
  e.Value("Magic", ToolType::Magic);
  e.Value("Hint", ToolType::Hint);
  e.Value("Undo", ToolType::Undo);
}
ENGINE_REGISTER_CLASS(ToolsLimitUseMgr, "ToolsLimitUseMgr") {
  c.Base<engine::Component>().Factory();
  c.Field("NoAds", &ToolsLimitUseMgr::NoAds);
  c.Field("IsGaming", &ToolsLimitUseMgr::IsGaming);
  c.Field("MagicUseTimes", &ToolsLimitUseMgr::MagicUseTimes);
  c.Field("HintUseTimes", &ToolsLimitUseMgr::HintUseTimes);
  c.Field("UndoUseTimes", &ToolsLimitUseMgr::UndoUseTimes);
  c.Field("CurRewardToolType", &ToolsLimitUseMgr::CurRewardToolType);
  c.Method("AddMagicUseTimes", &ToolsLimitUseMgr::AddMagicUseTimes);
  c.Method("AddHintUseTimes", &ToolsLimitUseMgr::AddHintUseTimes);
  c.Method("AddUndoUseTimes", &ToolsLimitUseMgr::AddUndoUseTimes);
  c.Method("GetRewardAd", &ToolsLimitUseMgr::GetRewardAd);
  c.Method("ShowUseTimes", &ToolsLimitUseMgr::ShowUseTimes);
  c.Method("ShowBannerAd", &ToolsLimitUseMgr::ShowBannerAd);
  // Reads Instance on each access, so it follows the latest Awake.
  c.StaticProperty("Instance", [] { return ToolsLimitUseMgr::Instance.Get(); });
}
