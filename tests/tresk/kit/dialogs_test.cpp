// The dialog stack: show modes, closing, Escape, the events, the yes-no dialog and the overlay.

#include "engine/anim/animator.h"
#include "engine/core/application.h"
#include "engine/ui/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/tresk/kit/kit_fixture.h"

namespace kit_test {
namespace {

using engine::LogLevel;
using tresk::Dialog;
using tresk::DialogShow;
using tresk::DialogType;
using tresk::YesNoDialog;

// Loads the scene with the dialog controller and counts its two events, so that tests can tell one
// dialog being closed from the whole stack running empty. Tests hold dialogs through Ref, because
// closing or refusing one destroys it, at once or after its hiding clip, and the Ref then reads as
// null.
class DialogTest : public KitTest {
 protected:
  DialogTest() {
    Load(0);
    controller_ = Controller();
    // An ASSERT returns from its function and so can't be used in a constructor; a missing
    // controller is only reported here before the next line uses it.
    EXPECT_NE(controller_, nullptr);
    controller_->onDialogsOpened.Add([this] { ++opened_; });
    controller_->onDialogsClosed.Add([this] { ++closed_; });
  }
  // Shows a new dialog of that type and runs a frame; the dialog (none when it was refused).
  engine::Ref<Dialog> Show(DialogType type, DialogShow option) {
    Dialog* d = controller_->GetDialog(type);
    // Taken before ShowDialog, which may destroy a refused dialog; after that call the raw pointer
    // must not be used.
    engine::Ref<Dialog> ref(d);
    controller_->ShowDialog(d, option);
    // Lets a pending destruction take effect, so the Ref given back is already null for a refused
    // dialog.
    Frame();
    return ref;
  }
  std::size_t Depth() const { return controller_->dialogs.size(); }
  // The back of the list is the front dialog on the screen.
  Dialog* Top() const { return controller_->dialogs.empty() ? nullptr : controller_->dialogs.back().Get(); }
  // A destroyed dialog counts as not active, so callers needn't check the Ref first.
  bool Active(const engine::Ref<Dialog>& d) const { return d && d->GetGameObject()->ActiveInHierarchy(); }
  bool OverlayOn() const { return engine::FindObjectOfType<tresk::DialogOverlay>()->overlay->Enabled(); }
  // Press and release each get a frame of their own, so the key is up again afterwards and a later
  // call is a new press.
  void Escape() {
    engine::Input::PostKey(engine::KeyCode::Escape, true);
    Frame();
    engine::Input::PostKey(engine::KeyCode::Escape, false);
    Frame();
  }

  // A raw pointer, good only while the controller's object lives; the test that destroys that
  // object must not use it or the helpers above afterwards.
  tresk::DialogController* controller_ = nullptr;
  int opened_ = 0, closed_ = 0;
};

TEST_F(DialogTest, TheDefaultShowRefusesANewDialogWhileOneIsInFront) {
  controller_->ShowDialog(DialogType::Pause);
  Frame();
  engine::Ref<Dialog> first(controller_->current.Get());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->dialogType, DialogType::Pause);
  EXPECT_TRUE(first->IsShowing());
  EXPECT_TRUE(Active(first.Get()));
  EXPECT_EQ(Depth(), 1u);
  EXPECT_EQ(opened_, 1);
  EXPECT_TRUE(OverlayOn());
  EXPECT_EQ(first->GetTransform()->Position().x, 960) << "placed at the controller";
  ASSERT_NE(engine::Camera::Main(), nullptr);
  EXPECT_EQ(first->GetComponent<engine::ui::Canvas>()->WorldCamera(), engine::Camera::Main());

  engine::Ref<Dialog> refused = Show(DialogType::Settings, DialogShow::DONT_SHOW_IF_OTHERS_SHOWING);
  // The Ref lost its object during the frame inside Show.
  EXPECT_EQ(refused, nullptr) << "the new dialog is destroyed";
  EXPECT_EQ(controller_->current.Get(), first.Get());
  EXPECT_EQ(Depth(), 1u);
  EXPECT_EQ(opened_, 1) << "no event for a refused dialog";
  EXPECT_TRUE(controller_->IsDialogShowing(DialogType::Pause));
  EXPECT_FALSE(controller_->IsDialogShowing(DialogType::Settings));
}

TEST_F(DialogTest, StackHidesTheFrontDialogAndShowsItAgainWhenTheNewOneCloses) {
  // With nothing in front there is nothing to replace, so this mode simply shows the dialog.
  engine::Ref<Dialog> pause = Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  engine::Ref<Dialog> settings = Show(DialogType::Settings, DialogShow::STACK);
  ASSERT_TRUE(pause && settings);
  EXPECT_FALSE(Active(pause));
  // Hidden, not closed: the dialog stays in the list below the new one, which is why the depth is
  // 2.
  EXPECT_FALSE(pause->IsShowing());
  EXPECT_EQ(Depth(), 2u);
  EXPECT_EQ(opened_, 2);
  Play(0.3);  // the "show" animation ends: back in "Idle", so the close plays "hide"
  // Being idle matters for what follows: a dialog closed in any other state is destroyed without
  // its hiding clip.
  ASSERT_TRUE(settings->IsIdle());

  controller_->CloseCurrentDialog();
  EXPECT_EQ(controller_->current.Get(), pause) << "the controller forgets the closed one at once";
  EXPECT_TRUE(Active(pause));
  EXPECT_TRUE(pause->IsShowing());
  EXPECT_EQ(Depth(), 1u);
  EXPECT_EQ(opened_, 3) << "the re-show counts as an opening";
  // The closed event is raised when the stack runs empty, not for each dialog, and Pause is still
  // in it.
  EXPECT_EQ(closed_, 0);
  engine::Ref<Dialog> closing(settings);
  // The two waits bracket the end of the hiding clip: the dialog still exists after 0.25 s and is
  // gone after 0.35 s.
  Play(0.25);
  EXPECT_TRUE(closing) << "destroyed only after its hiding clip";
  Play(0.1);
  EXPECT_FALSE(closing);

  controller_->CloseDialog(DialogType::Settings);  // another type is in front
  EXPECT_TRUE(pause->IsShowing());
  controller_->CloseDialog(DialogType::Pause);
  // This was the last dialog in the stack, so now the event comes, and within the call.
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(controller_->IsDialogShowing());
  EXPECT_FALSE(OverlayOn());
  EXPECT_EQ(Depth(), 0u);
}

TEST_F(DialogTest, ReplaceOverAStackOfTwoShowsTheLowerOneAgainAndPushesTheNewOneAboveIt) {
  engine::Ref<Dialog> pause = Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  engine::Ref<Dialog> settings = Show(DialogType::Settings, DialogShow::STACK);
  // Replacing closes Settings first, which brings Pause back as after any close, and only then is
  // Ok pushed. The list goes from Pause, Settings to Pause to Pause, Ok, so Pause stays visible
  // under Ok.
  engine::Ref<Dialog> ok = Show(DialogType::Ok, DialogShow::REPLACE_CURRENT);
  ASSERT_TRUE(pause && ok);
  // No time is played after Settings is shown, so it isn't idle yet when it is closed.
  EXPECT_FALSE(settings) << "closed during its show animation: destroyed at once";
  EXPECT_TRUE(pause->IsShowing());
  EXPECT_TRUE(Active(pause));
  ASSERT_EQ(Depth(), 2u);
  EXPECT_EQ(controller_->dialogs[0].Get(), pause);
  EXPECT_EQ(Top(), ok);
  EXPECT_EQ(controller_->current.Get(), ok);
  EXPECT_EQ(opened_, 4);  // pause, settings, pause again, ok
  EXPECT_EQ(closed_, 0);
}

TEST_F(DialogTest, OverCurrentKeepsBothAndEscapeClosesEveryDialogThatAllowsIt) {
  engine::Ref<Dialog> pause = Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  engine::Ref<Dialog> settings = Show(DialogType::Settings, DialogShow::OVER_CURRENT);
  engine::Ref<Dialog> ok = Show(DialogType::Ok, DialogShow::OVER_CURRENT);  // refuses Escape
  ASSERT_TRUE(pause && settings && ok);
  EXPECT_TRUE(Active(pause) && Active(settings) && Active(ok));
  EXPECT_EQ(Depth(), 3u);

  // Without this wait the dialogs would not be idle, and Escape would destroy them at once instead
  // of starting the hiding clip checked below.
  Play(0.3);  // the show animations end
  Escape();
  // Checked right after the two frames of Escape, while the hiding clips still run.
  ASSERT_TRUE(pause && settings) << "playing their hiding clip";
  EXPECT_FALSE(pause->IsShowing() || settings->IsShowing());
  EXPECT_TRUE(ok->IsShowing());
  // Closed dialogs leave the stack wherever they were, so none of them is shown again.
  ASSERT_EQ(Depth(), 1u);
  EXPECT_EQ(Top(), ok);
  Play(0.3);
  EXPECT_FALSE(pause || settings);
  controller_->CloseCurrentDialog();
  EXPECT_EQ(Depth(), 0u);
  // Escape closed two dialogs but left Ok in the stack, so only this last close raised the event.
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(controller_->IsDialogShowing());
  // Lets the remaining animation and destruction run out, so that an error they cause still
  // reaches the log before it is counted.
  Play(0.5);
  EXPECT_EQ(log_.Count(LogLevel::Exception), 0u);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);
}

TEST_F(DialogTest, ADialogClosedBehindTheFrontOneIsNeverShownAgain) {
  engine::Ref<Dialog> pause = Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  engine::Ref<Dialog> settings = Show(DialogType::Settings, DialogShow::OVER_CURRENT);
  // Pause is closed while Settings is in front of it. It has to leave the list from the middle, or
  // closing Settings would bring back a destroyed dialog.
  pause->Close();
  Play(0.5);
  ASSERT_FALSE(pause);
  // Remembered because showing a dialog again counts as an opening; an unchanged count proves that
  // none came back.
  int opened = opened_;
  settings->Close();
  EXPECT_EQ(controller_->current.Get(), nullptr);
  EXPECT_EQ(Depth(), 0u);
  EXPECT_EQ(opened_, opened) << "nothing is shown again";
  EXPECT_EQ(closed_, 1) << "the stack is empty: the dialogs closed";
  EXPECT_EQ(log_.Count(LogLevel::Exception), 0u);
}

TEST_F(DialogTest, TheYesButtonRunsItsCallbackThenTheButtonSoundThenCloses) {
  std::vector<std::string> order;
  // The sound source serves as a probe for the order: each callback notes whether the button sound
  // had started when it ran.
  engine::AudioSource* shots = tresk::Sound::instance->audioSource.Get();
  controller_->ShowYesNoDialog(
      "Leave?", "The game is lost if you leave.",
      [&] { order.push_back(shots->IsPlaying() ? "yes after sound" : "yes"); }, [&] { order.push_back("no"); });
  Frame();
  auto* dialog = dynamic_cast<YesNoDialog*>(controller_->current.Get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title->GetText(), "Leave?");
  EXPECT_EQ(dialog->message->GetText(), "The game is lost if you leave.");
  // Added after the dialog is shown but before the click, so the close is recorded in the same
  // list as the answer.
  dialog->onDialogClosed.Add([&](Dialog*) { order.push_back(shots->IsPlaying() ? "closed after sound" : "closed"); });
  dialog->OnYesClick();
  EXPECT_EQ(order, (std::vector<std::string>{"yes", "closed after sound"}));
  EXPECT_FALSE(controller_->IsDialogShowing());
  EXPECT_EQ(closed_, 1);

  order.clear();
  // The sound of the first answer may still be playing; it is stopped so that the check after the
  // second click means something.
  shots->Stop();
  // A yes-no dialog may be given no callback for an answer; here only No is pressed.
  controller_->ShowYesNoDialog("A", "B", nullptr, [&] { order.push_back("no"); });
  Frame();
  auto* second = dynamic_cast<YesNoDialog*>(controller_->current.Get());
  ASSERT_NE(second, nullptr);
  second->GetGameObject()->SendMessage("OnNoClick");  // as a button's scene-bound listener calls it
  EXPECT_EQ(order, std::vector<std::string>{"no"});
  EXPECT_TRUE(shots->IsPlaying());
  EXPECT_FALSE(controller_->IsDialogShowing());
}

TEST_F(DialogTest, TheTemplatesButtonsAnswerAndCloseTheirDialog) {
  // The ASSERT leaves only this lambda, so after a missing button the test itself goes on to its
  // next check.
  auto tap = [&](Dialog* d, const char* button) {
    engine::Transform* t = d->GetTransform()->Find(button);
    ASSERT_NE(t, nullptr) << button;
    // The cast is unchecked, so the named child must be a UI element with a RectTransform.
    auto corners = static_cast<engine::ui::RectTransform*>(t)->GetWorldCorners();
    // Corners 0 and 2 are diagonally opposite, so their mean is the middle of the button. Corners
    // at (100, 40) and (300, 80) give a tap at (200, 60).
    engine::ui::InjectedPointers::Tap({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
    Frame();
  };
  int yes = 0, no = 0;
  controller_->ShowYesNoDialog("Leave?", "Sure?", [&] { ++yes; }, [&] { ++no; });
  // Waits out the show animation, so the button is tapped with the dialog at rest.
  Play(0.3);
  tap(controller_->current.Get(), "No");
  EXPECT_EQ(no, 1);
  EXPECT_EQ(yes, 0);
  EXPECT_FALSE(controller_->IsDialogShowing());
  EXPECT_TRUE(tresk::Sound::instance->audioSource->IsPlaying());

  engine::Ref<Dialog> pause = Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  Play(0.3);
  tap(pause.Get(), "Close");
  EXPECT_FALSE(controller_->IsDialogShowing());
  // Each of the two dialogs was alone in the stack, so each close raised the event.
  EXPECT_EQ(closed_, 2);
}

TEST_F(DialogTest, ADialogWithoutAStateMachineOrNotIdleStillShowsAndCloses) {
  // QuitGame's template has no Animator.
  engine::Ref<Dialog> quit = Show(DialogType::QuitGame, DialogShow::REPLACE_CURRENT);
  ASSERT_NE(quit, nullptr);
  EXPECT_TRUE(quit->IsShowing());
  quit->Close();
  EXPECT_EQ(closed_, 1) << "the controller hears of the close";
  EXPECT_EQ(Depth(), 0u);
  // The controller hears of the close at once, but the object goes only as the frame runs.
  Frame();
  EXPECT_FALSE(quit) << "no hiding clip to wait for";

  // A dialog whose state machine is busy when it is shown.
  Dialog* pause = controller_->GetDialog(DialogType::Pause);
  // The dialog is switched on and put into "hide" by hand, before the controller shows it, so that
  // the show meets a state machine that isn't idle.
  pause->GetGameObject()->SetActive(true);
  pause->anim->Play("hide");
  controller_->ShowDialog(pause, DialogShow::REPLACE_CURRENT);
  EXPECT_TRUE(pause->IsShowing());
  EXPECT_EQ(pause->info, "hide");
  // Taken before Escape, which destroys the dialog and leaves the raw pointer dangling.
  engine::Ref<Dialog> p(pause);
  Escape();
  EXPECT_EQ(closed_, 2);
  EXPECT_FALSE(p) << "not idle: destroyed without the hiding clip";
}

TEST_F(DialogTest, DialogsShownByHandAndMissingPartsAreLoggedAndSkipped) {
  // Shown and closed without the controller: nobody listens, nothing fails.
  Dialog* loose = controller_->GetDialog(DialogType::Settings);
  engine::Ref<Dialog> l(loose);
  // GetDialog only makes the dialog; called directly, Show leaves the controller's list untouched.
  loose->Show();
  Frame();
  EXPECT_TRUE(Active(loose));
  loose->Close();
  Play(0.4);
  EXPECT_FALSE(l);
  // Both events come from the controller, so a dialog it was never given changes neither count.
  EXPECT_EQ(opened_, 0);
  EXPECT_EQ(closed_, 0);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0u);

  // No template for the type.
  controller_->ShowDialog(DialogType::Shop, DialogShow::REPLACE_CURRENT);
  // The log names the type by its number: Shop is 5 in DialogType.
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no dialog template for type 5"));
  EXPECT_FALSE(controller_->IsDialogShowing());

  // A yes-no dialog without a sound player still closes.
  engine::Destroy(tresk::Sound::instance.Get());
  // The sound player goes only as the frame runs; until then its instance could still be found and
  // the error would not appear.
  Frame();
  int yes = 0;
  controller_->ShowYesNoDialog("T", "M", [&] { ++yes; }, nullptr);
  Frame();
  auto* dialog = dynamic_cast<YesNoDialog*>(controller_->current.Get());
  ASSERT_NE(dialog, nullptr);
  dialog->PlayButton();
  dialog->OnYesClick();
  // The missing sound must not cut the click short: the callback has run, and the checks below
  // show that the close still follows.
  EXPECT_EQ(yes, 1);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no Sound to play the button sound"));
  EXPECT_FALSE(controller_->IsDialogShowing());
  EXPECT_EQ(closed_, 1);

  // An overlay without a controller.
  engine::Destroy(controller_->GetGameObject());
  // From here on controller_ points to a destroyed object, so the rest of the test uses only the
  // new overlay and the log.
  Frame();
  auto* go = engine::GameObject::Create("Overlay");
  go->AddComponent<tresk::DialogOverlay>();
  Frame();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "DialogOverlay: there is no DialogController"));
  // The overlay is destroyed as well, so that its teardown without a controller is covered by the
  // exception count.
  engine::Destroy(go);
  Frame();
  EXPECT_EQ(log_.Count(LogLevel::Exception), 0u);
}

TEST_F(DialogTest, ASceneLoadTurnsTheOverlayOff) {
  Show(DialogType::Pause, DialogShow::REPLACE_CURRENT);
  auto* overlay = engine::FindObjectOfType<tresk::DialogOverlay>();
  ASSERT_TRUE(overlay->overlay->Enabled());
  // The event is raised by hand with the active scene. Nothing is really loaded, so the same
  // overlay object is still there to be checked, and only its listener can have turned it off.
  engine::SceneManager::SceneLoaded().Invoke(engine::SceneManager::GetActiveScene());
  EXPECT_FALSE(overlay->overlay->Enabled());
}

}  // namespace
}  // namespace kit_test
