#pragma once
// Application, screen, input and device facades over the running engine.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/math.h"

namespace engine {

enum class RuntimePlatform { LinuxPlayer = 13, WindowsPlayer = 2, OSXPlayer = 1, Android = 11, IPhonePlayer = 8 };
enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

class Application {
 public:
  // The writable folder of this installation (preferences, device id, downloads).
  static const std::string& PersistentDataPath();
  // The read-only content shipped with the app.
  static const std::string& StreamingAssetsPath();
  // The app's own data folder: by default the streaming-assets folder's parent (as the shipped
  // layout has it, "<data>/StreamingAssets"), unless set.
  static const std::string& DataPath();
  static void SetPersistentDataPath(std::string path);
  static void SetStreamingAssetsPath(std::string path);
  static void SetDataPath(std::string path);  // empty: back to the default

  static RuntimePlatform Platform();
  static void SetPlatform(RuntimePlatform p);
  static bool IsMobilePlatform();
  static const std::string& Version();
  static void SetVersion(std::string v);

  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);  // -1: as fast as possible

  // Asks the app to quit at the end of the frame; the runner then shuts the engine down.
  static void Quit();
  static bool IsQuitRequested();

  // Opens a link with the installed opener. Only http and https links with a host are accepted
  // (no control characters); anything else is refused with an error log and false. The default
  // opener only logs the link; an opener that starts a browser must pass the link as one
  // argument, never through a shell.
  static bool OpenURL(std::string_view url);
  static void SetLinkOpener(std::function<void(const std::string&)> opener);

  static NetworkReachability InternetReachability();
  static void SetInternetReachability(NetworkReachability r);

  static bool IsPaused();
  static bool IsFocused();
  // Events that follow the platform's reports (fired after the components' calls).
  static Event<bool>& PauseChanged();
  static Event<bool>& FocusChanged();
  static Event<>& Quitting();
};

enum class ScreenOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5 };

class Screen {
 public:
  static int Width();
  static int Height();
  // Sets the screen size, as the platform or a test reports it.
  static void SetSize(int width, int height);
  static ScreenOrientation Orientation();
  // Setting a portrait or landscape orientation turns the screen: width and height swap when
  // their proportions do not fit the new orientation.
  static void SetOrientation(ScreenOrientation o);
  static bool AutorotateToPortrait();
  static bool AutorotateToPortraitUpsideDown();
  static bool AutorotateToLandscapeLeft();
  static bool AutorotateToLandscapeRight();
  static void SetAutorotateToPortrait(bool v);
  static void SetAutorotateToPortraitUpsideDown(bool v);
  static void SetAutorotateToLandscapeLeft(bool v);
  static void SetAutorotateToLandscapeRight(bool v);
  static float Dpi();
};

enum class KeyCode {
  None = 0, Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127, UpArrow = 273, DownArrow = 274, RightArrow = 275, LeftArrow = 276,
  Home = 278, End = 279, Menu = 319,
  Mouse0 = 323, Mouse1 = 324, Mouse2 = 325,
};

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
  int finger_id = 0;
  Vector2 position;
  Vector2 delta_position;
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Per-frame key state: held, went down this frame, went up this frame.
  static bool GetKey(KeyCode k);
  static bool GetKeyDown(KeyCode k);
  static bool GetKeyUp(KeyCode k);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 MousePosition();
  // The wheel's movement this frame (y: positive away from the user, x: sideways), in wheel
  // steps; zero in a frame without wheel input.
  static Vector2 MouseScrollDelta();
  // The text typed this frame (UTF-8), in the order typed; empty in a frame without typing.
  static const std::string& InputString();
  // Touches of this frame. With multi-touch off only the first finger is reported.
  static int TouchCount();
  static Touch GetTouch(int index);  // a default touch when out of range
  // Whether this frame's input may differ from the last frame's: something was posted for it (a
  // key, a mouse button or move, a touch) or a touch is live. When false, every key, button and
  // touch query answers as in the last frame, with nothing gone down or up, and the mouse rests.
  static bool AnyInputThisFrame();
  static bool MultiTouchEnabled();
  static void SetMultiTouchEnabled(bool on);
  // Whether the device's back button leaves the app (off by default). When on, the input step of
  // a frame that sees the back key (Escape) go down asks the app to quit (Application::Quit);
  // components still see the key in that frame.
  static bool BackButtonLeavesApp();
  static void SetBackButtonLeavesApp(bool on);

  // What the platform (or a test) reports; takes effect at the start of the next frame.
  static void PostKey(KeyCode k, bool down);
  static void PostMouseButton(int button, bool down, Vector2 position);
  static void PostMouseMove(Vector2 position);
  static void PostMouseScroll(Vector2 delta);
  static void PostText(const std::string& utf8);
  static void PostTouch(int finger_id, TouchPhase phase, Vector2 position);
};

class SystemInfo {
 public:
  // An identifier of this installation, 32 hexadecimal characters, kept in the persistent data
  // folder so that it is the same on every run.
  static std::string DeviceUniqueIdentifier();
};

}  // namespace engine
