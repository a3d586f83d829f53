# The Solitaire board: an idle frame against the same objects without game components, and a
# frame while a run of 13 cards is dragged against the idle board.
app_benchmark(solitaire_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/solitaire_frame.cpp DEPS solitaire engine_ui engine_assets)
target_compile_definitions(solitaire_frame PRIVATE SOLITAIRE_BENCH_DATA="${CMAKE_BINARY_DIR}/app/data")
add_dependencies(solitaire_frame app_art)
