# The engine's cost per component frame update against a plain loop of virtual calls.
app_benchmark(engine_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_update.cpp DEPS engine_core)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The plain loop must make real virtual calls, as the engine's calls into another library do;
  # GCC would otherwise devirtualise its one visible class speculatively.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/engine_update.cpp PROPERTIES COMPILE_OPTIONS -fno-devirtualize)
endif()
