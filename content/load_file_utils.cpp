/*
 * Reads whole files as text or bytes, from the local disk first or straight through a web request,
 * depending on the method. Blocking readers use ReadLocal and RequestNow on the calling thread;
 * the calling-back ones hand a WebRead routine to the scene's CoroutineStarter through
 * StartWebRead. Text results lose a leading UTF-8 byte order mark, byte results keep it. A failed
 * request becomes an empty or missing result with a reason, whereas a failed local read starts as
 * a thrown FileReadError. Script calls pass CheckScriptPath before they reach a reader.
 */
#include "content/load_file_utils.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "content/coroutine_starter.h"
#include "content/path_manager.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "engine/reflect/type_registry.h"

namespace {

bool IsLocalFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload does not throw for a file system error: a missing file, a directory or
  // a failed query all count as not local, and the caller goes on to the web request.
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string StripBom(std::string text) {
  // The size test comes first so that texts under three bytes are not indexed past their end. The
  // bytes EF BB BF 68 69 become "hi"; a text of just the mark becomes empty.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    text.erase(0, 3);
  }
  return text;
}

std::string ReadLocal(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, with no line-end translation, because the
  // byte readers share this function.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileReadError("cannot read the file '" + path + "': it cannot be opened");
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators stop quietly on a read error, so without this test a partly read file would pass
  // for a complete one.
  if (in.bad()) throw FileReadError("cannot read the file '" + path + "': the read failed");
  return data;
}

engine::Bytes ToBytes(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

std::string RequestError(const engine::WebRequest& request) {
  // An HTTP failure may carry no error text; the status then stands in, as in "the request failed
  // with HTTP status 404".
  if (!request.Error().empty()) return request.Error();
  return "the request failed with HTTP status " + std::to_string(request.ResponseCode());
}

// Sends a request for `path` and waits for it; none with the reason when it fails.
std::shared_ptr<engine::WebRequest> RequestNow(const std::string& path, std::string& error) {
  std::string uri = LoadFileUtils::ToUri(path);
  if (uri.empty()) {
    error = "it is not a local file, nor an absolute path or URI that a web request can read";
    return nullptr;
  }
  std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(uri);
  if (!request) {
    error = "no web request could be made for " + uri;
    return nullptr;
  }
  request->Send();
  // Blocks the calling thread until the request ends, so the result can be tested right below
  // without a callback.
  request->WaitUntilDone();
  if (request->IsNetworkError() || request->IsHttpError()) {
    error = RequestError(*request);
    return nullptr;
  }
  return request;
}

void LogFailedRead(const char* what, const std::string& path, const std::string& error, const char* result) {
  engine::Log::Error(engine::Format("LoadFileUtils.{0}: cannot read '{1}': {2}; {3}.", what, path, error, result));
}

// Sets *started as its first step, so that a caller can tell a routine that never ran.
// Calls back once: with the result, or with none when the routine goes before it finished (its
// CoroutineStarter was destroyed or deactivated during the read).
template <class Cb>
struct CallbackOnce {
  Cb callback;
  std::string path;
  const char* what;
  bool done = false;
  template <class R>
  void Call(R&& result) {
    // Set before the callback runs: if the callback throws, the destructor then sees the call as
    // made and does not call back a second time.
    done = true;
    if (callback) callback(std::forward<R>(result));
  }
  ~CallbackOnce() {
    if (done) return;
    engine::Log::Error(engine::Format(
        "LoadFileUtils.{0}: the read of '{1}' was stopped before it finished (its CoroutineStarter was "
        "destroyed or deactivated); calling back with none.",
        what, path));
    // Nothing may escape a destructor, which would end the program, so whatever the callback
    // throws is logged here.
    try {
      if (callback) callback(std::nullopt);
    } catch (...) {
      engine::Log::Exception(std::current_exception(), engine::Format("LoadFileUtils.{0}: the callback", what));
    }
  }
};

// The parameters are taken by value because the routine's frame outlives the call that made it.
// `what` is kept as a bare pointer, so it must be a string literal or otherwise live as long as
// the routine.
template <bool Text, class Cb>
engine::Routine WebRead(std::string path, Cb callback_in, std::shared_ptr<bool> started, const char* what) {
  if (started) *started = true;
  // Lives in the routine's frame from the first step on, so destroying a suspended routine runs
  // its destructor and calls back with none. A routine that never took its first step has no such
  // object and calls nothing.
  CallbackOnce<Cb> callback{std::move(callback_in), path, what};
  std::string error;
  std::shared_ptr<engine::WebRequest> request;
  try {
    std::string uri = LoadFileUtils::ToUri(path);
    if (uri.empty()) {
      error = "it is not an absolute path or URI that a web request can read";
    } else {
      request = engine::WebRequest::Get(uri);
      if (request) {
        request->Send();
      } else {
        error = "no web request could be made for " + uri;
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
    // Dropping the request skips the wait and the result test below, so an exception ends like any
    // other failed read: logged, then called back with none.
    request.reset();
  }
  // The only suspension point. With no request the routine runs to its end in the first step, so
  // the callback can run before StartWebRead returns.
  if (request) co_await request;
  using Result = std::conditional_t<Text, std::optional<std::string>, std::optional<engine::Bytes>>;
  Result result;
  if (request) {
    if (request->IsNetworkError() || request->IsHttpError()) {
      error = RequestError(*request);
    } else if constexpr (Text) {
      result = StripBom(request->Text());
    } else {
      result = request->Data();
    }
  }
  // The result owns its data by now, so the request is released before the callback runs, however
  // long that takes.
  request.reset();
  if (!result) LogFailedRead(what, path, error, "calling back with none");
  callback.Call(std::move(result));
}

template <bool Text, class Cb>
bool StartWebRead(const std::string& path, Cb callback, const char* what) {
  CoroutineStarter* starter = CoroutineStarter::Instance();
  if (!starter) {
    engine::Log::Error(engine::Format(
        "LoadFileUtils.{0}: there is no CoroutineStarter in the loaded scenes, so '{1}' cannot be read; "
        "place a CoroutineStarter component in the scene first.",
        what, path));
    return false;
  }
  // Shared with the routine, whose frame may outlive this function or be destroyed before it
  // returns.
  auto started = std::make_shared<bool>(false);
  starter->StartCoroutine(WebRead<Text>(path, std::move(callback), started, what));
  // Read straight after StartCoroutine, which relies on the first step running inside that call.
  // False here means the routine's body, and with it the callback, never ran.
  if (!*started) {
    engine::Log::Error(engine::Format(
        "LoadFileUtils.{0}: the read of '{1}' could not start on the CoroutineStarter (is its object inactive?).",
        what, path));
  }
  // True means only that the routine began and has taken over calling back, not that the read
  // succeeded. For the path "a.txt" ToUri gives nothing, the callback gets none within the first
  // step, and this still returns true.
  return *started;
}

}  // namespace

std::string LoadFileUtils::ToUri(const std::string& path) {
  // Anything containing "://" passes through unchanged. "/data/a.txt" is turned into a file URL,
  // while "data/a.txt" gives the empty text, which callers treat as unreadable.
  if (path.find("://") != std::string::npos) return path;
  if (path.empty() || path.front() != '/') return {};
  return engine::PathToFileUrl(path);
}

// Returns its own argument by reference, so the caller's string must outlive the use of the
// result. Refusal is by ScriptPathError, never by an empty return.
const std::string& LoadFileUtils::CheckScriptPath(const std::string& path, const char* what) {
  std::string why;
  if (const std::size_t sep = path.find("://"); sep != std::string::npos) {
    std::string scheme = path.substr(0, sep);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "http" || scheme == "https") return path;
    why = "scripts read http and https addresses, and the app's own files by their paths, not '" + scheme +
          "' URIs";
  } else if (PathManager::IsScriptReachable(path, &why)) {
    return path;
  }
  throw ScriptPathError(engine::Format("LoadFileUtils.{0}: the path '{1}' is refused: {2}.", what, path, why));
}

std::optional<std::string> LoadFileUtils::TryLoadPersistOrStreamingAssetsFile(const std::string& path,
                                                                              std::string* error) {
  std::string why;
  try {
    // A local file that exists but fails to read throws past the web request to the handler below,
    // so it is not tried a second way.
    if (IsLocalFile(path)) return StripBom(ReadLocal(path));
    if (auto request = RequestNow(path, why)) return StripBom(request->Text());
  } catch (const std::exception& e) {
    why = e.what();
  }
  // Written on failure only; after a success the caller's string keeps its old value.
  if (error) *error = why;
  return std::nullopt;
}

std::string LoadFileUtils::LoadPersistOrStreamingAssetsFile(const std::string& path) {
  // A failed local read leaves here as FileReadError. Only a failed request gives the empty text,
  // which a caller cannot tell from an empty file.
  if (IsLocalFile(path)) return StripBom(ReadLocal(path));
  std::string error;
  if (auto request = RequestNow(path, error)) return StripBom(request->Text());
  LogFailedRead("LoadPersistOrStreamingAssetsFile", path, error, "giving the empty text");
  return {};
}

std::optional<engine::Bytes> LoadFileUtils::LoadPersistOrStreamingAssetsFileByte(const std::string& path) {
  if (IsLocalFile(path)) return ToBytes(ReadLocal(path));
  std::string error;
  if (auto request = RequestNow(path, error)) return request->Data();
  LogFailedRead("LoadPersistOrStreamingAssetsFileByte", path, error, "giving none");
  return std::nullopt;
}

std::string LoadFileUtils::LoadProtoOrLua(const std::string& path) {
  if (IsLocalFile(path)) return StripBom(ReadLocal(path));
  return LoadPersistOrStreamingAssetsFile(path);
}

std::optional<engine::Bytes> LoadFileUtils::LoadProtoOrLuaByte(const std::string& path) {
  if (IsLocalFile(path)) return ToBytes(ReadLocal(path));
  return LoadPersistOrStreamingAssetsFileByte(path);
}

void LoadFileUtils::LoadPersistOrStreamingAssetsBytes(const std::string& path, BytesCallback callback) {
  bool started = false;
  try {
    if (IsLocalFile(path)) {
      engine::Bytes bytes = ToBytes(ReadLocal(path));
      if (callback) callback(std::move(bytes));
      return;
    }
    // The callback is copied, not moved, because the last line still needs it when the routine did
    // not start.
    started = StartWebRead<false>(path, callback, "LoadPersistOrStreamingAssetsBytes");
  } catch (const std::exception& e) {
    engine::Log::Exception(e, "LoadFileUtils.LoadPersistOrStreamingAssetsBytes(" + path + ")");
  }
  // Once the routine has started, it does the calling back; calling here as well would deliver
  // twice.
  if (!started && callback) callback(std::nullopt);
}

void LoadFileUtils::LoadPersistOrStreamingAssetsString(const std::string& path, StringCallback callback) {
  bool started = false;
  try {
    if (IsLocalFile(path)) {
      std::string text = StripBom(ReadLocal(path));
      if (callback) callback(std::move(text));
      return;
    }
    started = StartWebRead<true>(path, callback, "LoadPersistOrStreamingAssetsString");
  } catch (const std::exception& e) {
    engine::Log::Exception(e, "LoadFileUtils.LoadPersistOrStreamingAssetsString(" + path + ")");
  }
  if (!started && callback) callback(std::nullopt);
}

// Goes to the web request without looking for a local file first. When this returns false the
// callback has not been called and will not be, unlike in LoadPersistOrStreamingAssetsBytes.
bool LoadFileUtils::LoadStreamingAssetsBytes(const std::string& path, BytesCallback callback) {
  return StartWebRead<false>(path, std::move(callback), "LoadStreamingAssetsBytes");
}

bool LoadFileUtils::LoadStreamingAssetsString(const std::string& path, StringCallback callback) {
  return StartWebRead<true>(path, std::move(callback), "LoadStreamingAssetsString");
}

engine::Routine LoadFileUtils::LoadStreamingAssetsBytesImpl(std::string path, BytesCallback callback) {
  // No started flag is passed, since nothing here starts the routine; the read begins when the
  // caller runs it.
  return WebRead<false>(std::move(path), std::move(callback), nullptr, "LoadStreamingAssetsBytesImpl");
}

engine::Routine LoadFileUtils::LoadStreamingAssetsStringImpl(std::string path, StringCallback callback) {
  return WebRead<true>(std::move(path), std::move(callback), nullptr, "LoadStreamingAssetsStringImpl");
}

// ---------------------------------------------------------------------------------------------
// Registration. The two routine makers (LoadStreamingAssets*Impl) give scripts a ScriptRoutine,
// which they start with CoroutineStarter:StartCoroutine.

ENGINE_REGISTER_CLASS(LoadFileUtils, "LoadFileUtils") {
  using B = LoadFileUtils::BytesCallback;
  using S = LoadFileUtils::StringCallback;
  using L = LoadFileUtils;
  // The lambdas take the path by value, so the reference CheckScriptPath returns stays valid for
  // the whole call.
  c.StaticMethod("LoadPersistOrStreamingAssetsFile", [](std::string path) {
    return L::LoadPersistOrStreamingAssetsFile(L::CheckScriptPath(path, "LoadPersistOrStreamingAssetsFile"));
  });
  c.StaticMethod("LoadPersistOrStreamingAssetsFileByte", [](std::string path) {
    return L::LoadPersistOrStreamingAssetsFileByte(L::CheckScriptPath(path, "LoadPersistOrStreamingAssetsFileByte"));
  });
  c.StaticMethod("LoadProtoOrLua",
                 [](std::string path) { return L::LoadProtoOrLua(L::CheckScriptPath(path, "LoadProtoOrLua")); });
  c.StaticMethod("LoadProtoOrLuaByte", [](std::string path) {
    return L::LoadProtoOrLuaByte(L::CheckScriptPath(path, "LoadProtoOrLuaByte"));
  });
  c.StaticMethod("LoadPersistOrStreamingAssetsBytes", [](std::string path, B cb) {
    // A refused path throws before the reader is entered, so the callback is not called for it.
    L::LoadPersistOrStreamingAssetsBytes(L::CheckScriptPath(path, "LoadPersistOrStreamingAssetsBytes"), std::move(cb));
  });
  c.StaticMethod("LoadPersistOrStreamingAssetsString", [](std::string path, S cb) {
    L::LoadPersistOrStreamingAssetsString(L::CheckScriptPath(path, "LoadPersistOrStreamingAssetsString"),
                                          std::move(cb));
  });
  c.StaticMethod("LoadStreamingAssetsBytes", [](std::string path, B cb) {
    return L::LoadStreamingAssetsBytes(L::CheckScriptPath(path, "LoadStreamingAssetsBytes"), std::move(cb));
  });
  c.StaticMethod("LoadStreamingAssetsString", [](std::string path, S cb) {
    return L::LoadStreamingAssetsString(L::CheckScriptPath(path, "LoadStreamingAssetsString"), std::move(cb));
  });
  c.StaticMethod("LoadStreamingAssetsBytesImpl", [](std::string path, B cb) {
    // Called for its exception alone. The path is checked when the routine is made, before it is
    // moved into the routine, so a refusal reaches the maker and not whoever starts it.
    L::CheckScriptPath(path, "LoadStreamingAssetsBytesImpl");
    return std::make_shared<ScriptRoutine>(L::LoadStreamingAssetsBytesImpl(std::move(path), std::move(cb)));
  });
  c.StaticMethod("LoadStreamingAssetsStringImpl", [](std::string path, S cb) {
    L::CheckScriptPath(path, "LoadStreamingAssetsStringImpl");
    return std::make_shared<ScriptRoutine>(L::LoadStreamingAssetsStringImpl(std::move(path), std::move(cb)));
  });
}
