# Shared by the app's test scripts (cmake -P): running cardgames and reading what it printed.

# app_run(<status var> <output var> <args>...): runs the app with the arguments; the output is
# its standard output and error together.
function(app_run status_var output_var)
  execute_process(
    COMMAND "${APP}" ${ARGN}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT 240)
  set(${status_var} "${status}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# Fails when the output holds a log line at the error or exception level.
function(app_expect_no_errors output)
  foreach(unexpected "[error]" "[exception]")
    string(FIND "${output}" "${unexpected}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "cardgames logged a line '${unexpected} ...':\n${output}")
    endif()
  endforeach()
endfunction()

# Fails unless the output holds each of the texts.
function(app_expect_printed output)
  foreach(text IN LISTS ARGN)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "cardgames did not print '${text}':\n${output}")
    endif()
  endforeach()
endfunction()

# Fails when the output holds one of the texts.
function(app_expect_not_printed output)
  foreach(text IN LISTS ARGN)
    string(FIND "${output}" "${text}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "cardgames printed '${text}':\n${output}")
    endif()
  endforeach()
endfunction()
