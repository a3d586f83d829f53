// Player preferences: values, the file, saving on pause and quit, damaged files, atomic writes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <fstream>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/file_util.h"
#include "engine/core/player_prefs.h"
#include "tests/support/engine_fixture.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Takes a store of typed key-value pairs through starts, pauses, quits and kills, checking both
// what the getters return and what lies on disk. Setters change memory; Save, a pause or a quit
// writes the JSON file, while Restart drops memory without saving. The file is read on the first
// access to a value after a start, not at the start itself. Tests that plant a file therefore
// write it before their first getter or HasKey call; FilePath can be asked earlier without
// triggering the read.
std::string ReadFile(const std::string& path) { return ReadWholeFile(path).value_or("<unreadable>"); }
// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line runs. Binary mode keeps them exactly as given, which the tests with invalid UTF-8
// need.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// Directory iteration has no fixed order, so the names are sorted to allow comparison with a
// literal list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

class PlayerPrefsTest : public testing_support::EngineTest {};

TEST_F(PlayerPrefsTest, ValuesByKeyAndType) {
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 7), 7);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("missing", 1.5f), 1.5f);
  EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
  PlayerPrefs::SetInt("gold", 120);
  PlayerPrefs::SetFloat("volume", 0.75f);
  PlayerPrefs::SetString("name", "Ana");
  EXPECT_EQ(PlayerPrefs::GetInt("gold"), 120);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.75f);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Ana");
  EXPECT_TRUE(PlayerPrefs::HasKey("gold"));
  // A key holds one type; asking for another gives the default.
  EXPECT_EQ(PlayerPrefs::GetString("gold", "none"), "none");
  EXPECT_EQ(PlayerPrefs::GetInt("name", -1), -1);
  // The key now holds a string only; the 120 stored before must not come back through GetInt.
  PlayerPrefs::SetString("gold", "many");  // setting another type replaces it
  EXPECT_EQ(PlayerPrefs::GetInt("gold", -1), -1);
  PlayerPrefs::DeleteKey("gold");
  EXPECT_FALSE(PlayerPrefs::HasKey("gold"));
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("name"));
}

TEST_F(PlayerPrefsTest, OneFileUnderThePersistentDataFolder) {
  EXPECT_EQ(PlayerPrefs::FilePath(), (fs::path(Application::PersistentDataPath()) / "playerprefs.json").string());
  PlayerPrefs::SetInt("a", 1);
  EXPECT_TRUE(PlayerPrefs::Save());
  std::string text = ReadFile(PlayerPrefs::FilePath());
  // The match includes the space after the colon, so a change in the writer's spacing fails here
  // even if the JSON means the same.
  EXPECT_NE(text.find("\"version\": 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"type\": \"int\""), std::string::npos) << text;
}

TEST_F(PlayerPrefsTest, RoundTripAcrossARestart) {
  PlayerPrefs::SetInt("int", -42);
  // The largest 32-bit int. A detour through float would round it to 2147483648, so this also
  // checks that ints keep full precision.
  PlayerPrefs::SetInt("max", 2147483647);
  PlayerPrefs::SetFloat("float", 0.1f);
  PlayerPrefs::SetFloat("tiny", 1e-30f);
  PlayerPrefs::SetString("utf8", "Solitär ♠ 黑桃");
  PlayerPrefs::SetString("empty", "");
  PlayerPrefs::SetString("quotes", "a \"b\"\n\\c");
  ASSERT_TRUE(PlayerPrefs::Save());
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("int"), -42);
  EXPECT_EQ(PlayerPrefs::GetInt("max"), 2147483647);
  // EXPECT_EQ instead of EXPECT_FLOAT_EQ: the file must carry enough digits to restore the same
  // bits, not just a close value.
  EXPECT_EQ(PlayerPrefs::GetFloat("float"), 0.1f);  // exactly the same float
  EXPECT_EQ(PlayerPrefs::GetFloat("tiny"), 1e-30f);
  EXPECT_EQ(PlayerPrefs::GetString("utf8"), "Solitär ♠ 黑桃");
  EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
  EXPECT_EQ(PlayerPrefs::GetString("quotes"), "a \"b\"\n\\c");
}

TEST_F(PlayerPrefsTest, SavedOnPauseAndOnQuit) {
  PlayerPrefs::SetInt("paused", 1);
  engine_->SetPaused(true);
  // The file is read directly because a getter would answer from memory whether or not the pause
  // had saved.
  EXPECT_NE(ReadFile(PlayerPrefs::FilePath()).find("paused"), std::string::npos);
  engine_->SetPaused(false);
  PlayerPrefs::SetInt("quit", 2);
  engine_->Shutdown();
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("paused"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("quit"), 2);
}

// The other tests lean on this rule: as Restart saves nothing, a value seen after it must have
// come from the file.
TEST_F(PlayerPrefsTest, NotSavedWhenTheEngineIsTornDownWithoutQuitting) {
  PlayerPrefs::SetInt("lost", 1);
  Restart();  // as when the app is killed
  EXPECT_FALSE(PlayerPrefs::HasKey("lost"));
}

TEST_F(PlayerPrefsTest, ADamagedFileIsMovedAsideAndTheAppStartsEmpty) {
  std::string path = PlayerPrefs::FilePath();
  // The text breaks off inside the key of the value, so the JSON as a whole cannot be parsed and
  // no single entry can be blamed.
  WriteFile(path, "{\"version\": 1, \"entries\": {\"a\": {\"type\": \"int\", \"val");
  // This first access reads the file and so causes the move that the next checks look for.
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "moved to"));
  EXPECT_TRUE(fs::exists(path + ".unreadable"));
  EXPECT_FALSE(fs::exists(path));
  PlayerPrefs::SetInt("b", 2);
  ASSERT_TRUE(PlayerPrefs::Save());
  // The 12 characters compared are the opening brace, the quoted word version (9), the colon and
  // the space.
  EXPECT_EQ(ReadFile(path + ".unreadable").substr(0, 12), "{\"version\": ");  // the old text is kept
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);

  // A file damaged later goes beside the first one, never over it.
  for (const char* text : {"second", "third"}) {
    // Overwrites the good file holding b = 2. The restart then forgets the loaded values, so
    // HasKey has to read the damaged text. The names already taken push "second" to .unreadable.2
    // and "third" to .unreadable.3.
    WriteFile(path, text);
    Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  }
  EXPECT_EQ(ReadFile(path + ".unreadable").substr(0, 12), "{\"version\": ");
  EXPECT_EQ(ReadFile(path + ".unreadable.2"), "second");
  EXPECT_EQ(ReadFile(path + ".unreadable.3"), "third");
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "moved to " + path + ".unreadable.3"));
}

TEST_F(PlayerPrefsTest, AFileOfTheWrongShapeCountsAsDamaged) {
  // This is valid JSON, but entries is an array where an object is needed, so the file is rejected
  // for its structure rather than its syntax.
  WriteFile(PlayerPrefs::FilePath(), "{\"entries\": [1, 2]}");
  EXPECT_EQ(PlayerPrefs::GetInt("a", -1), -1);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "damaged"));
}

// An entry that cannot be used costs that entry only: the others stay, nothing is moved aside,
// and the next save leaves it out.
TEST_F(PlayerPrefsTest, ABadEntryCostsThatEntryOnly) {
  // Each case breaks one rule. 1e10 and 4294967296 exceed an int, and the latter is 2^32, which
  // would become 0 if cut to 32 bits. 1e39 fits a double but not a float, whose maximum is about
  // 3.4e38; 1e400 fits neither. The bytes ed a0 80 encode a surrogate, which UTF-8 forbids, and a
  // lone c3 lacks its second byte. Literals such as "a\xff" "b" are split because the hex escape
  // would otherwise take in the b.
  const char* bad[] = {
      R"({"type": "int", "value": 1e10})",       R"({"type": "int", "value": 4294967296})",
      R"({"type": "int", "value": "7"})",        R"({"type": "int", "value": 1.5})",
      R"({"type": "float", "value": 1e39})",     R"({"type": "float", "value": null})",
      R"({"type": "float", "value": "fast"})",   R"({"type": "string", "value": 3})",
      R"({"type": "colour", "value": 1})",       R"([1])",
      // Numbers that no number type holds, and bytes or escapes that are not text.
      R"({"type": "float", "value": 1e400})",    R"({"type": "int", "value": -1e400})",
      R"({"type": "float", "value": 1.})",       R"({"type": "int", "value": 01})",
      R"({"type": "int", "value": -})",          "{\"type\": \"string\", \"value\": \"a\xff" "b\"}",
      "{\"type\": \"string\", \"value\": \"\xc3\"}", "{\"type\": \"string\", \"value\": \"\xed\xa0\x80\"}",
      "{\"type\": \"string\", \"value\": \"a\x01" "b\"}", R"({"type": "string", "value": "\ud800"})",
      R"({"type": "string", "value": "\q"})",   "{\"type\": \"str\xe9ng\", \"value\": \"x\"}",
      "{\"ty\xffpe\": \"int\", \"value\": 1}",
  };
  for (const char* entry : bad) {
    Restart();
    // Without this, the warning from an earlier case would satisfy the log check below.
    log_.Clear();
    const std::string path = PlayerPrefs::FilePath();
    // The bad entry comes before the good one, so the reader has to recover and go on past it,
    // even where the entry is not valid JSON.
    WriteFile(path, std::string(R"({"version": 1, "entries": {"bad": )") + entry +
                        R"(, "good": {"type": "int", "value": 5}}})");
    EXPECT_EQ(PlayerPrefs::GetInt("good"), 5) << entry;
    EXPECT_FALSE(PlayerPrefs::HasKey("bad")) << entry;
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "'bad' cannot be used")) << entry;
    EXPECT_FALSE(fs::exists(path + ".unreadable")) << entry;
    // Nothing was set in this pass, yet the save must still rewrite the file without the dropped
    // entry.
    ASSERT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(ReadFile(path).find("\"bad\""), std::string::npos) << entry;
  }
  // A key that is not text costs its entry too.
  Restart();
  WriteFile(PlayerPrefs::FilePath(), "{\"version\": 1, \"entries\": {\"b\xff\": {\"type\": \"int\", \"value\": 1}, "
                                     "\"good\": {\"type\": \"int\", \"value\": 5}}}");
  EXPECT_EQ(PlayerPrefs::GetInt("good"), 5);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "cannot be used"));
  EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".unreadable"));
}

TEST_F(PlayerPrefsTest, AFileEditedByHandWithAByteOrderMarkReads) {
  // The first three bytes are the UTF-8 byte order mark. The text also has no version field, and
  // its entry must still load.
  WriteFile(PlayerPrefs::FilePath(), "\xEF\xBB\xBF{\"entries\": {\"a\": {\"type\": \"int\", \"value\": 3}}}");
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 3);
  EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath() + ".unreadable"));
}

// Floats that JSON has no number for are written so that they read back, never as null.
TEST_F(PlayerPrefsTest, FloatsWithoutAJsonNumberReadBack) {
  PlayerPrefs::SetFloat("up", std::numeric_limits<float>::infinity());
  PlayerPrefs::SetFloat("down", -std::numeric_limits<float>::infinity());
  PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  // The largest finite float must survive as itself and not turn into infinity through rounding on
  // the way to text or back.
  PlayerPrefs::SetFloat("max", std::numeric_limits<float>::max());
  PlayerPrefs::SetInt("gold", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  EXPECT_EQ(ReadFile(PlayerPrefs::FilePath()).find("null"), std::string::npos);
  Restart();
  EXPECT_EQ(PlayerPrefs::GetFloat("up"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(PlayerPrefs::GetFloat("down"), -std::numeric_limits<float>::infinity());
  // NaN compares unequal even to itself, so equality cannot be used here.
  EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
  EXPECT_EQ(PlayerPrefs::GetFloat("max"), std::numeric_limits<float>::max());
  EXPECT_EQ(PlayerPrefs::GetInt("gold"), 3);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "cannot be used"));
}

TEST_F(PlayerPrefsTest, TheWriteIsAtomicAndLeavesNoTemporaryFile) {
  PlayerPrefs::SetString("k", std::string(100000, 'x'));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetString("k", "short");
  ASSERT_TRUE(PlayerPrefs::Save());
  EXPECT_EQ(FolderEntries(Application::PersistentDataPath()), (std::vector<std::string>{"playerprefs.json"}));
  // The earlier value alone took 100000 bytes. A size under 200 shows that the file was replaced,
  // with no tail of the longer text left behind.
  EXPECT_LT(ReadFile(PlayerPrefs::FilePath()).size(), 200u);
}

// A save cut short by a kill leaves its temporary file; the next start removes the store's own
// ones, unless the process that wrote one still runs (it may be saving now).
TEST_F(PlayerPrefsTest, TheNextStartRemovesTemporaryFilesOfSavesCutShort) {
  // Yields the id of a process that has ended. The child leaves through _exit so that it runs none
  // of the test program's exit handlers, and waitpid reaps it, since an unreaped child would still
  // hold its id.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string path = PlayerPrefs::FilePath();
  PlayerPrefs::SetInt("kept", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  auto tmp = [](const std::string& file, long pid) { return file + ".tmp" + std::to_string(pid); };
  WriteFile(tmp(path, gone), std::string(1 << 20, 'x'));
  // Carries this process's own id, as if left by an earlier process with the same number. It has
  // to go even though that id is running, because no save is under way here.
  WriteFile(tmp(path, ::getpid()), "{");
  // The parent process is still alive, so this file has to stay.
  WriteFile(tmp(path, ::getppid()), "{");
  // The suffix is not a process id, so the name is not one the store writes, and it has to stay.
  WriteFile(path + ".tmpx", "x");
  // Has a dead process's id but belongs to another file in the same folder, so the cleanup must
  // match the store's own file name as well.
  const std::string other = tmp((fs::path(path).parent_path() / "other.json").string(), gone);
  WriteFile(other, "x");
  Restart();
  EXPECT_EQ(PlayerPrefs::GetInt("kept"), 1);
  // The dead process's file and this process's own are gone. The list is in sorted order: digits
  // come before x, so the parent's file precedes .tmpx.
  EXPECT_EQ(FolderEntries(Application::PersistentDataPath()),
            (std::vector<std::string>{fs::path(other).filename().string(), "playerprefs.json",
                                      "playerprefs.json.tmp" + std::to_string(::getppid()), "playerprefs.json.tmpx"}));
}

TEST_F(PlayerPrefsTest, AFailedWriteKeepsTheOldFile) {
  PlayerPrefs::SetInt("v", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  std::string before = ReadFile(PlayerPrefs::FilePath());
  // A folder where the temporary file would go makes the write fail.
  fs::create_directories(PlayerPrefs::FilePath() + ".tmp" + std::to_string(::getpid()));
  PlayerPrefs::SetInt("v", 2);
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot be saved"));
  // The write fails at the temporary file, before the real one is touched, so the text with v = 1
  // stays byte for byte.
  EXPECT_EQ(ReadFile(PlayerPrefs::FilePath()), before);
}

TEST_F(PlayerPrefsTest, NothingToSaveWritesNothing) {
  EXPECT_TRUE(PlayerPrefs::Save());
  EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath()));
  // Asking for a missing key must not count as a change, or the shutdown below would create a
  // file.
  PlayerPrefs::GetInt("read only");
  engine_->Shutdown();
  EXPECT_FALSE(fs::exists(PlayerPrefs::FilePath()));
}

TEST_F(PlayerPrefsTest, MovingThePersistentFolderSavesWhatWasPendingFirst) {
  // Taken before the move, because FilePath follows the persistent folder and would later give the
  // new location.
  std::string old_path = PlayerPrefs::FilePath();
  PlayerPrefs::SetInt("pending", 5);
  Application::SetPersistentDataPath((dir_.Path() / "moved").string());
  EXPECT_FALSE(PlayerPrefs::HasKey("pending"));  // the new folder has its own file
  // The pending value was written to the folder it was set under, not carried over to the new one.
  EXPECT_NE(ReadFile(old_path).find("pending"), std::string::npos);
}
