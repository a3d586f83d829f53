#pragma once
// Scenes: the build list, single-mode loads that take effect at the end of the current frame,
// objects kept across loads, and the scene-loaded event.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/callback.h"

namespace engine {

class GameObject;

class Scene {
 public:
  Scene(std::string name, int build_index) : name_(std::move(name)), build_index_(build_index) {}
  const std::string& Name() const { return name_; }
  int BuildIndex() const { return build_index_; }  // -1 for the scene of kept objects
  bool IsLoaded() const { return loaded_; }
  const std::vector<GameObject*>& RootGameObjects() const { return roots_; }

 private:
  friend class Engine;
  friend class GameObject;
  friend class Transform;
  friend class SceneManager;
  std::string name_;
  int build_index_;
  bool loaded_ = true;
  std::vector<GameObject*> roots_;
};

// One entry of the build list. A scene is made either by `populate` (code) or from the scene
// file at `path` by the installed scene-file loader.
struct SceneBuildEntry {
  std::string name;
  std::string path;
  std::function<void()> populate;
};

class SceneManager {
 public:
  static void SetBuildList(std::vector<SceneBuildEntry> entries);
  static int SceneCountInBuildSettings();
  // Requests a single-mode load: at the end of the current frame every object not kept across
  // loads is destroyed and the scene is made. An unknown index or name logs an error.
  static void LoadScene(int build_index);
  static void LoadScene(std::string_view name);
  // Loads at once (for start-up, before the first frame, and for tests); called inside a frame it
  // is the same as LoadScene, since objects are never freed under a running phase.
  static void LoadSceneNow(int build_index);
  static Scene* GetActiveScene();
  // Fires after the new scene's objects had their Awake and OnEnable calls, before Start.
  static Event<Scene*>& SceneLoaded();
  // Builds the objects of a scene file into the active scene (installed by the asset layer).
  static void SetSceneFileLoader(std::function<void(const std::string& path)> loader);

  // Visits every object of the loaded scenes (the active one, then the kept objects), roots in
  // order, depth first, skipping inactive ones; `visit` returns false to stop.
  template <class F>
  static void VisitLoadedObjects(F&& visit) {
    std::function<bool(GameObject*)> f = std::forward<F>(visit);
    VisitLoadedObjectsImpl(f);
  }

 private:
  static void VisitLoadedObjectsImpl(const std::function<bool(GameObject*)>& visit);
};

}  // namespace engine
