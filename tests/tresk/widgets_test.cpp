// The shared pieces: preferences and sounds of GameManager, popups, toasts, delayed calls, the name
// cutter and the seats' pictures.
#include "content/sprite_manager.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/player_prefs.h"
#include "engine/lua/lua_env.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "tests/tresk/tresk_fixture.h"

namespace tresk_test {
namespace {

using tresk::GameManager;
using tresk::Popup;
using tresk::Toast;

// Checks the shared services and widgets around the card table, mostly on a loaded scene whose
// frames are stepped by hand. Tests that need scene objects call LoadTable first, then reach them
// through Table(), Seat() or static pointers such as Toast::instance. Play advances the clock in
// small frames, so an expectation placed before it covers what a call does at once, and one placed
// after it covers what needs time. Preferences, the time scale and the current popup are reached
// through statics, so the tests that stop time set the scale back to 1.
class WidgetsTest : public TreskTest {};

TEST_F(WidgetsTest, PreferencesAndTheirDefaults) {
  EXPECT_TRUE(GameManager::IsSound());
  EXPECT_TRUE(GameManager::IsFirstOpen());
  EXPECT_EQ(GameManager::PlayerAvatarIndex(), 1);
  EXPECT_EQ(GameManager::PlayerAvatarName(), "");
  EXPECT_EQ(GameManager::Gold(), 0);
  engine::PlayerPrefs::SetInt("isSound", 2);  // only 1 means on
  EXPECT_FALSE(GameManager::IsSound());
  GameManager::SetIsSound(true);
  // The fallback 0 differs from the expected 1, so a setter that stored nothing would fail here;
  // the isFirstOpen check below uses 1 against 0 in the same way.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("isSound", 0), 1);
  GameManager::SetIsFirstOpen(false);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("isFirstOpen", 1), 0);
  GameManager::SetPlayerAvatarName("Ada");
  GameManager::SetPlayerAvatarIndex(12);
  auto p = GameManager::PlayerAvatarProfile();
  EXPECT_EQ(p->avatarIndex, 12);
  EXPECT_EQ(p->avatarName, "Ada");
}

TEST_F(WidgetsTest, SoundsFollowTheSwitchAndAMissingClipIsReported) {
  LoadTable();
  engine::AudioSource* source = GameManager::audioSource.Get();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(GameManager::_buttonClip.Get(), nullptr);
  // The silent half has to come first: once PlayButton starts the source below, IsPlaying could no
  // longer show that the switch held the clips back.
  GameManager::SetIsSound(false);
  GameManager::PlayButton();
  GameManager::PlaySound(Table()->draw_card_clip.Get());
  EXPECT_FALSE(source->IsPlaying());
  GameManager::SetIsSound(true);
  GameManager::PlayButton();
  EXPECT_TRUE(source->IsPlaying());
  GameManager::PlaySound(nullptr);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "sound File not set"));
}

TEST_F(WidgetsTest, NamesAreCutToTheirLimit) {
  // The limit is 15 with no dots added: 20 letters lose five, exactly 15 stay whole, and an empty
  // name stays empty. The last result is 15 characters but 17 bytes in UTF-8, so a cut by bytes
  // would stop two letters earlier, at "Öla".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Abcdefghijklmnopqrst", "Abcdefghijklmno"},
               {"Abcdefghijklmno", "Abcdefghijklmno"},
               {"Ana", "Ana"},
               {"", ""},
               {"Åsa-Britt Ölander-Sjö", "Åsa-Britt Öland"}};  // characters, not bytes
  for (const auto& k : cases) EXPECT_EQ(EllipsisText::Cut(k.in, 15), k.out) << k.in;
}

TEST_F(WidgetsTest, APopupOpensAndClosesOnceAndInRealTime) {
  LoadTable();
  Popup* colour = Table()->colorChoose.Get();
  Popup* offline = Table()->noNetwork.Get();
  int shown = 0, hidden = 0;
  colour->onShow.AddListener([&] { ++shown; });
  colour->onHide.AddListener([&] { ++hidden; });
  engine::Time::SetTimeScale(0);  // popups run in real time
  colour->ShowPopup(true);
  colour->ShowPopup(true);  // already opening
  // No frame has run yet, so the flag and the mask must both change inside ShowPopup itself.
  EXPECT_TRUE(colour->isOpen);
  EXPECT_TRUE(colour->maskImage->ActiveSelf());
  offline->ShowPopup(false);
  Play(0.1);
  // Asked to close while it opens: it closes at once and never becomes the current popup.
  offline->HidePopup(false);
  EXPECT_FALSE(offline->isOpen);
  EXPECT_FALSE(offline->maskImage->ActiveSelf());
  // Still null because the first popup is opening too; a popup becomes current only when its
  // opening has finished.
  EXPECT_EQ(Popup::currentPopup.Get(), nullptr);
  Play(0.3);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(colour->popupRect->LocalScale(), engine::Vector3(1, 1, 1));
  EXPECT_EQ(offline->popupRect->LocalScale(), engine::Vector3(0, 0, 0));
  EXPECT_EQ(Popup::currentPopup.Get(), colour);
  offline->ShowPopup(false);
  Play(0.3);
  EXPECT_EQ(Popup::currentPopup.Get(), offline);
  offline->HidePopup(false);
  // The pointer does not fall back to the colour popup, although that one is still open.
  EXPECT_EQ(Popup::currentPopup.Get(), nullptr);  // cleared when any popup starts closing
  colour->HidePopup(true);
  colour->HidePopup(true);
  Play(0.3);
  // The second HidePopup finds the popup already closing, so onHide fires once.
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(colour->isOpen);
  EXPECT_FALSE(colour->maskImage->ActiveSelf());
  EXPECT_EQ(colour->popupRect->LocalScale(), engine::Vector3(0, 0, 0));
  engine::Time::SetTimeScale(1);
}

TEST_F(WidgetsTest, ToastsShowOneAtATimeInOrderAndWaitForScaledTime) {
  LoadTable();
  Toast* toast = Toast::instance.Get();
  ASSERT_NE(toast, nullptr);
  auto* label = toast->messageTransform->GetGameObject()->GetComponent<engine::ui::Text>();
  EXPECT_FALSE(toast->backgroundTransform->GetGameObject()->ActiveSelf());  // hidden when created
  toast->ShowMessage("Marta left the room", 2);
  toast->ShowMessage("second", 1);
  EXPECT_TRUE(toast->isShowing);
  // The second message waits in line and leaves the text of the first alone.
  EXPECT_EQ(label->GetText(), "Marta left the room");
  EXPECT_TRUE(toast->GetComponent<engine::Animator>()->GetBool("show"));
  Play(0.1);
  // The background follows the text: its preferred width plus 30.
  EXPECT_NEAR(toast->backgroundTransform->SizeDelta().x, label->PreferredWidth() + 30, 0.5);
  Play(2.0);
  EXPECT_FALSE(toast->GetComponent<engine::Animator>()->GetBool("show"));
  EXPECT_EQ(label->GetText(), "Marta left the room");  // hiding for 1 s
  // About 3.1 s have passed: 2 s shown and 1 s hiding, so the next message is up.
  Play(1.0);
  EXPECT_EQ(label->GetText(), "second");
  // At time scale 0 a toast stays up.
  engine::Time::SetTimeScale(0);
  Play(5);
  EXPECT_TRUE(toast->isShowing);
  engine::Time::SetTimeScale(1);
  // The second toast has roughly 0.9 s left to show and then 1 s to hide, so 2.1 s covers both.
  Play(2.1);
  EXPECT_FALSE(toast->isShowing);
  EXPECT_FALSE(toast->backgroundTransform->GetGameObject()->ActiveSelf());
}

TEST_F(WidgetsTest, ScheduledCallsRunInScaledTimeAndEndWithTheirComponent) {
  LoadTable();
  int ran = 0;
  tresk::Timer::Schedule(Table(), 0.5f, [&] { ++ran; });
  EXPECT_EQ(tresk::Timer::behaviour.Get(), Table());
  engine::Time::SetTimeScale(0);
  Play(1);
  EXPECT_EQ(ran, 0);
  engine::Time::SetTimeScale(1);
  // Slightly more than the 0.5 s delay, since the second played at scale 0 counted for nothing.
  Play(0.55);
  EXPECT_EQ(ran, 1);
  // The owner goes: the call never runs.
  tresk::Timer::Schedule(Seat(3), 0.2f, [&] { ++ran; });
  // Destroyed before any frame runs, so the 0.2 s delay is still pending when its owner goes.
  engine::Destroy(Seat(3)->GetGameObject());
  Play(0.5);
  EXPECT_EQ(ran, 1);
  tresk::Timer::Schedule(nullptr, 0, [&] { ++ran; });
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "tresk.Timer.Schedule"));
}

TEST_F(WidgetsTest, ASeatShowsThePictureAndTheCutName) {
  LoadAvatars();
  LoadTable();
  Player* seat = Seat(2);
  seat->SetAvatarProfile(std::make_shared<tresk::AvatarProfile>(50, "Bartholomew Longname"));
  // The seat keeps the full name; only the label is cut to 15 characters.
  EXPECT_EQ(seat->playerName, "Bartholomew Longname");
  EXPECT_EQ(seat->avatarName->GetText(), "Bartholomew Lon");
  ASSERT_NE(seat->avatarImage->GetSprite(), nullptr);
  EXPECT_EQ(seat->avatarImage->GetSprite()->Name(), "head_50");
  seat->SetAvatarProfile(std::make_shared<tresk::AvatarProfile>(51, "X"));  // no such picture
  // An unknown index clears the image, so head_50 does not linger beside the new name.
  EXPECT_EQ(seat->avatarImage->GetSprite(), nullptr);
  seat->ShowMessage("+2", false);
  EXPECT_EQ(seat->messageLbl->GetText(), "+2");
  // The text is set at once, but the animator needs a frame to reach its state.
  Frame();
  EXPECT_EQ(seat->messageLbl->GetComponent<engine::Animator>()->CurrentStateName(), "Shown");
}

}  // namespace
}  // namespace tresk_test

namespace tresk_test {
namespace {

// What the host's scripts reach: GameManager's static members and its profile record.
TEST_F(WidgetsTest, ScriptsReachTheGameManager) {
  // The scene supplies the audio source that the script's last return value tests for.
  LoadTable();
  engine::lua::LuaEnv env;
  auto r = env.DoString(R"(
    local gm = tresk.GameManager
    gm.IsSound = false
    gm.PlayerAvatarName = "Lua"
    gm.PlayerAvatarIndex = 9
    gm.currentGameMode = tresk.GameMode.MultiPlayer
    local p = gm.PlayerAvatarProfile
    gm.PlayButton()
    return p.avatarName, p.avatarIndex, gm.IsSound, gm.IsFirstOpen, gm.audioSource ~= nil
  )");
  // One entry per Lua return value, in order and counted from 0; the assert stops the test before
  // a short result is indexed.
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].AsString(), "Lua");
  EXPECT_EQ(r[1].AsInt(), 9);
  EXPECT_FALSE(r[2].AsBool());
  EXPECT_TRUE(r[3].AsBool());
  EXPECT_TRUE(r[4].AsBool());
  // Read straight from the store with fallback 1, so 0 proves that the script's plain assignment
  // was saved as a preference.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("isSound", 1), 0);
  EXPECT_EQ(tresk::GameManager::currentGameMode, tresk::GameMode::MultiPlayer);
}

}  // namespace
}  // namespace tresk_test
