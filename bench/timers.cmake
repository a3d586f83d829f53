app_benchmark(timers SOURCES timers.cpp DEPS foundation engine_core)
