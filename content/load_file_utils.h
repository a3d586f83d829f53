#pragma once
// File readers: a local file is read directly; anything else (a URI such as the packaged
// streaming assets of a phone app, or an absolute path that is not a file here) through a web
// request. Blocking readers hold the main thread; calling-back readers run a routine on the
// scene's CoroutineStarter and call back on a later frame.
//
// Failures are never handed over as content:
//   - the bytes readers give (or call back with) none;
//   - the blocking text readers give the empty text, as their callers expect, and write an error
//     line naming the path and the reason; TryLoadPersistOrStreamingAssetsFile tells the two apart;
//   - the calling-back text readers call back with none;
//   - a local file that exists but cannot be read raises FileReadError from the blocking readers.
//
// Scripts reach the same readers with the paths confined: a path must lie inside the app's own
// folders (PathManager::ScriptFolders), and of URIs only http and https are read. Anything else
// raises ScriptPathError, which reaches the script as a Lua error; nothing is read or called back.
// Native callers pass any path.

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/core/callback.h"
#include "engine/core/routine.h"
#include "engine/reflect/value.h"

class FileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ScriptPathError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class LoadFileUtils {
 public:
  using BytesCallback = engine::Callback<void(std::optional<engine::Bytes>)>;
  using StringCallback = engine::Callback<void(std::optional<std::string>)>;

  static std::string LoadPersistOrStreamingAssetsFile(const std::string& path);
  static std::optional<engine::Bytes> LoadPersistOrStreamingAssetsFileByte(const std::string& path);
  static std::string LoadProtoOrLua(const std::string& path);
  static std::optional<engine::Bytes> LoadProtoOrLuaByte(const std::string& path);

  // A local file calls back before returning; anything else calls back on a later frame. An
  // exception before the read started (also one raised by the callback itself for a local file)
  // is logged and the callback is then called with none.
  static void LoadPersistOrStreamingAssetsBytes(const std::string& path, BytesCallback callback);
  static void LoadPersistOrStreamingAssetsString(const std::string& path, StringCallback callback);

  // Start the web read on CoroutineStarter::Instance(). False, an error line and no callback at
  // all when there is no CoroutineStarter to run it.
  static bool LoadStreamingAssetsBytes(const std::string& path, BytesCallback callback);
  static bool LoadStreamingAssetsString(const std::string& path, StringCallback callback);

  // The web reads as routines, not started. The callback comes once: with the content, or with
  // none (and an error line) when the request failed.
  static engine::Routine LoadStreamingAssetsBytesImpl(std::string path, BytesCallback callback);
  static engine::Routine LoadStreamingAssetsStringImpl(std::string path, StringCallback callback);

  // The blocking text read that tells a failed read (none, with the reason) from an empty file.
  static std::optional<std::string> TryLoadPersistOrStreamingAssetsFile(const std::string& path,
                                                                        std::string* error = nullptr);

  // The URI a web read uses for `path`: a text with "://" as it stands, an absolute path as a
  // file URI; the empty text for anything else.
  static std::string ToUri(const std::string& path);

  // What a script passed as a path to the reader `what`: returns it when a script may read it,
  // raises ScriptPathError otherwise.
  static const std::string& CheckScriptPath(const std::string& path, const char* what);
};
