# Helpers that keep every target of the project built the same way.
#
# Our libraries are shared. Classes register themselves with the type registry from static
# initialisers at the bottom of their own .cpp files, so every object file of a library must be
# present whether or not C++ code names its class (a class that only a scene file, a call by
# name or a script reaches). A shared library keeps them all, and --no-as-needed keeps the
# library itself even when nothing refers to it by symbol.

add_link_options(LINKER:--no-as-needed)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(APP_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# app_library(NAME SOURCES ... [DEPS our-libs ...] [EXTERNAL other-libs ...])
function(app_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${APP_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_EXTERNAL)
    target_link_libraries(${name} PUBLIC ${A_EXTERNAL})
  endif()
endfunction()

function(app_link target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# app_test(NAME SOURCES ... DEPS our-libs ... [EXTERNAL ...] [LABELS ...])
# One GoogleTest executable per folder, registered with ctest as one test.
function(app_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;EXTERNAL;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${APP_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  app_link(${name} ${A_DEPS})
  target_link_libraries(${name} PRIVATE app_test_support GTest::gmock ${A_EXTERNAL})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "APP_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
    LABELS "${A_LABELS}")
endfunction()

# app_benchmark(NAME SOURCES ... DEPS our-libs ...)
function(app_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  app_link(${name} ${A_DEPS})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_EXTERNAL})
endfunction()

# Adds each listed folder that has a CMakeLists.txt.
function(app_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
