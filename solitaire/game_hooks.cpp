/*
 * Copies undo snapshots, prepares the HUD when the scene wakes, opens pop-ups by name and starts
 * games. A new game goes through the start dialog when the board has one; otherwise StartNewGame
 * clears NoAds and calls ResetGameState itself. ResetGameState sets the tool flags, broadcasts
 * "ResetState" below the 'Solitaire' object and then resets the animation queue, which it takes
 * from the UIManager instance if that holds one. The entry points are static and also registered
 * for scripts, so they work without a UIManager at hand.
 */
#include "solitaire/game_hooks.h"

#include "solitaire/guider_manager.h"

#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/card.h"
#include "solitaire/tools.h"
#include "solitaire/board_manager.h"
#include "solitaire/popups.h"
#include "engine/core/application.h"
#include "engine/ui/canvas.h"
#include <algorithm>

CardInfo CardInfo::CopyOf(const CardInfo& other) {
  CardInfo info;
  info.reversed = other.reversed;
  info.pos = other.GetPos();
  info.childOrder = other.childOrder;
  info.parentTransform = other.parentTransform;
  info.card = other.card;
  return info;
}

SaveState SaveState::CopyOf(const SaveState& other) {
  SaveState state;
  state.score = other.score;
  state.vegasScore = other.vegasScore;
  state.moves = other.moves;
  state.stockState = other.stockState;
  state.stockLimit = other.stockLimit;
  state.cardsInfo.reserve(other.cardsInfo.size());
  // Each record goes through CardInfo::CopyOf; assigning the whole vector would also carry
  // cardAbove and the stored position instead of the one GetPos gives now.
  for (const CardInfo& info : other.cardsInfo) state.cardsInfo.push_back(CardInfo::CopyOf(info));
  return state;
}

void UIManager::Awake() {
  instance = engine::Ref<UIManager>(this);
  animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
  // The screens live beside this object, below the game's root (as the "ResetState" broadcast).
  engine::Transform* root = GetTransform()->Parent() ? GetTransform()->Parent() : GetTransform();
  UIScreens.clear();
  for (IHUD* screen : root->GetGameObject()->GetComponentsInChildren<IHUD>(true)) UIScreens.emplace_back(screen);
  for (auto& screen : UIScreens) {
    if (IHUD* s = screen.Get()) s->SetActive(true);
  }
  // The height is raised to at least 1, so a screen that reports a height of 0 does not cause a
  // division by zero.
  const float ratio = static_cast<float>(engine::Screen::Width()) / static_cast<float>(std::max(1, engine::Screen::Height()));
  if (auto* scaler = engine::FindObjectOfType<engine::ui::CanvasScaler>()) {
    // The first scaler found is only the fallback: the one on the object tagged "GameCanvas"
    // replaces it when both the object and its scaler exist.
    if (engine::GameObject* canvas = engine::GameObject::FindWithTag("GameCanvas")) {
      if (auto* own = canvas->GetComponent<engine::ui::CanvasScaler>()) scaler = own;
    }
    scaler->SetMatchWidthOrHeight(MatchForAspect(ratio));
  }
}

float UIManager::MatchForAspect(float r) {
  if (r < 0.45f) return 0.455f;
  if (r < 0.5625f) return 0.48f;
  return 0.5f;
}

bool UIManager::ShowPopup(const std::string& name) {
  engine::GameObject* hud = engine::GameObject::Find("HUD");
  engine::Transform* t = hud ? hud->GetTransform()->Find(name) : nullptr;
  if (!t) {
    engine::Log::Error("There is no pop-up '" + name + "' below the HUD; check the name against the scene.");
    return false;
  }
  t->GetGameObject()->SetActive(true);
  // The how-to-play viewer opens through its own entry (page 1, the portrait hold).
  if (auto* guide = t->GetGameObject()->GetComponent<GuiderManager>()) {
    // Returns before the general "Root" step below, because the viewer shows and hides its own
    // Root.
    guide->ShowHowToPlay();
    return true;
  }
  // A pop-up that shows and hides its "Root" (the message, ad and loading pop-ups) shows that too.
  if (engine::Transform* r = t->Find("Root"); r && !r->GetGameObject()->ActiveSelf()) r->GetGameObject()->SetActive(true);
  return true;
}

void UIManager::StartNewGame() {
  BoardManager* board = BoardManager::instance.Get();
  PopStartNewGame* dialog = nullptr;
  if (board && board->PopStartGame) dialog = board->PopStartGame->GetComponent<PopStartNewGame>();
  if (dialog) {
    dialog->StartGame();
    return;
  }
  // Cleared before the reset, since ResetGameState passes the opposite of NoAds to ShowUseTimes.
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) tools->NoAds = false;
  ResetGameState();
}

void UIManager::ResetGameState() {
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) {
    tools->IsGaming = true;
    tools->ShowUseTimes(!tools->NoAds);
  }
  engine::GameObject* root = engine::GameObject::Find("Solitaire");
  if (!root) {
    engine::Log::Error("A new game was asked for, but the scene has no active 'Solitaire' object.");
    return;
  }
  root->BroadcastMessage("ResetState", engine::Value(), engine::SendMessageOptions::DontRequireReceiver);
  UIManager* self = instance.Get();
  AnimationQueueController* queue = self ? self->animationQueueController.Get() : nullptr;
  // Covers a call made before any UIManager has woken, or one whose queue reference is empty.
  if (!queue) queue = engine::FindObjectOfType<AnimationQueueController>();
  if (queue) queue->ResetState();
}


ENGINE_REGISTER_CLASS(UIManager, "UIManager") {
  c.Base<engine::Component>().Factory();
  c.StaticMethod("ResetGameState", [] { UIManager::ResetGameState(); });
  c.StaticMethod("StartNewGame", [] { UIManager::StartNewGame(); });
  c.StaticMethod("ShowPopup", [](std::string name) { return UIManager::ShowPopup(name); });
  c.StaticProperty("instance", [] { return UIManager::instance.Get(); });
}
