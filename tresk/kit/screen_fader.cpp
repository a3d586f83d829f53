/*
 * Covers the screen while scenes change, and fetches a JSON text whose values go into the
 * preferences. GotoScene fades out and then loads; the scene-loaded event starts the fade back in
 * if the animator is still in its faded-out state. The download starts from the fader's Start and
 * runs as a routine on it, independently of any fade.
 */
#include "tresk/kit/screen_fader.h"

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "engine/net/web_request.h"
#include "engine/ui/image.h"
#include "tresk/kit/cutils.h"
#include "tresk/widgets.h"

namespace tresk {

void ScreenFader::Awake() { instance = this; }

void ScreenFader::Start() { GTil::Init(this); }

void ScreenFader::OnEnable() {
  engine::SceneManager::SceneLoaded().Add(engine::Event<engine::Scene*>::Handler::Bind(this, &ScreenFader::OnSceneLoaded));
}

void ScreenFader::OnDisable() {
  engine::SceneManager::SceneLoaded().Remove(engine::Event<engine::Scene*>::Handler::Bind(this, &ScreenFader::OnSceneLoaded));
}

void ScreenFader::SetCover(bool on) {
  if (auto* cover = GetComponent<engine::ui::Image>()) {
    cover->SetEnabled(on);
  } else {
    engine::Log::Warning("ScreenFader: its object has no Image to cover the screen with; the cover is skipped. Add "
                         "an Image to the fader's object.");
  }
}

// The wait is DURATION, not the animation's real end, so onComplete is called on time even without
// an Animator.
void ScreenFader::FadeOut(engine::Action onComplete) {
  if (auto* animator = GetComponent<engine::Animator>()) {
    animator->SetTrigger("fade_out");
  } else {
    engine::Log::Warning("ScreenFader.FadeOut: its object has no Animator; the animation is skipped.");
  }
  SetCover(true);
  Timer::Schedule(this, DURATION, [onComplete] {
    if (onComplete) onComplete();
  });
}

void ScreenFader::FadeIn(engine::Action onComplete) {
  if (auto* animator = GetComponent<engine::Animator>()) {
    animator->SetTrigger("fade_in");
  } else {
    engine::Log::Warning("ScreenFader.FadeIn: its object has no Animator; the animation is skipped.");
  }
  // The cover has to stay until the fade has played, unlike in FadeOut, where it goes on at once.
  // The Ref guards against the fader being destroyed during the wait; onComplete is called even
  // then.
  engine::Ref<ScreenFader> self(this);
  Timer::Schedule(this, DURATION, [self, onComplete] {
    if (ScreenFader* fader = self.Get()) fader->SetCover(false);
    if (onComplete) onComplete();
  });
}

void ScreenFader::GotoScene(int sceneIndex) {
  // Passes false because LoadScene with the fader would fade out first and not load at once.
  FadeOut([sceneIndex] { CUtils::LoadScene(sceneIndex, false); });
}

void ScreenFader::OnSceneLoaded(engine::Scene*) {
  auto* animator = GetComponent<engine::Animator>();
  // A fader that did not fade out before the load is in another state and is left alone. The
  // string must match the state's name in the animator.
  if (animator && animator->CurrentStateName() == "ScreenFader_Out") FadeIn();
}

}  // namespace tresk

// ---- GTil ----

void GTil::Init(engine::Component* behaviour) {
  if (!behaviour || !behaviour->GetGameObject() || !behaviour->GetGameObject()->ActiveInHierarchy()) {
    engine::Log::Error("GTil.Init: the component to run the download on is missing or inactive; nothing is fetched.");
    return;
  }
  behaviour->StartCoroutine(PushInfo(tresk::CUtils::Settings().remoteInfoUrl));
}

// `url` is taken by value because the routine outlives the call that started it; a reference could
// dangle after the first co_await.
engine::Routine GTil::PushInfo(std::string url) {
  auto request = engine::WebRequest::Get(std::move(url));
  request->Send();
  co_await request;
  if (request->IsNetworkError() || request->IsHttpError()) co_return;
  StoreInfo(request->Text());
}

bool GTil::StoreInfo(const std::string& text) {
  if (text.empty()) return false;
  // With exceptions off, a malformed text comes back as a discarded value, which the next line
  // turns into false.
  nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return false;
  if (!root.is_object()) return true;  // JSON, but no keys to take
  for (const char* key : kKeys) {
    auto it = root.find(key);
    // A key that is absent or null leaves the value stored earlier in place.
    if (it == root.end() || it->is_null()) continue;
    // A string is stored without its quotes, other values as JSON text: "abc" gives abc, 12 gives
    // 12 and true gives true.
    engine::PlayerPrefs::SetString(key, it->is_string() ? it->get<std::string>() : it->dump());
  }
  return true;
}

ENGINE_REGISTER_CLASS(tresk::ScreenFader, "tresk.ScreenFader") {
  c.Base<engine::Component>().Factory().NotForScripts();
  c.StaticField("instance", &tresk::ScreenFader::instance);
  c.Method("GotoScene", &tresk::ScreenFader::GotoScene);
}
