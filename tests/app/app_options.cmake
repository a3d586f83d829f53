# The command line and the data folders: each case runs the app and checks its exit status and
# what it printed.
# cmake -DAPP=<cardgames> -DDATA=<the built data folder> -DSCRATCH=<folder> -P app_options.cmake
include(${CMAKE_CURRENT_LIST_DIR}/app_run.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/empty")
# A copy of the content elsewhere: the app's own scenes and resources still come from its data folder.
file(COPY "${DATA}/streaming_assets/" DESTINATION "${SCRATCH}/content_copy")

function(expect_run name status expected unexpected)
  app_run(got all ${ARGN})
  if(NOT got EQUAL status)
    message(FATAL_ERROR "${name}: cardgames exited with '${got}', not ${status}:\n${all}")
  endif()
  foreach(text IN LISTS expected)
    string(FIND "${all}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: cardgames did not print '${text}':\n${all}")
    endif()
  endforeach()
  foreach(text IN LISTS unexpected)
    string(FIND "${all}" "${text}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name}: cardgames printed '${text}':\n${all}")
    endif()
  endforeach()
endfunction()

set(P --persistent-data "${SCRATCH}/persistent")
expect_run("streaming assets elsewhere" 0 "GameStart: scripts loaded" "[error];[exception]"
  --frames 300 ${P} --streaming-assets "${SCRATCH}/content_copy")
expect_run("data folder given" 0 "GameStart: scripts loaded" "[error];[exception]"
  --frames 300 ${P} --data "${DATA}")
expect_run("no entry scene" 1 "cannot load the entry scene" "App starting"
  --frames 10 ${P} --data "${SCRATCH}/empty" --streaming-assets "${SCRATCH}/content_copy")
expect_run("missing data folder" 2 "--data DIR" "App starting" --frames 10 --data "${SCRATCH}/none")
expect_run("bare --frames" 2 "--frames needs a value" "App starting" --frames)
expect_run("bare --streaming-assets" 2 "--streaming-assets needs a value" "App starting" --frames 10 --streaming-assets)
expect_run("bad frame count" 2 "--frames takes a whole number" "App starting" --frames 1x)
foreach(seed -1 4294967296 12x)
  expect_run("bad seed '${seed}'" 2 "--seed takes a whole number" "App starting" --frames 10 --seed "${seed}")
endforeach()
expect_run("unknown option" 2 "unknown option '--fast'" "App starting" --fast)

# A persistent-data folder the app cannot use is a usage error: nothing runs.
file(WRITE "${SCRATCH}/a_file" "not a folder")
expect_run("persistent data is a file" 2 "the persistent-data folder" "App starting"
  --frames 10 --persistent-data "${SCRATCH}/a_file")
expect_run("persistent data under a file" 2 "the persistent-data folder" "App starting"
  --frames 10 --persistent-data "${SCRATCH}/a_file/sub")

# An entry module that cannot be loaded or run: the run goes on for its frames, as on a phone,
# and ends with status 1. A broken one in the patch folder wins over the packaged one.
set(ended "App quit after 30 frames;the run ends with status 1")
file(WRITE "${SCRATCH}/syntax/patch/Lua/GameStart.lua" "return {")
expect_run("entry module with a syntax error" 1 "GameStart.lua:1:;${ended}" "GameStart: scripts loaded"
  --frames 30 --persistent-data "${SCRATCH}/syntax")
file(WRITE "${SCRATCH}/runtime/patch/Lua/GameStart.lua" "error('the entry module broke')")
expect_run("entry module that raises" 1 "the entry module broke;${ended}" "GameStart: scripts loaded"
  --frames 30 --persistent-data "${SCRATCH}/runtime")
file(COPY "${DATA}/streaming_assets/" DESTINATION "${SCRATCH}/no_entry")
file(REMOVE "${SCRATCH}/no_entry/android/Lua/GameStart.lua")
expect_run("no entry module" 1 "module 'GameStart' not found;${ended}" "GameStart: scripts loaded"
  --frames 30 ${P} --streaming-assets "${SCRATCH}/no_entry")
file(REMOVE_RECURSE "${SCRATCH}")
