# The sample's host screen as shipped, driven by a patch copy of the sample's settings: it shows
# the screen, opens Solitaire, sees the game leave (the board's own way back: "Corvane" to scale 1,
# "Solitaire" to 0) and shows the screen again, opens Tresk (its home scene is loaded), goes back
# to scene 1 as Tresk does and shows the screen again, with nothing logged as an error.
# cmake -DAPP=<cardgames> -DDATA=<the built data folder> -DPERSISTENT=<folder> -P host_screen_app.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
file(REMOVE_RECURSE "${PERSISTENT}")
file(MAKE_DIRECTORY "${PERSISTENT}/patch/Lua/sample")
file(WRITE "${PERSISTENT}/patch/Lua/sample/settings.lua" [=[
local steps = 0
TimerManager.Instance:StartLoopableTimer(0.1, function()
  steps = steps + 1
  local host = require("sample.host_screen")
  if steps == 10 then host.OpenSolitaire() end
  if steps == 20 then
    GameObject.Find("Corvane").transform.localScale = {1, 1, 1}
    GameObject.Find("Solitaire").transform.localScale = {0, 0, 0}
  end
  if steps == 30 then host.OpenTresk() end
  if steps == 36 then print("host test: HomeScene has ThirdCanvas: " .. tostring(GameObject.Find("ThirdCanvas") ~= nil)) end
  if steps == 40 then SceneManager.LoadScene(1) end
end)
return { open_game = "host" }
]=])
app_run(status all --frames 700 --persistent-data "${PERSISTENT}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
endif()
string(REGEX MATCHALL "HostScreen: [^\n]*" seen "${all}")
set(expected "HostScreen: shown;HostScreen: Solitaire opened, a game is dealt;HostScreen: shown;HostScreen: Tresk opened;HostScreen: shown")
if(NOT seen STREQUAL expected)
  message(FATAL_ERROR "the host screen's lines were '${seen}', not '${expected}':\n${all}")
endif()
string(FIND "${all}" "host test: HomeScene has ThirdCanvas: false" at)
if(at EQUAL -1)
  message(FATAL_ERROR "Tresk's home scene was not loaded:\n${all}")
endif()
app_expect_no_errors("${all}")

# A damaged HostScreen.prefab (in a copy of the data folder): the screen cannot be made, which is
# logged once, and tried again only when the main scene is loaded again.
file(REMOVE_RECURSE "${PERSISTENT}" "${PERSISTENT}_data")
file(COPY "${DATA}/" DESTINATION "${PERSISTENT}_data")
file(WRITE "${PERSISTENT}_data/resources/HostScreen.prefab" "{\"objects\": [")
file(MAKE_DIRECTORY "${PERSISTENT}/patch/Lua/sample")
file(WRITE "${PERSISTENT}/patch/Lua/sample/settings.lua" [=[
local steps = 0
TimerManager.Instance:StartLoopableTimer(0.1, function()
  steps = steps + 1
  if steps == 40 then SceneManager.LoadScene(1) end
end)
return { open_game = "host" }
]=])
app_run(status all --frames 400 --persistent-data "${PERSISTENT}" --data "${PERSISTENT}_data")
string(REGEX MATCHALL "Cannot load the resource 'HostScreen.prefab'" seen "${all}")
list(LENGTH seen count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the damaged prefab was reported ${count} times, not once for each main scene:\n${all}")
endif()
file(REMOVE_RECURSE "${PERSISTENT}" "${PERSISTENT}_data")
