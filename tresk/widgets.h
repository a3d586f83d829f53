#pragma once
// What the two Tresk scenes share: the game mode, the profile records, GameManager (mode, sound
// switch, profile and gold in the player preferences, the game's sounds), the delayed-call
// utility tresk::Timer, the animated Popup, the queued Toast and the label cutter EllipsisText
// (docs/tresk.md, "Table widgets and profile").

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/core/persistent_event.h"
#include "engine/reflect/record.h"

namespace engine {
class AudioSource;
class AudioClip;
namespace ui {
class RectTransform;
}
}  // namespace engine

namespace tresk {

enum class GameMode { Computer = 0, MultiPlayer = 1 };

class AvatarProfile : public engine::Record {
 public:
  AvatarProfile() = default;
  AvatarProfile(int index, std::string name) : avatarIndex(index), avatarName(std::move(name)) {}
  int avatarIndex = 0;
  std::string avatarName;
};

class AvatarProfiles : public engine::Record {
 public:
  std::vector<std::shared_ptr<AvatarProfile>> profiles;
};

class GameManager : public engine::Component {
 public:
  static constexpr int TOTAL_AVATAR = 51;
  static inline engine::Ref<engine::AudioSource> audioSource;
  static inline GameMode currentGameMode = GameMode::Computer;
  engine::Ref<engine::AudioClip> buttonClip;
  static inline engine::Ref<engine::AudioClip> _buttonClip;

  void Start() override;

  // Plays the clip once on audioSource when the sound is on; no clip: "sound File not set".
  static void PlaySound(engine::AudioClip* clip);
  static void PlayButton();
  void _PlayButton() { PlayButton(); }

  static bool IsSound();  // "isSound" is 1 (default 1)
  static void SetIsSound(bool on);
  static bool IsFirstOpen();  // "isFirstOpen" is 1 (default 1)
  static void SetIsFirstOpen(bool first);
  static std::string PlayerAvatarName();  // "PlayerName"
  static void SetPlayerAvatarName(const std::string& name);
  static int PlayerAvatarIndex();  // "PlayerAvatarIndex" (default 1)
  static void SetPlayerAvatarIndex(int index);
  static std::shared_ptr<AvatarProfile> PlayerAvatarProfile();
  // The stored gold ("gold", default 0; may be negative).
  static int Gold();
  static void SetGold(int gold);
  // gold + change, held at the lowest and highest int (the stored type) instead of wrapping.
  static int GoldPlus(int gold, int change);
  // Adds change to the stored gold, held at those limits.
  static void AddGold(int change) { SetGold(GoldPlus(Gold(), change)); }
};

// Delayed calls in scaled time, run as a routine of a component (they end with it).
class Timer {
 public:
  using Task = engine::Action;
  static inline engine::Ref<engine::Component> behaviour;  // the component of the last call
  // Waits `delay` seconds of scaled time in a routine of `owner`, then runs `task`. A missing or
  // inactive owner logs an error and runs nothing.
  static void Schedule(engine::Component* owner, float delay, Task task);
};

class Popup : public engine::Component {
 public:
  bool isOpen = false;
  bool closeOnEsc = true;
  engine::Ref<engine::GameObject> maskImage;
  engine::Ref<engine::ui::RectTransform> popupRect;
  float time = 0.25f;
  engine::PersistentEvent<> onShow;
  engine::PersistentEvent<> onHide;
  static inline engine::Ref<Popup> currentPopup;  // the last popup that finished opening

  // Scales popupRect to 1 (open) or 0 (closed) over `time`, in real time. Showing does nothing
  // while the popup is animating or open; hiding does nothing while it is closed or closing, and a
  // popup still opening closes at once (its opening is dropped: no onShow, never current).
  void ShowPopup(bool invokeOnComplete);
  void HidePopup(bool invokeOnComplete);
  bool IsAnimating() const;
};

class Toast : public engine::Component {
 public:
  struct Record {
    std::string msg;
    float time = 0;
  };
  engine::Ref<engine::ui::RectTransform> backgroundTransform;
  engine::Ref<engine::ui::RectTransform> messageTransform;
  static inline engine::Ref<Toast> instance;
  bool isShowing = false;
  std::deque<Record> queue;

  void Awake() override;
  void ShowMessage(const std::string& msg, float time);
  void Show(const Record& r);
  void SetMessage(const std::string& msg);
  void ShowOldestToast();
  void Hide();
  void CompleteHiding();
  void SetEnabled(bool on);  // shows or hides every direct child
};

}  // namespace tresk

// Cuts a label's text to its first lengthLimit characters (code points).
class EllipsisText : public engine::Component {
 public:
  int lengthLimit = 15;
  void UpdateText();
  static std::string Cut(const std::string& text, int limit);
};
