// The desktop cloud client (values from "remote_config.json") and the value conversions every
// client shares.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "engine/core/application.h"
#include "engine/sdk/desktop_cloud_client.h"
#include "tests/support/engine_fixture.h"

using namespace engine::sdk;

class DesktopCloudClientTest : public testing_support::EngineTest {
 protected:
  void WriteConfig(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before a Fetch reads it.
    std::ofstream(DesktopCloudClient::RemoteConfigPath()) << text;
  }
  // Fetches and activates, stepping frames; gives the fetch task's outcome.
  TaskStatus FetchAndActivate() {
    // Empty until the callback runs, which tells a missing call apart from any status; Cancelled
    // is returned then, so a test fails instead of reading an empty optional.
    std::optional<TaskStatus> task;
    client_.Fetch(std::chrono::seconds(0), [&](TaskStatus t) { task = t; });
    EXPECT_FALSE(task);
    Frame();
    EXPECT_TRUE(task);
    // Activation also finishes on a later frame, hence the second Frame. It is requested after a
    // failed fetch too, which the broken-file test relies on.
    client_.Activate([](bool) {});
    Frame();
    return task.value_or(TaskStatus::Cancelled);
  }
  DesktopCloudClient client_;
};

TEST_F(DesktopCloudClientTest, DependencyCheckSucceedsOnALaterFrame) {
  std::optional<DependencyStatus> status;
  client_.CheckDependencies([&](DependencyStatus s) { status = s; });
  EXPECT_FALSE(status);
  Frame();
  EXPECT_EQ(status, DependencyStatus::Available);
}

TEST_F(DesktopCloudClientTest, FileValuesHideDefaultsOnlyOnceActivated) {
  bool registered = false;
  client_.SetDefaults({{"OnlineTime", std::int64_t{900}}, {"url", std::string("https://a.example/")}},
                      [&] { registered = true; });
  EXPECT_FALSE(client_.HasValue("OnlineTime"));  // not before the registration has finished
  Frame();
  ASSERT_TRUE(registered);
  EXPECT_EQ(client_.LongValue("OnlineTime"), 900);

  // OnlineTime is in both the file and the defaults, url in the defaults alone, so the checks
  // below can tell which source answered.
  WriteConfig(R"({"OnlineTime": 1200, "ratio": 2.75, "flag": true, "name": "x", "list": [1, 2]})");
  client_.Fetch(std::chrono::seconds(0), [](TaskStatus) {});
  Frame();
  EXPECT_EQ(client_.LongValue("OnlineTime"), 900);  // fetched, not yet active
  EXPECT_EQ(client_.LastFetchInfo().status, LastFetchStatus::Success);
  client_.Activate([](bool) {});
  Frame();
  EXPECT_EQ(client_.LongValue("OnlineTime"), 1200);
  // 2.75 is cut to 2, not rounded to 3.
  EXPECT_EQ(client_.LongValue("ratio"), 2);
  EXPECT_EQ(client_.StringValue("flag"), "true");
  EXPECT_EQ(client_.StringValue("name"), "x");
  // A list reads as compact JSON text, without the space it has in the file.
  EXPECT_EQ(client_.StringValue("list"), "[1,2]");
  EXPECT_EQ(client_.StringValue("url"), "https://a.example/");  // defaults stay beneath
  EXPECT_FALSE(client_.HasValue("onlinetime"));                   // keys are exact
}

// A missing file is not an error: the fetch succeeds with no values.
TEST_F(DesktopCloudClientTest, NoFileCompletesWithNothingNew) {
  EXPECT_EQ(FetchAndActivate(), TaskStatus::Completed);
  EXPECT_EQ(client_.LastFetchInfo().status, LastFetchStatus::Success);
  EXPECT_FALSE(client_.HasValue("OnlineTime"));
}

TEST_F(DesktopCloudClientTest, ABrokenFileFailsTheFetchAndKeepsTheValuesInForce) {
  WriteConfig(R"({"OnlineTime": 1200})");
  FetchAndActivate();
  // The first text is not JSON at all; the second is valid JSON but an array, where an object of
  // names and values is needed.
  for (const char* broken : {"{not json", "[1, 2, 3]"}) {
    WriteConfig(broken);
    EXPECT_EQ(FetchAndActivate(), TaskStatus::Faulted) << broken;
    EXPECT_EQ(client_.LastFetchInfo().status, LastFetchStatus::Failure);
    EXPECT_EQ(client_.LastFetchInfo().failure_reason, FetchFailureReason::Error);
    EXPECT_EQ(client_.LongValue("OnlineTime"), 1200) << broken;
  }
  // One warning for each of the two broken files, none for the good one.
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning), 2u);
}

TEST(RemoteValueTest, ReadsAsNumberAndText) {
  struct Case {
    RemoteValue value;
    std::int64_t as_long;
    std::string as_text;
  };
  // Number reads skip the blanks around " 42 " while text keeps them; "3.9" is cut to 3, and text
  // that is no number, such as "abc", gives 0.
  const Case cases[] = {
      {std::int64_t{1002}, 1002, "1002"},
      {std::string(" 42 "), 42, " 42 "},
      {std::string("-7"), -7, "-7"},
      {std::string("3.9"), 3, "3.9"},
      {std::string("abc"), 0, "abc"},
      {std::string(""), 0, ""},
      {true, 1, "true"},
      {2.5, 2, "2.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoteValueAsLong(c.value), c.as_long) << c.as_text;
    EXPECT_EQ(RemoteValueAsString(c.value), c.as_text);
  }
}
