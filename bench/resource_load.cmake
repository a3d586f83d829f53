# Loading every asset of a 500-asset bundle through ResourceManager, against reading the same
# entries straight from the zip with libzip.
if(TARGET content AND TARGET bundle_builder_lib)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(RESOURCE_LOAD_LIBZIP REQUIRED IMPORTED_TARGET libzip)
  app_benchmark(resource_load
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/resource_load.cpp
    DEPS content bundle_builder_lib
    EXTERNAL PkgConfig::RESOURCE_LOAD_LIBZIP)
endif()
