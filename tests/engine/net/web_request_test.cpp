/*
 * Drives WebRequest through local files, a loopback HTTP server, a coroutine that awaits a
 * transfer, and calls by name through the type registry. A request is made with Get, started with
 * Send and then waited for, and its status, text and error are read once it is done. Network
 * errors and HTTP error statuses are checked as two separate outcomes. File requests are finished
 * when Send returns, while HTTP transfers go on beside the caller, so those tests wait or run
 * frames first.
 */
#include "engine/net/web_request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "tests/support/local_http_server.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A local HTTP server on 127.0.0.1 for one test; it stops when the object goes.
class LocalServer {
 public:
  LocalServer() {
    auto& routes = server_.Routes();
    routes.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
    routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    routes.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(300ms);
      res.set_content("slow", "text/plain");
    });
    // The handler captures this to reach server_, so it may only run while this LocalServer lives.
    routes.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      server_.HoldBack(3s);
      res.set_content("late", "text/plain");
    });
    routes.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    routes.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    // Started last, so that no request can arrive before the routes are registered.
    server_.Start();
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  testing_support::LocalHttpServer server_;
};

// Sends a request and blocks until it ends. The wait is checked with EXPECT because ASSERT needs a
// function returning void; after a failed wait the caller still gets the request, possibly
// unfinished.
std::shared_ptr<WebRequest> Fetch(const std::string& url) {
  auto r = WebRequest::Get(url);
  r->SetTimeout(10);
  r->Send();
  EXPECT_TRUE(r->WaitUntilDone(10.0)) << url;
  return r;
}

TEST(WebRequestFiles, AreServedInsideSend) {
  testing_support::TempDir dir;
  fs::path file = dir.Path() / "a file.txt";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before any
  // request reads them. Binary mode keeps the newline as one byte: 5 for "line\n" plus 2 control
  // bytes gives the 7 checked below.
  std::ofstream(file, std::ios::binary) << "line\n\x01\x02";
  fs::create_directories(dir.Path() / "folder");

  // The same file as a plain path, as an encoded URL and as a URL with a host; the last keeps the
  // raw space in its name, which must work too.
  for (const std::string& url : {file.string(), PathToFileUrl(file.string()), "file://localhost" + file.string()}) {
    auto r = WebRequest::Get(url);
    EXPECT_FALSE(r->IsDone());
    r->Send();
    ASSERT_TRUE(r->IsDone()) << url;
    EXPECT_FALSE(r->IsNetworkError()) << url << ": " << r->Error();
    EXPECT_FALSE(r->IsHttpError());
    // No HTTP exchange took place, so the code stays 0 even on success.
    EXPECT_EQ(r->ResponseCode(), 0);
    EXPECT_EQ(r->Text(), "line\n\x01\x02");
    EXPECT_EQ(r->Data().size(), 7u);
    EXPECT_EQ(r->Progress(), 1.0f);
  }
  // Read without Send: the path already shows as a URL, with its space written as %20.
  EXPECT_EQ(WebRequest::Get(file.string())->Url(), "file://" + (dir.Path() / "a%20file.txt").string());

  struct Failing {
    std::string url;
    const char* reason;
  };
  // The folder does exist, yet it must give the same reason as a missing file, because only files
  // are served.
  const Failing failing[] = {
      {(dir.Path() / "missing.txt").string(), "does not exist"},
      {PathToFileUrl((dir.Path() / "folder").string()), "does not exist"},
      {"file://elsewhere/etc/hostname", "not a local file URL"},
      {"ftp://127.0.0.1/file", "Unsupported protocol"},
      {"relative/path.txt", "Unsupported protocol"},
      {"", "empty"},
  };
  for (const auto& f : failing) {
    auto r = WebRequest::Get(f.url);
    r->Send();
    ASSERT_TRUE(r->IsDone()) << f.url << ": a failure is known right after Send";
    EXPECT_TRUE(r->IsNetworkError()) << f.url;
    EXPECT_FALSE(r->IsHttpError()) << f.url;
    EXPECT_NE(r->Error().find(f.reason), std::string::npos) << f.url << " gave: " << r->Error();
    EXPECT_EQ(r->Text(), "");
  }
}

TEST(WebRequestHttp, GivesBodiesStatusesAndErrors) {
  LocalServer server;
  auto ok = Fetch(server.Url("/hello"));
  EXPECT_FALSE(ok->IsNetworkError()) << ok->Error();
  EXPECT_FALSE(ok->IsHttpError());
  EXPECT_EQ(ok->ResponseCode(), 200);
  EXPECT_EQ(ok->Text(), "hi");
  EXPECT_EQ(ok->Error(), "");

  auto missing = Fetch(server.Url("/missing"));
  EXPECT_FALSE(missing->IsNetworkError());
  EXPECT_TRUE(missing->IsHttpError());
  EXPECT_EQ(missing->ResponseCode(), 404);
  // For an HTTP error, Error() holds the status line while the response body stays available in
  // Text().
  EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing->Text(), "nope");

  auto redirected = Fetch(server.Url("/to-hello"));
  EXPECT_EQ(redirected->ResponseCode(), 200);
  EXPECT_EQ(redirected->Text(), "hi") << "the redirect's own body is not kept";

  auto to_file = Fetch(server.Url("/to-file"));
  EXPECT_TRUE(to_file->IsNetworkError()) << "a redirect never leaves http(s)";
  EXPECT_EQ(to_file->Text(), "");
}

TEST(WebRequestHttp, ANetworkErrorForAClosedPort) {
  int port;
  {
    LocalServer server;  // find a port that was free a moment ago, then close it
    // Cuts the scheme and host off the base URL, leaving the port digits for stoi. The server
    // stops at the end of this scope, before the request below is sent.
    port = std::stoi(server.Url("").substr(std::string("http://127.0.0.1:").size()));
  }
  auto r = Fetch("http://127.0.0.1:" + std::to_string(port) + "/hello");
  EXPECT_TRUE(r->IsNetworkError());
  EXPECT_FALSE(r->Error().empty());
  EXPECT_EQ(r->ResponseCode(), 0);
}

TEST(WebRequestHttp, TransfersRunWhileTheCallerBlocks) {
  LocalServer server;
  std::vector<std::shared_ptr<WebRequest>> requests;
  // Odd indexes ask for "/slow" and even ones for "/hello", hence "slow" at 1 and "hi" at 4 below.
  // All six are sent before the first wait, so they overlap.
  for (int i = 0; i < 6; ++i) {
    requests.push_back(WebRequest::Get(server.Url(i % 2 ? "/slow" : "/hello")));
    requests.back()->SetTimeout(10);
    requests.back()->Send();
  }
  for (auto& r : requests) {
    r->WaitUntilDone();  // unbounded on purpose: the worker alone must finish it (the timeout bounds it)
    EXPECT_FALSE(r->IsNetworkError()) << r->Error();
  }
  EXPECT_EQ(requests[1]->Text(), "slow");
  EXPECT_EQ(requests[4]->Text(), "hi");
}

TEST(WebRequestHttp, AbortingOrDroppingARunningRequestEndsIt) {
  LocalServer server;
  auto aborted = WebRequest::Get(server.Url("/hang"));
  aborted->Send();
  aborted->Abort();
  ASSERT_TRUE(aborted->WaitUntilDone(5.0));
  EXPECT_TRUE(aborted->IsNetworkError());
  EXPECT_EQ(aborted->Error(), "Request aborted");

  auto dropped = WebRequest::Get(server.Url("/hang"));
  dropped->Send();
  // Lets go of the test's only reference while the request is running; nothing is left to query,
  // so the test only needs to carry on without trouble.
  dropped.reset();  // the worker ends the transfer on its own

  auto never_sent = WebRequest::Get(server.Url("/hello"));
  // With no transfer to stop, the abort itself must complete the request, so no wait follows.
  never_sent->Abort();
  EXPECT_TRUE(never_sent->IsDone());
  EXPECT_TRUE(never_sent->IsNetworkError());

  auto timed = WebRequest::Get(server.Url("/hang"));
  // Shorter than the 3 s for which "/hang" holds its reply, so the request must end by its timeout
  // and not by an answer.
  timed->SetTimeout(1);
  timed->Send();
  ASSERT_TRUE(timed->WaitUntilDone(5.0));
  EXPECT_TRUE(timed->IsNetworkError());
}

class Fetcher : public Component {
 public:
  std::shared_ptr<WebRequest> request;
  std::string text;
  bool finished = false;
  // The url is taken by value so that the coroutine frame owns a copy; a reference to the caller's
  // temporary would dangle after a suspension. finished is set last, so whoever sees it true also
  // finds text filled in.
  Routine Run(std::string url) {
    request = WebRequest::Get(url);
    request->SetTimeout(10);
    request->Send();
    co_await request;
    text = request->Text();
    finished = true;
  }
};

class WebRequestRoutine : public testing_support::EngineTest {};

TEST_F(WebRequestRoutine, ARoutineAwaitsTheRequestAcrossFrames) {
  LocalServer server;
  auto* fetcher = GameObject::Create("fetcher")->AddComponent<Fetcher>();
  fetcher->StartCoroutine(fetcher->Run(server.Url("/slow")));
  EXPECT_FALSE(fetcher->finished);
  // The frame limit turns a routine that never resumes into a failure instead of a hang: 1000
  // passes of at least 5 ms allow 5 s or more for a reply delayed by 300 ms.
  for (int i = 0; i < 1000 && !fetcher->finished; ++i) {
    Frame();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(fetcher->finished);
  EXPECT_EQ(fetcher->text, "slow");
}

// Scripts reach the network through the registry, and no file of the machine: a file URL or a
// plain path is refused before anything is read.
TEST(WebRequestScripts, TheRequestIsReachableThroughTheRegistryForHttpOnly) {
  LocalServer server;
  const TypeInfo* type = TypeRegistry::Get().Find("WebRequest");
  ASSERT_NE(type, nullptr);
  std::vector<Value> args{Value(server.Url("/hello"))};
  // Get is static, so it is invoked with a null instance.
  Value request = type->FindMethod("Get", 1)->invoke(nullptr, args);
  ASSERT_NE(request.AsObject(), nullptr);
  std::vector<Value> none;
  CallMethod(*request.AsObject(), "Send", none);
  CallMethod(*request.AsObject(), "WaitUntilDone", none);
  EXPECT_TRUE(type->FindProperty("isDone")->get(request.AsObject()).AsBool());
  EXPECT_EQ(type->FindProperty("text")->get(request.AsObject()).AsString(), "hi");

  testing_support::TempDir dir;
  std::ofstream(dir.Path() / "x.txt") << "script";
  const std::string file = (dir.Path() / "x.txt").string();
  // The file exists, so a refusal can't come from a failed lookup. The upper-case scheme checks
  // that the refusal doesn't depend on letter case.
  for (const std::string& url : {"file://" + file, "FILE://" + file, file, std::string("file:///etc/hostname"),
                                 std::string("ftp://127.0.0.1/x"), std::string("")}) {
    SCOPED_TRACE(url);
    args = {Value(url)};
    try {
      // Here Get itself throws, unlike the native Get above, where a bad URL shows as a network
      // error after Send.
      type->FindMethod("Get", 1)->invoke(nullptr, args);
      ADD_FAILURE() << "not refused";
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find("http and https URLs only"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
