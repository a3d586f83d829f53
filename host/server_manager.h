#pragma once
// The server list ("serverList.json"): which game server the app uses and whether the installed
// build is out of date, plus the chosen development server.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/reflect/object.h"

class ServerItem : public engine::Object {
 public:
  std::string metaHost;
  std::string authHost;
  int serverID = 0;
  std::string serverName;
};

enum class CheckStatus { checking = 1, checkSuccess = 2 };

class ServerConfig : public engine::Object {
 public:
  std::string comment;
  std::string engineVersion;
  int checkStatus = 0;
  std::string androidAPKUrl;
  std::string iosIPAUrl;
  std::shared_ptr<ServerItem> publishServerItem;
  std::shared_ptr<ServerItem> checkServerItem;
  std::shared_ptr<ServerItem> previewServerItem;
  std::vector<std::shared_ptr<ServerItem>> testServerList;

  // Maps the JSON text (carriage-return/line-feed pairs already folded) onto a config; none, with
  // the reason in `error`, when it is not such a document.
  static std::shared_ptr<ServerConfig> Parse(const std::string& json, std::string* error);
};

// A plain record nothing reads or writes.
struct VersionInfo {
  std::string versionId;
  std::string mode;
};

class ServerManager {
 public:
  using Callback = std::function<void(bool needUpdate, const std::string& url, std::shared_ptr<ServerItem> server)>;

  static ServerManager& Inst();

  // The content-delivery base address (a secure web address ending in "/"); a setting. While it is
  // empty the packaged list decides, also when the network is reachable.
  static inline std::string cdnBaseAddress;
  // The longest the fetch of the remote list may take; after it the packaged list decides, so
  // that a server that never answers cannot hold back the answer.
  static inline int cdnTimeoutSeconds = 10;

  std::string localFilePath;  // the streaming-assets folder + "/serverList.json" (set on first use)
  std::string cdnURLServerList;
  std::string cdnUrl;
  std::shared_ptr<ServerConfig> remoteServerConfig;
  std::shared_ptr<ServerConfig> localServerConfig;
  std::shared_ptr<ServerItem> decidedServerItem;

  void Exec(Callback callBack) { pullServerListFormCDN(std::move(callBack)); }
  // Reads the list and decides. The callback always comes once, on the main thread: after a
  // failed decision with (false, "", none), and the failure is in the log.
  void pullServerListFormCDN(Callback callBack);

  std::shared_ptr<ServerItem> GetLastLoginTestServer();
  std::shared_ptr<ServerItem> GetDecideServer() const { return decidedServerItem; }
  const std::vector<std::shared_ptr<ServerItem>>* GetALLTestServer() const;
  void SetLastTestServer(const std::string& serverName);
  std::string GetVersionStr() const;
  // sub x 10000 + little of the local list's version; -1 for fewer than three parts, a part that is
  // not a 32-bit number, or no list. Never throws.
  std::int64_t GetSvnId() const;
  void ServerLog(const std::string&) {}

  // The decision over the two stored lists; false (and an error log) when it fails.
  bool SetServer(const Callback& callBack);

  // Folds every carriage-return and line-feed pair into a line feed.
  static std::string NormaliseLineEnds(std::string text);

 private:
  ServerManager();
  void DecideFromLocalList(Callback callBack);
  static void Answer(const Callback& callBack, bool needUpdate, const std::string& url,
                     std::shared_ptr<ServerItem> server);
};
