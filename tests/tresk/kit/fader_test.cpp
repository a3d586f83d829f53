// The screen fader, and the remote text it fetches into the preferences.

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine/anim/animator.h"
#include "engine/core/player_prefs.h"
#include "engine/core/scene.h"
#include "engine/ui/image.h"
#include "tests/support/local_http_server.h"
#include "tests/tresk/kit/kit_fixture.h"

namespace kit_test {
namespace {

using engine::PlayerPrefs;
using tresk::ScreenFader;

// Goes through the static instance unchecked, so a scene with the fader must be loaded first. An
// object without an Animator gives "", which fails a comparison with a state name instead of
// dereferencing null.
std::string State() {
  auto* animator = ScreenFader::instance->GetComponent<engine::Animator>();
  return animator ? animator->CurrentStateName() : "";
}
bool CoverOn() { return ScreenFader::instance->GetComponent<engine::ui::Image>()->Enabled(); }

TEST_F(KitTest, GotoSceneFadesOutLoadsAndTheLoadFadesBackIn) {
  Load(0);
  ASSERT_NE(ScreenFader::instance.Get(), nullptr);
  EXPECT_FALSE(CoverOn());
  tresk::CUtils::LoadScene(1, true);
  EXPECT_TRUE(CoverOn()) << "the cover goes on at once";
  Frame();
  EXPECT_EQ(State(), "ScreenFader_Out");
  // Play rounds to whole frames of 1/64 s: 0.3 gives 19 frames and 0.1 gives 6. With the single
  // frame before them that makes 20 frames (0.31 s), then 26 (0.41 s), so the load has to fall
  // between those two times.
  Play(0.3);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->Name(), "KitScene") << "the load waits for the fade";
  Play(0.1);
  ASSERT_EQ(engine::SceneManager::GetActiveScene()->Name(), "KitOther");
  Frame();
  EXPECT_EQ(State(), "ScreenFader_In") << "the load while faded out fades in by itself";
  EXPECT_TRUE(CoverOn());
  Play(0.3);
  EXPECT_TRUE(CoverOn());
  Play(0.1);
  EXPECT_FALSE(CoverOn()) << "the cover goes off 0.37 s after the fade-in";

  // A load while not faded out does not fade.
  engine::SceneManager::LoadScene(0);
  Frames(2);
  // The state was already this one before the load, so the cover staying off is what shows that no
  // new fade began.
  EXPECT_EQ(State(), "ScreenFader_In");
  EXPECT_FALSE(CoverOn());
}

TEST_F(KitTest, FadeCompletionsRunAfterTheDuration) {
  Load(0);
  int out = 0, in = 0;
  ScreenFader::instance->FadeOut([&] { ++out; });
  // 22 frames, or 0.344 s; the three frames below bring it to 0.391 s, and the completion has to
  // run in between.
  Play(0.34);
  EXPECT_EQ(out, 0);
  Play(0.05);
  EXPECT_EQ(out, 1);
  // One number records two facts: a call with the cover off adds 1 and a call with it on adds 100,
  // so a result of 1 means exactly one call, made after the cover went off.
  ScreenFader::instance->FadeIn([&] { in += CoverOn() ? 100 : 1; });
  Play(0.39);
  EXPECT_EQ(in, 1) << "the cover is off before the completion runs";
  ScreenFader::instance->FadeOut();  // no completion: nothing to call
  Play(0.5);
  EXPECT_TRUE(CoverOn());
}

// Serves one body, or a status, on 127.0.0.1.
class InfoServer {
 public:
  InfoServer() {
    // The handler runs on a thread of the server while the test calls Set and Hits, so the lock
    // guards the shared fields. A hit counts whatever status is sent.
    server_.Routes().Get("/info.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++hits_;
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    server_.Start();
  }
  std::string Url() const { return server_.Url("/info.json"); }
  void Set(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  int Hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
  }

 private:
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  int hits_ = 0;
  testing_support::LocalHttpServer server_;  // last: it stops before the state its handler reads
};

TEST_F(KitTest, TheFaderStoresTheSixValuesOfTheRemoteTextAsStrings) {
  InfoServer server;
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::vector<std::pair<std::string, std::string>> stored;  // everything else stays absent
  };
  // Values that are not strings are stored as compact JSON text, so {"x": [1]} loses its blank,
  // while null leaves its key absent. The 404 case carries a valid body, so only the status can
  // keep "ba" out.
  const std::vector<Case> cases = {
      {"good JSON", 200,
       R"({"ba": "ca-app-1", "ia": 42, "ra": 1.5, "bi": true, "ii": null, "ri": {"x": [1]}, "other": "no"})",
       {{"ba", "ca-app-1"}, {"ia", "42"}, {"ra", "1.5"}, {"bi", "true"}, {"ri", R"({"x":[1]})"}}},
      {"not JSON", 200, R"({"ba": "ca-app-1", )", {}},
      {"an array", 200, R"(["ba", "ia"])", {}},
      {"empty", 200, "", {}},
      {"not found", 404, R"({"ba": "ca-app-1"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    // Set before Load, because the load starts the download from this address.
    tresk::CUtils::Settings().remoteInfoUrl = server.Url();
    server.Set(c.status, c.body);
    // The server counts on across the cases, so each one compares with its own starting count.
    int before = server.Hits();
    wait_for_background_work_ = true;
    Load(0);  // the fader starts the download before its first frame
    Frames(3);
    wait_for_background_work_ = false;
    EXPECT_EQ(server.Hits(), before + 1);
    for (const char* key : GTil::kKeys) {
      auto want = std::find_if(c.stored.begin(), c.stored.end(), [&](const auto& kv) { return kv.first == key; });
      if (want == c.stored.end()) {
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
      } else {
        EXPECT_EQ(PlayerPrefs::GetString(key, "<absent>"), want->second) << key;
      }
    }
    EXPECT_FALSE(PlayerPrefs::HasKey("other"));
    // Values left by one case would make the next one find keys it expects to be absent.
    PlayerPrefs::DeleteAll();
  }
}

TEST_F(KitTest, AFailedConnectionStoresNothing) {
  wait_for_background_work_ = true;
  Load(0);  // the fixture's address: nothing listens there
  Frames(3);
  for (const char* key : GTil::kKeys) EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
  EXPECT_EQ(log_.Count(engine::LogLevel::Exception), 0u);
}

}  // namespace
}  // namespace kit_test
