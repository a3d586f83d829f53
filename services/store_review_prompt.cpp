/*
 * Publishes the component to scripts: Start records it as the current instance, and the
 * registration exposes that reference together with the empty OpenReview.
 */
#include "services/store_review_prompt.h"

void StoreReviewPrompt::Start() { instance = engine::Ref<StoreReviewPrompt>(this); }

StoreReviewPrompt* StoreReviewPrompt::Instance() { return instance.Get(); }

void StoreReviewPrompt::OpenReview(engine::Action) {}

ENGINE_REGISTER_CLASS(StoreReviewPrompt, "StoreReviewPrompt") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", &StoreReviewPrompt::Instance);
  c.Method("OpenReview", &StoreReviewPrompt::OpenReview);
}
