# A scene that carries components of the Tresk template kit, loaded by the app: the kit's classes
# are there (nothing is skipped as unknown) and act as authored: the master object's `GameMaster`
# keeps it across the next scene load. Scripts name none of the kit's classes.
# cmake -DAPP=<cardgames> -DDATA=<the built data folder> -DSCENE=<scene file> -DSCRATCH=<folder> -P kit_scene_app.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
# The app's data folder with the scene in the place of the menu scene "HomeScene", which the
# sample opens when its settings ask for Tresk.
file(MAKE_DIRECTORY "${SCRATCH}/data/scenes")
file(COPY "${DATA}/scenes/entry.json" "${DATA}/scenes/main.json" DESTINATION "${SCRATCH}/data/scenes")
file(COPY_FILE "${SCENE}" "${SCRATCH}/data/scenes/HomeScene.json")
file(CREATE_LINK "${DATA}/resources" "${SCRATCH}/data/resources" SYMBOLIC)
file(MAKE_DIRECTORY "${SCRATCH}/persistent/patch/Lua/sample")
file(WRITE "${SCRATCH}/persistent/patch/Lua/sample/settings.lua" [=[
local steps = 0
local function Master() return tostring(GameObject.Find("KitMaster") ~= nil) end
TimerManager.Instance:StartLoopableTimer(0.1, function()
  steps = steps + 1
  if steps == 10 then
    print("kit test: the master in the kit scene: " .. Master())
    -- The kit is for scenes only: no script names its classes.
    local named = rawget(_G, "GameMaster") ~= nil or rawget(_G, "AdNetworkController") ~= nil
      or rawget(tresk, "Music") ~= nil or rawget(tresk, "DialogController") ~= nil
    print("kit test: scripts name the kit: " .. tostring(named) .. ", the game: " .. tostring(rawget(tresk, "HomeScene") ~= nil))
    SceneManager.LoadScene(1)
  end
  if steps == 20 then print("kit test: the master after the next load: " .. Master()) end
end)
return { open_game = "Tresk" }
]=])
app_run(status all --frames 300 --data "${SCRATCH}/data" --streaming-assets "${DATA}/streaming_assets"
  --persistent-data "${SCRATCH}/persistent")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
endif()
app_expect_printed("${all}" "kit test: the master in the kit scene: true" "kit test: the master after the next load: true"
  "kit test: scripts name the kit: false, the game: true")
app_expect_not_printed("${all}" "is not a registered class")
app_expect_no_errors("${all}")
file(REMOVE_RECURSE "${SCRATCH}")
