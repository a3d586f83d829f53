#pragma once
// The board's serial action queue, and the watcher that tells cards when the app is paused.

#include <deque>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "solitaire/enums.h"

// A board action with the name of the operation it runs ("GetCard", "Undo", "OnHint", ...).
struct NamedAction {
  std::string name;
  engine::Action action;
};

class AnimationQueueController : public engine::Component {
 public:
  std::deque<NamedAction> actionQueue;
  std::string lastRunAnimation;
  AnimationStatus animationStatus = AnimationStatus::none;
  int cardsInMove = 0;

  void Awake() override { ResetState(); }

  void AddActionToQueue(NamedAction action);
  void AddActionToQueue(std::string name, engine::Action action) { AddActionToQueue({std::move(name), std::move(action)}); }
  void CastNextAnimation();
  void SetAnimationStatus(AnimationStatus status) { animationStatus = status; }
  void AddMovingCard() { ++cardsInMove; }
  void FinishCardMoving();
  bool IsCurrentActionUndoOrGetCard() const { return lastRunAnimation == "GetCard" || lastRunAnimation == "Undo"; }
  bool IsBusy() const { return animationStatus == AnimationStatus::inProgress; }
  std::string GetFirstActionName() const { return lastRunAnimation; }
  void ResetState();
};

class ApplicationPauseWatcher : public engine::Component {
 public:
  static inline engine::Event<> OnAppPauseCB;
  static void RegisterOnAppPauseCB(engine::Action cb) { OnAppPauseCB += std::move(cb); }
  static void UnregisterOnAppPauseCB(const engine::Action& cb) { OnAppPauseCB -= cb; }
  void OnApplicationPause(bool paused) override;
};
