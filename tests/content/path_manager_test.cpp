/*
 * Checks how bundle and Lua names become full paths. In bundle mode a file in the patch folder
 * wins over the packaged one, and in editor mode the folders are fixed. The remaining tests cover
 * state that a new engine resets, the empty name, and names that would leave their folder.
 */
#include "content/path_manager.h"

#include <fstream>

#include "content/resource_manager.h"
#include "engine/core/application.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using engine::Application;
using engine::RuntimePlatform;

// The parent folders come first because an output stream does not create them.
void Touch(const std::filesystem::path& p) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

class PathManagerTest : public ContentTest {};

TEST_F(PathManagerTest, SearchListPrefersThePatchFolderAndEndsInThePlatformFolder) {
  struct Case {
    RuntimePlatform platform;
    const char* folder;
  };
  for (Case c : {Case{RuntimePlatform::Android, "/android/"}, Case{RuntimePlatform::LinuxPlayer, "/android/"},
                 Case{RuntimePlatform::WindowsPlayer, "/pc/"}, Case{RuntimePlatform::IPhonePlayer, "/ios/"}}) {
    // The search list belongs to one engine run, so each case needs a restart before its platform
    // is set. The patch folder is shared by all platforms and still holds the previous case's
    // files, so it is removed too.
    Restart();
    std::filesystem::remove_all(dir_.Path() / "persistent" / "patch");
    Application::SetPlatform(c.platform);
    const std::string packaged = Application::StreamingAssetsPath() + c.folder;
    const std::string patch = Application::PersistentDataPath() + "/patch/";

    // Absent from the patch folder: the packaged path, unchecked.
    EXPECT_EQ(PathManager::GetBundlePath("manifest.txt"), packaged + "manifest.txt") << c.folder;
    ASSERT_EQ(PathManager::ResSearchPathList(), (std::vector<std::string>{patch, packaged}));
    // Present there: the patch wins.
    Touch(patch + "manifest.txt");
    // The file appeared after the first lookup, so this also shows that presence is tested on each
    // call and not remembered with the list.
    EXPECT_EQ(PathManager::GetBundlePath("manifest.txt"), patch + "manifest.txt");
    // Lua files sit under "Lua" in either entry.
    EXPECT_EQ(PathManager::GetLuaFilePath("ui/main.lua"), packaged + "Lua/ui/main.lua");
    Touch(patch + "Lua/ui/main.lua");
    EXPECT_EQ(PathManager::GetLuaFilePath("ui/main.lua"), patch + "Lua/ui/main.lua");
    // The platform's file name does not follow the platform.
    EXPECT_EQ(PathManager::GetPlatformFileName(), "android");
  }
}

TEST_F(PathManagerTest, EditorModeUsesFixedFoldersAndNeverBuildsTheSearchList) {
  ResourceManager::useBundleMode = false;
  Application::SetDataPath((dir_.Path() / "data").string());
  EXPECT_EQ(PathManager::GetLuaFilePath("GameStart.lua"), (dir_.Path() / "data").string() + "/Lua/GameStart.lua");
  EXPECT_EQ(PathManager::GetBundlePath("a.ab"), Application::StreamingAssetsPath() + "/android/a.ab");
  // Changing this root moves bundle paths only, and "/android/" is still added after it.
  PathManager::fileListSrcPath() = "/srv/bundles";
  EXPECT_EQ(PathManager::GetBundlePath("a.ab"), "/srv/bundles/android/a.ab");
  EXPECT_EQ(PathManager::GetBundleEditorPath("b.ab"), "/srv/bundles/android/b.ab");
  EXPECT_FALSE(PathManager::ResSearchFinished());
  EXPECT_TRUE(PathManager::ResSearchPathList().empty());
}

TEST_F(PathManagerTest, RunStateStartsAgainWithEachEngine) {
  // Both the changed root and the lookup leave state behind, which the restart has to clear.
  PathManager::fileListSrcPath() = "/elsewhere";
  PathManager::GetBundlePath("x");
  Restart();
  EXPECT_EQ(PathManager::fileListSrcPath(), Application::StreamingAssetsPath());
  EXPECT_FALSE(PathManager::ResSearchFinished());
}

TEST_F(PathManagerTest, AnEmptyNameInBundleModeRaises) {
  // The exception is caught by hand because its exact message is checked as well as its type.
  try {
    PathManager::GetBundlePath("");
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "args is error! filename is ");
  }
}

TEST_F(PathManagerTest, NamesThatLeaveTheirFolderAreNotFound) {
  // This file really exists one level above the patch folder, where "../secret.txt" would lead. An
  // empty result therefore comes from the refusal and not from a missing file.
  Touch(dir_.Path() / "persistent" / "secret.txt");
  for (const char* name : {"../secret.txt", "a/../../secret.txt", "..\\secret.txt", "/etc/passwd", "\\etc\\passwd",
                           "C:/Windows/win.ini"}) {
    for (bool bundleMode : {true, false}) {
      ResourceManager::useBundleMode = bundleMode;
      // Clearing the log for each name and mode keeps an earlier refusal from satisfying the check
      // below.
      log_.Clear();
      EXPECT_EQ(PathManager::GetBundlePath(name), "") << name;
      EXPECT_EQ(PathManager::GetLuaFilePath(name), "") << name;
      EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "is refused")) << name;
    }
  }
  ResourceManager::useBundleMode = true;
  // Climbing inside the name is fine while it stays in the folder.
  EXPECT_EQ(PathManager::GetBundlePath("a/../b.ab"), Application::StreamingAssetsPath() + "/android/a/../b.ab");
  // A Lua name may not climb out of "Lua" either.
  EXPECT_EQ(PathManager::GetLuaFilePath("../manifest.txt"), "");
}

}  // namespace
