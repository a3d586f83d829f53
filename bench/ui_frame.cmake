# The UI layer: an idle frame against one without a canvas, a layout change at two sizes, and the
# draw list against copying its quads.
app_benchmark(ui_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_frame.cpp DEPS engine_ui)
