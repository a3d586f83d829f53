# The sample's host screen as shipped, driven by a patch copy of the sample's settings: it shows
# the screen, opens Solitaire, sees the game leave (the board's own way back: "Corvane" to scale 1,
# "Solitaire" to 0) and shows the screen again, opens Tresk (its home scene is loaded), goes back
# to scene 1 as Tresk does and shows the screen again, with nothing logged as an error. The host
# music starts through the audio service when the screen first shows (once: later showings leave
# it playing), on the host's own source; with the music switched off it is stopped instead. A
# damaged HostScreen.prefab is reported once for each main scene.
# cmake -DAPP=<cardgames> -DDATA=<the built data folder> -DPERSISTENT=<folder> -P host_screen_app.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
# host_run(<output var> <frames> <settings>): a run with a patch copy of the sample's settings
# (`settings`, after the lines that say the audio service's music calls in the log, as the scripts
# make them); it must end with status 0.
function(host_run output_var frames settings)
  file(REMOVE_RECURSE "${PERSISTENT}")
  file(MAKE_DIRECTORY "${PERSISTENT}/patch/Lua/sample")
  file(WRITE "${PERSISTENT}/patch/Lua/sample/settings.lua" [=[
local play, stop = LuaAudioPlayer.PlayMusic, LuaAudioPlayer.StopMusic
LuaAudioPlayer.PlayMusic = function(key) print("host test: PlayMusic " .. key); play(key) end
LuaAudioPlayer.StopMusic = function() print("host test: StopMusic"); stop() end
]=] "${settings}")
  app_run(status all --frames ${frames} --persistent-data "${PERSISTENT}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
  endif()
  set(${output_var} "${all}" PARENT_SCOPE)
endfunction()

# Fails unless the music calls the run's log says are `expected`.
function(expect_music_calls output expected)
  string(REGEX MATCHALL "host test: [PS][a-z]+Music[^\n]*" music "${output}")
  if(NOT music STREQUAL expected)
    message(FATAL_ERROR "the host screen's music calls were '${music}', not '${expected}':\n${output}")
  endif()
endfunction()

host_run(all 700 [=[
local steps = 0
TimerManager.Instance:StartLoopableTimer(0.1, function()
  steps = steps + 1
  local host = require("sample.host_screen")
  if steps == 5 then
    local source = GameObject.Find("HostMusic"):GetComponent(AudioSource)
    print("host test: the host's source plays " .. tostring(source ~= nil and source.isPlaying and source.clip.name))
  end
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
string(REGEX MATCHALL "HostScreen: [^\n]*" seen "${all}")
set(expected "HostScreen: shown;HostScreen: Solitaire opened, a game is dealt;HostScreen: shown;HostScreen: Tresk opened;HostScreen: shown")
if(NOT seen STREQUAL expected)
  message(FATAL_ERROR "the host screen's lines were '${seen}', not '${expected}':\n${all}")
endif()
string(FIND "${all}" "host test: HomeScene has ThirdCanvas: false" at)
if(at EQUAL -1)
  message(FATAL_ERROR "Tresk's home scene was not loaded:\n${all}")
endif()
expect_music_calls("${all}" "host test: PlayMusic Assets/ResourcesAb/Music/music_bgm.mp3")
string(FIND "${all}" "host test: the host's source plays music_bgm" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the host music does not play on the host's source:\n${all}")
endif()
app_expect_no_errors("${all}")

# The music switched off: the first showing stops the music and plays none (and the audio
# service's source is still the host's own: Solitaire's canvas is not kept across loads).
host_run(all 30 [=[
LuaAudioPlayer.SetMusicEnable(false)
return { open_game = "host" }
]=])
expect_music_calls("${all}" "host test: StopMusic")
string(FIND "${all}" "DontDestroyOnLoad works on root objects" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the music's source is not a root of its own:\n${all}")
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
