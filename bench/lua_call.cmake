# A script calling a bound static method against the same script calling a raw C function.
if(TARGET engine_lua)
  app_benchmark(lua_call SOURCES lua_call.cpp DEPS engine_lua EXTERNAL PkgConfig::LUA)
endif()
