# Mixing 16 playing sources of 44.1 kHz stereo: the share of the audio's duration it costs.
app_benchmark(audio_mix SOURCES ${CMAKE_CURRENT_LIST_DIR}/audio_mix.cpp DEPS engine_audio)
