/*
 * Connects a panel's binders to a script table and registers the binder classes with the engine.
 * BindLua collects the binders and has each live one write its component into the table; UnBindLua
 * goes through that same list to clear the entries. Destroying the panel unbinds too.
 */
#include "script_api/ui_binder.h"

#include <stdexcept>

void UIPanel::BindLua(engine::lua::LuaTable table) {
  // Checked before anything changes, so a nil table leaves the earlier binding as it was.
  if (!table.Valid()) {
    throw std::invalid_argument("UIPanel.BindLua needs a script table to bind the panel's components into (got nil).");
  }
  bindTable = table;
  // Collected first, bound after: Bind may run script code that changes the tree.
  binders.clear();
  for (IBinder* b : GetGameObject()->GetComponentsInChildren<IBinder>(true)) binders.emplace_back(b);
  for (const auto& b : binders) {
    // A binder destroyed by an earlier Bind reads as null and is skipped. When two binders share a
    // bindID, the later one's component stays in the table.
    if (IBinder* live = b.Get()) live->Bind(table);
  }
}

void UIPanel::UnBindLua() {
  bindTable = {};
  // Walks a copy, because UnBind may run script code that calls BindLua and refills `binders`.
  const std::vector<engine::Ref<IBinder>> list = binders;
  for (const auto& b : list) {
    if (IBinder* live = b.Get()) live->UnBind();
  }
}

void UIPanel::OnDestroy() {
  try {
    UnBindLua();
  } catch (const std::exception& e) {
    // An error ends the loop early; the binders not reached still clear their own entries when
    // they are destroyed.
    engine::Log::Exception(e, "UIPanel could not unbind its binders when destroyed");
  }
}

namespace {

// The two fields every binder takes from scene files, on the binder's own class.
template <class B>
void BinderFields(engine::ClassBuilder<B>& c) {
  using T = std::remove_cvref_t<decltype(*std::declval<B&>().bindUI.Get())>;
  c.template Base<IBinder>().Factory();
  // bindID and bindUI are declared in UIBinder<T>, so the casts turn them into members of B, the
  // class being registered.
  c.Field("bindID", static_cast<std::string B::*>(&B::bindID));
  c.Field("bindUI", static_cast<engine::Ref<T> B::*>(&B::bindUI));
}

}  // namespace

ENGINE_REGISTER_CLASS(IBinder, "IBinder") {
  c.Base<engine::Component>();
  // Registered once on the base; the calls are virtual and reach each binder's own version.
  c.Method("Bind", &IBinder::Bind);
  c.Method("UnBind", &IBinder::UnBind);
  c.Method("ReBind", &IBinder::ReBind);
}
ENGINE_REGISTER_CLASS(UIAnimatorBinder, "UIAnimatorBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIButtonBinder, "UIButtonBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIDropdownBinder, "UIDropdownBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIImageBinder, "UIImageBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIInputFieldBinder, "UIInputFieldBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIMaskBinder, "UIMaskBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIRawImageBinder, "UIRawImageBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIRectMask2DBinder, "UIRectMask2DBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIRectTransformBinder, "UIRectTransformBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIScrollbarBinder, "UIScrollbarBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIScrollRectBinder, "UIScrollRectBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UISliderBinder, "UISliderBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UITextBinder, "UITextBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIToggleBinder, "UIToggleBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UIToggleGroupBinder, "UIToggleGroupBinder") { BinderFields(c); }
ENGINE_REGISTER_CLASS(UITransformBinder, "UITransformBinder") { BinderFields(c); }

ENGINE_REGISTER_CLASS(UIPanel, "UIPanel") {
  c.Base<engine::Component>().Factory();
  c.Method("BindLua", &UIPanel::BindLua);
  c.Method("GetBindTable", &UIPanel::GetBindTable);
  c.Method("UnBindLua", &UIPanel::UnBindLua);
}
