/*
 * Packs a folder of sources into one zip archive: an index.json that lists typed objects, and the
 * source files those objects need under "files/". The files are listed and sorted, the images that
 * atlases cut up are noted, then each file is checked and its objects and archive members are
 * gathered in memory. The archive is written only after that. Objects refer to each other by
 * position in the objects array, so none may be removed or moved once added. The first failure
 * stops the run and leaves its reason in the caller's error string.
 */
#include "tools/bundle_builder/bundle_builder.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unistd.h>

#include "engine/assets/asset_sources.h"
#include "engine/assets/audio_decoder.h"
#include "engine/assets/data_asset.h"
#include "engine/assets/scene_file.h"
#include "engine/core/file_util.h"

namespace tools {

namespace fs = std::filesystem;
namespace src = engine::asset_sources;
using Json = nlohmann::ordered_json;

namespace {

struct SourceFile {
  std::string rel;  // relative to the source folder, with "/"
  fs::path path;
  src::SourceKind kind;
};

// One file to copy into the archive. Only its path is kept here; the content is read while the
// archive is being closed, so the file has to stay in place until then.
struct Member {
  std::string name;  // inside the archive
  fs::path file;
  bool compress;
};

// Holds the state of a single build. Run never clears what it gathers, so a second bundle needs a
// new Builder.
class Builder {
 public:
  Builder(fs::path source, std::string* error) : source_(std::move(source)), error_(error) {}

  bool Run(const fs::path& out_file);

 private:
  // Returns false so that a caller can report and leave in one statement. The error pointer may be
  // null, and then the text is dropped.
  bool Fail(const std::string& text) {
    if (error_) *error_ = text;
    return false;
  }
  bool Collect();
  bool AddAtlas(const SourceFile& f);
  bool AddTexture(const SourceFile& f, bool with_sprite);
  bool AddFile(const SourceFile& f);
  int AddObject(Json object);
  bool Write(const fs::path& out_file);

  // Sets the error itself, so on an empty result the caller just returns false and keeps this
  // reason.
  std::optional<std::string> ReadText(const SourceFile& f) {
    std::string why;
    auto text = engine::ReadWholeFile(f.path.string(), &why);
    if (!text) Fail(f.rel + ": cannot be read: " + why);
    return text;
  }

  fs::path source_;
  std::string* error_;
  std::vector<SourceFile> files_;
  // The pointers lead into files_, which must not grow or be reordered once this map is filled.
  std::map<std::string, const SourceFile*> by_rel_;
  std::set<std::string> atlas_textures_;     // rel paths of images that atlases use
  // Lets several atlases share one image: the second finds the texture here instead of adding it
  // again.
  std::map<std::string, int> texture_index_;  // rel path of an image to its object index
  Json objects_ = Json::array();
  // A name is unique per type, not overall, which is what lets a texture and its sprite carry the
  // same name.
  std::set<std::pair<std::string, std::string>> names_;  // (name, type)
  std::vector<Member> members_;
};

bool Builder::Collect() {
  std::error_code ec;
  if (!fs::is_directory(source_, ec)) return Fail("'" + source_.string() + "' is not a folder");
  fs::recursive_directory_iterator it(source_, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.filename().string().starts_with(".")) {
      // Skipping the entry alone is not enough: without this call the iterator would still go down
      // into a hidden folder and collect its files.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(ec)) continue;
    std::string rel = p.lexically_relative(source_).generic_string();
    src::SourceKind kind = src::KindOfFile(p);
    // A file of unknown kind stops the build instead of being dropped silently. A file of kind
    // Ignored is collected, and Run then adds nothing for it.
    if (kind == src::SourceKind::Unknown) {
      return Fail(rel + ": not a bundle source file; the builder takes " + src::SupportedExtensions());
    }
    files_.push_back({rel, p, kind});
  }
  // An error ends the loop early, so it has to be tested here; otherwise a listing that broke off
  // would pass as a smaller folder.
  if (ec) return Fail("cannot list '" + source_.string() + "': " + ec.message());
  // The order of a directory listing is not specified. Sorting gives the same object indexes for
  // the same files on each build.
  std::sort(files_.begin(), files_.end(), [](const auto& a, const auto& b) { return a.rel < b.rel; });
  // Only now may addresses be taken, since the sort moves the elements.
  for (const auto& f : files_) by_rel_[f.rel] = &f;
  return true;
}

// The returned index is what other objects store in their "refs".
int Builder::AddObject(Json object) {
  objects_.push_back(std::move(object));
  return static_cast<int>(objects_.size()) - 1;
}

// Adds the image as a Texture2D and, if asked, a Sprite that covers all of it with the pivot in
// the middle. An image added before is left alone, with_sprite included; this causes no conflict
// because Run asks for a sprite only for images outside atlases.
bool Builder::AddTexture(const SourceFile& f, bool with_sprite) {
  if (texture_index_.count(f.rel)) return true;
  std::string why;
  auto text = engine::ReadWholeFile(f.path.string(), &why);
  if (!text) return Fail(f.rel + ": cannot be read: " + why);
  auto size = src::PngSize(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), &why);
  if (!size) return Fail(f.rel + ": " + why);
  std::string name = src::AssetNameOf(f.path);
  std::string member = "files/" + f.rel;
  // Stored without compression, as PNG data is already deflated.
  members_.push_back({member, f.path, false});
  Json tex = {{"name", name}, {"source", f.path.filename().string()}, {"type", "Texture2D"},
              {"files", {member}}, {"width", size->width}, {"height", size->height}};
  if (!names_.insert({name, "Texture2D"}).second) return Fail(f.rel + ": a second Texture2D named '" + name + "'");
  int index = AddObject(std::move(tex));
  texture_index_[f.rel] = index;
  if (with_sprite) {
    if (!names_.insert({name, "Sprite"}).second) return Fail(f.rel + ": a second Sprite named '" + name + "'");
    AddObject({{"name", name},
               {"source", f.path.filename().string()},
               {"type", "Sprite"},
               {"refs", {index}},
               {"rect", {0, 0, size->width, size->height}},
               {"pivot", {0.5, 0.5}},
               {"border", {0, 0, 0, 0}}});
  }
  return true;
}

// The atlas object is added before its texture and sprites, so its "refs" can be filled in only at
// the end, when their indexes are known.
bool Builder::AddAtlas(const SourceFile& f) {
  auto text = ReadText(f);
  if (!text) return false;
  std::string why;
  auto atlas = src::ParseAtlas(*text, &why);
  if (!atlas) return Fail(f.rel + ": " + why);
  // The texture path is relative to the atlas's own folder: an atlas in "ui" that names
  // "../img/b.png" gives "img/b.png". Run builds its atlas_textures_ keys the same way, and the
  // two must stay alike.
  std::string texture_rel = (fs::path(f.rel).parent_path() / atlas->texture).lexically_normal().generic_string();
  auto tex_it = by_rel_.find(texture_rel);
  // Looking the path up among the collected files means that an image outside the folder, or in a
  // hidden one, cannot be used.
  if (!src::IsSafeRelativePath(texture_rel) || tex_it == by_rel_.end() ||
      tex_it->second->kind != src::SourceKind::Texture) {
    return Fail(f.rel + ": its texture '" + atlas->texture + "' is not a PNG file of the source folder");
  }
  std::string name = src::AssetNameOf(f.path);
  if (!names_.insert({name, "SpriteAtlas"}).second) return Fail(f.rel + ": a second SpriteAtlas named '" + name + "'");
  int atlas_index = AddObject({{"name", name}, {"source", f.path.filename().string()}, {"type", "SpriteAtlas"}});
  if (!AddTexture(*tex_it->second, false)) return false;
  // Read from the map because the texture may come from an earlier atlas, in which case AddTexture
  // returned without adding an object.
  int texture = texture_index_[texture_rel];
  int width = objects_[texture]["width"].get<int>(), height = objects_[texture]["height"].get<int>();
  if (!src::CheckAtlasAgainstTexture(*atlas, {width, height}, &why)) return Fail(f.rel + ": " + why);
  // The texture comes first, then the sprites in atlas order. With the atlas at 4, a new texture
  // at 5 and two sprites, the list is 5, 6, 7.
  Json refs = Json::array({texture});
  for (const auto& s : atlas->sprites) {
    // Sprite names must differ across the whole bundle, whole-image sprites included, not just
    // within one atlas.
    if (!names_.insert({s.name, "Sprite"}).second) {
      return Fail(f.rel + ": a second Sprite named '" + s.name + "' in the bundle");
    }
    refs.push_back(AddObject({{"name", s.name},
                              {"type", "Sprite"},
                              {"refs", {texture}},
                              {"rect", {s.rect.x, s.rect.y, s.rect.width, s.rect.height}},
                              {"pivot", {s.pivot.x, s.pivot.y}},
                              {"border", {s.border.x, s.border.y, s.border.z, s.border.w}}}));
  }
  // Reached by index, since a reference taken before the sprites were added could dangle once the
  // array grew.
  objects_[atlas_index]["refs"] = std::move(refs);
  return true;
}

// Parses the file to reject a bad one early, but archives the original bytes. From the parse only
// the object type and the sound length reach the index.
bool Builder::AddFile(const SourceFile& f) {
  std::string name = src::AssetNameOf(f.path);
  std::string member = "files/" + f.rel;
  Json object = {{"name", name}, {"source", f.path.filename().string()}};
  std::string type;
  bool compress = true;
  switch (f.kind) {
    case src::SourceKind::Text:
      type = "TextAsset";
      break;
    case src::SourceKind::Prefab: {
      auto text = ReadText(f);
      if (!text) return false;
      std::string why;
      auto doc = engine::SceneDocument::Parse(*text, f.rel, &why);
      if (!doc) return Fail(f.rel + ": " + why);
      if (doc->RootCount() != 1) return Fail(f.rel + ": a prefab has exactly one root object");
      type = "Prefab";
      break;
    }
    case src::SourceKind::Audio: {
      auto text = ReadText(f);
      if (!text) return false;
      std::string why;
      auto samples =
          src::DecodeAudio(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), &why);
      if (!samples) return Fail(f.rel + ": cannot decode the sound: " + why);
      type = "AudioClip";
      // The length is in seconds: 44100 frames at 22050 per second give 2.0. The cast keeps the
      // division from dropping the fraction.
      object["length"] = static_cast<double>(samples->Frames()) / samples->frequency;
      compress = f.path.extension() == ".wav";  // the other formats are compressed already
      break;
    }
    case src::SourceKind::Data: {
      auto text = ReadText(f);
      if (!text) return false;
      std::string why;
      auto kind = engine::DataAssetType(*text, &why);
      if (!kind) return Fail(f.rel + ": " + why);
      // The type is read from the content, so the duplicate check below works on what the file
      // declares.
      type = *kind;
      break;
    }
    default:
      return Fail(f.rel + ": unexpected kind");
  }
  if (!names_.insert({name, type}).second) return Fail(f.rel + ": a second " + type + " named '" + name + "'");
  object["type"] = type;
  object["files"] = {member};
  members_.push_back({member, f.path, compress});
  AddObject(std::move(object));
  return true;
}

// Writes to a temporary file and renames it at the end, so an earlier bundle of that name stays
// whole until the new one is complete.
bool Builder::Write(const fs::path& out_file) {
  std::error_code ec;
  if (out_file.has_parent_path()) fs::create_directories(out_file.parent_path(), ec);
  fs::path tmp = out_file;
  // The process id keeps two builds with the same target apart. Staying in the target's folder
  // keeps the rename within one file system.
  tmp += ".tmp" + std::to_string(::getpid());
  fs::remove(tmp, ec);
  int zerr = 0;
  zip_t* zip = zip_open(tmp.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
  if (!zip) {
    zip_error_t e;
    zip_error_init_with_code(&e, zerr);
    std::string why = zip_error_strerror(&e);
    zip_error_fini(&e);
    return Fail("cannot create '" + tmp.string() + "': " + why);
  }
  // Drops the archive unwritten and deletes the temporary file. The reason must be a finished
  // string before the call, because zip_strerror points into the archive that zip_discard frees.
  auto abandon = [&](const std::string& why) {
    zip_discard(zip);
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return Fail(why);
  };
  Json index = {{"format", "asset-bundle"}, {"version", 1}, {"objects", objects_}};
  // libzip does not copy this buffer and reads it in zip_close, so the string has to live until
  // then.
  const std::string index_text = index.dump(2) + "\n";
  zip_source_t* index_source = zip_source_buffer(zip, index_text.data(), index_text.size(), 0);
  if (!index_source || zip_file_add(zip, "index.json", index_source, ZIP_FL_ENC_UTF_8) < 0) {
    // A source belongs to the archive only once zip_file_add succeeds; before that it must be
    // freed here. The member loop follows the same rule.
    if (index_source) zip_source_free(index_source);
    return abandon(std::string("cannot add the index: ") + zip_strerror(zip));
  }
  for (const Member& m : members_) {
    zip_source_t* s = zip_source_file(zip, m.file.string().c_str(), 0, -1);
    zip_int64_t at = s ? zip_file_add(zip, m.name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (at < 0) {
      if (s) zip_source_free(s);
      return abandon("cannot add '" + m.file.string() + "': " + zip_strerror(zip));
    }
    if (!m.compress) zip_set_file_compression(zip, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  }
  // The data is read, compressed and written here, so a source file that has become unreadable
  // shows up at this point. A failed close leaves the archive open, which is why abandon may still
  // discard it.
  if (zip_close(zip) != 0) return abandon("cannot write '" + tmp.string() + "': " + zip_strerror(zip));
  fs::rename(tmp, out_file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return Fail("cannot write '" + out_file.string() + "'");
  }
  return true;
}

bool Builder::Run(const fs::path& out_file) {
  if (!Collect()) return false;
  // Images that an atlas cuts up give their texture only (with the atlas), not a sprite of their own.
  for (const auto& f : files_) {
    // A pass of its own, because in sorted order an image can come before the atlas that uses it,
    // and would then wrongly get a sprite.
    if (f.kind != src::SourceKind::Atlas) continue;
    auto text = ReadText(f);
    if (!text) return false;
    std::string why;
    auto atlas = src::ParseAtlas(*text, &why);
    if (!atlas) return Fail(f.rel + ": " + why);
    atlas_textures_.insert((fs::path(f.rel).parent_path() / atlas->texture).lexically_normal().generic_string());
  }
  for (const auto& f : files_) {
    bool ok = true;
    switch (f.kind) {
      case src::SourceKind::Atlas:
        ok = AddAtlas(f);
        break;
      case src::SourceKind::Texture:
        // An image used by an atlas is skipped here, since AddAtlas adds its texture.
        ok = atlas_textures_.count(f.rel) ? true : AddTexture(f, true);
        break;
      case src::SourceKind::Ignored:
        break;
      default:
        ok = AddFile(f);
        break;
    }
    if (!ok) return false;
  }
  return Write(out_file);
}

}  // namespace

bool BuildBundle(const fs::path& source_dir, const fs::path& out_file, std::string* error) {
  Builder builder(source_dir, error);
  return builder.Run(out_file);
}

}  // namespace tools
