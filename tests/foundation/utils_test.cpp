/*
 * Tests a set of static helpers and two small tools: digests, time and date formatting, device and
 * screen calls, file operations and a logging stopwatch. Tests that need the simulated engine use
 * a fixture which starts one and captures its log; the others run bare, and one of them relies on
 * no engine being there. Time zones, the two global flags and the stopwatch pool belong to the
 * whole process, so tests restore them or compare against the state they found.
 */
#include "foundation/utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"
#include "foundation/dont_destory.h"
#include "foundation/file_tools.h"
#include "foundation/timer_watcher.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace std::chrono;
using engine::LogLevel;
namespace fs = std::filesystem;

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  // The old value is copied, because the pointer from getenv may go stale once setenv runs. tzset
  // makes the C library read the new zone; functions such as localtime_r need not do so on their
  // own. The environment is shared by the whole process, so no other thread should read the time
  // zone meanwhile.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ and an empty one mean different things, so a variable that was not there is
    // removed again and not set to "".
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Whether `text` has the shape of `shape`, where each '9' stands for a digit.
bool HasShape(std::string_view text, std::string_view shape) {
  // Comparing the lengths first keeps the index valid in both texts and rejects trailing
  // characters.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "2024-03" fits "9999-99", while "2024/03" does not. The shape cannot ask for a literal 9.
    bool ok = shape[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

// Builds a UTC time point; no local time zone takes part.
system_clock::time_point At(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// ---------------------------------------------------------------------------------------------
// MD5

TEST(UtilsMd5Test, KnownDigestsInBothForms) {
  // Both forms give the same digest for plain ASCII text, apart from the case of the letters. They
  // part as soon as the text holds other characters.
  struct Case {
    std::string text;
    std::string ascii_lower;  // GetStringMD5
    std::string utf8_upper;   // GetMD5
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "900150983CD24FB0D6963F7D28E17F72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "9E107D9D372BB6826BD81D3542A419D6"},
      // Non-ASCII: each code point becomes one '?' for the ASCII form.
      {"h\u00e9llo w\u00f6rld", "211e3e13a6956c707091dd60e17e03fd", "ED0C22CC110EDE12327851863C078138"},
      {"a\U0001F600b", "0166d849f21a9d699d896ea2a79a375f", "186CA4F1A2D2AC0D5381177C6719713B"},
      {"\u6e38\u620f", "ea03fcb8c47822bce772cf6c07d0ebbb", "BA08216F13DD1742157412386EEE1225"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utils::GetStringMD5(c.text), c.ascii_lower) << c.text;
    EXPECT_EQ(Utils::GetMD5(c.text), c.utf8_upper) << c.text;
  }
  EXPECT_EQ(Utils::GetStringMD5("\xff" "a"), Utils::GetStringMD5("?a"));  // a stray byte is one '?'
}

// ---------------------------------------------------------------------------------------------
// Time

TEST(UtilsTimeTest, TimeStampIsUnixSecondsPlusTheUtcOffset) {
  struct Case {
    const char* tz;
    std::int64_t offset;
  };
  for (Case c : {Case{"UTC0", 0}, Case{"XXX-1", 3600}, Case{"XXX+5", -18000}, Case{"XXX-5:30", 19800}}) {
    ScopedTimeZone zone(c.tz);
    std::int64_t diff = Utils::GetTimeStamp() - Utils::GetUnixSeconds();
    // The two values come from separate clock readings, between which a second may begin, so a
    // difference of 1 is accepted.
    EXPECT_LE(std::abs(diff - c.offset), 1) << c.tz;
  }
}

TEST(UtilsTimeTest, LocalWallSecondsRoundHalfToEven) {
  ScopedTimeZone zone("XXX-1");
  const auto base = sys_seconds{seconds{1700000000}};  // even
  EXPECT_EQ(utils_time::LocalWallSeconds(base + milliseconds{500}), 1700003600);
  EXPECT_EQ(utils_time::LocalWallSeconds(base + milliseconds{1500}), 1700003602);
  EXPECT_EQ(utils_time::LocalWallSeconds(base + nanoseconds{500000001}), 1700003601);
  EXPECT_EQ(utils_time::LocalWallSeconds(base + nanoseconds{499999999}), 1700003600);
}

// The times are formatted as UTC, so the expected texts do not depend on the machine's zone.
TEST(UtilsTimeTest, PatternTokensAndLiterals) {
  const auto morning = At(2024, 3, 5, 7, 8, 9, 45);
  const auto evening = At(1999, 12, 31, 19, 59, 1, 999);
  const auto midnight = At(2000, 1, 1, 0, 0, 0, 0);
  struct Case {
    system_clock::time_point t;
    const char* pattern;
    const char* expected;
  };
  // The rows cover padding (MM gives 03, M gives 3), the 12-hour clock, where 19 becomes 7 PM and
  // midnight 12 AM, and milliseconds padded to three digits (45 gives 045). Quoted text is copied
  // without its quotes, an unclosed quote runs to the end of the pattern, and an empty pair adds
  // nothing.
  const Case cases[] = {
      {morning, "yyyy-MM-dd HH:mm:ss", "2024-03-05 07:08:09"},
      {morning, "yyyyMMddHHmmssfff", "20240305070809045"},
      {morning, "M/d/yy H:m:s", "3/5/24 7:8:9"},
      {evening, "hh:mm tt", "07:59 PM"},
      {evening, "h tt, fff", "7 PM, 999"},
      {midnight, "hh tt|HH", "12 AM|00"},
      {morning, "'Day' d 'at' HH'h'", "Day 5 at 07h"},
      {morning, "yyy MMM ddd f ff t", "yyy MMM ddd f ff t"},  // runs that are no token stay
      {morning, "yyyy 'open", "2024 open"},
      {morning, "''yyyy", "2024"},
      {morning, "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(utils_time::FormatPattern(c.t, c.pattern), c.expected) << c.pattern;
}

// At 5:30 ahead, the local hour always differs from the UTC hour, so an answer in local time
// cannot pass by chance.
TEST(UtilsTimeTest, Utc0TimeIsInUtcWhateverTheZone) {
  ScopedTimeZone zone("XXX-5:30");
  auto hour_now = [] {
    std::time_t t = system_clock::to_time_t(system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm.tm_hour;
  };
  // The hour is read before and after the call, since a new hour may begin in between; either one
  // is accepted.
  int before = hour_now();
  std::string text = Utils::GetUTC0Time("yyyy-MM-dd HH:mm:ss");
  int after = hour_now();
  ASSERT_TRUE(HasShape(text, "9999-99-99 99:99:99")) << text;
  // The date and the space take 11 characters, so the hour starts at index 11. The shape check
  // above guarantees that digits stand there.
  int hour = std::stoi(text.substr(11, 2));
  EXPECT_TRUE(hour == before || hour == after) << text;
}

// ---------------------------------------------------------------------------------------------
// Engine-facing operations

class UtilsEngineTest : public testing_support::EngineTest {};

TEST_F(UtilsEngineTest, DeviceIdIsTheFirstTwentyCharactersOfTheIdentifier) {
  std::string id = Utils::GetDeviceID();
  EXPECT_EQ(id.size(), 20u);
  EXPECT_EQ(id, engine::SystemInfo::DeviceUniqueIdentifier().substr(0, 20));
  EXPECT_EQ(Utils::GetDeviceID(), id);
}

TEST(UtilsDeviceIdTest, AFailureIsLoggedAndTheSecondReachesTheCaller) {
  engine::LogCapture log;
  // A precondition of the test: with an engine left running, the identifier could be read and
  // nothing would fail.
  ASSERT_EQ(engine::Engine::Current(), nullptr);  // reading the identifier fails without an engine
  EXPECT_ANY_THROW(Utils::GetDeviceID());
  std::vector<std::string> errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(errors[0].rfind("获取设备ID---不应该走这里才对---->", 0), 0u) << errors[0];
}

// The screen starts in portrait at 1080 x 1920, and each call works on the state the previous one
// left. Type 2 followed by -7 asks for portrait twice in a row: width and height may be exchanged
// only when the orientation changes, or the last case would end up wide.
TEST_F(UtilsEngineTest, ScreenTypeOneIsLandscapeEveryOtherValuePortrait) {
  struct Case {
    int type;
    engine::ScreenOrientation orientation;
    bool landscape;
  };
  engine::Screen::SetSize(1080, 1920);
  for (Case c : {Case{1, engine::ScreenOrientation::LandscapeLeft, true}, Case{0, engine::ScreenOrientation::Portrait, false},
                 Case{1, engine::ScreenOrientation::LandscapeLeft, true}, Case{2, engine::ScreenOrientation::Portrait, false},
                 Case{-7, engine::ScreenOrientation::Portrait, false}}) {
    Utils::SetScreenType(c.type);
    EXPECT_EQ(engine::Screen::Orientation(), c.orientation) << c.type;
    EXPECT_EQ(engine::Screen::AutorotateToLandscapeLeft(), c.landscape) << c.type;
    EXPECT_EQ(engine::Screen::AutorotateToLandscapeRight(), c.landscape) << c.type;
    EXPECT_EQ(engine::Screen::AutorotateToPortrait(), !c.landscape) << c.type;
    EXPECT_EQ(engine::Screen::AutorotateToPortraitUpsideDown(), !c.landscape) << c.type;
    EXPECT_EQ(engine::Screen::Width() > engine::Screen::Height(), c.landscape) << c.type;
  }
}

// An object of a class that the type registry does not know. Kill lets a test mark it dead while
// the C++ object is still there to be passed on.
struct PlainThing : engine::Object {
  void Kill() { MarkDead(); }
};

TEST_F(UtilsEngineTest, MultipleInstanceLogNamesTheObjectAndItsClass) {
  engine::GameObject* go = engine::GameObject::Create("Keeper");
  auto* keeper = go->AddComponent<DontDestory>();
  Utils::CheckMultipleInst(keeper);  // a component: its object's name, its registered full name
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Multiple Instance Keeper type: DontDestory found, Please Check"));

  PlainThing thing;  // not registered: the C++ class name
  thing.SetName("Thing");
  Utils::CheckMultipleInst(&thing);
  // Checked in two pieces, because what stands before PlainThing in a C++ class name, such as its
  // namespace, is left open.
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Multiple Instance Thing type: "));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "PlainThing found, Please Check"));
  EXPECT_EQ(log_.Count(LogLevel::Error), 2u);
}

TEST_F(UtilsEngineTest, MultipleInstanceOfNoneOrADestroyedObjectWritesNothing) {
  Utils::CheckMultipleInst(nullptr);
  PlainThing thing;
  thing.Kill();
  Utils::CheckMultipleInst(&thing);

  // As the scripts reach it: a handle to an object that has since been destroyed.
  engine::GameObject* go = engine::GameObject::Create("Gone");
  engine::Value handle = engine::Value::FromObject(go);
  engine::Destroy(go);
  // One frame runs between Destroy and the call, so the handle is used only after the object is
  // gone.
  Frame();
  const engine::TypeInfo* utils = engine::TypeRegistry::Get().Find("Utils");
  ASSERT_NE(utils, nullptr);
  std::vector<engine::Value> args{handle};
  // The member is static, so it is invoked on a null object.
  utils->FindMethod("CheckMultipleInst", 1)->invoke(nullptr, args);
  // No entry of any level is accepted, not just no error.
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(UtilsEngineTest, ScriptsReachEveryPublicMemberAndBothFlags) {
  const engine::TypeInfo* utils = engine::TypeRegistry::Get().Find("Utils");
  ASSERT_NE(utils, nullptr);
  for (const char* name : {"GetDeviceID", "GetUTC0Time", "GetUnixSeconds", "GetTimeStamp", "GetStringMD5", "GetMD5",
                           "CheckMultipleInst", "SetScreenType"}) {
    auto methods = utils->FindMethods(name);
    ASSERT_EQ(methods.size(), 1u) << name;
    EXPECT_TRUE(methods[0]->is_static) << name;
  }
  std::vector<engine::Value> args{engine::Value("abc")};
  EXPECT_EQ(utils->FindMethod("GetMD5", 1)->invoke(nullptr, args).AsString(), "900150983CD24FB0D6963F7D28E17F72");

  // The flags are read and written through the registry and then checked on the C++ side, which
  // proves that both see the same variable and not a copy.
  const engine::PropertyInfo* editor = utils->FindProperty("isEditorMode");
  const engine::PropertyInfo* ios = utils->FindProperty("isIOS");
  ASSERT_TRUE(editor && ios);
  EXPECT_TRUE(editor->is_static && ios->is_static);
  EXPECT_TRUE(editor->get(nullptr).AsBool());
  EXPECT_FALSE(ios->get(nullptr).AsBool());
  editor->set(nullptr, engine::Value(false));
  ios->set(nullptr, engine::Value(true));
  EXPECT_FALSE(Utils::isEditorMode);
  EXPECT_TRUE(Utils::isIOS);
  // The flags outlive the test, so the starting values checked above are put back for the tests
  // that follow. The checks before this are EXPECTs, which do not leave the test when they fail.
  Utils::isEditorMode = true;
  Utils::isIOS = false;
}

// ---------------------------------------------------------------------------------------------
// FileTools and TimerWatcher

void Touch(const fs::path& p, std::string_view text = "x") {
  // Creates missing parent folders, so callers can name nested files directly. The stream is a
  // temporary and closes at the end of its statement, so the size is right as soon as this
  // returns.
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

class FileToolsTest : public ::testing::Test {
 protected:
  FileToolsTest() {
    root_ = dir_.Path() / "root";
    // b.txt is written before a.txt on purpose-neutral ground: the lists below expect a.txt first,
    // so they must not follow the order of creation.
    Touch(root_ / "b.txt");
    Touch(root_ / "a.txt", "hello");
    Touch(root_ / "sub1" / "c.txt");
    Touch(root_ / "sub1" / "deep" / "d.txt");
    Touch(root_ / "sub2" / "e.txt");
    fs::create_directories(root_ / "empty");
  }
  testing_support::TempDir dir_;
  fs::path root_;
};

// With an empty split text the list holds bare file names. With the root given, with or without a
// final slash, it holds paths relative to it. A missing folder raises an error and does not give
// an empty list.
TEST_F(FileToolsTest, FileListGoesFilesFirstThenEachFolderDepthFirst) {
  std::vector<std::string> names;
  FileTools::GetFileList(root_.string(), names, "");
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));

  const std::vector<std::string> relative{"a.txt", "b.txt", "sub1/c.txt", "sub1/deep/d.txt", "sub2/e.txt"};
  for (const std::string& split : {root_.string(), root_.string() + "/"}) {
    // Results are appended to what the list already holds. If the call cleared the list, the erase
    // below would take away a.txt and the comparison would fail.
    std::vector<std::string> list{"kept"};
    FileTools::GetFileList(root_.string(), list, split);
    list.erase(list.begin());
    EXPECT_EQ(list, relative) << split;
  }
  std::vector<std::string> none;
  EXPECT_THROW(FileTools::GetFileList((root_ / "missing").string(), none, ""), fs::filesystem_error);
}

// GetFileNames returns full paths, sorted, from the folder itself and not from its subfolders. The
// size of a.txt is that of "hello", 5 bytes, and a KB is 1024 bytes.
TEST_F(FileToolsTest, FileNamesSizesAndFolders) {
  EXPECT_EQ(FileTools::GetFileNames(root_.string()),
            (std::vector<std::string>{(root_ / "a.txt").string(), (root_ / "b.txt").string()}));
  EXPECT_THROW(FileTools::GetFileNames((root_ / "missing").string()), fs::filesystem_error);
  EXPECT_EQ(FileTools::GetFileSize((root_ / "a.txt").string()), 5);
  EXPECT_DOUBLE_EQ(FileTools::GetFileSizeByKB((root_ / "a.txt").string()), 5.0 / 1024);

  const fs::path nested = root_ / "n1" / "n2" / "n3";
  // None of the three levels exists yet, so the parents have to be created as well.
  FileTools::CreateDirectory(nested.string());
  EXPECT_TRUE(FileTools::IsExistDirectory(nested.string()));
  FileTools::CreateDirectoryIfNotExist((root_ / "single").string());
  EXPECT_TRUE(FileTools::IsExistDirectory((root_ / "single").string()));

  FileTools::DeleteExistFile((root_ / "b.txt").string());
  FileTools::DeleteExistFile((root_ / "b.txt").string());  // already gone: nothing
  EXPECT_FALSE(fs::exists(root_ / "b.txt"));
  FileTools::DeleteExistDirectory((root_ / "sub2").string());
  EXPECT_FALSE(fs::exists(root_ / "sub2"));
}

// One link points to a folder inside the tree, which may already be gone when the link's turn
// comes. The other sits in a subfolder and points outside; following it would delete keep.txt.
TEST_F(FileToolsTest, DeleteDirectoryClearsReadOnlyFilesAndKeepsTheFolderUnlessAsked) {
  fs::permissions(root_ / "a.txt", fs::perms::owner_read, fs::perm_options::replace);
  fs::create_directory_symlink(root_ / "sub1", root_ / "link-to-sub1");
  const fs::path outside = dir_.Path() / "outside" / "keep.txt";
  Touch(outside);
  fs::create_directory_symlink(outside.parent_path(), root_ / "sub2" / "link-outside");

  // With false the contents go and the folder itself stays; with true the folder goes too.
  FileTools::DeleteDirectory(root_.string(), false);
  EXPECT_TRUE(fs::is_directory(root_));
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_TRUE(fs::exists(outside));  // links are removed, not followed
  FileTools::DeleteDirectory(root_.string(), true);
  EXPECT_FALSE(fs::exists(root_));
  FileTools::DeleteDirectory(root_.string(), true);  // missing: nothing
}

TEST_F(FileToolsTest, SizeAboveTwoGibibytesIsClampedWithAWarning) {
  engine::LogCapture log;
  const fs::path big = root_ / "big.bin";
  Touch(big);
  try {
    // 3 * 2^30 + 7 bytes is above 2147483647, the largest signed 32-bit value, so GetFileSize
    // cannot return it. The size in MB is not clamped: 3072 MB plus 7 bytes.
    fs::resize_file(big, (3ull << 30) + 7);  // sparse: takes no space
  } catch (const fs::filesystem_error& e) {
    GTEST_SKIP() << "no sparse file here: " << e.what();
  }
  EXPECT_EQ(FileTools::GetFileSize(big.string()), 2147483647);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "more than a 32-bit size holds"));
  EXPECT_DOUBLE_EQ(FileTools::GetFileSizeByMB(big.string()), 3072.0 + 7.0 / 1024 / 1024);
  fs::remove(big);
}

TEST(TimerWatcherTest, LogsTheStepOnceAndReturnsItsStopwatch) {
  engine::LogCapture log;
  // The pool is shared by the whole process and other code may have filled it, so the counts below
  // are relative to this one.
  const std::size_t pooled = TimerWatcher::watcherPool.Count();
  {
    TimerWatcher watch("load");
    // A watch takes a stopwatch from the pool if there is one and otherwise makes a new one, which
    // leaves an empty pool at 0.
    EXPECT_EQ(TimerWatcher::watcherPool.Count(), pooled == 0 ? 0 : pooled - 1);
    watch.Dispose();
    // The second call, and the destructor after it, must neither log again nor return the
    // stopwatch again.
    watch.Dispose();
  }
  { TimerWatcher unfinished("scope"); }  // disposed by its destructor
  // Starting from 0, the first watch leaves one stopwatch behind and the second reuses it, giving
  // 1. Starting from 3, the count is back at 3.
  EXPECT_EQ(TimerWatcher::watcherPool.Count(), std::max<std::size_t>(pooled, 1));
  std::vector<std::string> lines = log.Messages(LogLevel::Info);
  ASSERT_EQ(lines.size(), 2u);
  const std::string head = "<b>load</b> step cost time:<b>", tail = "(ms)</b>";
  // Makes sure something stands between head and tail; otherwise the length computed for the
  // number below could wrap around.
  ASSERT_GT(lines[0].size(), head.size() + tail.size()) << lines[0];
  EXPECT_EQ(lines[0].substr(0, head.size()), head);
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  std::string ms = lines[0].substr(head.size(), lines[0].size() - head.size() - tail.size());
  // The time is logged as whole milliseconds, digits only, with no sign or decimal point.
  EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("<b>scope</b>", 0), 0u);
}

}  // namespace
