# 10,000 transactions of 10 replaces through LocalDbMgr against the same statements by raw SQLite.
if(TARGET script_api)
  find_package(SQLite3 REQUIRED)
  app_benchmark(local_db SOURCES local_db.cpp DEPS script_api EXTERNAL SQLite::SQLite3)
endif()
