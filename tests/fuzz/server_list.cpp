// The server list (serverList.json, packaged or pulled) and the version texts it carries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/game_version.h"
#include "host/server_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto config = ServerConfig::Parse(ServerManager::NormaliseLineEnds(text), &error);
  if (config) {
    ServerManager::Inst().localServerConfig = config;
    ServerManager::Inst().GetSvnId();
    ServerManager::Inst().localServerConfig = nullptr;
  }
  std::shared_ptr<GameVersion> version;
  try {
    GameVersion::ParseVersion(text, version);
  } catch (const VersionFormatError&) {
    // documented: a text that is not a version
  }
  return 0;
}
