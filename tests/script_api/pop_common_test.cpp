// The common dialog from the shipped template: the bundle made from data/bundles/prefabs, the
// shipped manifest and the main scene's "ThirdCanvas", in bundle mode.

#include <gtest/gtest.h>

#include <filesystem>

#include "content/resource_manager.h"
#include "engine/assets/scene_file.h"
#include "engine/core/log.h"
#include "engine/core/application.h"
#include "engine/core/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "script_api/pop_common.h"
#include "tests/script_api/script_services_fixture.h"

namespace {

using engine::GameObject;
using engine::LogLevel;
using engine::ui::Button;

// Drives the common dialog against the shipped prefab and main scene, first by invoking its button
// events and then with injected taps. The constructor loads the main scene because ShowPop hangs
// the dialog under that scene's "ThirdCanvas" and fails without it. Tests call ShowPop first and
// then reach parts of the dialog by path. The helpers ask PopObject() on each call, so they follow
// the current dialog even after it has been destroyed and made again.
class PopCommonTest : public script_api_test::ShippedContentTest {
 protected:
  PopCommonTest() { LoadMainScene(); }

  // Gives null when there is no dialog or the path matches nothing. Btn and Content use the result
  // unchecked, so they need a dialog that has been shown and a path that exists in the prefab.
  GameObject* Part(const char* path) {
    GameObject* go = PopCommon::Instance()->PopObject();
    engine::Transform* t = go ? go->GetTransform()->Find(path) : nullptr;
    return t ? t->GetGameObject() : nullptr;
  }
  Button* Btn(const char* path) { return Part(path)->GetComponent<Button>(); }
  std::string Content() { return Part("Root/Dialog/Content")->GetComponent<engine::ui::Text>()->GetText(); }
  std::size_t Warnings() { return log_.Count(LogLevel::Warning); }
};

TEST_F(PopCommonTest, WithoutCallbacksOneButtonShowsAndOkHidesTheDialog) {
  ASSERT_TRUE(PopCommon::Instance()->ShowPop("Hello", {}, {}, false));
  GameObject* dialog = PopCommon::Instance()->PopObject();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTransform()->Parent()->GetGameObject(), GameObject::Find("ThirdCanvas"));
  EXPECT_EQ(dialog->GetTransform()->GetSiblingIndex(), dialog->GetTransform()->Parent()->ChildCount() - 1);
  EXPECT_EQ(Content(), "Hello");
  EXPECT_TRUE(dialog->ActiveSelf());
  // The last argument of ShowPop decides whether Cancel is shown: false hides it here, true shows
  // it in the next test.
  EXPECT_FALSE(Part("Root/Dialog/BtnCancel")->ActiveSelf());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "确定按钮没有绑定响应事件"));
  // Compared as a difference, so warnings logged before this point do not matter.
  const std::size_t once = Warnings();
  PopCommon::Instance()->ShowPop("Again", {}, {}, false);
  EXPECT_EQ(Warnings(), once + 1);  // once per call

  Btn("Root/Dialog/BtnOK")->onClick.Invoke();
  EXPECT_FALSE(dialog->ActiveSelf());
}

TEST_F(PopCommonTest, GivenCallbacksRunAndTheDialogStaysAndASecondCallReplacesThem) {
  std::string ran;
  PopCommon::Instance()->ShowPop("Sure?", [&] { ran += "ok1 "; }, [&] { ran += "cancel1 "; }, true);
  GameObject* first = PopCommon::Instance()->PopObject();
  EXPECT_TRUE(Part("Root/Dialog/BtnCancel")->ActiveSelf());
  Btn("Root/Dialog/BtnOK")->onClick.Invoke();
  Btn("Root/Dialog/BtnCancel")->onClick.Invoke();
  EXPECT_EQ(ran, "ok1 cancel1 ");
  EXPECT_TRUE(first->ActiveSelf());

  // The dialog object is reused, so its buttons must drop the earlier callbacks. A leftover one
  // would add a second "ok1 " to the string below.
  PopCommon::Instance()->ShowPop("Second", [&] { ran += "ok2 "; }, nullptr, true);
  EXPECT_EQ(PopCommon::Instance()->PopObject(), first);  // one dialog object
  Btn("Root/Dialog/BtnOK")->onClick.Invoke();
  EXPECT_EQ(ran, "ok1 cancel1 ok2 ");
  Btn("Root/Dialog/BtnCancel")->onClick.Invoke();  // no cancel callback: it hides the dialog
  EXPECT_FALSE(first->ActiveSelf());
  EXPECT_EQ(ran, "ok1 cancel1 ok2 ");
  EXPECT_EQ(log_.Messages(LogLevel::Error), std::vector<std::string>{});
}

TEST_F(PopCommonTest, TheShippedDialogTakesTapsOnItsButtonsOnTopOfTheMainScene) {
  // The screen centre is (540, 960), so the 400 high dialog has its lower edge at 960 - 200 = 760.
  // The taps below land at (670, 832) for OK and (410, 832) for Cancel.
  engine::Screen::SetSize(1080, 1920);  // the canvas's reference size: one unit is one pixel
  int ok = 0, cancel = 0;
  PopCommon::Instance()->ShowPop("Tap", [&] { ++ok; }, [&] { ++cancel; }, true);
  Frame();
  // The dialog (640 x 400) is centred; its buttons sit 32 units above its lower edge, 130 to either side.
  engine::ui::InjectedPointers::Tap({540 + 130, 760 + 32 + 40});
  Frame();
  EXPECT_EQ(ok, 1);
  engine::ui::InjectedPointers::Tap({540 - 130, 760 + 32 + 40});
  Frame();
  EXPECT_EQ(cancel, 1);
  // The dialog covers x 220 to 860 and y 760 to 1160, so this point is well outside it. The sum
  // staying at 2 shows that neither callback ran again.
  engine::ui::InjectedPointers::Tap({20, 20});  // the dimmed screen around the dialog takes the tap
  Frame();
  EXPECT_EQ(ok + cancel, 2);
}

TEST_F(PopCommonTest, ADialogDestroyedWithItsCanvasIsMadeAgain) {
  PopCommon::Instance()->ShowPop("One", {}, {}, false);
  // The dialog is a child of this canvas and goes with it once the frame has run.
  engine::Destroy(GameObject::Find("ThirdCanvas"));
  Frame();
  EXPECT_EQ(PopCommon::Instance()->PopObject(), nullptr);
  EXPECT_FALSE(PopCommon::Instance()->ShowPop("Two", {}, {}, false));  // no canvas: nothing shown
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "ThirdCanvas"));
  LoadMainScene();
  EXPECT_TRUE(PopCommon::Instance()->ShowPop("Three", {}, {}, false));
  EXPECT_EQ(Content(), "Three");
}

TEST_F(PopCommonTest, AMissingTemplateShowsNothingAndSaysWhy) {
  ResourceManager::useBundleMode = false;  // the resources folder has no such file
  EXPECT_FALSE(PopCommon::Instance()->ShowPop("Hi", {}, {}, false));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "PopCommon.prefab"));
  EXPECT_EQ(PopCommon::Instance()->PopObject(), nullptr);
}

}  // namespace
