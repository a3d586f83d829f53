/*
 * Finds asset files under a root folder by path, turns a file into its objects and frees the
 * objects that nothing uses. Load goes through Find, which asks Candidates for matching files and
 * LoadResourceFile for their objects; MakeObjects runs when the store has none for that file. The
 * AssetStore owns the results and callers get plain pointers. UnloadUnusedAssets marks what the
 * components of the loaded scenes refer to, follows sprites and atlases to what they need, and
 * destroys the rest of the store's resource files and loose assets.
 */
#include "engine/assets/resources.h"

#include "engine/assets/image.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/assets/asset.h"
#include "engine/assets/asset_sources.h"
#include "engine/assets/audio_decoder.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/asset_store.h"
#include "engine/assets/prefab.h"
#include "engine/reflect/record.h"
#include "engine/core/file_util.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

namespace fs = std::filesystem;
using asset_sources::SourceKind;

namespace {

// Built on first use, so code that runs during static initialization can already read or set it.
std::string& RootSetting() {
  static std::string root = "data/resources/";
  return root;
}

using AssetList = std::vector<std::unique_ptr<Asset>>;

const AssetList* LoadResourceFile(const std::string& rel, int depth = 0);

std::optional<Bytes> ReadBytes(const fs::path& file, std::string* error) {
  auto text = ReadWholeFile(file.string(), error);
  if (!text) return std::nullopt;
  return Bytes(text->begin(), text->end());
}

// Makes the objects of one file under the root; empty (and logged) when it cannot.
AssetList MakeObjects(const std::string& rel, int depth) {
  AssetList out;
  const fs::path file = fs::path(RootSetting()) / rel;
  const std::string name = asset_sources::AssetNameOf(rel);
  auto fail = [&](const std::string& why) {
    Log::Error("Cannot load the resource '" + rel + "' from '" + RootSetting() + "': " + why + ".");
    return AssetList();
  };
  std::string error;
  auto bytes = ReadBytes(file, &error);
  if (!bytes) return fail(error);
  switch (asset_sources::KindOfFile(rel)) {
    case SourceKind::Texture: {
      auto image = DecodeImage(*bytes, &error);  // the declared size is checked before decoding
      if (!image) return fail(error);
      // An image gives a texture and a sprite of the same name. The requested type picks one of
      // them in Find; without a type the texture comes first.
      auto texture = std::make_unique<Texture2D>(name, image->width, image->height);
      texture->SetPixels(std::move(image->rgba));
      Rect rect{0, 0, static_cast<float>(image->width), static_cast<float>(image->height)};
      // The sprite covers the whole image, with its pivot in pixels at the centre: (32, 16) for a
      // 64 by 32 image.
      auto sprite = std::make_unique<Sprite>(name, texture.get(), rect, Vector2{rect.width / 2, rect.height / 2}, Vector4{});
      out.push_back(std::move(texture));
      out.push_back(std::move(sprite));
      break;
    }
    case SourceKind::Text:
      out.push_back(std::make_unique<TextAsset>(name, std::move(*bytes)));
      break;
    case SourceKind::Audio: {
      auto samples = asset_sources::DecodeAudio(*bytes, &error);
      if (!samples) return fail(error);
      out.push_back(std::make_unique<AudioClip>(name, std::move(samples)));
      break;
    }
    case SourceKind::Prefab: {
      auto doc = SceneDocument::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                      file.string(), &error);
      if (!doc) return fail(error);
      if (doc->RootCount() != 1) return fail("a prefab has exactly one root object");
      // Made without an origin bundle, so its asset references are looked up in Resources alone.
      out.push_back(std::make_unique<Prefab>(name, std::move(doc)));
      break;
    }
    case SourceKind::Atlas: {
      auto atlas = asset_sources::ParseAtlas(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                             &error);
      if (!atlas) return fail(error);
      // The texture path is relative to the atlas's own folder. It is normalized before the check,
      // so an atlas in "ui" may name "../img/a.png", which becomes "img/a.png", while a path that
      // still begins with ".." is refused.
      std::string texture_rel = (fs::path(rel).parent_path() / atlas->texture).lexically_normal().generic_string();
      if (!asset_sources::IsSafeRelativePath(texture_rel) ||
          asset_sources::KindOfFile(texture_rel) != SourceKind::Texture) {
        return fail("its texture '" + atlas->texture + "' is not a PNG file inside the resources folder");
      }
      if (depth > 0) return fail("an atlas cannot use another atlas as its texture");
      // Loaded through the store, so the atlas shares the texture with direct loads of the image,
      // and the image file's entry owns it.
      const AssetList* texture_objects = LoadResourceFile(texture_rel, depth + 1);
      Texture2D* texture = nullptr;
      if (texture_objects) {
        for (const auto& a : *texture_objects) {
          if (auto* t = dynamic_cast<Texture2D*>(a.get())) texture = t;
        }
      }
      if (!texture) return fail("its texture '" + texture_rel + "' cannot be loaded");
      if (!asset_sources::CheckAtlasAgainstTexture(*atlas, {texture->Width(), texture->Height()}, &error)) {
        return fail(error);
      }
      std::vector<std::unique_ptr<Asset>> sprites;
      std::vector<Sprite*> raw;
      for (const auto& s : atlas->sprites) {
        Rect rect = asset_sources::FlipToBottomLeft(s.rect, texture->Height());
        // The atlas gives the pivot as a fraction of the sprite, and it is scaled to pixels here:
        // 0.5 of a width of 40 gives 20.
        auto sprite = std::make_unique<Sprite>(s.name, texture, rect,
                                               Vector2{s.pivot.x * rect.width, s.pivot.y * rect.height}, s.border);
        raw.push_back(sprite.get());
        sprites.push_back(std::move(sprite));
      }
      // The atlas goes in first. Its raw sprite pointers stay valid, because moving the
      // unique_ptrs below does not move the sprites.
      out.push_back(std::make_unique<SpriteAtlas>(name, texture, std::move(raw)));
      for (auto& s : sprites) out.push_back(std::move(s));
      break;
    }
    case SourceKind::Data: {
      auto made = MakeDataAsset(name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                &error);
      if (!made) return fail(error);
      out.push_back(std::move(made));
      break;
    }
    case SourceKind::Ignored:
    case SourceKind::Unknown:
      return fail("not an asset file (" + asset_sources::SupportedExtensions() + ")");
  }
  return out;
}

const AssetList* LoadResourceFile(const std::string& rel, int depth) {
  auto& files = detail::AssetStore::Get().ResourceFiles();
  // Keyed by the full path, so that a change of root never gives the old folder's objects.
  const std::string key = (fs::path(RootSetting()) / rel).lexically_normal().generic_string();
  // An entry whose list has been emptied counts as not loaded, and the file is read again.
  if (auto it = files.find(key); it != files.end() && !it->second.empty()) return &it->second;
  // The objects are made before files[key] is touched, so a failure leaves no empty entry.
  AssetList made = MakeObjects(rel, depth);
  if (made.empty()) return nullptr;
  auto& slot = files[key];
  for (auto& a : made) slot.push_back(std::move(a));
  return &slot;
}

// The files under the root that a resource path names, in file-name order.
std::vector<std::string> Candidates(std::string_view path) {
  std::vector<std::string> out;
  if (!asset_sources::IsSafeRelativePath(path)) return out;
  fs::path rel(std::string{path});
  fs::path dir = fs::path(RootSetting()) / rel.parent_path();
  std::string base = rel.filename().string();
  // The error_code overloads make an unreadable folder end the search instead of throwing.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    fs::path f = it->path().filename();
    SourceKind kind = asset_sources::KindOfFile(f);
    if (kind == SourceKind::Ignored || kind == SourceKind::Unknown) continue;
    // "card.png" matches by file name and "card" by asset name; the second form can match several
    // files.
    if (f.string() == base || asset_sources::AssetNameOf(f) == base) {
      out.push_back((rel.parent_path() / f).generic_string());
    }
  }
  // Directory iteration has no fixed order; sorting makes the same file win each time.
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the first object that fits, file by file. The types are known only after loading, so
// files tried before the match stay in the store.
Asset* Find(std::string_view path, const TypeInfo* type) {
  for (const std::string& rel : Candidates(path)) {
    const AssetList* objects = LoadResourceFile(rel);
    if (!objects) continue;
    const std::string name = asset_sources::AssetNameOf(rel);
    // In a file of several objects the name must match too, so an atlas's path gives the atlas and
    // passes over sprites with names of their own.
    for (const auto& a : *objects) {
      // A file of one object gives it whatever it has been renamed to since.
      if (a->Name() != name && objects->size() > 1) continue;
      const TypeInfo* t = a->GetTypeInfo();
      if (!type || (t && t->IsA(*type))) return a.get();
    }
  }
  return nullptr;
}

// `out` is both the result and the list of visited objects, which ends cycles between records.
void CollectObjects(const Value& v, std::set<const Object*>& out) {
  switch (v.GetKind()) {
    case Value::Kind::Object:
      if (Object* o = v.AsObject(); o && out.insert(o).second) {
        // A record's fields may refer to assets too (each record is looked into once).
        if (auto* record = dynamic_cast<Record*>(o)) CollectObjects(RecordToValue(*record), out);
      }
      break;
    case Value::Kind::List:
      for (const auto& e : v.AsList()) CollectObjects(e, out);
      break;
    case Value::Kind::Record:
      for (const auto& [k, e] : v.AsRecord()) CollectObjects(e, out);
      break;
    default:
      break;
  }
}

}  // namespace

Asset* Resources::Load(std::string_view path, const TypeInfo& type) { return Find(path, &type); }

Asset* Resources::Load(std::string_view path) { return Find(path, nullptr); }

void Resources::UnloadAsset(Asset* asset) {
  if (asset) detail::AssetStore::Get().DestroyAsset(asset);
}

void Resources::UnloadUnusedAssets() {
  detail::AssetStore& store = detail::AssetStore::Get();
  std::set<const Object*> used;
  // What the registered fields of every component of the loaded scenes refer to.
  std::set<Scene*> scenes;
  if (Scene* active = SceneManager::GetActiveScene()) scenes.insert(active);
  SceneManager::VisitLoadedObjects([&](GameObject* go) {
    if (Scene* s = go->GetScene()) scenes.insert(s);
    return true;
  });
  for (Scene* scene : scenes) {
    for (GameObject* root : scene->RootGameObjects()) {
      root->VisitSubtree(true, [&](GameObject* go) {
        for (const auto& c : go->Components()) {
          const TypeInfo* type = c->IsAlive() ? c->GetTypeInfo() : nullptr;
          if (!type) continue;
          for (const PropertyInfo* f : type->AllFields()) {
            if (!f->get && !f->save) continue;
            try {
              CollectObjects(f->Stored(c.get()), used);  // a persistent event: its listeners' objects
            } catch (...) {
              // A field that cannot be read refers to nothing we can see.
            }
          }
        }
        return true;
      });
    }
  }
  // What the assets that stay refer to.
  std::vector<const Object*> work(used.begin(), used.end());
  // Marks an object and queues it once, so the loop below ends even when assets refer to each
  // other.
  auto keep = [&](const Object* o) {
    if (o && used.insert(o).second) work.push_back(o);
  };
  while (!work.empty()) {
    const Object* o = work.back();
    work.pop_back();
    // The link goes one way: a used sprite keeps its texture, but a used texture does not keep its
    // sprites.
    if (auto* s = dynamic_cast<const Sprite*>(o)) keep(s->GetTexture());
    if (auto* a = dynamic_cast<const SpriteAtlas*>(o)) {
      keep(a->GetTexture());
      for (Sprite* s : a->GetSprites()) keep(s);
    }
  }
  // The unused assets are moved aside and their empty slots erased before any is destroyed, so the
  // list holds no null entries while destructors run.
  auto sweep = [&](AssetList& list) {
    AssetList doomed;
    for (auto& a : list) {
      if (!used.count(a.get())) doomed.push_back(std::move(a));
    }
    std::erase_if(list, [](const auto& a) { return !a; });
    doomed.clear();
  };
  for (auto it = store.ResourceFiles().begin(); it != store.ResourceFiles().end();) {
    sweep(it->second);
    it = it->second.empty() ? store.ResourceFiles().erase(it) : std::next(it);
  }
  sweep(store.Loose());
}

// Objects loaded from the former root stay in the store under their own full paths.
void Resources::SetRoot(std::string folder) { RootSetting() = std::move(folder); }

std::string Resources::Root() { return RootSetting(); }

namespace {
// Turns a missing class from a script into an exception before the reference is formed.
const TypeInfo& NeedType(const TypeInfo* type) {
  if (!type) throw ValueError("a type is needed (pass a class)");
  return *type;
}
}  // namespace

ENGINE_REGISTER_CLASS(Resources, "Resources") {
  c.StaticMethod("Load", [](std::string path) { return Resources::Load(path); });
  c.StaticMethod("Load", [](std::string path, const TypeInfo* type) { return Resources::Load(path, NeedType(type)); });
  c.StaticMethod("UnloadAsset", [](Asset* asset) { Resources::UnloadAsset(asset); });
  c.StaticMethod("UnloadUnusedAssets", [] { Resources::UnloadUnusedAssets(); });
}

}  // namespace engine
