#pragma once
// The store-review prompt offered to the scripts. It opens nothing: OpenReview returns at once
// and never calls its callback.

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

class StoreReviewPrompt : public engine::Component {
 public:
  void Start() override;

  // The prompt that started last, or none before any has started (or once it is gone).
  static StoreReviewPrompt* Instance();

  void OpenReview(engine::Action callback);

 private:
  static inline engine::Ref<StoreReviewPrompt> instance;
};
