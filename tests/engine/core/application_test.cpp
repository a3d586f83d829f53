// Application folders and links, the screen, input, the device id and the shared random
// generator.

#include <gtest/gtest.h>

#include "engine/reflect/type_registry.h"

#include <fstream>
#include <limits>
#include <set>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

// Checks the process-wide state behind Application, Screen, Input, SystemInfo and Random through
// their static functions. Each test runs on the fixture's engine, whose folders lie under dir_ and
// whose log is caught in log_. Input works in two steps, a Post call that queues an event and a
// Frame() that makes it visible, so the order of posts and frames is what the input tests are
// about. Tests that need other start options destroy engine_ before they construct an Engine of
// their own.
class ApplicationTest : public testing_support::EngineTest {};

TEST_F(ApplicationTest, Folders) {
  EXPECT_EQ(Application::PersistentDataPath(), (dir_.Path() / "persistent").string());
  EXPECT_TRUE(fs::is_directory(Application::PersistentDataPath()));  // made by the engine
  EXPECT_EQ(Application::StreamingAssetsPath(), (dir_.Path() / "streaming").string());
  // The data folder defaults to the streaming-assets folder's parent.
  EXPECT_EQ(Application::DataPath(), dir_.Str());
  // The trailing slash must not count as an empty last component: the parent has to come out as
  // /opt/app/Data, not as the streaming folder itself.
  Application::SetStreamingAssetsPath("/opt/app/Data/StreamingAssets/");
  EXPECT_EQ(Application::DataPath(), "/opt/app/Data");
  Application::SetDataPath("/srv/data");
  EXPECT_EQ(Application::DataPath(), "/srv/data");
  Application::SetStreamingAssetsPath("/elsewhere/StreamingAssets");
  EXPECT_EQ(Application::DataPath(), "/srv/data");  // set: kept
  Application::SetDataPath("");
  // The default comes from the streaming folder as it stands now, although that was set while the
  // explicit folder hid it; hence /elsewhere and not /opt/app/Data.
  EXPECT_EQ(Application::DataPath(), "/elsewhere");  // back to the default
  Application::SetStreamingAssetsPath("");
  EXPECT_EQ(Application::DataPath(), "");
}

TEST_F(ApplicationTest, TheDataFolderCanBeGivenAtStart) {
  // The fixture's engine goes first, so that the static Application functions below answer for the
  // engine built here.
  engine_.reset();
  EngineOptions options;
  options.persistent_data_path = (dir_.Path() / "p").string();
  options.streaming_assets_path = "/a/StreamingAssets";
  options.data_path = "/b";
  // Both folders are given, and the explicit /b wins over /a, the parent of the streaming folder.
  Engine e(std::move(options));
  EXPECT_EQ(Application::DataPath(), "/b");
}

TEST_F(ApplicationTest, PlatformVersionAndQuit) {
  EXPECT_EQ(Application::Platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::IsMobilePlatform());
  // The platform is a setting, not a fact of the build: IsMobilePlatform() follows whatever was
  // set last.
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_TRUE(Application::IsMobilePlatform());
  EXPECT_EQ(Application::Version(), "1.0.0");
  Application::SetVersion("2.3.4");
  EXPECT_EQ(Application::Version(), "2.3.4");
  EXPECT_FALSE(Application::IsQuitRequested());
  // Quit() only raises a request. The call returns, and IsQuitRequested() reports it without a
  // frame in between.
  Application::Quit();
  EXPECT_TRUE(Application::IsQuitRequested());
  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::InternetReachability(), NetworkReachability::NotReachable);
}

TEST_F(ApplicationTest, OpenURLTakesHttpAndHttpsOnly) {
  std::vector<std::string> opened;
  // Recording what gets through lets the test check two things: the value returned, and that a
  // refused link never reaches the opener.
  Application::SetLinkOpener([&](const std::string& url) { opened.push_back(url); });
  for (const char* ok : {"http://example.com/a?b=c", "https://example.com", "HTTPS://EXAMPLE.COM", "http://a"}) {
    EXPECT_TRUE(Application::OpenURL(ok)) << ok;
  }
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "ftp://example.com", "http://",
                          "https://", "https:///path", "example.com", "", " https://example.com",
                          "https://example.com/\nrm -rf /", "intent://x", "httpx://y"}) {
    EXPECT_FALSE(Application::OpenURL(bad)) << bad;
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/a?b=c", "https://example.com", "HTTPS://EXAMPLE.COM",
                                              "http://a"}));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "OpenURL refused 'file:///etc/passwd'"));
}

TEST_F(ApplicationTest, TheDefaultLinkOpenerOnlyLogs) {
  // With no opener set, true means that the link was accepted, not that anything was opened.
  EXPECT_TRUE(Application::OpenURL("https://example.com/x"));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "OpenURL: https://example.com/x"));
}

// Width and height swap only when the new orientation asks for the other shape: 1080 x 1920
// becomes 1920 x 1080 for landscape and turns back for upside-down portrait.
TEST_F(ApplicationTest, ScreenSizeOrientationAndRotationFlags) {
  EXPECT_EQ(Screen::Width(), 1080);
  EXPECT_EQ(Screen::Height(), 1920);
  EXPECT_EQ(Screen::Orientation(), ScreenOrientation::Portrait);
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);  // the headless screen turns
  EXPECT_EQ(Screen::Width(), 1920);
  EXPECT_EQ(Screen::Height(), 1080);
  Screen::SetOrientation(ScreenOrientation::LandscapeRight);  // already landscape: no swap
  EXPECT_EQ(Screen::Width(), 1920);
  Screen::SetOrientation(ScreenOrientation::AutoRotation);  // keeps the present shape
  EXPECT_EQ(Screen::Orientation(), ScreenOrientation::AutoRotation);
  EXPECT_EQ(Screen::Width(), 1920);
  Screen::SetOrientation(ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(Screen::Width(), 1080);
  Screen::SetSize(800, 600);
  EXPECT_EQ(Screen::Width(), 800);
  // A negative width is held at 0 rather than stored.
  Screen::SetSize(-5, 10);
  EXPECT_EQ(Screen::Width(), 0);
  // The flags are static functions, so plain function pointers let one loop check every getter
  // with its setter.
  for (auto [get, set] : std::vector<std::pair<bool (*)(), void (*)(bool)>>{
           {Screen::AutorotateToPortrait, Screen::SetAutorotateToPortrait},
           {Screen::AutorotateToPortraitUpsideDown, Screen::SetAutorotateToPortraitUpsideDown},
           {Screen::AutorotateToLandscapeLeft, Screen::SetAutorotateToLandscapeLeft},
           {Screen::AutorotateToLandscapeRight, Screen::SetAutorotateToLandscapeRight}}) {
    // This also shows that the flags are separate: those from earlier rounds are off by now, and a
    // shared flag would already read false here.
    EXPECT_TRUE(get());
    set(false);
    EXPECT_FALSE(get());
  }
  EXPECT_GT(Screen::Dpi(), 0);
}

// A key has three readings: held, went down in this frame, went up in this frame. The two edges
// last one frame, while the held state stays until a frame takes in a posted release.
TEST_F(ApplicationTest, KeysArePerFrame) {
  Input::PostKey(KeyCode::Space, true);
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));  // from the next frame on
  Frame();
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  Frame();
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  Input::PostKey(KeyCode::Space, false);
  Frame();
  EXPECT_FALSE(Input::GetKey(KeyCode::Space));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Space));
  Frame();
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Space));
  // Down and up within one frame: both edges are seen.
  Input::PostKey(KeyCode::Escape, true);
  // One frame takes in both events. The key ends up released, so only the edges tell of the press,
  // and code that polls GetKey alone would miss such a tap.
  Input::PostKey(KeyCode::Escape, false);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
}

TEST_F(ApplicationTest, TheBackKeyLeavesTheAppOnlyWhenTheSettingIsOn) {
  EXPECT_FALSE(Input::BackButtonLeavesApp());
  Input::PostKey(KeyCode::Escape, true);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_FALSE(Application::IsQuitRequested());
  // The release is taken in by a frame in which the setting is already on, together with Return
  // going down. Neither may request a quit, and the release makes the next Escape press a new
  // edge.
  Input::PostKey(KeyCode::Escape, false);
  Input::SetBackButtonLeavesApp(true);
  Input::PostKey(KeyCode::Return, true);
  Frame();
  EXPECT_FALSE(Application::IsQuitRequested()) << "only the back key, and only as it goes down";
  Input::PostKey(KeyCode::Escape, true);
  Frame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape)) << "components still see the key in that frame";
  EXPECT_TRUE(Application::IsQuitRequested());
  // Scripts reach the setting by name.
  const PropertyInfo* p = TypeRegistry::Get().Find("Input")->FindProperty("backButtonLeavesApp");
  ASSERT_NE(p, nullptr);
  // The property belongs to no instance, so the setter gets a null object and changes the same
  // flag that BackButtonLeavesApp() reads.
  p->set(nullptr, Value(false));
  EXPECT_FALSE(Input::BackButtonLeavesApp());
}

TEST_F(ApplicationTest, MouseButtonsAndPosition) {
  Input::PostMouseButton(0, true, {10, 20});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_EQ(Input::MousePosition(), (Vector2{10, 20}));
  Input::PostMouseMove({15, 25});
  // The release carries its own position and is posted after the move, so the frame ends at (16,
  // 26) and the move's (15, 25) is never seen.
  Input::PostMouseButton(0, false, {16, 26});
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_EQ(Input::MousePosition(), (Vector2{16, 26}));
}

TEST_F(ApplicationTest, TouchesAndTheMultiTouchSwitch) {
  Input::PostTouch(1, TouchPhase::Began, {1, 1});
  Input::PostTouch(2, TouchPhase::Began, {5, 5});
  Frame();
  ASSERT_EQ(Input::TouchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).finger_id, 1);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  Input::PostTouch(1, TouchPhase::Moved, {3, 4});
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta is measured from the touch's position in the frame before: (3, 4) - (1, 1) = (2, 3).
  EXPECT_EQ(Input::GetTouch(0).delta_position, (Vector2{2, 3}));
  // Finger 2 had no event in this frame. A live touch without one goes from Began to Stationary
  // instead of repeating Began.
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);
  // The switch works at once, without a frame: two fingers are still down, but only one is
  // reported.
  Input::SetMultiTouchEnabled(false);
  EXPECT_FALSE(Input::MultiTouchEnabled());
  EXPECT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(1).finger_id, 0);  // out of range: a default touch
  // The second touch was hidden, not dropped: finger 2 is still there at the end of the test.
  Input::SetMultiTouchEnabled(true);
  Input::PostTouch(1, TouchPhase::Ended, {3, 4});
  Frame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  Frame();
  EXPECT_EQ(Input::TouchCount(), 1);  // ended touches leave on the next frame
  // An index does not stay with a finger. Finger 2 moves from index 1 to 0 once finger 1 has left,
  // so a finger has to be followed by its finger_id.
  EXPECT_EQ(Input::GetTouch(0).finger_id, 2);
}

// Input modules skip a frame on this answer, so a frame whose state differs from the last must
// never read as quiet: the frame a post takes effect, any frame with a live touch, and the frame
// an ended touch leaves.
TEST_F(ApplicationTest, AnyInputThisFrameIsFalseOnlyWhenNothingCanHaveChanged) {
  Frame();
  EXPECT_FALSE(Input::AnyInputThisFrame());
  Input::PostKey(KeyCode::Space, true);
  EXPECT_FALSE(Input::AnyInputThisFrame());  // posted input waits for the next frame
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());
  Frame();
  // A key that is merely held does not count as input, unlike the resting finger further down.
  EXPECT_FALSE(Input::AnyInputThisFrame());
  EXPECT_TRUE(Input::GetKey(KeyCode::Space));  // held, as in the last frame
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Space));
  Input::PostMouseMove({10, 20});
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());
  Input::PostTouch(1, TouchPhase::Began, {1, 1});
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());  // a stationary touch is still live
  Input::PostTouch(1, TouchPhase::Ended, {1, 1});
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());
  Frame();
  EXPECT_TRUE(Input::AnyInputThisFrame());  // the ended touch left in this frame
  EXPECT_EQ(Input::TouchCount(), 0);
  Frame();
  EXPECT_FALSE(Input::AnyInputThisFrame());
}

TEST_F(ApplicationTest, TheDeviceIdIsLongAndTheSameOnEveryRun) {
  std::string id = SystemInfo::DeviceUniqueIdentifier();
  EXPECT_GE(id.size(), 20u);
  EXPECT_EQ(SystemInfo::DeviceUniqueIdentifier(), id);
  Restart();
  EXPECT_EQ(SystemInfo::DeviceUniqueIdentifier(), id);
  // The run before ended by Restart() alone, this one by an explicit shutdown first. The id must
  // come through both.
  engine_->Shutdown();
  Restart();
  EXPECT_EQ(SystemInfo::DeviceUniqueIdentifier(), id);
}

TEST_F(ApplicationTest, AnotherInstallationHasAnotherDeviceId) {
  std::string id = SystemInfo::DeviceUniqueIdentifier();
  Application::SetPersistentDataPath((dir_.Path() / "other-install").string());
  Restart();  // the fixture's folder again
  EXPECT_EQ(SystemInfo::DeviceUniqueIdentifier(), id);
  // The id goes with the persistent folder, not with the machine or the process: an engine started
  // on the other folder, in this same process, reports a different one.
  engine_.reset();
  EngineOptions options;
  options.persistent_data_path = (dir_.Path() / "other-install").string();
  Engine other(std::move(options));
  EXPECT_NE(SystemInfo::DeviceUniqueIdentifier(), id);
}

TEST_F(ApplicationTest, ADamagedDeviceIdFileIsReplaced) {
  std::string path = (fs::path(Application::PersistentDataPath()) / "device_id").string();
  // Put in place before the test first asks for the id. The temporary stream closes at the end of
  // the statement, so the text has been written by then. It is not accepted as an id: a new one of
  // 32 characters comes back, and the restart shows that it was kept.
  std::ofstream(path) << "short\n";
  std::string id = SystemInfo::DeviceUniqueIdentifier();
  EXPECT_EQ(id.size(), 32u);
  Restart();
  EXPECT_EQ(SystemInfo::DeviceUniqueIdentifier(), id);
}

TEST_F(ApplicationTest, IntegerRangesExcludeTheUpperBound) {
  std::set<int> seen;
  // If the four values are equally likely, the chance that one is missing after 2000 draws is
  // negligible, so the set can be compared exactly.
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4);
    seen.insert(v);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(Random::Range(5, 5), 5);
  // A range that holds nothing gives its first argument, whether the bounds are equal or reversed.
  EXPECT_EQ(Random::Range(5, 3), 5);
  EXPECT_EQ(Random::Range(-3, -2), -3);
  // The distance between these bounds is 2^32 - 1 for a 32-bit int, so a plain int subtraction of
  // min from max would overflow.
  int extreme = Random::Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  EXPECT_LT(extreme, std::numeric_limits<int>::max());
}

TEST_F(ApplicationTest, FloatRangesIncludeBothEnds) {
  for (int i = 0; i < 2000; ++i) {
    float v = Random::Range(0.1f, 0.7f);
    ASSERT_GE(v, 0.1f);
    // The upper end is allowed here, unlike for integers, but not passed. Neither 0.1 nor 0.7 is
    // exact in binary, so scaling a random fraction into the range may round, and the result must
    // still stay within the bounds.
    ASSERT_LE(v, 0.7f);
    float u = Random::Value();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
  }
  EXPECT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
  // Reversed float bounds give a value between the two, where reversed integer bounds give the
  // first one.
  float swapped = Random::Range(3.0f, 1.0f);
  EXPECT_GE(swapped, 1.0f);
  EXPECT_LE(swapped, 3.0f);
}

TEST_F(ApplicationTest, SeedingRepeatsTheSequence) {
  Random::InitState(1234);
  std::vector<float> first;
  // Each entry mixes a float draw and an integer draw, so the sequences match only if both kinds
  // take their numbers from the state that InitState sets.
  for (int i = 0; i < 10; ++i) first.push_back(Random::Range(0.0f, 100.0f) + static_cast<float>(Random::Range(0, 1000)));
  Random::InitState(1234);
  std::vector<float> second;
  for (int i = 0; i < 10; ++i) second.push_back(Random::Range(0.0f, 100.0f) + static_cast<float>(Random::Range(0, 1000)));
  EXPECT_EQ(first, second);
  Random::InitState(1235);
  std::vector<float> third;
  for (int i = 0; i < 10; ++i) third.push_back(Random::Range(0.0f, 100.0f) + static_cast<float>(Random::Range(0, 1000)));
  EXPECT_NE(first, third);
}
