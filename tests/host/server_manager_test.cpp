// The server list: the decision over package mode, status, versions and platform; the chosen
// development server; the pull, which always answers once, from the packaged list or from a
// list fetched from the content-delivery address (served here on 127.0.0.1).

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "host/game_start.h"
#include "host/game_version.h"
#include "host/global_game_set.h"
#include "host/server_manager.h"
#include "tests/host/host_fixture.h"
#include "tests/support/local_http_server.h"

namespace {

using engine::Application;
using engine::LogLevel;
using engine::RuntimePlatform;
using host_test::HostTest;
using namespace std::chrono_literals;

// The preference that holds the chosen development server's id. The tests write and read it
// directly, so a changed key in the server manager shows up here.
constexpr const char* kKey = "lastLoginTestServer";

// Both hosts are derived from the name: Item("local-dev2", 2) has the hosts "local-dev2.meta" and
// "local-dev2.auth".
std::shared_ptr<ServerItem> Item(const std::string& name, int id) {
  auto item = std::make_shared<ServerItem>();
  item->serverName = name;
  item->serverID = id;
  item->metaHost = name + ".meta";
  item->authHost = name + ".auth";
  return item;
}

// A list whose entries are named after `list` ("remote", "local"): "remote-publish", ...
std::shared_ptr<ServerConfig> List(const std::string& list, const std::string& version, int status,
                                   std::vector<int> testIds = {1, 2, 3}) {
  // The names carry both the list and the slot, so one string tells which list decided and which
  // server it gave. With `testIds` {5, 6} the development entries are "-dev5" and "-dev6": the
  // suffix is the id, not the position, which lets a test tell a match by id from a choice by
  // place.
  auto c = std::make_shared<ServerConfig>();
  c->engineVersion = version;
  c->checkStatus = status;
  c->androidAPKUrl = list + "-android-url";
  c->iosIPAUrl = list + "-ios-url";
  c->publishServerItem = Item(list + "-publish", 100);
  c->checkServerItem = Item(list + "-check", 200);
  c->previewServerItem = Item(list + "-preview", 300);
  for (int id : testIds) c->testServerList.push_back(Item(list + "-dev" + std::to_string(id), id));
  return c;
}

// The JSON counterpart of List(), with the same names, so a pulled list is checked in the same
// way. The development ids are fixed at 1, 2 and 3 and the hosts are plain "m" and "a". `list` and
// `version` are inserted without escaping, so they must not contain quotes or backslashes.
std::string ListJson(const std::string& list, const std::string& version, int status) {
  auto make = [&](const std::string& name, int id) {
    return R"({"metaHost": "m", "authHost": "a", "serverID": )" + std::to_string(id) + R"(, "serverName": ")" +
           list + "-" + name + "\"}";
  };
  return "{\r\n \"comment\": \"a list\",\r\n \"engineVersion\": \"" + version + "\",\r\n \"checkStatus\": " +
         std::to_string(status) + ",\r\n \"androidAPKUrl\": \"" + list + "-android-url\",\r\n \"iosIPAUrl\": \"" +
         list + "-ios-url\",\r\n \"publishServerItem\": " + make("publish", 100) + ",\r\n \"checkServerItem\": " +
         make("check", 200) + ",\r\n \"previewServerItem\": " + make("preview", 300) +
         ",\r\n \"testServerList\": [" + make("dev1", 1) + ", " + make("dev2", 2) + ", " + make("dev3", 3) + "]\r\n}\r\n";
}

// One call of the callback, kept whole so that a test can check the number of answers as well as
// their content.
struct Answer {
  bool needUpdate;
  std::string url;
  std::shared_ptr<ServerItem> server;
};

// ServerManager is a singleton, so lists and decisions persist from one case to the next within a
// test. Each loop below therefore sets or clears what its case depends on.
class ServerListTest : public HostTest {
 protected:
  ServerManager& Servers() { return ServerManager::Inst(); }
  ServerManager::Callback Record() {
    // Answers are appended and never replaced, so a second answer shows in the size. The lambda
    // holds `this`, so the callback must not be called after the fixture is gone.
    return [this](bool needUpdate, const std::string& url, std::shared_ptr<ServerItem> server) {
      answers_.push_back({needUpdate, url, std::move(server)});
    };
  }
  // Maps a null server to "none", so that tables can state the absence of a server as text and a
  // failure prints a name instead of a pointer.
  std::string Name(const std::shared_ptr<ServerItem>& item) const { return item ? item->serverName : "none"; }
  std::vector<Answer> answers_;
};

// ------------------------------------------------------------------------------------------
// The decision

struct DecisionCase {
  const char* mode;
  // Goes into the remote list only; the packaged list gets status 2 in every row, so a row with
  // status 1 shows that the remote list's status is the one that counts.
  int status;
  const char* remote;  // engineVersion of the remote list
  const char* local;   // engineVersion of the packaged list
  RuntimePlatform platform;
  const char* server;  // nullptr: the decision fails
  // Rows without an update leave out the last two fields. They are not read for a row whose
  // decision fails.
  bool needUpdate = false;
  const char* url = "";
};

constexpr RuntimePlatform kAndroid = RuntimePlatform::Android;
constexpr RuntimePlatform kIos = RuntimePlatform::IPhonePlayer;

// The packaged version stands for the installed build and the remote one for the newest. With
// 1.3.0 against 1.2.9 the update is due; with 1.2.3 against 1.2.4 it is not, and in status 1 that
// same pair selects the check server. In Debug the versions are read only in status 2: "x" and ""
// pass with status 7, while "1.3" fails with status 2.
const DecisionCase kDecisions[] = {
    // Release: the production server; update when the list is newer.
    {"Release", 2, "1.2.3", "1.2.3", kAndroid, "remote-publish"},
    {"Release", 2, "1.3.0", "1.2.9", kAndroid, "remote-publish", true, "remote-android-url"},
    {"Release", 2, "1.3.0", "1.2.9", kIos, "remote-publish", true, "remote-ios-url"},
    {"Release", 2, "1.2.3", "1.2.4", kAndroid, "remote-publish"},
    {"Release", 2, "2.0.0", "1.99.99", kAndroid, "remote-publish", true, "remote-android-url"},
    {"Release", 2, "1.10.0", "1.9.0", kAndroid, "remote-publish", true, "remote-android-url"},  // numbers, not text
    {"Release", 2, "1.2.3.9", "1.2.3", kAndroid, "remote-publish"},  // a fourth part takes no part
    // In review (status 1): an installed build newer than the list is the reviewer's.
    {"Release", 1, "1.2.3", "1.2.3", kAndroid, "remote-publish"},
    {"Release", 1, "1.2.4", "1.2.3", kIos, "remote-publish", true, "remote-ios-url"},
    {"Release", 1, "1.2.3", "1.2.4", kAndroid, "remote-check"},
    {"Release_Preview", 1, "1.2.3", "1.2.4", kAndroid, "remote-check"},
    {"Release_Preview", 1, "1.2.3", "1.2.3", kAndroid, "remote-preview"},
    {"Release_Preview", 2, "1.2.3", "1.2.4", kIos, "remote-preview"},
    {"Release_Preview", 2, "1.3.0", "1.2.3", kAndroid, "remote-preview", true, "remote-android-url"},
    {"Beta", 2, "1.2.3", "1.2.3", kAndroid, "remote-publish"},  // any other mode: the production server
    {"", 1, "1.2.3", "1.2.4", kAndroid, "remote-check"},
    // Debug: the chosen development server (3 when none was chosen).
    {"Debug", 2, "1.3.0", "1.2.0", kAndroid, "remote-dev3", true, "remote-android-url"},
    {"Debug", 2, "1.2.0", "1.2.0", kAndroid, "remote-dev3"},
    {"Debug", 2, "1.2.0", "1.3.0", kIos, "remote-dev3"},
    {"Debug", 1, "1.3.0", "1.2.0", kAndroid, "remote-dev3"},  // versions not compared
    {"Debug", 7, "x", "", kAndroid, "remote-dev3"},
    // Failed decisions.
    {"Release", 3, "1.2.3", "1.2.3", kAndroid, nullptr},
    {"Release", 0, "1.2.3", "1.2.3", kAndroid, nullptr},
    {"Release_Preview", -1, "1.2.3", "1.2.3", kIos, nullptr},
    {"Release", 2, "1.2.3", "1.2.3", RuntimePlatform::LinuxPlayer, nullptr},
    {"Debug", 2, "1.2.3", "1.2.3", RuntimePlatform::WindowsPlayer, nullptr},
    {"Release", 2, "1.2", "1.2.3", kAndroid, nullptr},    // too few parts
    {"Release", 1, "1.2.3", "", kAndroid, nullptr},
    {"Debug", 2, "1.3", "1.2.0", kAndroid, nullptr},
    {"Release", 2, "1.x.3", "1.2.3", kAndroid, nullptr},  // not a number
    {"Release", 2, "1.2.3", "1.2.4294967296", kAndroid, nullptr},  // beyond 32 bits
    {"Debug", 2, "1.2.3", "1..3", kAndroid, nullptr},
};

TEST_F(ServerListTest, TheDecisionTable) {
  for (const DecisionCase& c : kDecisions) {
    std::string label = std::string(c.mode) + " status " + std::to_string(c.status) + " remote " + c.remote +
                        " local " + c.local + " platform " + std::to_string(static_cast<int>(c.platform));
    SCOPED_TRACE(label);
    // Choosing a development server also stores its id, so a Debug row would otherwise leave its
    // choice behind for the rows after it.
    engine::PlayerPrefs::DeleteKey(kKey);
    Application::SetPlatform(c.platform);
    GlobalGameSet::defaultMode = c.mode;
    Servers().remoteServerConfig = List("remote", c.remote, c.status);
    Servers().localServerConfig = List("local", c.local, 2);
    // A marker for an older decision: a failed one must leave it in place, a successful one must
    // replace it.
    auto before = Item("earlier decision", 9);
    Servers().decidedServerItem = before;
    answers_.clear();
    // Errors are counted from here, so each row is judged by its own: none for a decision, at
    // least one for a failure.
    std::size_t errors = log_.Count(LogLevel::Error);

    // SetServer calls back before it returns, so the answer can be checked without running a
    // frame.
    bool decided = Servers().SetServer(Record());
    if (!c.server) {
      EXPECT_FALSE(decided);
      EXPECT_TRUE(answers_.empty());  // the pull answers for a failed decision, not SetServer
      EXPECT_EQ(Servers().decidedServerItem, before);
      EXPECT_GT(log_.Count(LogLevel::Error), errors);
      continue;
    }
    EXPECT_TRUE(decided);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(Name(answers_[0].server), c.server);
    EXPECT_EQ(answers_[0].needUpdate, c.needUpdate);
    EXPECT_EQ(answers_[0].url, c.url);
    // This compares pointers: the stored decision and the answer must be the same object, not two
    // items with equal content.
    EXPECT_EQ(Servers().GetDecideServer(), answers_[0].server);
    EXPECT_EQ(log_.Count(LogLevel::Error), errors);
  }
}

TEST_F(ServerListTest, WithoutARemoteListThePackagedOneDecidesAndWithoutAPackagedListNothingDoes) {
  Application::SetPlatform(kAndroid);
  Servers().localServerConfig = List("local", "1.2.3", 1);
  // The packaged list is compared with itself here. Equal versions mean no newer build on either
  // side, so even status 1 gives the production server and not the check server.
  ASSERT_TRUE(Servers().SetServer(Record()));
  EXPECT_EQ(Servers().remoteServerConfig, Servers().localServerConfig);  // it takes the remote list's place
  ASSERT_EQ(answers_.size(), 1u);
  EXPECT_EQ(Name(answers_[0].server), "local-publish");

  answers_.clear();
  Servers().remoteServerConfig = List("remote", "1.2.3", 2);
  Servers().localServerConfig = nullptr;
  // A remote list alone is not enough, because the installed version comes from the packaged one.
  // Together with the call below, where both are null, this accounts for the two log entries
  // expected at the end.
  EXPECT_FALSE(Servers().SetServer(Record()));
  Servers().remoteServerConfig = nullptr;
  EXPECT_FALSE(Servers().SetServer(Record()));
  EXPECT_TRUE(answers_.empty());
  EXPECT_EQ(LogCount("there is no list to decide with"), 2u);
}

// The lookup takes the stored id, or 3 when there is none, and searches the remote list if there
// is one, else the packaged list. If the id is not found the second entry is used, and the id of
// the server found is stored.
TEST_F(ServerListTest, TheDevelopmentServerIsTheStoredOneOrTheSecondEntry) {
  struct Case {
    std::optional<int> stored;
    std::optional<std::vector<int>> remote;
    std::optional<std::vector<int>> local;
    const char* expected;          // "none" for no server
    std::optional<int> storedAfter;  // none: the key stays absent
  };
  // In the second row no id is stored and {1, 2} has no 3, so the second entry wins and 2 is
  // stored. A stored 7 is replaced by 2 in the same way. An empty remote list gives no server even
  // though the packaged list has three, and a single entry offers no second one. Where there is no
  // server the preference is left alone, so the stored 4 stays.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::vector<int>{1, 2, 3}, "local-dev3", 3},
      {std::nullopt, std::nullopt, std::vector<int>{1, 2}, "local-dev2", 2},
      {1, std::nullopt, std::vector<int>{1, 2, 3}, "local-dev1", 1},
      {7, std::nullopt, std::vector<int>{1, 2, 3}, "local-dev2", 2},
      {0, std::nullopt, std::vector<int>{5, 6}, "local-dev6", 6},
      {std::nullopt, std::vector<int>{3, 4}, std::vector<int>{1, 2}, "remote-dev3", 3},  // the remote list first
      {std::nullopt, std::vector<int>{}, std::vector<int>{1, 2, 3}, "none", std::nullopt},
      {std::nullopt, std::nullopt, std::vector<int>{5}, "none", std::nullopt},
      {4, std::nullopt, std::vector<int>{}, "none", 4},
      {std::nullopt, std::nullopt, std::nullopt, "none", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    engine::PlayerPrefs::DeleteKey(kKey);
    if (c.stored) engine::PlayerPrefs::SetInt(kKey, *c.stored);
    Servers().remoteServerConfig = c.remote ? List("remote", "1.0.0", 2, *c.remote) : nullptr;
    Servers().localServerConfig = c.local ? List("local", "1.0.0", 2, *c.local) : nullptr;
    std::size_t errors = log_.Count(LogLevel::Error);
    std::shared_ptr<ServerItem> server = Servers().GetLastLoginTestServer();
    EXPECT_EQ(Name(server), c.expected);
    EXPECT_EQ(engine::PlayerPrefs::HasKey(kKey), c.storedAfter.has_value());
    // -1 stands for an absent key on both sides; no id in the table is negative.
    EXPECT_EQ(engine::PlayerPrefs::GetInt(kKey, -1), c.storedAfter.value_or(-1));
    // The two sides must agree: an error is logged exactly when no server was found.
    EXPECT_EQ(log_.Count(LogLevel::Error) > errors, !server);  // no server: said why
  }
}

TEST_F(ServerListTest, ChoosingADevelopmentServerStoresItsIdAndQuits) {
  struct Case {
    const char* name;
    bool withList;
    int stored;
  };
  // A name that is not in the list, or no list at all, stores 0. As no id matches 0, the next
  // lookup falls to the second entry, as the row with a stored 0 in the test above shows.
  const Case cases[] = {{"local-dev2", true, 2}, {"nobody", true, 0}, {"local-dev2", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case ends with a quit request, so each one needs a fresh start. It comes first, before
    // the preference and the lists are set for the case.
    Restart();
    // Starting from 3 makes the expected 0 visible as a write and not as a value that was never
    // set.
    engine::PlayerPrefs::SetInt(kKey, 3);
    Servers().remoteServerConfig = nullptr;
    Servers().localServerConfig = c.withList ? List("local", "1.0.0", 2) : nullptr;
    ASSERT_FALSE(Application::IsQuitRequested());
    Servers().SetLastTestServer(c.name);
    EXPECT_EQ(engine::PlayerPrefs::GetInt(kKey, -1), c.stored);
    EXPECT_TRUE(Application::IsQuitRequested());
    if (c.withList) {
      // Comparing addresses shows that the caller gets the list itself and not a copy, so the
      // pointer is good only while that list is kept.
      EXPECT_EQ(Servers().GetALLTestServer(), &Servers().localServerConfig->testServerList);
    } else {
      EXPECT_EQ(Servers().GetALLTestServer(), nullptr);
    }
  }
}

TEST_F(ServerListTest, TheSvnIdIsTakenFromThePackagedVersion) {
  struct Case {
    const char* version;
    std::int64_t id;
  };
  // The id is the second part times 10000 plus the third: 1.2.3 gives 2 * 10000 + 3 = 20003. The
  // first and fourth parts do not count. The last row, 2147483647 * 10000 + 9999, needs 64 bits. 0
  // is a valid id, so -1 is what marks a version with fewer than three parts.
  for (const Case& c : {Case{"1.2.3", 20003}, Case{"1.2.3.4", 20003}, Case{"0.0.0", 0}, Case{"1.2", -1},
                        Case{"7", -1}, Case{"", -1}, Case{"1.2147483647.9999", 21474836479999}}) {
    Servers().localServerConfig = List("local", c.version, 2);
    EXPECT_EQ(Servers().GetSvnId(), c.id) << c.version;
    EXPECT_EQ(Servers().GetVersionStr(), c.version);
  }
  for (const char* bad : {"1.x.3", "1.2.", "1.2.4294967296"}) {  // parts that are no numbers: none either
    Servers().localServerConfig = List("local", bad, 2);
    EXPECT_EQ(Servers().GetSvnId(), -1) << bad;
  }
  Servers().localServerConfig = nullptr;
  EXPECT_EQ(Servers().GetSvnId(), -1);
  EXPECT_EQ(Servers().GetVersionStr(), "");
}

TEST(ServerListText, CarriageReturnLineFeedPairsBecomeLineFeeds) {
  EXPECT_EQ(ServerManager::NormaliseLineEnds("a\r\nb\r\n"), "a\nb\n");
  EXPECT_EQ(ServerManager::NormaliseLineEnds("a\rb\n\r"), "a\rb\n\r");
  // The text is gone through once: the second \r and the \n become a line feed, and the pair this
  // forms with the first \r is not replaced again.
  EXPECT_EQ(ServerManager::NormaliseLineEnds("\r\r\n"), "\r\n");
}

TEST(ServerListText, TheListIsMappedByPropertyName) {
  std::string error;
  // The text goes through NormaliseLineEnds first, since ListJson writes \r\n line ends.
  auto c = ServerConfig::Parse(ServerManager::NormaliseLineEnds(ListJson("cdn", "1.4.2", 1)), &error);
  ASSERT_NE(c, nullptr) << error;
  EXPECT_EQ(c->comment, "a list");
  EXPECT_EQ(c->engineVersion, "1.4.2");
  EXPECT_EQ(c->checkStatus, 1);
  EXPECT_EQ(c->androidAPKUrl, "cdn-android-url");
  EXPECT_EQ(c->iosIPAUrl, "cdn-ios-url");
  ASSERT_NE(c->checkServerItem, nullptr);
  EXPECT_EQ(c->checkServerItem->serverName, "cdn-check");
  EXPECT_EQ(c->checkServerItem->serverID, 200);
  EXPECT_EQ(c->checkServerItem->metaHost, "m");
  EXPECT_EQ(c->checkServerItem->authHost, "a");
  ASSERT_EQ(c->testServerList.size(), 3u);
  EXPECT_EQ(c->testServerList[2]->serverID, 3);

  // Keys are matched exactly; a missing key leaves its default.
  c = ServerConfig::Parse(R"({"EngineVersion": "9.9.9", "checkStatus": 2})", &error);
  // "EngineVersion" differs from the property only in its first letter. It is ignored without
  // failing the parse, and a server that is not in the text stays null, so users of a parsed list
  // have to check for that.
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->engineVersion, "");
  EXPECT_EQ(c->publishServerItem, nullptr);
  // A known key with a value of the wrong type rejects the whole list, even "2" in quotes for a
  // number, and so does a root that is not an object. Such text gives null with a reason, never a
  // half-filled list.
  for (const char* bad : {"", "not json", "[1, 2]", R"({"checkStatus": "2"})", R"({"engineVersion": 1})",
                          R"({"testServerList": {}})", R"({"publishServerItem": 5})"}) {
    error.clear();
    EXPECT_EQ(ServerConfig::Parse(bad, &error), nullptr) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// ------------------------------------------------------------------------------------------
// The pull

// A content-delivery server on 127.0.0.1 for one test: it answers every path with the list
// (or a 404, or not at all until it stops) and records the paths asked for.
class ListServer {
 public:
  enum class Mode { Serve, Missing, Hang };
  // The route is registered before Start(), so the first request already finds it. The handler
  // runs outside the test's own thread, hence the mutex around the state they share.
  ListServer() {
    server_.Routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      Mode mode;
      std::string body;
      {
        // Mode and body are copied under the lock and the lock is released before the answer is
        // held back. Otherwise Set() and Paths() would block the test for as long as a request
        // hangs.
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(req.path);
        mode = mode_;
        body = body_;
      }
      // Three seconds is longer than the one-second timeout that the fallback test sets, so the
      // client gives up first.
      if (mode == Mode::Hang) server_.HoldBack(3s);
      if (mode == Mode::Missing) res.status = 404;
      res.set_content(body, "application/json");
    });
    server_.Start();
  }
  std::string Base() const { return server_.Url("/"); }
  // Mode and body change under one lock, so a request cannot meet the new mode with the old body.
  void Set(Mode mode, std::string body = {}) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    body_ = std::move(body);
  }
  // Returns a copy, because the handler may append a path as soon as the lock is released.
  std::vector<std::string> Paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }

 private:
  mutable std::mutex mutex_;
  Mode mode_ = Mode::Serve;
  std::string body_;
  std::vector<std::string> paths_;
  testing_support::LocalHttpServer server_;  // last: it stops before the state its handler reads
};

class PullTest : public ServerListTest {
 protected:
  PullTest() {
    // The entry object runs the pull's routine; the start-up around it stays quiet.
    WriteLua(Packaged(), "GameStart.lua", "");
    // The scene is loaded after the empty script is written, and the extra frame lets the start-up
    // go on before a test pulls. The platform comes last: on a desktop player every decision would
    // fail.
    LoadEntryScene();
    Frame();
    Application::SetPlatform(kAndroid);
  }
  void Package(const std::string& text) { host_test::WriteFile(Streaming() / "serverList.json", text); }
  // Pulls and waits for the answer; then a few frames more, to see that no second one comes.
  void Pull() {
    // The answer comes in a later frame, so frames are run until it is there. Callers that pull
    // more than once must clear answers_ before each pull, or the wait would end at once on the
    // old answer.
    Servers().Exec(Record());
    ASSERT_TRUE(FramesUntil([&] { return !answers_.empty(); }));
    Frames(5);
    ASSERT_EQ(answers_.size(), 1u);
  }
  // The answer for a failed pull: no update, no address, no server. It reads answers_[0], so it
  // may only follow a check that there is an answer.
  void ExpectNone() {
    EXPECT_FALSE(answers_[0].needUpdate);
    EXPECT_EQ(answers_[0].url, "");
    EXPECT_EQ(answers_[0].server, nullptr);
  }
};

TEST_F(PullTest, OffTheNetworkThePackagedListDecides) {
  Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Package(ListJson("packaged", "1.0.0", 2));
  Pull();
  EXPECT_EQ(Name(answers_[0].server), "packaged-publish");
  // With no remote list the packaged one is compared with itself, 1.0.0 against 1.0.0, so an
  // update can never be due.
  EXPECT_FALSE(answers_[0].needUpdate);
  EXPECT_EQ(Servers().localFilePath, (Streaming() / "serverList.json").string());
  EXPECT_EQ(Servers().GetDecideServer(), answers_[0].server);
  EXPECT_EQ(Servers().GetVersionStr(), "1.0.0");
}

TEST_F(PullTest, AFailedDecisionAnswersOnceWithNoServer) {
  struct Case {
    const char* what;
    std::optional<std::string> packaged;
    RuntimePlatform platform;
    const char* logged;
  };
  // The rows fail at different steps: the platform, reading the file, parsing it, splitting the
  // version, converting a part to a number, and the status. The logged text ties each failure to
  // its step, since the answer is the same for all of them.
  const Case cases[] = {
      {"a desktop player", ListJson("packaged", "1.0.0", 2), RuntimePlatform::LinuxPlayer, "on Android and iOS only"},
      {"no packaged list", std::nullopt, kAndroid, "serverList.json cannot be read"},
      {"a list that is not JSON", std::string("{ not json"), kAndroid, "serverList.json cannot be read"},
      {"a short version", ListJson("packaged", "1.0", 2), kAndroid, "has fewer than three parts"},
      {"a version beyond 32 bits", ListJson("packaged", "1.0.99999999999", 2), kIos, "cannot be read"},
      {"an unknown status", ListJson("packaged", "1.0.0", 5), kAndroid, "neither 1 nor 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed for every row, so the row without a packaged list does not find the file of the row
    // before it.
    std::filesystem::remove(Streaming() / "serverList.json");
    if (c.packaged) Package(*c.packaged);
    Application::SetPlatform(c.platform);
    // The lists the previous case's pull read stay until this pull: they never decide for it.
    answers_.clear();
    log_.Clear();
    Pull();
    ExpectNone();
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.logged));
  }
}

TEST_F(PullTest, WithoutAnEntryObjectThePullAnswersAtOnce) {
  // The pull's routine runs on the entry object. Without one there is nothing to carry it over
  // frames, so Exec has to answer before it returns, and the size is checked below with no frame
  // in between.
  engine::Destroy(GameStart::Instance()->GetGameObject());
  Frame();
  ASSERT_EQ(GameStart::Instance(), nullptr);
  Package(ListJson("packaged", "1.0.0", 2));
  Servers().Exec(Record());
  ASSERT_EQ(answers_.size(), 1u);
  ExpectNone();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "no active entry object"));
  Frames(3);
  EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(PullTest, OnTheNetworkWithoutABaseAddressThePackagedListDecides) {
  Package(ListJson("packaged", "1.0.0", 1));
  ASSERT_TRUE(ServerManager::cdnBaseAddress.empty());
  Pull();
  // Status 1 does not lead to the check server here, because the packaged list is compared with
  // itself and the versions are equal.
  EXPECT_EQ(Name(answers_[0].server), "packaged-publish");
}

TEST_F(PullTest, WithABaseAddressTheListIsFetchedFromTheChannelAndPlatformFolder) {
  ListServer cdn;
  cdn.Set(ListServer::Mode::Serve, ListJson("cdn", "1.1.0", 2));
  ServerManager::cdnBaseAddress = cdn.Base();
  Package(ListJson("packaged", "1.0.0", 2));
  struct Case {
    const char* mode;
    RuntimePlatform platform;
    const char* folder;
  };
  // Only Release and Release_Preview have folders of their own; every other mode reads from "dev".
  // Beta therefore fetches from the development folder although the decision table gives it the
  // production server.
  const Case cases[] = {{"Release", kAndroid, "publish/android/"},
                        {"Release_Preview", kIos, "preview/ios/"},
                        {"Debug", kAndroid, "dev/android/"},
                        {"Beta", kIos, "dev/ios/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GlobalGameSet::defaultMode = c.mode;
    Application::SetPlatform(c.platform);
    answers_.clear();
    Pull();
    EXPECT_EQ(cdn.Paths().back(), std::string("/") + c.folder + "serverList.json");
    EXPECT_EQ(Servers().cdnUrl, cdn.Base() + c.folder);
    EXPECT_EQ(Servers().cdnURLServerList, cdn.Base() + c.folder + "serverList.json");
  }
  // One request for each pull: nothing is fetched twice, and no list is reused from an earlier
  // pull.
  EXPECT_EQ(cdn.Paths().size(), 4u);

  // The fetched list decides against the packaged one: it is newer, so the update is due.
  GlobalGameSet::defaultMode = "Release";
  Application::SetPlatform(kAndroid);
  answers_.clear();
  Pull();
  EXPECT_EQ(Name(answers_[0].server), "cdn-publish");
  EXPECT_TRUE(answers_[0].needUpdate);
  EXPECT_EQ(answers_[0].url, "cdn-android-url");
  EXPECT_EQ(Servers().remoteServerConfig->engineVersion, "1.1.0");
  // The two lists stay apart after a successful fetch: 1.1.0 from the server against 1.0.0 from
  // the package is what makes the update due.
  EXPECT_EQ(Servers().localServerConfig->engineVersion, "1.0.0");
}

TEST_F(PullTest, AFailedFetchFallsBackToThePackagedList) {
  ListServer cdn;
  ServerManager::cdnBaseAddress = cdn.Base();
  // Kept short so that the hanging server costs the test about a second; it must stay below the
  // three seconds for which ListServer holds its answer back.
  ServerManager::cdnTimeoutSeconds = 1;
  Package(ListJson("packaged", "1.0.0", 2));

  // A fetched list first, so that each failure below must not reuse it.
  cdn.Set(ListServer::Mode::Serve, ListJson("cdn", "1.1.0", 2));
  Pull();
  EXPECT_EQ(Name(answers_[0].server), "cdn-publish");

  struct Case {
    const char* what;
    ListServer::Mode mode;
    std::string body;
    const char* logged;
  };
  // The hanging server has a valid list as its body, so a pull that waited for it would answer
  // "cdn-publish" and fail the check on the name.
  const Case cases[] = {
      {"a missing file", ListServer::Mode::Missing, "", "cannot be fetched"},
      {"a list that is not JSON", ListServer::Mode::Serve, "<html>", "cannot be read"},
      {"a server that never answers", ListServer::Mode::Hang, ListJson("cdn", "1.1.0", 2), "cannot be fetched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cdn.Set(c.mode, c.body);
    answers_.clear();
    log_.Clear();
    Pull();
    // The name shows that the list fetched before the loop was dropped: had it been kept, the
    // answer would be "cdn-publish" with an update due.
    EXPECT_EQ(Name(answers_[0].server), "packaged-publish");
    EXPECT_FALSE(answers_[0].needUpdate);
    // No log level is given, unlike in the tests of failed decisions: the pull still succeeds
    // here, and only the reason for the fallback has to be in the log.
    EXPECT_TRUE(log_.Contains(c.logged)) << c.logged;
  }
}

}  // namespace
