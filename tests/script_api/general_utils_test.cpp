// Image download from a server on 127.0.0.1: the sprite made of a good image, and the failures
// that call nothing (an HTTP error, bytes that are no image, a local path, a server too slow).

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "script_api/general_utils.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using engine::LogLevel;

// Answers requests for DownloadImage from this process. A path with no route, such as
// /missing.png, gets httplib's 404, and the failure test relies on that.
class ImageServer {
 public:
  ImageServer() {
    auto& routes = server_.Routes();
    routes.Get("/wide.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(testing_support::PngOfSize(64, 32), "image/png");
    });
    routes.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    // Captures this because the handler runs later, when a request arrives. The 4 s delay must
    // stay longer than the 1 s limit and the 3 s loop bound of the slow-answer test.
    routes.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
      server_.HoldBack(4s);
      res.set_content(testing_support::PngOfSize(2, 2), "image/png");
    });
    // Started last, so that no request can arrive before the routes are in place.
    server_.Start();
  }
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  testing_support::LocalHttpServer server_;
};

class Runner : public engine::Component {};

class DownloadImageTest : public testing_support::EngineTest {
 protected:
  DownloadImageTest() {
    wait_for_background_work_ = true;
    runner_ = engine::GameObject::Create("Runner")->AddComponent<Runner>();
  }
  // The limit is static and outlives the test. Restoring it here keeps the 1 s of the slow-answer
  // test from reaching later tests, even when an assertion fails.
  ~DownloadImageTest() override { GeneralUtils::downloadTimeoutSeconds = 30; }

  // Runs the routine until it ends; gives the sprite it handed over, if any.
  engine::Sprite* Download(const std::string& url, int* calls) {
    engine::Sprite* got = nullptr;
    // The callback writes to the local variable got through a reference, so the routine has to end
    // before this function returns.
    engine::RoutineHandle h = runner_->StartCoroutine(GeneralUtils::DownloadImage(url, [&](engine::Sprite* s) {
      got = s;
      ++*calls;
    }));
    // Waits for the routine's end and not for a call, since a failed download ends without calling
    // back.
    EXPECT_TRUE(FramesUntil([&] { return !h.IsRunning(); }));
    return got;
  }

  ImageServer server_;
  Runner* runner_ = nullptr;
};

// The sides differ, so swapped axes would show: the pivot is 64 / 2 = 32 across and 32 / 2 = 16
// up.
TEST_F(DownloadImageTest, AnImageBecomesAWholePictureSpriteWithPointFiltering) {
  int calls = 0;
  engine::Sprite* s = Download(server_.Url("/wide.png"), &calls);
  EXPECT_EQ(calls, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->GetTexture(), nullptr);
  EXPECT_EQ(s->GetTexture()->Width(), 64);
  EXPECT_EQ(s->GetTexture()->Height(), 32);
  EXPECT_EQ(s->TextureRect(), (engine::Rect{0, 0, 64, 32}));
  EXPECT_FLOAT_EQ(s->Pivot().x, 32.0f);  // the centre, in pixels
  EXPECT_FLOAT_EQ(s->Pivot().y, 16.0f);
  EXPECT_FLOAT_EQ(s->PixelsPerUnit(), 100.0f);
  EXPECT_EQ(s->GetTexture()->GetFilterMode(), engine::FilterMode::Point);
}

TEST_F(DownloadImageTest, FailuresCallNothingAndSayWhy) {
  struct Case {
    std::string url;
    std::string logged;
  };
  // The /text route answers successfully with the body "hello", so that case fails on the content
  // and not on the HTTP status.
  const Case cases[] = {
      {server_.Url("/missing.png"), "404"},
      {server_.Url("/text"), "is not a PNG or JPEG image"},
      {"/etc/hostname", "is not an http or https address"},
      {"file:///etc/hostname", "is not an http or https address"},
  };
  for (const auto& c : cases) {
    int calls = 0;
    EXPECT_EQ(Download(c.url, &calls), nullptr) << c.url;
    EXPECT_EQ(calls, 0) << c.url;
    EXPECT_TRUE(log_.Contains(LogLevel::Info, c.logged)) << c.url;
  }
}

TEST_F(DownloadImageTest, ASlowAnswerEndsAtTheTimeLimit) {
  GeneralUtils::downloadTimeoutSeconds = 1;
  int calls = 0;
  engine::Sprite* got = nullptr;
  engine::RoutineHandle h = runner_->StartCoroutine(
      GeneralUtils::DownloadImage(server_.Url("/slow.png"), [&](engine::Sprite* s) { got = s, ++calls; }));
  // The transfer ends by its own limit (about 1 s, well before the server's 4 s).
  auto limit = std::chrono::steady_clock::now() + 3s;
  while (h.IsRunning() && std::chrono::steady_clock::now() < limit) Frame();
  // The answer is held back for 4 s and the loop stops after 3 s, so a routine that has ended
  // without a call ended by the 1 s limit.
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(got, nullptr);
}

TEST_F(DownloadImageTest, TheScriptFormRunsOnTheGivenComponent) {
  int calls = 0;
  EXPECT_TRUE(GeneralUtils::DownloadImageOn(runner_, server_.Url("/wide.png"), [&](engine::Sprite*) { ++calls; }));
  // This form returns only a bool and no handle, so the test watches the callback's count to see
  // the download finish.
  EXPECT_TRUE(FramesUntil([&] { return calls == 1; }));
  EXPECT_FALSE(GeneralUtils::DownloadImageOn(nullptr, server_.Url("/wide.png"), {}));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "needs an active, enabled component"));
}

}  // namespace
