# Runs the app for 300 frames with a fresh persistent-data folder and checks what it printed.
# cmake -DAPP=<cardgames> -DPERSISTENT=<folder> -P run_app.cmake
file(REMOVE_RECURSE "${PERSISTENT}")
file(MAKE_DIRECTORY "${PERSISTENT}")
execute_process(
  COMMAND "${APP}" --frames 300 --persistent-data "${PERSISTENT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 240)
set(all "${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cardgames exited with '${status}':\n${all}")
endif()
foreach(expected "GameStart: scripts loaded" "GameStart: timer finished")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "cardgames did not print '${expected}':\n${all}")
  endif()
endforeach()
foreach(unexpected "[error]" "[exception]")
  string(FIND "${all}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "cardgames logged a line '${unexpected} ...':\n${all}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PERSISTENT}")
