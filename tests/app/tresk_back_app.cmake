# Tresk's way back to the host as the sample opens the game from its settings: the host's root
# "Corvane" is kept across the game's loads, and "Back" restores the canvas scaler of its child
# "UIRootCanvas" (1080 x 1920, the width governing, 100 pixels per unit) without a warning.
# cmake -DAPP=<cardgames> -DPERSISTENT=<folder> -P tresk_back_app.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
file(REMOVE_RECURSE "${PERSISTENT}")
file(MAKE_DIRECTORY "${PERSISTENT}/patch/Lua/sample")
file(WRITE "${PERSISTENT}/patch/Lua/sample/settings.lua" [=[
local steps = 0
local scaler = nil
local function XY(v)
  local x, y = nil, nil
  pcall(function() x, y = v.x, v.y end)
  if x == nil then pcall(function() x, y = v[1], v[2] end) end
  return tostring(x) .. " x " .. tostring(y)
end
TimerManager.Instance:StartLoopableTimer(0.1, function()
  steps = steps + 1
  if steps ~= 10 then return end
  local root = GameObject.Find("Corvane")
  local child = root and root.transform:Find("UIRootCanvas")
  scaler = child and child.gameObject:GetComponent(CanvasScaler)
  if scaler == nil then
    print("back test: the host's root has no UIRootCanvas with a canvas scaler")
  else
    -- As a game in landscape might leave it.
    scaler.referenceResolution = {1920, 1080}
    scaler.matchWidthOrHeight = 1
    scaler.referencePixelsPerUnit = 50
  end
  GameObject.Find("HomeScene"):GetComponent(tresk.HomeScene):BackToMain()
  if scaler ~= nil then
    print("back test: scaler " .. XY(scaler.referenceResolution) .. ", match " .. tostring(scaler.matchWidthOrHeight) ..
          ", " .. tostring(scaler.referencePixelsPerUnit) .. " pixels per unit")
  end
end)
return { open_game = "Tresk" }
]=])
app_run(status all --frames 300 --persistent-data "${PERSISTENT}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
endif()
app_expect_printed("${all}" "back test: scaler 1080.0 x 1920.0, match 0.0, 100.0 pixels per unit")
app_expect_not_printed("${all}" "[warning] HomeScene.BackToMain")
app_expect_no_errors("${all}")
file(REMOVE_RECURSE "${PERSISTENT}")
