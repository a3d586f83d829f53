#pragma once
// WebManager shows the app's web page full screen in the in-app web view (engine/sdk/web_view.h),
// with its toolbar at the top. It lives on the persistent object "WebManager"; the web view sits on
// the object "WebView" and is made once, then reused. Main thread only.

#include <string>

#include "engine/core/game_object.h"
#include "engine/sdk/web_view.h"

class WebManager : public engine::Component {
 public:
  static inline const std::string kObjectName = "WebManager";
  static inline const std::string kWebViewObjectName = "WebView";
  static inline const std::string kDefaultUrl = "https://cardgames.example.com/";

  // Finds or makes the persistent "WebManager" object with its component.
  static WebManager* Instance();
  // Shows the configured page over the whole screen, making the web view first when needed.
  void LoadUrl();

  // The page to show (a setting: the app's own secure page by default).
  static const std::string& GetUrl() { return Url; }
  static void SetUrl(std::string url) { Url = std::move(url); }

  engine::Ref<engine::sdk::WebView> webView;

 protected:
  void Start() override;

 private:
  static inline std::string Url = kDefaultUrl;
  static inline engine::Ref<WebManager> instance;
};
