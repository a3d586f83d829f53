#pragma once
// The piles that accept cards: foundations, tableau columns and the waste. A pile's cards are its
// children in order (the first lies at the bottom).

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/event_handlers.h"

class Card;

class DropZone : public engine::Component, public engine::ui::IDropHandler {
 public:
  engine::Ref<engine::ui::LayoutGroup> layoutGroup;
  engine::Ref<engine::ui::CanvasGroup> canvasGroup;
  engine::Ref<engine::GameObject> raycastHelper;

  void Awake() override;

  void OnDrop(engine::ui::PointerEventData* event) override;
  virtual void AssignNewChild(engine::Transform* child);
  virtual void OnDropEvent(engine::ui::PointerEventData* event);
  virtual void OnDrop(Card* card);

  void LockZone(float unlockTime);
  void UnlockZone();
  void RefreshZone();
  void ActivateExtraZone();
  void DeactivateExtraZone();
  // The offset from the pile's position to where an arriving card of that height goes.
  engine::Vector3 CalculatePosition(float height) const;
  float CalculateSpacing() const;
  // The card whose object is the pile's last child, or none.
  Card* LastCard() const;

 protected:
  static void LogNoCard();
  static float ScaleFactor();
};

class Foundation : public DropZone {
 public:
  void OnDropEvent(engine::ui::PointerEventData* event) override;
  void OnDrop(Card* card) override;
  void AssignNewChild(engine::Transform* child) override;
  bool CheckIsFoundationComplete() const;
  int CalculatePoints(Card* card) const;
};

class Tableau : public DropZone {
 public:
  void OnDropEvent(engine::ui::PointerEventData* event) override;
  void OnDrop(Card* card) override;
  bool CheckIfTableauHasAllCardExposed() const;
  int CalculatePoints(Card* card);
};

class Waste : public DropZone {
 public:
  float offset = 50.0f;
  engine::Action OnRefreshWaste;

  void Awake() override;
  void OnDropEvent(engine::ui::PointerEventData*) override {}
  void AssignNewChild(engine::Transform* child) override;
  void RefreshChildren();
  void Refresh();
  void RefreshCardsPos();
  bool IsWasteEmpty() const;
};
