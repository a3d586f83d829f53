#pragma once
// The in-app web view: a component that shows a web page over the screen, with an embedded
// toolbar. The component keeps what was asked of it (toolbar position and visibility, frame in
// screen pixels, the page last loaded); loading and showing go to the web-view SDK in use.
//
// Delivery: Show's completion runs on the main thread on a later frame (engine::sdk::Dispatch),
// never inside the call; it does not run once the component has gone.
//
// Implementations: the desktop default (DesktopWebViewSdk) opens the page in the user's browser
// through the application's link opener (Application::OpenURL: http and https only) and reports
// it shown; the fake (FakeWebViewSdk) records what was asked and reports what the test says.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

namespace engine::sdk {

enum class WebViewToolbarPosition { Top = 0, Bottom = 1 };
enum class WebViewTransitionEdge { None = 0, Top = 1, Left = 2, Bottom = 3, Right = 4 };

// A rectangle in screen pixels, from the top-left corner.
struct WebViewFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WebViewFrame&, const WebViewFrame&) = default;
};

struct WebViewShowOptions {
  bool fade = false;
  WebViewTransitionEdge edge = WebViewTransitionEdge::None;
  float duration = 0.4f;
  friend bool operator==(const WebViewShowOptions&, const WebViewShowOptions&) = default;
};

class WebView : public Component {
 public:
  void SetToolbarPosition(WebViewToolbarPosition position) { toolbar_position_ = position; }
  WebViewToolbarPosition ToolbarPosition() const { return toolbar_position_; }
  void ShowToolbar() { toolbar_shown_ = true; }
  void HideToolbar() { toolbar_shown_ = false; }
  bool ToolbarShown() const { return toolbar_shown_; }
  void SetFrame(WebViewFrame frame) { frame_ = frame; }
  const WebViewFrame& Frame() const { return frame_; }

  // Asks for the page at `url`; it is what Show shows.
  void Load(const std::string& url);
  const std::string& Url() const { return url_; }
  // Shows the view; `done` gets true once it is shown, false when it cannot be (a later frame).
  void Show(WebViewShowOptions options, Callback<void(bool)> done = {});
  bool IsShown() const { return shown_; }

 private:
  WebViewToolbarPosition toolbar_position_ = WebViewToolbarPosition::Top;
  bool toolbar_shown_ = false;
  WebViewFrame frame_;
  std::string url_;
  bool shown_ = false;
};

class WebViewSdk {
 public:
  virtual ~WebViewSdk() = default;
  // `view` asked for the page at `url`.
  virtual void Load(WebView& view, const std::string& url) = 0;
  // Shows `view` with its last page; calls `done` exactly once, on a later frame (Dispatch).
  virtual void Show(WebView& view, const WebViewShowOptions& options, std::function<void(bool)> done) = 0;
};

// The SDK in use; the desktop default until SetWebViewSdk (null goes back to the default).
WebViewSdk& WebViews();
void SetWebViewSdk(std::unique_ptr<WebViewSdk> sdk);

class DesktopWebViewSdk : public WebViewSdk {
 public:
  void Load(WebView& view, const std::string& url) override {}
  // Opens the page through Application::OpenURL (http and https only) at once; reports the
  // outcome (false for a refused or empty address) on the next frame.
  void Show(WebView& view, const WebViewShowOptions& options, std::function<void(bool)> done) override;
};

class FakeWebViewSdk : public WebViewSdk {
 public:
  struct ShowCall {
    std::string object_name;
    std::string url;
    WebViewShowOptions options;
    WebViewFrame frame;
    WebViewToolbarPosition toolbar_position = WebViewToolbarPosition::Top;
    bool toolbar_shown = false;
  };
  struct LoadCall {
    std::string object_name;
    std::string url;
  };

  // What the next shows report, and after how many seconds of real time (0: the next frame).
  bool show_result = true;
  double report_delay = 0;
  std::vector<LoadCall> loads;
  std::vector<ShowCall> shows;

  void Load(WebView& view, const std::string& url) override;
  void Show(WebView& view, const WebViewShowOptions& options, std::function<void(bool)> done) override;
};

}  // namespace engine::sdk
