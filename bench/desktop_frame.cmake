# The desktop window's frame against the same frame headless (run it under Xvfb: DISPLAY set).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
app_benchmark(desktop_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_frame.cpp
  DEPS engine_backend engine_ui EXTERNAL PkgConfig::SDL2)
