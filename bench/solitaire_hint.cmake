# The Solitaire move search (hints and the no-moves check) against an idle frame of the same board.
app_benchmark(solitaire_hint SOURCES ${CMAKE_CURRENT_LIST_DIR}/solitaire_hint.cpp DEPS solitaire engine_ui engine_assets)
target_compile_definitions(solitaire_hint PRIVATE SOLITAIRE_BENCH_DATA="${CMAKE_BINARY_DIR}/app/data")
add_dependencies(solitaire_hint app_art)
