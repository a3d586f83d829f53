/*
 * Shows one reusable message dialog. ShowPop has MakeDialog build the object when there is none,
 * then refills the text, rewires the buttons and activates it. Closing only hides the object, so
 * whatever one call sets up remains until the next call replaces it.
 */
#include "script_api/pop_common.h"

#include "content/resource_manager.h"
#include "engine/assets/instantiate.h"
#include "engine/assets/prefab.h"
#include "engine/core/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

bool PopCommon::MakeDialog() {
  ResourceManager* resources = ResourceManager::Instance();
  if (!resources) {
    engine::Log::Error("PopCommon: there is no ResourceManager (the app is quitting?); the dialog is not shown.");
    return false;
  }
  // Loaded synchronously without a callback, so the operation's asset can be read on the next
  // line.
  auto op = resources->LoadAssetAsync(kTemplateKey, engine::TypeRegistry::Get().Of<engine::Prefab>(), {}, true);
  auto* prefab = op ? dynamic_cast<engine::Prefab*>(op->asset()) : nullptr;
  if (!prefab) {
    engine::Log::Error("PopCommon: the dialog template '" + kTemplateKey + "' could not be loaded" +
                       (op && !op->error().empty() ? " (" + op->error() + ")" : std::string()) +
                       "; ship it in a bundle listed in manifest.txt. The dialog is not shown.");
    if (op) resources->UnloadAsset(op.get());
    return false;
  }
  engine::GameObject* canvas = engine::GameObject::Find(kCanvasName);
  if (!canvas) {
    engine::Log::Error("PopCommon: there is no active object named '" + kCanvasName +
                       "' in the loaded scenes to place the dialog under; the dialog is not shown.");
    return false;
  }
  engine::GameObject* go = engine::Instantiate(*prefab, canvas->GetTransform());
  // Reads as none once the object is destroyed, for example with its canvas, which makes the next
  // ShowPop build a new dialog.
  _popCommonGO = engine::Ref<engine::GameObject>(go);
  go->GetTransform()->SetAsLastSibling();
  return true;
}

void PopCommon::ClosePop() {
  if (engine::GameObject* go = _popCommonGO.Get()) go->SetActive(false);
}

bool PopCommon::ShowPop(std::string content, engine::Action OnBtnOKCallback, engine::Action OnBtnCancelCallback,
                        bool showCancelBtn) {
  if (!_popCommonGO && !MakeDialog()) return false;
  engine::GameObject* go = _popCommonGO.Get();

  engine::Action ok = OnBtnOKCallback;
  // A missing OK callback is logged as a warning, a missing Cancel callback is not; both fall back
  // to ClosePop.
  if (!ok) {
    engine::Log::Warning("确定按钮没有绑定响应事件");
    ok = engine::Action::Bind(this, &PopCommon::ClosePop);
  }
  engine::Action cancel = OnBtnCancelCallback ? OnBtnCancelCallback : engine::Action::Bind(this, &PopCommon::ClosePop);

  engine::Transform* root = go->GetTransform();
  // Logs a missing part and returns null, so a template that lacks one still shows the rest and
  // ShowPop returns true.
  auto child = [&](const char* path) -> engine::GameObject* {
    engine::Transform* t = root->Find(path);
    if (!t) engine::Log::Error(std::string("PopCommon: the dialog template has no '") + path + "'.");
    return t ? t->GetGameObject() : nullptr;
  };
  if (engine::GameObject* label = child("Root/Dialog/Content")) {
    if (auto* text = label->GetComponent<engine::ui::Text>()) text->SetText(content);
  }
  // Activated after the text is set, so a reused dialog does not appear with its previous message.
  go->SetActive(true);

  if (engine::GameObject* btn = child("Root/Dialog/BtnOK")) {
    if (auto* button = btn->GetComponent<engine::ui::Button>()) {
      // The button is shared by successive calls; without this, a click would also run the
      // callbacks of earlier dialogs.
      button->onClick.RemoveAllListeners();
      button->onClick.AddListener([ok] { ok(); });
    }
  }
  engine::GameObject* cancelObject = child("Root/Dialog/BtnCancel");
  if (!cancelObject) return true;
  if (!showCancelBtn) {
    cancelObject->SetActive(false);
    return true;
  }
  // Needed because an earlier call with showCancelBtn false leaves the button hidden.
  cancelObject->SetActive(true);
  if (auto* button = cancelObject->GetComponent<engine::ui::Button>()) {
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([cancel] { cancel(); });
  }
  return true;
}

ENGINE_REGISTER_CLASS(PopCommon, "PopCommon") {
  c.StaticProperty("Instance", &PopCommon::Instance);
  c.Method("ShowPop", &PopCommon::ShowPop);
}
