#pragma once
// Binders and panels: they publish the components of a UI panel into one script table, each under
// a name set in the scene (`bindID`), so that a script reaches a panel's button or label by name.
//
//   IBinder     the base: Bind(table), UnBind(), ReBind(table); all do nothing here.
//   UIBinder<T> publishes `bindUI` (a T) as table[bindID]; unbinds itself when destroyed.
//   UIPanel     BindLua(table) binds every binder on its object and below it (inactive objects
//               included, engine order), UnBindLua() unbinds the binders of the last BindLua.
//
// A table bound earlier keeps its entries when a binder is bound to another table (ReBind, or a
// second BindLua); only the table a binder is bound to now is cleared by UnBind. Main thread only.

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/anim/animator.h"
#include "engine/lua/lua_env.h"
#include "engine/ui/image.h"
#include "engine/ui/input_field.h"
#include "engine/ui/mask.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

class IBinder : public engine::Component {
 public:
  virtual void Bind(engine::lua::LuaTable table) {}
  virtual void UnBind() {}
  virtual void ReBind(engine::lua::LuaTable table) {}
};

template <class T>
class UIBinder : public IBinder {
 public:
  std::string bindID;
  engine::Ref<T> bindUI;
  engine::lua::LuaTable bindTable;

  ~UIBinder() override { UnBindQuietly(); }

  void Bind(engine::lua::LuaTable table) override {
    bindTable = table;
    if (bindTable.Valid()) bindTable.Set(bindID, engine::Value::FromObject(bindUI.Get()));
  }
  void UnBind() override {
    if (!bindTable.Valid()) {
      bindTable = {};
      return;
    }
    engine::lua::LuaTable table = std::move(bindTable);
    bindTable = {};
    table.Set(bindID, engine::Value());
  }
  void ReBind(engine::lua::LuaTable table) override {
    bindTable = {};
    Bind(std::move(table));
  }

 protected:
  void OnDestroy() override { UnBindQuietly(); }

 private:
  // Unbinding on destruction never throws (a script metamethod may raise; an object that never
  // woke gets no OnDestroy, so the destructor unbinds it).
  void UnBindQuietly() noexcept {
    try {
      UnBind();
    } catch (const std::exception& e) {
      engine::Log::Exception(e, "UIBinder '" + bindID + "' could not clear its entry when destroyed");
    } catch (...) {
    }
  }
};

class UIAnimatorBinder : public UIBinder<engine::Animator> {};
class UIButtonBinder : public UIBinder<engine::ui::Button> {};
class UIDropdownBinder : public UIBinder<engine::ui::Dropdown> {};
class UIImageBinder : public UIBinder<engine::ui::Image> {};
class UIInputFieldBinder : public UIBinder<engine::ui::InputField> {};
class UIMaskBinder : public UIBinder<engine::ui::Mask> {};
class UIRawImageBinder : public UIBinder<engine::ui::RawImage> {};
class UIRectMask2DBinder : public UIBinder<engine::ui::RectMask2D> {};
class UIRectTransformBinder : public UIBinder<engine::ui::RectTransform> {};
class UIScrollbarBinder : public UIBinder<engine::ui::Scrollbar> {};
class UIScrollRectBinder : public UIBinder<engine::ui::ScrollRect> {};
class UISliderBinder : public UIBinder<engine::ui::Slider> {};
class UITextBinder : public UIBinder<engine::ui::Text> {};
class UIToggleBinder : public UIBinder<engine::ui::Toggle> {};
class UIToggleGroupBinder : public UIBinder<engine::ui::ToggleGroup> {};
class UITransformBinder : public UIBinder<engine::Transform> {};

class UIPanel : public engine::Component {
 public:
  UIPanel() { binders.reserve(32); }

  // Binds every binder on this object and below it into `table` (a script table; nil raises).
  void BindLua(engine::lua::LuaTable table);
  // The table of the last BindLua, or none.
  engine::lua::LuaTable GetBindTable() const { return bindTable; }
  // Forgets the table and unbinds the binders of the last BindLua (not collected again).
  void UnBindLua();

  std::vector<engine::Ref<IBinder>> binders;
  engine::lua::LuaTable bindTable;

 protected:
  void OnDestroy() override;
};
