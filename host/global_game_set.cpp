/*
 * Derives the debug flag from the configured mode and stores a chosen mode in the player
 * preferences.
 */
#include "host/global_game_set.h"

#include "content/resource_manager.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"

void GlobalGameSet::Init() { GetPackageMode(); }

bool GlobalGameSet::GetPackageMode() {
  // An empty mode counts as debug; the initial "Release" gives false.
  isDebugMode = defaultMode.empty() || defaultMode == releasePreviewMode || defaultMode == debugMode;
  engine::Log::SetEnabled(true);
  ResourceManager::useBundleMode = true;
  return isDebugMode;
}

void GlobalGameSet::SetPackageMode(const std::string& packageMode) {
  engine::PlayerPrefs::SetString(LocalPrefs::PackageMode, packageMode);
}
