#pragma once
// Localised texts. `LocalizeText` fills the text label on its object from the scripts' key-to-text
// function (`LocalizeText::LocalizeFunc`, shared by all) when it starts and on every language
// switch; `LocalizeManager::SwitchLanguage` announces a switch to every live localised text (and to
// any other handler the scripts registered), in registration order. Main thread only.

#include <cstddef>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"

using LanguageSwitchHandler = engine::Callback<void()>;

class LocalizeManager : public engine::Object {
 public:
  // Runs the handlers when there are any. Each runs from a snapshot; one that throws is logged
  // and the others still run.
  static void SwitchLanguage();
  // Adds `handler` and gives it back (so a script can keep it for removal).
  static LanguageSwitchHandler RegLanguageSwitchHandler(LanguageSwitchHandler handler);
  // Removes the last registration of `handler` (by identity) when present.
  static void RemoveLanguageSwitchHandler(const LanguageSwitchHandler& handler);
  static LocalizeManager* Instance();

  // The handlers registered under the running engine (a new engine starts with none).
  static std::size_t HandlerCount();
};

class LocalizeText : public engine::Component {
 public:
  using LocalizeFunction = engine::Callback<std::string(std::string)>;
  static inline LocalizeFunction LocalizeFunc;

  std::string LocalizeKey;

  // Sets the label's text to LocalizeFunc(LocalizeKey) when there are a label, a key and a
  // function; otherwise the text stays as it is.
  void ApplayLanguageSetting();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  LanguageSwitchHandler Handler();
  bool m_Initialized = false;
  engine::Ref<engine::ui::Text> m_BindText;
  bool registered_ = false;
};
