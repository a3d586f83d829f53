/*
 * Passes a web view's load and show requests to one replaceable SDK object, and brings the outcome
 * back to the component. Load stores the address before it forwards the call, so that Show can
 * read it from the view later. Both implementations answer through Dispatch, and the wrapper made
 * in WebView::Show then sets the shown state before it runs the caller's callback.
 */
#include "engine/sdk/web_view.h"

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/sdk/dispatch.h"

namespace engine::sdk {

namespace {
std::unique_ptr<WebViewSdk>& Slot() {
  static std::unique_ptr<WebViewSdk> sdk;
  return sdk;
}
}  // namespace

WebViewSdk& WebViews() {
  auto& slot = Slot();
  if (!slot) slot = std::make_unique<DesktopWebViewSdk>();
  return *slot;
}

// The previous SDK is destroyed here, so a reference from WebViews() must not be kept across this
// call.
void SetWebViewSdk(std::unique_ptr<WebViewSdk> sdk) { Slot() = std::move(sdk); }

void WebView::Load(const std::string& url) {
  url_ = url;
  WebViews().Load(*this, url);
}

void WebView::Show(WebViewShowOptions options, Callback<void(bool)> done) {
  Ref<WebView> self(this);
  WebViews().Show(*this, options, [self, done](bool shown) {
    WebView* view = self.Get();
    if (!view) return;
    view->shown_ = shown;
    if (done) done(shown);
  });
}

void DesktopWebViewSdk::Show(WebView& view, const WebViewShowOptions&, std::function<void(bool)> done) {
  bool opened = false;
  if (view.Url().empty()) {
    Log::Error("The web view has no page to show: call Load with an http or https address first.");
  } else {
    opened = Application::OpenURL(view.Url());
  }
  Dispatch([done, opened] { done(opened); });
}

void FakeWebViewSdk::Load(WebView& view, const std::string& url) { loads.push_back({view.Name(), url}); }

void FakeWebViewSdk::Show(WebView& view, const WebViewShowOptions& options, std::function<void(bool)> done) {
  shows.push_back({view.Name(), view.Url(), options, view.Frame(), view.ToolbarPosition(), view.ToolbarShown()});
  // Copied now, so that changing show_result during the delay leaves an answer already on its way
  // alone.
  const bool result = show_result;
  Dispatch([done, result] { done(result); }, report_delay);
}

}  // namespace engine::sdk

ENGINE_REGISTER_CLASS(engine::sdk::WebView, "Sdk.WebView") {
  using engine::sdk::WebView;
  c.Base<engine::Component>().Factory();
  c.Method("Load", &WebView::Load);
  c.Method("ShowToolbar", &WebView::ShowToolbar);
  c.Method("HideToolbar", &WebView::HideToolbar);
  c.Property("url", &WebView::Url);
  c.Property("isShown", &WebView::IsShown);
}
