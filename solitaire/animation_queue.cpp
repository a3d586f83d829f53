/*
 * Runs board actions one after another. An action added while the status is none and no card moves
 * starts at once; otherwise it waits, first in first out, until CastNextAnimation takes it. Moving
 * cards are counted, and the last one to finish moves the queue on.
 */
#include "solitaire/animation_queue.h"

#include "solitaire/tween_animator.h"

void AnimationQueueController::AddActionToQueue(NamedAction action) {
  if (animationStatus == AnimationStatus::none && cardsInMove <= 0) {
    cardsInMove = 0;
    lastRunAnimation = action.name;
    ActionsManager::RunAction(action.action);
  } else {
    actionQueue.push_back(std::move(action));
  }
}

void AnimationQueueController::CastNextAnimation() {
  // Name and status are cleared before the empty test, so an empty queue leaves the controller
  // idle.
  lastRunAnimation.clear();
  animationStatus = AnimationStatus::none;
  if (actionQueue.empty()) return;
  NamedAction next = std::move(actionQueue.front());
  // The entry leaves the queue before it runs, so an action that adds or casts others cannot meet
  // itself again.
  actionQueue.pop_front();
  lastRunAnimation = next.name;
  ActionsManager::RunAction(next.action);
}

void AnimationQueueController::FinishCardMoving() {
  // With two cards moving, the first call leaves 1 and waits; the second leaves 0 and casts the
  // next action.
  --cardsInMove;
  if (cardsInMove <= 0) {
    cardsInMove = 0;
    CastNextAnimation();
  }
}

void AnimationQueueController::ResetState() {
  animationStatus = AnimationStatus::none;
  lastRunAnimation.clear();
  cardsInMove = 0;
  // Waiting actions are dropped without being run.
  actionQueue = {};
}

void ApplicationPauseWatcher::OnApplicationPause(bool paused) {
  if (!paused) return;
  OnAppPauseCB.Invoke();
}

ENGINE_REGISTER_CLASS(AnimationQueueController, "AnimationQueueController") {
  c.Base<engine::Component>().Factory();
  c.Field("lastRunAnimation", &AnimationQueueController::lastRunAnimation);
  c.Field("animationStatus", &AnimationQueueController::animationStatus);
  c.Field("cardsInMove", &AnimationQueueController::cardsInMove);
  c.Method("CastNextAnimation", &AnimationQueueController::CastNextAnimation);
  c.Method("AddMovingCard", &AnimationQueueController::AddMovingCard);
  c.Method("FinishCardMoving", &AnimationQueueController::FinishCardMoving);
  c.Method("IsCurrentActionUndoOrGetCard", &AnimationQueueController::IsCurrentActionUndoOrGetCard);
  c.Method("IsBusy", &AnimationQueueController::IsBusy);
  c.Method("GetFirstActionName", &AnimationQueueController::GetFirstActionName);
  c.Method("ResetState", &AnimationQueueController::ResetState);
}
ENGINE_REGISTER_CLASS(ApplicationPauseWatcher, "ApplicationPauseWatcher") { c.Base<engine::Component>().Factory(); }
