// Three-part version numbers: reading them from text and from a revision number, and comparing.

#include <gtest/gtest.h>

#include <limits>

#include "host/game_version.h"

namespace {

// In the text cases the expected svnId is sub * 10000 + little, with apkId left out: 1.2.3 gives 2
// * 10000 + 3 = 20003.
struct Parts {
  int apkId, sub, little;
};

void ExpectParts(const GameVersion& v, Parts p, const std::string& label) {
  EXPECT_EQ(v.apkId, p.apkId) << label;
  EXPECT_EQ(v.sub, p.sub) << label;
  EXPECT_EQ(v.little, p.little) << label;
}

TEST(GameVersionText, ThreeOrMorePartsReadAsAVersion) {
  struct Case {
    const char* text;
    Parts parts;
    // 64 bits wide because the largest parts exceed an int: 2147483647 * 10000 + 2147483647 =
    // 21476983953647.
    std::int64_t svnId;
  };
  const Case cases[] = {
      {"1.2.3", {1, 2, 3}, 20003},
      {"1.2.3.4", {1, 2, 3}, 20003},  // further parts ignored
      {"0.0.0", {0, 0, 0}, 0},
      {"10.20.30.x", {10, 20, 30}, 200030},
      {" 1. 2 .3", {1, 2, 3}, 20003},  // blanks around a number
      {"+1.+2.3", {1, 2, 3}, 20003},
      {"-1.2.-3", {-1, 2, -3}, 19997},
      {"2147483647.2147483647.2147483647", {2147483647, 2147483647, 2147483647}, 21476983953647},  // no overflow
  };
  for (const Case& c : cases) {
    std::shared_ptr<GameVersion> v = GameVersion::GetVersion(std::string(c.text));
    // Fatal, unlike the checks below, because they dereference `v`.
    ASSERT_NE(v, nullptr) << c.text;
    ExpectParts(*v, c.parts, c.text);
    EXPECT_EQ(v->svnId, c.svnId) << c.text;
    // The text is kept as given, with its blanks, signs and further parts, not rebuilt from the
    // numbers.
    EXPECT_EQ(v->versionStr, c.text);
  }
  // Fewer than three parts give null instead of an exception. "1." has two parts, the second
  // empty, so it belongs here, while "1.2." has three and throws for its empty last one.
  for (const char* none : {"", "1", "1.2", "1.", "12"}) {
    EXPECT_EQ(GameVersion::GetVersion(std::string(none)), nullptr) << none;
  }
  // A part that is not a 32-bit integer is a format error, not a wrapped number.
  for (const char* bad : {"1.x.3", "1..3", "1.2.", "a.b.c", "1.2.3x", "1.2.4294967296", "1.-2147483649.0",
                          "99999999999.0.0", "+-1.2.3", "+.2.3", "1.2. "}) {
    EXPECT_THROW(GameVersion::GetVersion(std::string(bad)), VersionFormatError) << bad;
  }
}

// The last four digits are little, the whole quotient by 10000 is sub, and apkId is one more than
// the quotient by 100000000. For 123456789 that gives 6789, 12345 and 1 + 1 = 2. The hundred
// millions stay in sub too, so svnId still equals the revision.
TEST(GameVersionRevision, ARevisionNumberSplitsIntoSubAndLittle) {
  struct Case {
    int revision;
    Parts parts;
    std::int64_t svnId;
    const char* text;
  };
  const Case cases[] = {
      {5, {1, 0, 5}, 5, "1.0.5"},
      {0, {1, 0, 1}, 1, "1.0.1"},  // below 2 counts as 1
      {1, {1, 0, 1}, 1, "1.0.1"},
      {-7, {1, 0, 1}, 1, "1.0.1"},
      {2, {1, 0, 2}, 2, "1.0.2"},
      {20003, {1, 2, 3}, 20003, "1.2.3"},
      {123456789, {2, 12345, 6789}, 123456789, "2.12345.6789"},
      {std::numeric_limits<int>::max(), {22, 214748, 3647}, 2147483647, "22.214748.3647"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<GameVersion> v = GameVersion::GetVersion(c.revision);
    ASSERT_NE(v, nullptr);
    ExpectParts(*v, c.parts, std::to_string(c.revision));
    EXPECT_EQ(v->svnId, c.svnId) << c.revision;
    EXPECT_EQ(v->versionStr, c.text) << c.revision;
    // The revision form also stores its number, after raising it to at least 1, in a static. It is
    // checked straight after each call because the next call overwrites it.
    EXPECT_EQ(GameVersion::defaultSvnId, c.svnId) << c.revision;
  }
}

TEST(GameVersionText, ParseVersionTakesExactlyThreePartsAndDefaultsForEmptyText) {
  struct Case {
    const char* text;
    bool result;
    Parts parts;
  };
  const Case cases[] = {
      {"", false, {1, 0, 0}},  // the defaults
      {"2.5", true, {0, 0, 0}},
      {"1.2.3", true, {1, 2, 3}},
      {"1.2.3.4", true, {0, 0, 0}},
      {"7", true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starts null for each case, so the check below proves that ParseVersion filled it, even where
    // it returns false.
    std::shared_ptr<GameVersion> v;
    EXPECT_EQ(GameVersion::ParseVersion(c.text, v), c.result) << c.text;
    ASSERT_NE(v, nullptr) << c.text;
    ExpectParts(*v, c.parts, c.text);
  }
  std::shared_ptr<GameVersion> v;
  // Three parts with one beyond 32 bits throw, rather than falling back to zeros as a wrong count
  // does.
  EXPECT_THROW(GameVersion::ParseVersion("1.2.99999999999", v), VersionFormatError);
}

TEST(GameVersionCompare, TheThreeNumbersDecideInOrder) {
  struct Case {
    const char* a;
    const char* b;
    // Exactly one of these is true in each case; the expectations for != and IsNeedUpdateApk are
    // derived from them.
    bool greater, equal, less;
  };
  const Case cases[] = {
      {"1.2.3", "1.2.3", false, true, false},
      {"1.2.3", "1.2.4", false, false, true},
      {"1.2.4", "1.2.3", true, false, false},
      {"2.0.0", "1.99.99", true, false, false},
      {"1.9.0", "1.10.0", false, false, true},  // numbers, not text
      {"1.3.0", "1.2.9", true, false, false},
      {"1.2.3.4", "1.2.3.5", false, true, false},  // the text and further parts take no part
      {"01.2.3", "1.2.3", false, true, false},
      {"-1.0.0", "0.0.0", false, false, true},
  };
  for (const Case& c : cases) {
    auto a = GameVersion::GetVersion(std::string(c.a));
    auto b = GameVersion::GetVersion(std::string(c.b));
    std::string label = std::string(c.a) + " vs " + c.b;
    EXPECT_EQ(*a > *b, c.greater) << label;
    EXPECT_EQ(*a == *b, c.equal) << label;
    EXPECT_EQ(*a != *b, !c.equal) << label;
    EXPECT_EQ(*a < *b, c.less) << label;
    EXPECT_EQ(a->Equals(b.get()), c.equal) << label;
    // Expected to agree with a < b on all three numbers, so 1.2.3 against 1.2.4 is already true.
    EXPECT_EQ(GameVersion::IsNeedUpdateApk(*a, *b), c.less) << label;
  }
  auto v = GameVersion::GetVersion(std::string("1.2.3"));
  EXPECT_FALSE(v->Equals(nullptr));
  // The revision form compares by its parts as well.
  EXPECT_TRUE(*GameVersion::GetVersion(20003) == *v);
}

}  // namespace
