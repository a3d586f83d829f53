#pragma once
// Scene and prefab files: our own JSON format (docs/formats.md, "Scene and prefab files").
//
// A document lists root objects with their children, components and field values. Field values
// are read through the type registry (fields registered with c.Field); references name objects
// and components of the same file by id, and assets by path. Building a document creates every
// object, component and field inside one engine::CreationBatch, so all of it exists before the
// first Awake.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundle;
class GameObject;
class Transform;

class SceneDocument {
 public:
  struct Impl;
  explicit SceneDocument(std::unique_ptr<Impl> impl);
  ~SceneDocument();

  // Parses a document; none and the reason in `error` when the text is not a valid document.
  // `source` names the document in log lines (a file path or a bundle member).
  static std::shared_ptr<const SceneDocument> Parse(std::string_view text, std::string source,
                                                    std::string* error = nullptr);
  static std::shared_ptr<const SceneDocument> ReadFile(const std::string& path, std::string* error = nullptr);

  const std::string& Source() const;
  std::size_t RootCount() const;
  const std::string& RootName(std::size_t index) const;

  // Builds the document's objects into the active scene: the roots go under `parent` (none: scene
  // roots), keeping their local position, rotation and scale. Asset references are looked up in
  // `origin` first when given (the bundle a prefab came from), then through Resources. Problems
  // with single components or fields are logged and skipped. Needs a running engine.
  std::vector<GameObject*> Build(Transform* parent = nullptr, AssetBundle* origin = nullptr) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Reads a scene file and builds it into the active scene; errors are logged.
void LoadSceneFile(const std::string& path);

// Installs LoadSceneFile as the running engine's scene-file loader, so that build-list entries
// with a file path load. Call once after making the engine.
void InstallSceneFileLoader();

}  // namespace engine
