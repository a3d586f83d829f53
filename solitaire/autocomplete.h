/*
 * Declares the component that offers autocomplete and plays the board with a coroutine.
 * StartAutocomplete hides the offer, locks the board and starts Run; EndRoutine gives the board
 * back, also when ResetState stops the routine early.
 */
#pragma once
// The autocomplete offer and the routine that plays a fully exposed game out.

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "solitaire/game_hooks.h"

class Stock;

class Autocomplete : public engine::Component {
 public:
  static inline engine::Ref<Autocomplete> instance;
  engine::Ref<engine::ui::Button> newGameBtn, restartGameBtn;
  engine::Ref<Stock> stock;
  engine::Ref<engine::ui::CanvasGroup> cg;
  bool canShowAgain = true;

  void Awake() override;
  void StartAutocomplete();
  void OnShow() { ChangeVisibility(true); }
  void OnHide() { ChangeVisibility(false); }
  // Passing false does nothing; it does not hide the offer.
  void SetButtonState(bool state);
  void ResetState();
  bool IsShown() const { return visible_; }
  bool IsRunning() const { return running_; }

 private:
  void ChangeVisibility(bool state);
  void SetButtons(bool interactable);
  void EndRoutine();
  engine::Routine Run();
  // Kept so that ResetState can stop a routine in progress.
  engine::RoutineHandle routine_;
  bool running_ = false;
  bool visible_ = false;
};
