#pragma once
// The game-wide tool allowances: whether a game is running and how many uses of Magic, Hint and
// Undo are left (kept in the player preferences across runs).

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"

enum class ToolType { None = 0, NoAds = 1, Magic = 2, Hint = 3, Undo = 4 };

class ToolsLimitUseMgr : public engine::Component {
 public:
  static inline engine::Ref<ToolsLimitUseMgr> Instance;
  static constexpr int kStartUses = 10;
  static constexpr int kRefillUses = 3;

  bool NoAds = false;
  bool IsGaming = false;
  engine::Ref<engine::ui::Text> MagicUseTimes, HintUseTimes, UndoUseTimes;
  int magicUseTimesLeft = kStartUses, hintUseTimesLeft = kStartUses, undoUseTimesLeft = kStartUses;
  ToolType CurRewardToolType = ToolType::None;
  std::string magicSaveStr = "magicUseTimesLeft", hintSaveStr = "hintUseTimesLeft", undoSaveStr = "undoUseTimesLeft";

  void Awake() override;
  void Start() override;

  void AddMagicUseTimes(int times);
  void AddHintUseTimes(int times);
  void AddUndoUseTimes(int times);
  void ShowRewardAd(ToolType type);
  void GetRewardAd();
  void ShowUseTimes(bool show);
  void ShowBannerAd() {}

  // The common check of a counted tool press: true when the tool may act now (a use was spent,
  // or uses are not counted). No game running opens the new-game dialog; no uses left refills.
  bool TrySpend(ToolType type, bool counted);
  int UsesLeft(ToolType type) const;

 private:
  void Add(int& left, const std::string& key, engine::ui::Text* label, int times);
};

namespace tools {
// True while a game runs (a scene without the allowance component counts as always running).
inline bool IsGaming() {
  ToolsLimitUseMgr* m = ToolsLimitUseMgr::Instance.Get();
  return !m || m->IsGaming;
}
}  // namespace tools
