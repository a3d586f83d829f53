# A whole four-seat game of computer seats on the shipped table scene, against idle frames of the
# same scene.
if(TARGET tresk)
  app_benchmark(tresk_game SOURCES ${CMAKE_CURRENT_LIST_DIR}/tresk_game.cpp DEPS tresk engine_assets)
  target_compile_definitions(tresk_game PRIVATE TRESK_BENCH_DATA="${CMAKE_BINARY_DIR}/app/data")
  add_dependencies(tresk_game app_data app_art)
endif()
