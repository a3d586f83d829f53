#include "engine/audio/audio_listener.h"

ENGINE_REGISTER_CLASS(engine::AudioListener, "AudioListener") { c.Base<engine::Component>().Factory(); }
