// The web manager over the fake web-view SDK: one persistent manager, one web view (found or made,
// never added twice), and the page shown over the whole screen with the toolbar at the top.

#include <gtest/gtest.h>

#include "engine/core/application.h"
#include "script_api/web_manager.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::GameObject;
using engine::sdk::FakeWebViewSdk;
using engine::sdk::WebView;

class WebManagerTest : public testing_support::EngineTest {
 protected:
  WebManagerTest() {
    auto fake = std::make_unique<FakeWebViewSdk>();
    fake_ = fake.get();
    engine::sdk::SetWebViewSdk(std::move(fake));
    engine::Screen::SetSize(1080, 1920);
  }
  ~WebManagerTest() override {
    engine::sdk::SetWebViewSdk(nullptr);
    WebManager::SetUrl(WebManager::kDefaultUrl);
  }
  FakeWebViewSdk* fake_ = nullptr;
};

TEST_F(WebManagerTest, InstanceIsOnePersistentComponentAndUsesOneInTheScene) {
  GameObject* placed = GameObject::Create("WebManager");
  auto* mine = placed->AddComponent<WebManager>();
  EXPECT_EQ(WebManager::Instance(), mine);
  EXPECT_EQ(WebManager::Instance(), mine);
  EXPECT_EQ(engine::FindObjectsOfType<WebManager>().size(), 1u);
  Restart();  // a new run: the old handle reads as gone, a new object is made
  WebManager* made = WebManager::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetGameObject()->Name(), "WebManager");
  EXPECT_EQ(WebManager::Instance(), made);
}

TEST_F(WebManagerTest, LoadUrlMakesTheViewOnceAndShowsThePageFullScreen) {
  WebManager::SetUrl("https://pages.example.com/help");
  WebManager* m = WebManager::Instance();
  Frame();
  EXPECT_TRUE(engine::Input::BackButtonLeavesApp());
  m->LoadUrl();
  GameObject* viewObject = GameObject::Find("WebView");
  ASSERT_NE(viewObject, nullptr);
  ASSERT_EQ(fake_->shows.size(), 1u);
  const auto& shown = fake_->shows[0];
  EXPECT_EQ(shown.url, "https://pages.example.com/help");
  EXPECT_EQ(shown.frame, (engine::sdk::WebViewFrame{0, 0, 1080, 1920}));
  EXPECT_EQ(shown.toolbar_position, engine::sdk::WebViewToolbarPosition::Top);
  EXPECT_TRUE(shown.toolbar_shown);
  EXPECT_EQ(shown.options, (engine::sdk::WebViewShowOptions{false, engine::sdk::WebViewTransitionEdge::None, 0.4f}));
  EXPECT_FALSE(m->webView->IsShown());  // reported on a later frame
  Frame();
  EXPECT_TRUE(m->webView->IsShown());

  m->webView = nullptr;  // asked again with the view forgotten: the one there is used
  m->LoadUrl();
  EXPECT_EQ(viewObject->GetComponents<WebView>().size(), 1u);
  EXPECT_EQ(fake_->loads.size(), 2u);
}

TEST_F(WebManagerTest, AViewPlacedInTheSceneIsTakenWhenTheManagerStarts) {
  GameObject* viewObject = GameObject::Create("WebView");
  auto* view = viewObject->AddComponent<WebView>();
  WebManager* m = WebManager::Instance();
  Frame();
  EXPECT_EQ(m->webView.Get(), view);
  EXPECT_TRUE(view->ToolbarShown());
  m->LoadUrl();
  EXPECT_EQ(viewObject->GetComponents<WebView>().size(), 1u);
  EXPECT_EQ(fake_->loads.at(0).url, WebManager::kDefaultUrl);
}

}  // namespace
