// The object bridge: class tables, members, overloads, out parameters, bytes, enums,
// constructors, object identity, destroyed objects and base-class members.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "tests/engine/lua/lua_fixture.h"

namespace bridge_test {

// Registers a few native classes and an enum under the BridgeTest namespace, then runs Lua chunks
// against them and checks the results in C++. Run gives all results of a chunk, Eval a single one
// and ErrorOf the error message. Lua globals last from one chunk to the next within a test, which
// lets a script hold an object while native code destroys it. The static counters and pointers of
// the classes show the native side, and as they outlive a test, counts are compared with a value
// read beforehand.
enum class Suit { Hearts = 0, Clubs = 1, Spades = 3 };

// Counts its own instances so that tests can see when a script-owned object is really deleted.
class Calc : public engine::Object {
 public:
  static inline int live = 0;
  static inline int created = 0;

  // The other constructors delegate here, so each object is counted once whichever one is used.
  Calc() {
    ++live;
    ++created;
  }
  explicit Calc(int start) : Calc() { value = start; }
  Calc(int a, int b) : Calc() { value = a * b; }
  ~Calc() override { --live; }

  int Total() const { return value; }
  void SetTotal(int v) { value = v; }
  // Returns the new total, not the amount added: 5 with 2 added gives 7.
  int Add(int x) { return value += x; }

  static Calc* Default() {
    // Made on first use and kept until the program exits, so it stays in the live count from then
    // on.
    static Calc instance;
    return &instance;
  }

  // Scripts reach this both as a field and through the total property, so a write by one way must
  // show in the other.
  int value = 0;
  std::string label;
  static inline Calc* current = nullptr;  // a native object the scripts reach without owning it
};

// Has only the default constructor, since C++ does not inherit the others without a using
// declaration.
class SciCalc : public Calc {
 public:
  int Square() { return value * value; }
};

// An engine component, for objects that the engine destroys under a script's feet.
class Probe : public engine::Component {
 public:
  // The newest Probe to wake. As a Ref it turns null when that component is destroyed.
  static inline engine::Ref<Probe> last;
  void Awake() override { last = this; }
  int Ping() { return ++hits; }
  int hits = 0;
};

// Registered at run time by the refresh test.
class Late : public engine::Object {};

}  // namespace bridge_test

using namespace bridge_test;

ENGINE_REGISTER_ENUM(Suit, "BridgeTest.Suit") {
  e.Value("Hearts", Suit::Hearts).Value("Clubs", Suit::Clubs).Value("Spades", Suit::Spades);
}

ENGINE_REGISTER_CLASS(Calc, "BridgeTest.Calc") {
  c.Constructor<>();
  c.Constructor<int>();
  c.Constructor<int, int>();
  c.Field("value", &Calc::value);
  c.Field("label", &Calc::label);
  c.Property("total", &Calc::Total, &Calc::SetTotal);
  // A getter with no setter makes the property read-only for scripts.
  c.Property("doubled", [](Calc& self) { return self.value * 2; });
  c.StaticField("created", &Calc::created);
  c.StaticProperty("Default", &Calc::Default);
  c.StaticProperty("Current", [] { return Calc::current; });
  c.Method("Add", &Calc::Add);
  c.StaticMethod("Sum", [](int a, int b) { return a + b; });
  // Hands its argument straight back, to test whether an object keeps its Lua value on a round
  // trip.
  c.StaticMethod("Same", [](Calc* x) { return x; });
  // Takes the base class so that any bridged object fits, and tells a null from a live one.
  c.StaticMethod("Describe", [](engine::Object* o) { return std::string(o ? "object" : "none"); });
  c.StaticMethod("Kind", [](engine::Value v) { return std::string(engine::Value::KindName(v.GetKind())); });
  c.StaticMethod("Weigh", [](std::map<std::string, int> m) {
    int sum = 0;
    for (const auto& [k, v] : m) sum += v;
    return sum;
  });
  // Values count from 0 while Lua sequences count from 1, so for 3 the script sees 0 at index 1
  // and 2 at index 3. Zero or less gives an empty list.
  c.StaticMethod("Range", [](int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
  });
  c.StaticMethod("Fail", [] { throw std::runtime_error("native failure"); });
  // Overloads by kind and count.
  c.StaticMethod("Pick", [](int) { return std::string("int"); });
  // The order of the Pick overloads matters. A nil fits both the string and the Calc pointer, and
  // the one registered first is taken.
  c.StaticMethod("Pick", [](double) { return std::string("float"); });
  c.StaticMethod("Pick", [](std::string) { return std::string("string"); });
  c.StaticMethod("Pick", [](bool) { return std::string("bool"); });
  c.StaticMethod("Pick", [](int, int) { return std::string("int,int"); });
  c.StaticMethod("Pick", [](Calc* x) { return std::string(x ? "calc" : "no calc"); });
  c.StaticMethod("Div", [](int a, int b) { return a / b; });
  // Div with two arguments fits the overload above exactly, and fits this one with its out
  // parameter left off. The pair exists to test that choice.
  c.StaticMethod("Div", [](int a, int b, int& rem) {
    rem = a % b;
    return a / b;
  });
  // Out parameters.
  c.StaticMethod("TryParse", [](const std::string& s, int& out) {
    try {
      std::size_t used = 0;
      // Throws when there are no digits or the number is too large, and then the out parameter
      // keeps its old value. Text after the number is caught by the length check instead: '42x'
      // stores 42 but returns false.
      out = std::stoi(s, &used);
      return used == s.size();
    } catch (const std::exception&) {
      return false;
    }
  });
  c.StaticMethod("MinMax", [](const std::vector<int>& v, int& lo, int& hi) {
    // minmax_element would give end iterators for an empty list, and those must not be read. The
    // out parameters are left as they came in.
    if (v.empty()) return;
    auto [a, b] = std::minmax_element(v.begin(), v.end());
    lo = *a;
    hi = *b;
  });
  // Bytes and enums.
  c.StaticMethod("Reverse", [](engine::Bytes b) {
    // The bytes were taken by value, so this reverses a copy.
    std::reverse(b.begin(), b.end());
    return b;
  });
  // Spades stays Spades, so the sequence stops there instead of wrapping round.
  c.StaticMethod("NextSuit", [](Suit s) { return s == Suit::Hearts ? Suit::Clubs : Suit::Spades; });
}

ENGINE_REGISTER_CLASS(SciCalc, "BridgeTest.Deep.SciCalc") {
  // Naming the base is what gives scripts Add, total and the static functions on this class
  // without registering them again.
  c.Base<Calc>();
  c.Constructor<>();
  c.Method("Square", &SciCalc::Square);
}

ENGINE_REGISTER_CLASS(Probe, "BridgeTest.Probe") {
  // Scripts are offered no constructor here, so a Probe comes from native AddComponent and calling
  // the class from Lua is an error.
  c.Base<engine::Component>().Factory();
  c.Field("hits", &Probe::hits);
  c.Method("Ping", &Probe::Ping);
  c.StaticProperty("Last", [] { return Probe::last.Get(); });
}

namespace {

using engine::Value;
using testing_support::LuaTest;

class BridgeTest : public LuaTest {};

// A chunk and what it should give. The error tests look for the expected text inside the message,
// the others compare the whole string.
struct Case {
  const char* code;
  const char* expected;
};

TEST_F(BridgeTest, StaticAndInstanceCalls) {
  auto r = Run(R"(
    local c = BridgeTest.Calc(5)
    local after = c:Add(2)
    return BridgeTest.Calc.Sum(2, 3), after, c:Add(-1)
  )");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].AsInt(), 5);
  EXPECT_EQ(r[1].AsInt(), 7);
  // The second Add runs on the same object while the results are gathered, so 7 becomes 6.
  EXPECT_EQ(r[2].AsInt(), 6);
  // Namespaces are nested plain tables; the class tables hang below them.
  auto names = Run("return type(BridgeTest.Deep), tostring(BridgeTest.Calc), tostring(BridgeTest.Deep.SciCalc)");
  EXPECT_EQ(names[0].AsString(), "table");
  EXPECT_EQ(names[1].AsString(), "class BridgeTest.Calc");
  EXPECT_EQ(names[2].AsString(), "class BridgeTest.Deep.SciCalc");
}

TEST_F(BridgeTest, FieldsAndPropertiesReadAndWrite) {
  auto r = Run(R"(
    local c = BridgeTest.Calc(4)
    local before = c.value
    c.value = 10
    c.label = "named"
    local via_field = c.total
    c.total = 3
    return before, via_field, c.value, c.label, c.doubled
  )");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].AsInt(), 4);
  EXPECT_EQ(r[1].AsInt(), 10);
  EXPECT_EQ(r[2].AsInt(), 3);
  EXPECT_EQ(r[3].AsString(), "named");
  // Total was set to 3 last, so doubled is computed from that and not from the earlier 10.
  EXPECT_EQ(r[4].AsInt(), 6);

  // Static fields and properties, read and written through the class table.
  int before = Calc::created;
  Run("BridgeTest.Calc(); BridgeTest.Calc.created = BridgeTest.Calc.created + 100");
  // One comes from the constructor call and 100 from the write, which reads the counter after that
  // construction.
  EXPECT_EQ(Calc::created, before + 101);
  EXPECT_TRUE(Eval("return BridgeTest.Calc.Default ~= nil").AsBool());
  // A class table takes a script's own helpers; unknown names read as nil there.
  EXPECT_EQ(Eval("BridgeTest.Calc.helper = 7 return BridgeTest.Calc.helper").AsInt(), 7);
  EXPECT_TRUE(Eval("return BridgeTest.Calc.NoSuchThing == nil").AsBool());
}

TEST_F(BridgeTest, MisuseRaisesLuaErrors) {
  const Case cases[] = {
      {"BridgeTest.Calc().doubled = 1", "'BridgeTest.Calc.doubled' is read-only"},
      {"BridgeTest.Calc.Default = nil", "'BridgeTest.Calc.Default' is read-only"},
      {"return BridgeTest.Calc().nope", "BridgeTest.Calc has no member 'nope'"},
      {"BridgeTest.Calc().nope = 1", "BridgeTest.Calc has no field or property 'nope'"},
      {"BridgeTest.Calc().value = 'x'", "bad value for 'BridgeTest.Calc.value' (integer expected, got string)"},
      {"BridgeTest.Calc():Add('x')", "bad argument #1 to 'BridgeTest.Calc:Add' (integer expected, got string)"},
      {"BridgeTest.Calc():Add(1.5)", "(integer expected, got number with a fraction)"},
      {"BridgeTest.Calc():Add()", "wrong number of arguments to 'BridgeTest.Calc:Add'"},
      // Numbers that do not fit the parameter's type never wrap.
      {"BridgeTest.Calc.Sum(4294967296, 1)", "bad argument #1 to 'BridgeTest.Calc.Sum' (4294967296 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc.Sum(1, -2147483649)", "bad argument #2 to 'BridgeTest.Calc.Sum' (-2147483649 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc.Sum(1, 2^63)", "(9.2233720368548e+18 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc().value = 4294967296", "bad value for 'BridgeTest.Calc.value' (4294967296 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc.created = -2147483649", "bad value for 'BridgeTest.Calc.created' (-2147483649 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc().total = 2^40", "bad value for 'BridgeTest.Calc.total' (1099511627776 does not fit a 32-bit integer)"},
      {"BridgeTest.Calc().Add(5)", "'BridgeTest.Calc:Add' needs a BridgeTest.Calc object as self, got integer"},
      {"BridgeTest.Calc.Sum(1, 2, 3)", "wrong number of arguments to 'BridgeTest.Calc.Sum'"},
      {"BridgeTest.Calc('a')", "no overload of 'BridgeTest.Calc' takes (string)"},
      {"BridgeTest.Probe()", "BridgeTest.Probe has no constructor offered to scripts"},
      {"BridgeTest.Calc.Pick({})", "no overload of 'BridgeTest.Calc.Pick' takes (table); overloads: Pick(integer)"},
  };
  for (const Case& c : cases) {
    std::string message = ErrorOf(c.code);
    // Searches for a part of the message, because the script position stands in front and some
    // cases give only a fragment.
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << "\n  gave: " << message;
    // Errors carry the script position.
    EXPECT_NE(message.find("[string \"chunk\"]:1:"), std::string::npos) << message;
  }
}

TEST_F(BridgeTest, OverloadsByCountAndKind) {
  const Case cases[] = {
      {"return BridgeTest.Calc.Pick(1)", "int"},
      {"return BridgeTest.Calc.Pick(1.5)", "float"},
      {"return BridgeTest.Calc.Pick(2.0)", "float"},  // a float keeps its kind even when whole
      {"return BridgeTest.Calc.Pick('s')", "string"},
      {"return BridgeTest.Calc.Pick(true)", "bool"},
      {"return BridgeTest.Calc.Pick(1, 2)", "int,int"},
      {"return BridgeTest.Calc.Pick(BridgeTest.Calc())", "calc"},
      {"return BridgeTest.Calc.Pick(BridgeTest.Deep.SciCalc())", "calc"},
      {"return BridgeTest.Calc.Pick(nil)", "string"},  // string and Calc* both take nil: the first registered
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.expected) << c.code;
  // The exact count wins over an overload whose out parameter was left off.
  auto r = Run("return BridgeTest.Calc.Div(7, 2)");
  // A single result proves the choice, as the overload with the out parameter would have returned
  // two.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].AsInt(), 3);
}

TEST_F(BridgeTest, OutParametersComeBackAsExtraResults) {
  auto parsed = Run("return BridgeTest.Calc.TryParse('42')");
  // The out parameter was left off the call, yet its value still follows the normal result.
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_TRUE(parsed[0].AsBool());
  EXPECT_EQ(parsed[1].AsInt(), 42);

  auto failed = Run("return BridgeTest.Calc.TryParse('x', nil)");  // a placeholder in place
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_FALSE(failed[0].AsBool());
  // The conversion threw before storing anything, so the out parameter shows its starting value of
  // 0.
  EXPECT_EQ(failed[1].AsInt(), 0);

  // Three arguments select the overload with the remainder, and 7 divided by 2 leaves 1.
  auto rem = Run("return BridgeTest.Calc.Div(7, 2, 0)");
  ASSERT_EQ(rem.size(), 2u);
  EXPECT_EQ(rem[1].AsInt(), 1);

  // A method returning nothing gives only its out parameters.
  auto mm = Run("return BridgeTest.Calc.MinMax({3, 1, 2})");
  // There is no empty place for the missing return value: the lowest number is the first result.
  ASSERT_EQ(mm.size(), 2u);
  EXPECT_EQ(mm[0].AsInt(), 1);
  EXPECT_EQ(mm[1].AsInt(), 3);
}

TEST_F(BridgeTest, ValuesCrossAsTheirKinds) {
  const Case cases[] = {
      {"return BridgeTest.Calc.Kind(1)", "integer"},
      {"return BridgeTest.Calc.Kind(1.5)", "number"},
      {"return BridgeTest.Calc.Kind({1, 2})", "list"},
      {"return BridgeTest.Calc.Kind({a = 1})", "record"},
      {"return BridgeTest.Calc.Kind({1, x = 2})", "record"},
      {"return BridgeTest.Calc.Kind(print)", "function"},
      {"return BridgeTest.Calc.Kind(BridgeTest.Calc())", "object"},
      {"return BridgeTest.Calc.Kind(nil)", "nil"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.code).AsString(), c.expected) << c.code;
  EXPECT_EQ(Eval("return BridgeTest.Calc.Weigh({a = 1, b = 2})").AsInt(), 3);
  // Copying a table that contains itself would never finish, so it is refused with an error.
  EXPECT_NE(ErrorOf("local t = {} t.self = t return BridgeTest.Calc.Kind(t)").find("contains itself"),
            std::string::npos);
  // Native lists come back as sequences.
  EXPECT_EQ(Eval("local r = BridgeTest.Calc.Range(3) return #r * 100 + r[1] * 10 + r[3]").AsInt(), 302);
}

TEST_F(BridgeTest, ByteArraysAreLuaStrings) {
  // The zero byte and byte 255 show that the data is carried by length and is not treated as text.
  auto r = Run(R"(
    local b = BridgeTest.Calc.Reverse("a\0b\255")
    return b, #b, type(b)
  )");
  ASSERT_EQ(r.size(), 3u);
  // The length is given because the literal holds a zero byte, where a plain conversion would
  // stop. The literal is split after ff because the hex escape would otherwise take in the b as
  // another digit.
  EXPECT_EQ(r[0].AsString(), std::string("\xff" "b\0a", 4));
  EXPECT_EQ(r[1].AsInt(), 4);
  EXPECT_EQ(r[2].AsString(), "string");
}

TEST_F(BridgeTest, EnumsAreTablesOfNumbers) {
  auto r = Run(R"(
    return BridgeTest.Suit.Hearts, BridgeTest.Suit.Spades, math.type(BridgeTest.Suit.Clubs),
           BridgeTest.Calc.NextSuit(BridgeTest.Suit.Hearts)
  )");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].AsInt(), 0);
  EXPECT_EQ(r[1].AsInt(), 3);
  // Lua keeps integers and floats apart, and the enum values must be integers to fit integer
  // parameters.
  EXPECT_EQ(r[2].AsString(), "integer");
  EXPECT_EQ(r[3].AsInt(), static_cast<int>(Suit::Clubs));
}

TEST_F(BridgeTest, ConstructorsGiveScriptOwnedObjects) {
  int live = Calc::live;
  // The objects are stored in globals so that they outlive the chunk. New is a second way to call
  // the constructor, and 2 times 3 gives 6.
  auto r = Run(R"(
    keep_a = BridgeTest.Calc()
    keep_b = BridgeTest.Calc(6)
    keep_c = BridgeTest.Calc.New(2, 3)
    return keep_a.value, keep_b.value, keep_c.value
  )");
  EXPECT_EQ(r[0].AsInt(), 0);
  EXPECT_EQ(r[1].AsInt(), 6);
  EXPECT_EQ(r[2].AsInt(), 6);
  EXPECT_EQ(Calc::live, live + 3);

  // Native code holding only a handle sees the object go with the script's last reference.
  engine::Ref<engine::Object> handle = Eval("return keep_b").AsObject();
  // A handle does not keep its object alive, so holding it here does not disturb the collection
  // below.
  ASSERT_TRUE(handle);
  Run("keep_a, keep_b, keep_c = nil, nil, nil");
  // Lua frees objects at a time of its own choosing, so a full collection is forced before
  // counting.
  env_->FullGc();
  EXPECT_EQ(Calc::live, live);
  EXPECT_FALSE(handle);
}

TEST_F(BridgeTest, SameObjectGivesSameLuaValue) {
  // rawequal skips any equality metamethod, so it shows that the very same Lua value came back.
  // The SciCalc passes through a function typed for Calc and still returns as itself.
  auto r = Run(R"(
    local d = BridgeTest.Calc.Default
    local c = BridgeTest.Calc()
    local s = BridgeTest.Deep.SciCalc()
    return rawequal(d, BridgeTest.Calc.Default), rawequal(c, BridgeTest.Calc.Same(c)),
           rawequal(s, BridgeTest.Calc.Same(s)), c == BridgeTest.Calc.Same(c), c == d
  )");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(r[0].AsBool());
  EXPECT_TRUE(r[1].AsBool());
  EXPECT_TRUE(r[2].AsBool());
  EXPECT_TRUE(r[3].AsBool());
  EXPECT_FALSE(r[4].AsBool());

  // A new object at the address of a destroyed one is a new Lua value, and the old handle
  // stays destroyed (the cache checks liveness, not only the address).
  auto first = std::make_unique<Calc>(1);
  // The script only borrows this object: the unique_ptr owns it and decides when it dies.
  Calc::current = first.get();
  Run("old = BridgeTest.Calc.Current");
  Calc::current = nullptr;
  // The first object is freed before the second is made, which lets the allocator reuse its
  // address. That is likely but not certain, and the checks hold either way.
  first.reset();
  auto second = std::make_unique<Calc>(2);
  Calc::current = second.get();
  // old is the global set by the earlier chunk and still stands for the destroyed object.
  auto again = Run("local new = BridgeTest.Calc.Current return IsNull(old), rawequal(old, new), new.value, old == new");
  Calc::current = nullptr;
  EXPECT_TRUE(again[0].AsBool());
  EXPECT_FALSE(again[1].AsBool());
  EXPECT_EQ(again[2].AsInt(), 2);
  EXPECT_FALSE(again[3].AsBool());
}

TEST_F(BridgeTest, DestroyedEngineObjectRaisesCleanErrors) {
  engine::GameObject* go = engine::GameObject::Create("probe");
  go->AddComponent<Probe>();
  // AddComponent has already woken the component, so Last is set and no frame is needed first.
  Run("p = BridgeTest.Probe.Last; p:Ping()");
  EXPECT_EQ(Eval("return p.hits").AsInt(), 1);
  EXPECT_FALSE(Eval("return IsNull(p)").AsBool());

  engine::Destroy(go);
  Frame();
  // If the component were still alive, the cases below would succeed instead of raising errors, so
  // the test stops here.
  ASSERT_FALSE(Probe::last);

  const Case cases[] = {
      {"p:Ping()", "the BridgeTest.Probe object has been destroyed (calling 'BridgeTest.Probe:Ping')"},
      {"return p.hits", "the BridgeTest.Probe object has been destroyed (reading 'hits')"},
      {"p.hits = 2", "the BridgeTest.Probe object has been destroyed (writing 'hits')"},
      {"return p.name", "has been destroyed"},  // a base-class property
  };
  for (const Case& c : cases) {
    std::string message = ErrorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << "\n  gave: " << message;
  }
  // IsNull works as a method even on a destroyed object, where other members raise an error. It
  // also accepts a plain nil.
  auto r = Run(R"(
    return IsNull(p), p:IsNull(), IsNull(nil), p == nil, tostring(p),
           BridgeTest.Calc.Describe(p), BridgeTest.Probe.Last
  )");
  // The last result is nil and still counts, so the list has all seven.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_TRUE(r[0].AsBool());
  EXPECT_TRUE(r[1].AsBool());
  EXPECT_TRUE(r[2].AsBool());
  EXPECT_FALSE(r[3].AsBool());  // a handle is never nil itself: scripts test with IsNull
  EXPECT_EQ(r[4].AsString(), "BridgeTest.Probe (destroyed)");
  EXPECT_EQ(r[5].AsString(), "none");  // passed on, a destroyed object reads as none
  EXPECT_TRUE(r[6].IsNil());           // and native code hands out none
}

TEST_F(BridgeTest, BaseClassMembersFromDerivedObject) {
  auto r = Run(R"(
    local s = BridgeTest.Deep.SciCalc()
    s.value = 3
    s:Add(1)
    return s:Square(), s.total, BridgeTest.Deep.SciCalc.Sum(1, 2)
  )");
  ASSERT_EQ(r.size(), 3u);
  // 3 plus 1 is 4 through the inherited Add, and the derived Square makes it 16.
  EXPECT_EQ(r[0].AsInt(), 16);
  EXPECT_EQ(r[1].AsInt(), 4);
  // Static functions of the base can also be called through the derived class table.
  EXPECT_EQ(r[2].AsInt(), 3);

  // Engine classes registered in another library: a component reaches Component's members.
  engine::GameObject* go = engine::GameObject::Create("holder");
  go->AddComponent<Probe>();
  auto names = Run("local p = BridgeTest.Probe.Last return p.name, p.enabled, p.gameObject.name");
  // A component has no name of its own here and reports that of its object.
  EXPECT_EQ(names[0].AsString(), "holder");
  EXPECT_TRUE(names[1].AsBool());
  EXPECT_EQ(names[2].AsString(), "holder");
  Run("BridgeTest.Probe.Last.enabled = false");
  EXPECT_FALSE(Probe::last->Enabled());
}

TEST_F(BridgeTest, NativeExceptionsBecomeLuaErrors) {
  std::string message = ErrorOf("BridgeTest.Calc.Fail()");
  // The whole message is compared: the exception's text with only the script position in front.
  EXPECT_EQ(message, "[string \"chunk\"]:1: native failure");
  // A script can catch it like any Lua error, and the state stays usable.
  auto r = Run("local ok, e = pcall(BridgeTest.Calc.Fail) return ok, e, BridgeTest.Calc.Sum(1, 1)");
  EXPECT_FALSE(r[0].AsBool());
  EXPECT_NE(r[1].AsString().find("native failure"), std::string::npos);
  // A later call in the same chunk still works after the caught error.
  EXPECT_EQ(r[2].AsInt(), 2);
}

TEST_F(BridgeTest, ClassesRegisteredLaterAppearAfterRefresh) {
  // The registry is shared by the whole process, so a repeated run finds the class already there.
  // Registering is skipped then, and so is the nil check, which holds only before the first
  // registration.
  if (!engine::TypeRegistry::Get().Of<Late>()) {
    engine::RegisterClass<Late>("BridgeTest.Late").StaticMethod("Answer", [] { return 42; });
    EXPECT_TRUE(Eval("return BridgeTest.Late == nil").AsBool());
  }
  // The class tables were built when the environment was made, so a later class shows up only
  // after this call.
  env_->RefreshClasses();
  EXPECT_EQ(Eval("return BridgeTest.Late.Answer()").AsInt(), 42);
  EXPECT_EQ(Eval("return BridgeTest.Calc.Sum(1, 1)").AsInt(), 2);  // the others stay as they were
}

}  // namespace
