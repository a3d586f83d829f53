#include "solitaire/game_hooks.h"

#include "engine/core/log.h"
#include "solitaire/animation_queue.h"
#include "solitaire/card.h"

void SaveManager::SetGameCardsSet(const std::vector<engine::Ref<engine::GameObject>>& cards) {
  cards_.clear();
  for (const auto& go : cards) {
    Card* card = go ? go->GetComponent<Card>() : nullptr;
    if (!card) continue;
    cards_.emplace_back(card);
    card->ResetState();
  }
}

void SaveManager::Save() {
  std::vector<CardPlace> point;
  point.reserve(cards_.size());
  for (const auto& ref : cards_) {
    Card* card = ref.Get();
    if (!card) continue;
    engine::Transform* t = card->GetTransform();
    point.push_back({ref, engine::Ref<engine::Transform>(t->Parent()), t->GetSiblingIndex(), card->isReversed()});
  }
  saves_.push_back(std::move(point));
}

void SaveManager::RemoveLastSave() {
  if (!saves_.empty()) saves_.pop_back();
}

void SaveManager::ClearSaveList() { saves_.clear(); }

void UIManager::ResetGameState() {
  engine::GameObject* root = engine::GameObject::Find("Solitaire");
  if (!root) {
    engine::Log::Error("A new game was asked for, but the scene has no active 'Solitaire' object.");
    return;
  }
  root->BroadcastMessage("ResetState", engine::Value(), engine::SendMessageOptions::DontRequireReceiver);
  if (AnimationQueueController* queue = engine::FindObjectOfType<AnimationQueueController>()) queue->ResetState();
}

bool AutofitCard::TryAutoFitCard(Card*, bool) { return false; }

ENGINE_REGISTER_CLASS(SaveManager, "SaveManager") {
  c.Base<engine::Component>().Factory();
  c.Method("Save", &SaveManager::Save);
  c.Method("RemoveLastSave", &SaveManager::RemoveLastSave);
  c.Method("ClearSaveList", &SaveManager::ClearSaveList);
  c.Method("SaveCount", &SaveManager::SaveCount);
  c.StaticProperty("instance", [] { return SaveManager::instance.Get(); });
}
ENGINE_REGISTER_CLASS(UIManager, "UIManager") {
  c.Base<engine::Component>().Factory();
  c.StaticMethod("ResetGameState", [] { UIManager::ResetGameState(); });
  c.StaticProperty("instance", [] { return UIManager::instance.Get(); });
}
