#pragma once
// Decoding sound files (WAV, Ogg Vorbis and Opus, FLAC, MP3) into float samples with libsndfile.
// Shared by Resources, asset bundles and the bundle builder, so a file that one of them accepts
// the others accept too.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/assets/asset.h"

namespace engine::asset_sources {

// The samples of a sound file, or none with the reason in `error` (the caller adds the file's
// name). The format is recognised from the bytes, whatever the file's extension says.
std::shared_ptr<const AudioSamples> DecodeAudio(std::span<const std::uint8_t> data, std::string* error = nullptr);

}  // namespace engine::asset_sources
