app_benchmark(animator SOURCES animator.cpp DEPS engine_anim engine_core)
