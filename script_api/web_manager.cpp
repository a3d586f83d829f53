/*
 * Keeps one manager object alive across scene loads and uses it to show a page in a web view.
 * Instance finds or makes the manager, Start takes over a web view that is already in the scene,
 * and LoadUrl makes one if there is still none, then sizes, loads and shows it. LoadUrl does not
 * depend on Start having run.
 */
#include "script_api/web_manager.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

WebManager* WebManager::Instance() {
  // The cached reference turns null when the component is destroyed, and the search below then
  // runs again.
  if (WebManager* held = instance.Get()) return held;
  engine::Engine* running = engine::Engine::Current();
  // Without this test a call during shutdown would create a new object in an engine that is
  // ending.
  if (!running || running->IsShutDown()) {
    engine::Log::Error("WebManager.Instance was asked for while no engine runs; there is no web manager.");
    return nullptr;
  }
  WebManager* found = nullptr;
  if (engine::GameObject* go = engine::GameObject::Find(kObjectName)) {
    found = go->GetComponent<WebManager>();
    // An object of that name without the component gets one (the component is what is asked for).
    if (!found) found = go->AddComponent<WebManager>();
  } else {
    go = engine::GameObject::Create(kObjectName);
    found = go->AddComponent<WebManager>();
  }
  instance = engine::Ref<WebManager>(found);
  // Applied to a found object as well as a new one, so a manager placed in a scene also outlives
  // it.
  if (found) engine::DontDestroyOnLoad(found->GetGameObject());
  return found;
}

void WebManager::Start() {
  // Set before the search for the view, so it applies even when there is none.
  engine::Input::SetBackButtonLeavesApp(true);
  engine::GameObject* go = engine::GameObject::Find(kWebViewObjectName);
  engine::sdk::WebView* view = go ? go->GetComponent<engine::sdk::WebView>() : nullptr;
  if (!view) return;
  webView = engine::Ref<engine::sdk::WebView>(view);
  view->SetToolbarPosition(engine::sdk::WebViewToolbarPosition::Top);
  view->ShowToolbar();
}

void WebManager::LoadUrl() {
  if (!webView) {
    engine::GameObject* go = engine::GameObject::Find(kWebViewObjectName);
    if (!go) go = engine::GameObject::Create(kWebViewObjectName);
    // The view that is there is used; a second one is never added.
    engine::sdk::WebView* view = go->GetComponent<engine::sdk::WebView>();
    if (!view) view = go->AddComponent<engine::sdk::WebView>();
    webView = engine::Ref<engine::sdk::WebView>(view);
  }
  engine::sdk::WebView& view = *webView;
  // Repeated from Start because a view made just above has not been set up there.
  view.SetToolbarPosition(engine::sdk::WebViewToolbarPosition::Top);
  view.ShowToolbar();
  // The size is read on each call, so a page opened after a screen change gets the current
  // dimensions.
  view.SetFrame({0, 0, engine::Screen::Width(), engine::Screen::Height()});
  view.Load(Url);
  view.Show({.fade = false, .edge = engine::sdk::WebViewTransitionEdge::None, .duration = 0.4f});
}

ENGINE_REGISTER_CLASS(WebManager, "WebManager") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", &WebManager::Instance);
  c.Method("LoadUrl", &WebManager::LoadUrl);
  c.Field("webView", &WebManager::webView);
}
