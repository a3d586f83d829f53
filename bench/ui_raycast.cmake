# The event system: a pointer raycast against a flat loop of rectangle tests, and an idle pointer
# frame against a frame without an event system.
app_benchmark(ui_raycast SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_raycast.cpp DEPS engine_ui)
