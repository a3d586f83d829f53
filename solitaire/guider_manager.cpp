/*
 * Runs the how-to-play viewer by switching child objects on and off: curIdex names the visible
 * page, and the label and the faces of the next button follow it. Every public action that changes
 * the view first calls SetUp, which finds the objects and binds the buttons once and reports on
 * later calls whether the viewer is usable. ShowHowToPlay opens page 1, ShowNext and ShowPre move
 * one page, and Destroy closes the viewer, also when ShowNext is called on the last page.
 */
#include "solitaire/guider_manager.h"

#include "engine/core/application.h"
#include "engine/core/format.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/ui/selectable.h"
#include "solitaire/tools.h"

namespace {
// A null parent gives null, so lookups can be chained: without "Root", the search for "Images"
// below it simply fails too.
engine::GameObject* Child(const engine::GameObject* parent, const std::string& path) {
  engine::Transform* t = parent ? parent->GetTransform()->Find(path) : nullptr;
  return t ? t->GetGameObject() : nullptr;
}

void SetShown(engine::GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}

// The screen held in portrait (no automatic turn to landscape), or released to turn freely.
void HoldPortrait(bool hold) {
  if (hold) {
    engine::Screen::SetOrientation(engine::ScreenOrientation::Portrait);
  } else {
    engine::Screen::SetOrientation(engine::ScreenOrientation::AutoRotation);
  }
  // Both landscape flags follow hold, so a release turns them on whatever they were before the
  // viewer opened.
  engine::Screen::SetAutorotateToLandscapeLeft(!hold);
  engine::Screen::SetAutorotateToLandscapeRight(!hold);
}
}  // namespace

void GuiderManager::Start() { SetUp(); }

bool GuiderManager::SetUp() {
  // Later calls stop here, which keeps each button from getting its listener twice. It also keeps
  // a Start that runs after an early ShowHowToPlay from hiding the open viewer.
  if (set_up_) return root.Get() && images.Get();
  set_up_ = true;
  root = engine::Ref<engine::GameObject>(Child(GetGameObject(), "Root"));
  images = engine::Ref<engine::GameObject>(Child(root.Get(), "Images"));
  engine::GameObject* label = Child(root.Get(), "BtnNext/PageNum");
  pageNumText = engine::Ref<engine::ui::Text>(label ? label->GetComponent<engine::ui::Text>() : nullptr);
  if (!root || !images) {
    engine::Log::Error(GetGameObject()->Name() +
                       ": the how-to-play viewer needs the objects \"Root\" and \"Root/Images\" (its pages) below it; "
                       "add them to the scene.");
    return false;
  }
  (void)engine::PlayerPrefs::GetInt(kFirstGameKey, 1);  // read, without effect for now
  UpdateLabel();

  // The listeners keep a handle instead of this, so a click after the viewer is gone finds null
  // and does nothing.
  engine::Ref<GuiderManager> self(this);
  auto bind = [&](engine::GameObject* go, const char* what, void (GuiderManager::*action)()) {
    auto* button = go ? go->GetComponent<engine::ui::Button>() : nullptr;
    if (!button) {
      engine::Log::Warning(GetGameObject()->Name() + ": no button at " + what +
                           " of the how-to-play viewer; add one to the scene to use it.");
      return;
    }
    button->onClick.AddListener([self, action] {
      if (GuiderManager* g = self.Get()) (g->*action)();
    });
  };
  bind(Child(root.Get(), "BtnPre"), "\"Root/BtnPre\"", &GuiderManager::ShowPre);
  bind(Child(root.Get(), "BtnNext"), "\"Root/BtnNext\"", &GuiderManager::ShowNext);
  bind(Child(root.Get(), "BtnSkip"), "\"Root/BtnSkip\"", &GuiderManager::Destroy);
  bind(images.Get(), "\"Root/Images\"", &GuiderManager::ShowNext);
  // Hidden last, after all lookups and bindings; ShowHowToPlay shows it again when it was the
  // caller.
  root->SetActive(false);
  return true;
}

int GuiderManager::PageCount() const {
  engine::GameObject* pages = images.Get();
  return pages ? static_cast<int>(pages->GetTransform()->ChildCount()) : 0;
}

bool GuiderManager::IsOpen() const {
  engine::GameObject* r = root.Get();
  return r && r->ActiveSelf();
}

void GuiderManager::SetPage(int number, bool shown) {
  // Pages are found by number while PageCount counts children, so five children must be named
  // "Image1" to "Image5". A number without an object is ignored by SetShown.
  SetShown(Child(images.Get(), "Image" + std::to_string(number)), shown);
}

void GuiderManager::SetNextFace(bool done) {
  SetShown(Child(root.Get(), "BtnNext/Next"), !done);
  SetShown(Child(root.Get(), "BtnNext/Done"), done);
}

void GuiderManager::UpdateLabel() {
  if (engine::ui::Text* label = pageNumText.Get()) label->SetText(engine::Format(kPageLabelFormat, curIdex, PageCount()));
}

void GuiderManager::ShowHowToPlay() {
  if (!SetUp()) return;
  const int pages = PageCount();
  // Checked before anything changes, so a viewer without pages does not leave the screen held in
  // portrait or the settings menu closed.
  if (pages < 1) {
    engine::Log::Error(GetGameObject()->Name() +
                       ": the how-to-play viewer has no pages; add \"Image1\" and the next pages below \"Root/Images\".");
    return;
  }
  curIdex = 1;
  UpdateLabel();
  HoldPortrait(true);
  if (engine::GameObject* menu = PopSetting.Get(); menu && menu->ActiveSelf()) menu->SetActive(false);
  root->SetActive(true);
  SetNextFace(false);
  // Any page may be visible in the scene as it was laid out, so all but the first are hidden
  // explicitly.
  for (int page = 2; page <= pages; ++page) SetPage(page, false);
  SetPage(1, true);
}

void GuiderManager::ShowNext() {
  if (!SetUp()) return;
  const int pages = PageCount();
  if ( isAniming || curIdex > pages) return;
  if (curIdex == pages) {
    Destroy();
    return;
  }
  isAniming = true;
  SetPage(curIdex, false);
  SetPage(curIdex + 1, true);
  ++curIdex;
  UpdateLabel();
  // With three pages, a step from page 2 hides Image2, shows Image3 and sets curIdex to 3, which
  // equals the count: the button now shows "Done", and the next press closes the viewer.
  if (curIdex == pages) SetNextFace(true);
  isAniming = false;
}

void GuiderManager::ShowPre() {
  if (!SetUp()) return;
  const int pages = PageCount();
  if ( curIdex == 1 || isAniming) return;
  isAniming = true;
  // Tested before curIdex goes down, because only a step back from the last page has to bring the
  // "Next" face back.
  if (curIdex == pages) SetNextFace(false);
  SetPage(curIdex, false);
  SetPage(curIdex - 1, true);
  --curIdex;
  UpdateLabel();
  isAniming = false;
}

// Ends only the viewing: the object, its bindings and set_up_ remain, so ShowHowToPlay can open it
// again.
void GuiderManager::Destroy() {
  if (!SetUp()) return;
  SetPage(curIdex, false);
  root->SetActive(false);
  isAniming = false;
  if (ToolsLimitUseMgr* tools = ToolsLimitUseMgr::Instance.Get()) tools->ShowBannerAd();
  engine::PlayerPrefs::SetInt(kFirstGameKey, 0);
  HoldPortrait(false);
}

ENGINE_REGISTER_CLASS(GuiderManager, "GuiderManager") {
  c.Base<engine::Component>().Factory();
  c.Field("PopSetting", &GuiderManager::PopSetting);
  c.Field("curIdex", &GuiderManager::curIdex);
  c.Field("isAniming", &GuiderManager::isAniming);
  c.Method("ShowHowToPlay", &GuiderManager::ShowHowToPlay);
  c.Method("ShowNext", &GuiderManager::ShowNext);
  c.Method("ShowPre", &GuiderManager::ShowPre);
  c.Method("Destroy", &GuiderManager::Destroy);
}
