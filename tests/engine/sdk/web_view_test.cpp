// The web-view stand-in: the desktop default opens the page through the application's link
// opener (http and https only) and reports on a later frame; the fake records what was asked.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/sdk/web_view.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::sdk::WebView;

class WebViewTest : public testing_support::EngineTest {
 protected:
  WebViewTest() {
    // Null puts the desktop default back, whatever an earlier test installed.
    engine::sdk::SetWebViewSdk(nullptr);
    // Addresses are recorded here instead of being opened in a real browser.
    engine::Application::SetLinkOpener([this](const std::string& url) { opened_.push_back(url); });
  }
  // The opener captures this, so it has to be removed before opened_ is destroyed; both settings
  // are global and would otherwise carry over into the next test.
  ~WebViewTest() override {
    engine::Application::SetLinkOpener(nullptr);
    engine::sdk::SetWebViewSdk(nullptr);
  }
  WebView* View() { return engine::GameObject::Create("WebView")->AddComponent<WebView>(); }
  std::vector<std::string> opened_;
};

TEST_F(WebViewTest, TheDesktopDefaultOpensWebAddressesOnlyAndReportsLater) {
  struct Case {
    std::string url;
    bool shown;
  };
  const Case cases[] = {{"https://pages.example.com/a", true},
                        {"http://pages.example.com/b", true},
                        {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},
                        {"", false}};
  for (const auto& c : cases) {
    opened_.clear();
    WebView* view = View();
    if (!c.url.empty()) view->Load(c.url);
    int reports = 0;
    // Starts as the opposite of the expected value, so the check below can't pass unless the
    // callback sets it.
    bool result = !c.shown;
    view->Show({}, [&](bool shown) { result = shown, ++reports; });
    EXPECT_EQ(reports, 0) << c.url;  // never inside the call
    Frame();
    EXPECT_EQ(reports, 1) << c.url;
    EXPECT_EQ(result, c.shown) << c.url;
    EXPECT_EQ(view->IsShown(), c.shown) << c.url;
    EXPECT_EQ(opened_.size(), c.shown ? 1u : 0u) << c.url;
  }
}

TEST_F(WebViewTest, TheFakeRecordsAndAGoneViewGetsNoReport) {
  auto fake = std::make_unique<engine::sdk::FakeWebViewSdk>();
  // Ownership moves to the global setting below; the raw pointer stays usable for as long as this
  // fake is installed.
  auto* f = fake.get();
  engine::sdk::SetWebViewSdk(std::move(fake));
  f->show_result = false;
  f->report_delay = 0.05;  // the view goes before the report is due
  WebView* view = View();
  view->SetFrame({1, 2, 3, 4});
  view->Load("https://pages.example.com/");
  int reports = 0;
  view->Show({.fade = true, .edge = engine::sdk::WebViewTransitionEdge::Left, .duration = 1}, [&](bool) { ++reports; });
  // The fake records the call at once, although its report is still waiting; the view is then
  // destroyed in that gap.
  ASSERT_EQ(f->shows.size(), 1u);
  EXPECT_EQ(f->shows[0].frame, (engine::sdk::WebViewFrame{1, 2, 3, 4}));
  EXPECT_TRUE(f->shows[0].options.fade);
  EXPECT_EQ(f->loads.at(0).object_name, "WebView");
  engine::Destroy(view);
  Frames(8);
  EXPECT_EQ(reports, 0);
  // With the fake installed, the page does not reach the link opener.
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
