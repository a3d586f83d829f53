/*
 * Keeps a list of language-switch handlers and updates text labels through it. A LocalizeText
 * finds its label in Awake, sets the text and registers in Start, and unregisters in OnDestroy.
 * SwitchLanguage calls the handlers, and each component then asks the shared LocalizeFunc for the
 * text of its key.
 */
#include "script_api/localize.h"

#include <iterator>
#include <memory>
#include <vector>

#include "content/per_run.h"
#include "engine/core/log.h"

namespace {
// The event OnLanguageSwitchHandler, one per run of the engine.
struct SwitchHandlers {
  std::vector<LanguageSwitchHandler> handlers;
};
std::vector<LanguageSwitchHandler>& Handlers() { return content_detail::PerRun<SwitchHandlers>().handlers; }
}  // namespace

std::size_t LocalizeManager::HandlerCount() { return Handlers().size(); }

void LocalizeManager::SwitchLanguage() {
  // Handlers may register or remove others while running, which would invalidate iteration over
  // the live list. One removed during the switch is still called this time; one added waits for
  // the next.
  const std::vector<LanguageSwitchHandler> snapshot = Handlers();
  for (const auto& h : snapshot) {
    try {
      h();
    } catch (const std::exception& e) {
      engine::Log::Exception(e, "A language-switch handler failed; the other handlers still run");
    }
  }
}

// An empty handler is returned but not stored. Duplicates are kept, so a handler registered twice
// runs twice.
LanguageSwitchHandler LocalizeManager::RegLanguageSwitchHandler(LanguageSwitchHandler handler) {
  if (handler) Handlers().push_back(handler);
  return handler;
}

// Removes only the latest match: from A, B, A, removing A leaves A, B. An unknown handler changes
// nothing.
void LocalizeManager::RemoveLanguageSwitchHandler(const LanguageSwitchHandler& handler) {
  auto& list = Handlers();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == handler) {
      // A reverse iterator's base lies one past its element; stepping once first gives the forward
      // iterator to the element itself.
      list.erase(std::next(it).base());
      return;
    }
  }
}

LocalizeManager* LocalizeManager::Instance() {
  static LocalizeManager instance;
  return &instance;
}

void LocalizeText::Awake() {
  if (!m_Initialized) {
    // Set even if no Text was found; ApplayLanguageSetting checks the label itself.
    m_Initialized = true;
    m_BindText = engine::Ref<engine::ui::Text>(GetComponent<engine::ui::Text>());
  }
}

void LocalizeText::Start() {
  // Handlers only hear of later switches, so the current language is applied here.
  ApplayLanguageSetting();
  LocalizeManager::RegLanguageSwitchHandler(Handler());
  registered_ = true;
}

void LocalizeText::OnDestroy() {
  // Start may never have run, in which case there is nothing to remove.
  if (registered_) LocalizeManager::RemoveLanguageSwitchHandler(Handler());
  registered_ = false;
}

LanguageSwitchHandler LocalizeText::Handler() {
  // Identity is (this component, ApplayLanguageSetting), so removal finds it; the call goes
  // through a handle and does nothing once the component has gone.
  engine::Ref<LocalizeText> self(this);
  return LanguageSwitchHandler::WithIdentity(
      [self] {
        if (LocalizeText* t = self.Get()) t->ApplayLanguageSetting();
      },
      engine::CallbackIdentity::Of(this, &LocalizeText::ApplayLanguageSetting));
}

void LocalizeText::ApplayLanguageSetting() {
  if (!m_Initialized) return;
  engine::ui::Text* label = m_BindText.Get();
  // Without a label, key or function the existing text stays.
  if (!label || LocalizeKey.empty() || !LocalizeFunc) return;
  label->SetText(LocalizeFunc(LocalizeKey));
}

ENGINE_REGISTER_CLASS(LocalizeManager, "LocalizeManager") {
  c.StaticMethod("SwitchLanguage", &LocalizeManager::SwitchLanguage);
  // Gives back the script's own function (a handler passed through native code would come back
  // as a new function value), so `Remove(Reg(f))` and `Reg(f) == f` hold in scripts too.
  c.StaticMethod("RegLanguageSwitchHandler", [](engine::Value handler) {
    // Nil passes this check; other values that are not functions raise an error.
    if (!handler.IsNil() && handler.GetKind() != engine::Value::Kind::Function) {
      throw engine::ValueError("RegLanguageSwitchHandler takes a function (a handler without arguments).");
    }
    LocalizeManager::RegLanguageSwitchHandler(engine::ValueTraits<LanguageSwitchHandler>::From(handler));
    return handler;
  });
  c.StaticMethod("RemoveLanguageSwitchHandler",
                 [](LanguageSwitchHandler h) { LocalizeManager::RemoveLanguageSwitchHandler(h); });
  c.StaticProperty("Instance", &LocalizeManager::Instance);
}

ENGINE_REGISTER_CLASS(LocalizeText, "LocalizeText") {
  c.Base<engine::Component>().Factory();
  c.Field("LocalizeKey", &LocalizeText::LocalizeKey);
  // Static, so one function set by a script serves every LocalizeText.
  c.StaticField("LocalizeFunc", &LocalizeText::LocalizeFunc);
  c.Method("ApplayLanguageSetting", &LocalizeText::ApplayLanguageSetting);
}
