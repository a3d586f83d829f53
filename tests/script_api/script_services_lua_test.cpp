// The scripts' view of the UI binding, localised texts, sorting depth, the common dialog, image
// download and the web manager, through the object bridge by its conventions.

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/lua/lua_env.h"
#include "engine/sdk/web_view.h"
#include "script_api/localize.h"
#include "script_api/web_manager.h"
#include "tests/script_api/script_services_fixture.h"

namespace {

using engine::LogLevel;

// Runs Lua chunks against the bridged components and services, then reads back what they stored in
// globals, mostly in the table `report`. The binding chunk must run before the depth chunk, which
// uses its globals `depth` and `report`, with a frame in between so that the depth component can
// start. The dialog chunk stands alone, but it needs the main scene loaded and the fake web view
// installed beforehand. Checks made inside Lua use pcall where an error is the expected result.
constexpr const char* kBinding = R"lua(
report = {}
local go = GameObject("Panel")
local panel = go:AddComponent(UIPanel)
local btn = go:AddComponent(UI.Button)
local binder = go:AddComponent(UIButtonBinder)
binder.bindID = "Ok"
binder.bindUI = btn
local t = {}
panel:BindLua(t)
report.bound = (t.Ok == btn) and (panel:GetBindTable() == t)
local t2 = {}
binder:ReBind(t2)
report.rebound = (t2.Ok == btn) and (t.Ok == btn)
binder:UnBind()
report.unbound = (t2.Ok == nil)
panel:BindLua(t)
panel:UnBindLua()
report.cleared = (t.Ok == nil) and (panel:GetBindTable() == nil)
report.noTable = not pcall(function() panel:BindLua(nil) end)

LocalizeText.LocalizeFunc = function(key) return "fr:" .. key end
local label = GameObject("Label")
text = label:AddComponent(UI.Text)
local lt = label:AddComponent(LocalizeText)
lt.LocalizeKey = "hello"
lt:ApplayLanguageSetting()
report.text = text.text
switched = 0
local function onSwitch() switched = switched + 1 end
local kept = LocalizeManager.RegLanguageSwitchHandler(onSwitch)
report.same = kept == onSwitch
LocalizeManager.SwitchLanguage()
LocalizeManager.RemoveLanguageSwitchHandler(kept)  -- what came back removes what was added
LocalizeManager.SwitchLanguage()
LocalizeManager.RegLanguageSwitchHandler(onSwitch)
LocalizeManager.RemoveLanguageSwitchHandler(onSwitch)  -- and so does the function itself
LocalizeManager.SwitchLanguage()
report.switched = switched
report.instance = LocalizeManager.Instance == LocalizeManager.Instance

depth = GameObject("Depth"):AddComponent(UIDepth)
depth.order = 5
report.isUI = depth.isUI

local names = {"UIAnimatorBinder", "UIButtonBinder", "UIDropdownBinder", "UIImageBinder", "UIInputFieldBinder",
  "UIMaskBinder", "UIRawImageBinder", "UIRectMask2DBinder", "UIRectTransformBinder", "UIScrollbarBinder",
  "UIScrollRectBinder", "UISliderBinder", "UITextBinder", "UIToggleBinder", "UIToggleGroupBinder", "UITransformBinder"}
local holder = GameObject("Binders")
report.binders = 0
for _, name in ipairs(names) do
  local b = holder:AddComponent(_G[name])
  b.bindID = name
  if b.bindUI == nil then report.binders = report.binders + 1 end
end
)lua";

// SetOrder(9) changes the canvas and leaves the component's own `order` at 5, hence "9/5". Clear()
// also removes the component itself, which the test sees one frame later.
constexpr const char* kDepthAfterStart = R"lua(
report.canvasOrder = depth.canvas.sortingOrder
depth:SetOrder(9)
report.afterSet = depth.canvas.sortingOrder .. "/" .. depth.order
depth:Clear()
)lua";

// OK has a callback, so it runs that and leaves the dialog open, while Cancel got nil and hides
// it. The first download is given WebManager.Instance as its third argument; the second gives back
// a routine that the script starts itself. Such a routine can be started only once, so the second
// StartCoroutine raises an error and `report.once` becomes true.
constexpr const char* kDialog = R"lua(
report = {calls = {}}
PopCommon.Instance:ShowPop("Play again?", function() table.insert(report.calls, "ok") end, nil, true)
local dialog = GameObject.Find("ThirdCanvas").transform:Find("PopCommon(Clone)")
report.content = dialog:Find("Root/Dialog/Content").gameObject:GetComponent(UI.Text).text
dialog:Find("Root/Dialog/BtnOK").gameObject:GetComponent(UI.Button).onClick:Invoke()
report.stillShown = dialog.gameObject.activeSelf
dialog:Find("Root/Dialog/BtnCancel").gameObject:GetComponent(UI.Button).onClick:Invoke()
report.hidden = not dialog.gameObject.activeSelf

WebManager.Instance:LoadUrl()
report.view = WebManager.Instance.webView ~= nil
report.download = GeneralUtils.DownloadImage("not a web address", function(sprite) report.sprite = sprite end,
                                             WebManager.Instance)
local starter = GameObject("Starter"):AddComponent(CoroutineStarter)
local routine = GeneralUtils.DownloadImage("ftp://example.com/a.png", function(sprite) report.sprite = sprite end)
starter:StartCoroutine(routine)
report.once = not pcall(function() starter:StartCoroutine(routine) end)
)lua";

class ScriptServicesLuaTest : public script_api_test::ShippedContentTest {
 protected:
  // The binding chunk stores a Lua function in the static LocalizeFunc. It is dropped here while
  // env_ still exists, since members are destroyed after this body and before the base destructor
  // resets the engine.
  ~ScriptServicesLuaTest() override {
    LocalizeText::LocalizeFunc = {};
    engine::sdk::SetWebViewSdk(nullptr);
  }
  // The text must be a single Lua expression, because "return " is put in front of it. Only the
  // first result is used.
  engine::Value Eval(const std::string& expr) { return env_.DoString("return " + expr).at(0); }
  engine::lua::LuaEnv env_;
};

TEST_F(ScriptServicesLuaTest, ScriptsBindPanelsLocaliseTextsAndSetDepths) {
  env_.DoString(kBinding, "binding");
  for (const char* flag : {"bound", "rebound", "unbound", "cleared", "noTable", "same", "instance", "isUI"}) {
    EXPECT_TRUE(Eval(std::string("report.") + flag).AsBool()) << flag;
  }
  // One for each name in the chunk's list; a binder counts only if its `bindUI` reads as nil
  // before anything is assigned.
  EXPECT_EQ(Eval("report.binders").AsInt(), 16);
  EXPECT_EQ(Eval("report.text").AsString(), "fr:hello");
  // The chunk switches the language three times, but the handler is registered only during the
  // first. A removal that failed to match would raise the count.
  EXPECT_EQ(Eval("report.switched").AsInt(), 1);
  // The component applies its order to the canvas in this frame, not when `order` is assigned.
  Frame();
  env_.DoString(kDepthAfterStart, "depth");
  EXPECT_EQ(Eval("report.canvasOrder").AsInt(), 5);
  EXPECT_EQ(Eval("report.afterSet").AsString(), "9/5");
  Frame();
  EXPECT_TRUE(Eval("IsNull(depth)").AsBool());
}

TEST_F(ScriptServicesLuaTest, ScriptsShowTheDialogOpenTheWebPageAndAskForImages) {
  LoadMainScene();
  auto fake = std::make_unique<engine::sdk::FakeWebViewSdk>();
  // Kept before the move, which leaves `fake` empty; the test reads the recorded calls through it.
  auto* f = fake.get();
  engine::sdk::SetWebViewSdk(std::move(fake));
  env_.DoString(kDialog, "dialog");
  EXPECT_EQ(Eval("report.content").AsString(), "Play again?");
  EXPECT_EQ(Eval("table.concat(report.calls, ',')").AsString(), "ok");
  EXPECT_TRUE(Eval("report.stillShown").AsBool());
  EXPECT_TRUE(Eval("report.hidden").AsBool());  // no cancel callback: Cancel hides the dialog
  EXPECT_TRUE(Eval("report.view").AsBool());
  // LoadUrl() was called without an argument, so the default address is the one shown.
  ASSERT_EQ(f->shows.size(), 1u);
  EXPECT_EQ(f->shows[0].url, WebManager::kDefaultUrl);
  EXPECT_TRUE(Eval("report.download").AsBool());
  EXPECT_TRUE(Eval("report.once").AsBool());
  // Gives the started download time to run before its outcome is checked. Neither address is http
  // or https, so no sprite may arrive.
  Frames(2);
  EXPECT_TRUE(Eval("report.sprite == nil").AsBool());
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "is not an http or https address"));
}

}  // namespace
