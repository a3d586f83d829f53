/*
 * Decides which game server the app should use and whether it needs an update. A pull starts a
 * coroutine on the entry object, which reads the remote list, if there is an address for it, and
 * then the packaged one. SetServer compares the two lists' versions, picks a server by package
 * mode and check status, and answers through the callback. The lists stay on the manager, where
 * the test-server and version queries read them. The chosen test server's id is kept in the player
 * preferences between runs.
 */
#include "host/server_manager.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/player_prefs.h"
#include "engine/net/web_request.h"
#include "host/game_start.h"
#include "host/game_version.h"
#include "host/global_game_set.h"

namespace {

constexpr const char* kLastTestServerKey = "lastLoginTestServer";

// A missing or null field reads as empty text. Any other type throws, and ServerConfig::Parse
// turns that into a failed list.
std::string StringField(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a string");
  return it->get<std::string>();
}

int IntField(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return 0;
  if (!it->is_number_integer()) throw std::runtime_error(std::string("\"") + key + "\" must be a whole number");
  // Read at 64 bits first, so that 3000000000 is refused by the range check instead of being
  // narrowed to a wrong int.
  const auto value = it->get<std::int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw std::runtime_error(std::string("\"") + key + "\" is out of range");
  }
  return static_cast<int>(value);
}

std::shared_ptr<ServerItem> ItemFrom(const nlohmann::json& j) {
  // A null entry is allowed and gives no item, unlike a number or a text, which fails the whole
  // list.
  if (j.is_null()) return nullptr;
  if (!j.is_object()) throw std::runtime_error("a server entry must be an object");
  auto item = std::make_shared<ServerItem>();
  item->metaHost = StringField(j, "metaHost");
  item->authHost = StringField(j, "authHost");
  item->serverID = IntField(j, "serverID");
  item->serverName = StringField(j, "serverName");
  return item;
}

bool IsMobile() {
  auto p = engine::Application::Platform();
  return p == engine::RuntimePlatform::Android || p == engine::RuntimePlatform::IPhonePlayer;
}

// Brings both failures of GetVersion, the exception for an unreadable part and null for too few
// parts, down to one logged null; `which` says in the log whose version it was.
std::shared_ptr<GameVersion> VersionOf(const std::string& text, const char* which) {
  std::shared_ptr<GameVersion> v;
  try {
    v = GameVersion::GetVersion(text);
  } catch (const VersionFormatError& e) {
    engine::Log::Error(std::string("Server list: the ") + which + " version '" + text + "' cannot be read: " + e.what());
    return nullptr;
  }
  if (!v) engine::Log::Error(std::string("Server list: the ") + which + " version '" + text + "' has fewer than three parts.");
  return v;
}

// The callback and address are taken by value because the coroutine outlives the call that starts
// it. self is a plain pointer, so the manager must last until the routine ends.
engine::Routine ReadListRoutine(ServerManager* self, ServerManager::Callback callBack, std::string remoteUrl) {
  // This pull decides with what it reads: a failed fetch leaves no remote list, so the packaged
  // list takes its place, and a packaged list that cannot be read fails the decision (never the
  // lists an earlier pull read).
  self->remoteServerConfig = nullptr;
  self->localServerConfig = nullptr;
  if (!remoteUrl.empty()) {
    auto remote = engine::WebRequest::Get(remoteUrl);
    remote->SetTimeout(ServerManager::cdnTimeoutSeconds);
    remote->Send();
    co_await remote;
    if (!remote->IsNetworkError() && !remote->IsHttpError()) {
      std::string error;
      // A list that arrives but does not parse leaves null here, and SetServer then falls back on
      // the packaged list, just as after a failed fetch.
      self->remoteServerConfig = ServerConfig::Parse(ServerManager::NormaliseLineEnds(remote->Text()), &error);
      if (!self->remoteServerConfig) engine::Log::Error("Server list from " + remoteUrl + " cannot be read: " + error);
    } else {
      engine::Log::Warning("Server list from " + remoteUrl + " cannot be fetched (" + remote->Error() +
                           "); the packaged list decides.");
    }
  }
  // Read even when the remote list has arrived, because its engineVersion is the installed version
  // that the remote one is compared with.
  auto request = engine::WebRequest::Get(self->localFilePath);
  request->Send();
  co_await request;
  std::string error;
  if (request->IsNetworkError() || request->IsHttpError()) {
    engine::Log::Error("Server list " + self->localFilePath + " cannot be read: " + request->Error());
  } else {
    self->localServerConfig = ServerConfig::Parse(ServerManager::NormaliseLineEnds(request->Text()), &error);
    if (!self->localServerConfig) engine::Log::Error("Server list " + self->localFilePath + " cannot be read: " + error);
  }
  // SetServer calls back when it returns true, so the failure answer is given here for false alone
  // and the caller hears once either way.
  if (!self->SetServer(callBack)) {
    if (callBack) callBack(false, std::string(), nullptr);
  }
}

}  // namespace

// All or nothing: one bad field throws, and the catch below drops the whole list and returns null.
// error may be null; it is written on failure only.
std::shared_ptr<ServerConfig> ServerConfig::Parse(const std::string& json, std::string* error) {
  try {
    auto j = nlohmann::json::parse(json);
    if (!j.is_object()) throw std::runtime_error("the list must be a JSON object");
    auto config = std::make_shared<ServerConfig>();
    config->comment = StringField(j, "comment");
    config->engineVersion = StringField(j, "engineVersion");
    config->checkStatus = IntField(j, "checkStatus");
    config->androidAPKUrl = StringField(j, "androidAPKUrl");
    config->iosIPAUrl = StringField(j, "iosIPAUrl");
    if (j.contains("publishServerItem")) config->publishServerItem = ItemFrom(j["publishServerItem"]);
    if (j.contains("checkServerItem")) config->checkServerItem = ItemFrom(j["checkServerItem"]);
    if (j.contains("previewServerItem")) config->previewServerItem = ItemFrom(j["previewServerItem"]);
    if (auto it = j.find("testServerList"); it != j.end() && !it->is_null()) {
      if (!it->is_array()) throw std::runtime_error("\"testServerList\" must be an array");
      for (const auto& e : *it) {
        // Null entries are left out, so positions count the remaining ones; GetLastLoginTestServer
        // relies on this when it falls back on index 1.
        if (auto item = ItemFrom(e)) config->testServerList.push_back(item);
      }
    }
    return config;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

ServerManager& ServerManager::Inst() {
  // Built on the first call and shared by all callers; C++ makes this initialisation thread-safe.
  static ServerManager manager;
  return manager;
}

ServerManager::ServerManager() = default;

std::string ServerManager::NormaliseLineEnds(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a carriage return when a line feed follows, so "a\r\nb" becomes "a\nb"; a lone one is
    // kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

void ServerManager::Answer(const Callback& callBack, bool needUpdate, const std::string& url,
                           std::shared_ptr<ServerItem> server) {
  if (callBack) callBack(needUpdate, url, std::move(server));
}

// Starts a pull. The answer normally comes later, from the coroutine, but comes before this
// returns when there is no active entry object.
void ServerManager::pullServerListFormCDN(Callback callBack) {
  if (engine::Engine::Current()) {
    localFilePath = engine::Application::StreamingAssetsPath() + "/serverList.json";
  }
  // Stays empty when offline, off mobile or without a base address; ReadListRoutine then skips the
  // download and goes straight to the packaged list.
  std::string remote;
  bool reachable = engine::Application::InternetReachability() != engine::NetworkReachability::NotReachable;
  if (reachable && IsMobile()) {
    // Any mode other than the two below uses the development channel. With "Release" on Android
    // the address ends in "publish/android/serverList.json".
    std::string channel = "dev/";
    if (GlobalGameSet::defaultMode == "Release_Preview") channel = "preview/";
    if (GlobalGameSet::defaultMode == "Release") channel = "publish/";
    std::string platform =
        engine::Application::Platform() == engine::RuntimePlatform::Android ? "android/" : "ios/";
    cdnUrl = cdnBaseAddress + channel + platform;
    cdnURLServerList = cdnUrl + "serverList.json";
    if (!cdnBaseAddress.empty()) remote = cdnURLServerList;
  }
  GameStart* host = GameStart::Instance();
  // The coroutine needs a live, active object to run on, so this is checked before the callback is
  // moved away.
  if (!host || !host->GetGameObject() || !host->GetGameObject()->ActiveInHierarchy()) {
    engine::Log::Error("Server list: there is no active entry object to read the list on.");
    Answer(callBack, false, std::string(), nullptr);
    return;
  }
  host->StartCoroutine(ReadListRoutine(this, std::move(callBack), remote));
}

// Returns true after calling back and false without doing so; ReadListRoutine depends on that
// difference. Apart from the null checks, the order of tests matters little to the caller, since a
// false result leaves decidedServerItem unchanged.
bool ServerManager::SetServer(const Callback& callBack) {
  if (!IsMobile()) {
    engine::Log::Error("Server list: the server is decided on Android and iOS only.");
    return false;
  }
  // With the packaged list standing in for the remote one, both versions are equal, so no update
  // is asked for.
  if (!remoteServerConfig) remoteServerConfig = localServerConfig;
  if (!remoteServerConfig || !localServerConfig) {
    engine::Log::Error("Server list: there is no list to decide with.");
    return false;
  }
  const int status = remoteServerConfig->checkStatus;
  const std::string& mode = GlobalGameSet::defaultMode;
  std::shared_ptr<ServerItem> server;
  bool needUpdate = false;
  if (mode == "Debug") {
    // In Debug mode the versions are read and compared at this status alone; at any other the
    // update flag stays false and the server still comes from the test list.
    if (status == static_cast<int>(CheckStatus::checkSuccess)) {
      auto r = VersionOf(remoteServerConfig->engineVersion, "remote");
      auto l = VersionOf(localServerConfig->engineVersion, "installed");
      if (!r || !l) return false;
      needUpdate = *r > *l;
    }
    server = GetLastLoginTestServer();
    if (!server) return false;
  } else {
    if (status != static_cast<int>(CheckStatus::checking) && status != static_cast<int>(CheckStatus::checkSuccess)) {
      engine::Log::Error("Server list: check status " + std::to_string(status) + " is neither 1 nor 2.");
      return false;
    }
    auto r = VersionOf(remoteServerConfig->engineVersion, "remote");
    auto l = VersionOf(localServerConfig->engineVersion, "installed");
    if (!r || !l) return false;
    // The chosen entry may be null when the list does not have it; the callback then receives a
    // null server although this method returns true.
    auto item = mode == "Release_Preview" ? remoteServerConfig->previewServerItem : remoteServerConfig->publishServerItem;
    server = item;
    // With remote 1.3.0 and installed 1.2.0 an update is asked for and the mode's own server is
    // kept. With remote 1.2.0 and installed 1.3.0 under the checking status, the check server is
    // used instead. Equal versions change nothing.
    if (*r > *l) {
      needUpdate = true;
    } else if (*r < *l && status == static_cast<int>(CheckStatus::checking)) {
      server = remoteServerConfig->checkServerItem;
    }
  }
  std::string url;
  // The address stays empty unless an update is needed. IsMobile has passed above, so a platform
  // other than Android is iOS here.
  if (needUpdate) {
    url = engine::Application::Platform() == engine::RuntimePlatform::Android ? remoteServerConfig->androidAPKUrl
                                                                               : remoteServerConfig->iosIPAUrl;
  }
  // Stored before the callback runs, so code called from there already sees the new decision.
  decidedServerItem = server;
  Answer(callBack, needUpdate, url, server);
  return true;
}

// Looks for the remembered id, or 3 when none is stored, and falls back on the second entry of the
// list. Whichever entry is returned has its id saved, so the next call can find it directly.
std::shared_ptr<ServerItem> ServerManager::GetLastLoginTestServer() {
  int id = engine::PlayerPrefs::GetInt(kLastTestServerKey, 3);
  const auto* list = GetALLTestServer();
  if (!list) {
    engine::Log::Error("Server list: there is no list of development servers.");
    return nullptr;
  }
  for (const auto& item : *list) {
    if (item && item->serverID == id) {
      engine::PlayerPrefs::SetInt(kLastTestServerKey, id);
      return item;
    }
  }
  // The size test must come first, since indexing a shorter list is undefined.
  if (list->size() < 2 || !(*list)[1]) {
    engine::Log::Error("Server list: no development server has id " + std::to_string(id) +
                       " and the list has no second entry to fall back on.");
    return nullptr;
  }
  engine::PlayerPrefs::SetInt(kLastTestServerKey, (*list)[1]->serverID);
  return (*list)[1];
}

// Prefers the remote list. The pointer leads into the configuration object, so it must not be kept
// across a new pull, which lets go of both lists.
const std::vector<std::shared_ptr<ServerItem>>* ServerManager::GetALLTestServer() const {
  if (remoteServerConfig) return &remoteServerConfig->testServerList;
  if (localServerConfig) return &localServerConfig->testServerList;
  return nullptr;
}

void ServerManager::SetLastTestServer(const std::string& serverName) {
  // Stored when no name matches; the next lookup then searches for id 0 like any other. Where
  // names repeat, the first entry wins.
  int id = 0;
  if (const auto* list = GetALLTestServer()) {
    for (const auto& item : *list) {
      if (item && item->serverName == serverName) {
        id = item->serverID;
        break;
      }
    }
  } else {
    engine::Log::Error("Server list: there is no list of development servers to choose from.");
  }
  engine::PlayerPrefs::SetInt(kLastTestServerKey, id);
  // The app quits after saving, so the choice takes effect when GetLastLoginTestServer reads the
  // id in a later run.
  engine::Application::Quit();
}

std::string ServerManager::GetVersionStr() const { return localServerConfig ? localServerConfig->engineVersion : std::string(); }

// Computes the packaged list's revision in the way GameVersion does: "1.2.34" gives 20034. It
// returns -1 when there is no list, too few parts or an unreadable second or third part. The first
// part is not parsed, so its content does not matter.
std::int64_t ServerManager::GetSvnId() const {
  if (!localServerConfig) return -1;
  const std::string& v = localServerConfig->engineVersion;
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = v.find('.', start);
    parts.push_back(v.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (parts.size() < 3) return -1;
  try {
    // Widened to 64 bits before the multiplication, as a large second part would overflow an int.
    return static_cast<std::int64_t>(ParseVersionPart(parts[1])) * 10000 + ParseVersionPart(parts[2]);
  } catch (const VersionFormatError&) {
    return -1;  // a part that is not a number ("1.x.3"): no revision
  }
}
