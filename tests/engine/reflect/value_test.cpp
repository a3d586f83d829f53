// Values: the kinds, their conversions and the traits of the C++ types that cross the registry.

#include <gtest/gtest.h>

#include "engine/reflect/type_registry.h"
#include "engine/reflect/value.h"

using namespace engine;

namespace {
struct Thing : Object {};
}  // namespace

// Conversions read the value without changing its kind: numbers convert into each other where
// nothing is lost, but numbers, text and booleans don't convert into one another.
TEST(ValueTest, KindsAndConversions) {
  EXPECT_TRUE(Value().IsNil());
  EXPECT_EQ(Value(true).GetKind(), Value::Kind::Bool);
  EXPECT_EQ(Value(3).GetKind(), Value::Kind::Int);
  EXPECT_EQ(Value(3u).AsInt(), 3);
  EXPECT_EQ(Value(2.5f).GetKind(), Value::Kind::Float);
  EXPECT_EQ(Value(4.0).AsInt(), 4);  // a whole float reads as an integer
  // 4.5 has a fractional part, so the read throws instead of cutting it to 4; 4.0 above loses
  // nothing and passes.
  EXPECT_THROW(Value(4.5).AsInt(), ValueError);
  EXPECT_DOUBLE_EQ(Value(7).AsDouble(), 7.0);
  EXPECT_EQ(Value("s").AsString(), "s");
  EXPECT_EQ(Value("ab").ToBytes(), (Bytes{'a', 'b'}));
  EXPECT_THROW(Value(1).AsString(), ValueError);
  EXPECT_THROW(Value("x").AsBool(), ValueError);
  EXPECT_EQ(Value::KindName(Value::Kind::Record), std::string("record"));
}

TEST(ValueTest, ListsAndRecords) {
  Value list(Value::List{Value(1), Value("two")});
  EXPECT_EQ(list.AsList().size(), 2u);
  // The keys go in as b, a, so a record that sorted its entries would fail the index and
  // debug-text checks below.
  Value rec(Value::Record{{"b", Value(1)}, {"a", Value(2)}});
  ASSERT_NE(rec.Find("a"), nullptr);
  EXPECT_EQ(rec.Find("a")->AsInt(), 2);
  EXPECT_EQ(rec.Find("zz"), nullptr);
  EXPECT_EQ(rec.AsRecord()[0].first, "b");  // entries keep their order
  EXPECT_EQ(rec.ToDebugString(), "{b: 1, a: 2}");
  EXPECT_EQ(list.ToDebugString(), "[1, \"two\"]");
}

TEST(ValueTest, ObjectsAreHeldByHandleOrOwned) {
  Value empty = Value::FromObject<Thing>(nullptr);
  EXPECT_TRUE(empty.IsNil());
  Value owned;
  Ref<Object> ref;
  {
    auto thing = std::make_shared<Thing>();
    thing->SetName("t");
    owned = Value::Owning(thing);
    // The Ref doesn't count as an owner: once the block ends and the local shared_ptr goes, the
    // value in owned is the last thing keeping the object alive.
    ref = Ref<Object>(thing.get());
    Value by_handle = Value::FromObject(thing.get());
    EXPECT_EQ(by_handle.AsObject(), thing.get());
  }
  EXPECT_TRUE(ref);  // the owning value keeps it
  EXPECT_EQ(owned.ToDebugString(), "<object t>");
  // The handle has to be made while the object still lives; dropping the owner on the next line
  // destroys it, and both the Ref and the handle notice.
  Value by_handle = Value::FromObject(static_cast<Thing*>(ref.Get()));
  owned = Value();
  EXPECT_FALSE(ref);
  EXPECT_EQ(by_handle.AsObject(), nullptr);  // a gone object reads as none
  EXPECT_EQ(by_handle.ToDebugString(), "<destroyed object>");
}

TEST(ValueTest, TraitsOfCommonTypes) {
  EXPECT_EQ(ValueTraits<std::string>::From(Value()), "");
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer, so the value has to carry it in
  // a wider one.
  EXPECT_EQ(ValueTraits<std::uint32_t>::From(Value(4294967295LL)), 4294967295u);
  EXPECT_EQ(ValueTraits<std::uint32_t>::To(4294967295u).AsInt(), 4294967295LL);
  // An out-of-range integer is narrowed, not refused: 300 - 256 = 44.
  EXPECT_EQ(ValueTraits<std::int8_t>::From(Value(300)), static_cast<std::int8_t>(300));  // wraps
  EXPECT_FLOAT_EQ(ValueTraits<float>::From(Value(2)), 2.0f);
  auto v = ValueTraits<std::vector<int>>::From(Value(Value::List{Value(1), Value(2)}));
  EXPECT_EQ(v, (std::vector<int>{1, 2}));
  EXPECT_TRUE(ValueTraits<std::vector<int>>::From(Value()).empty());
  auto m = ValueTraits<std::map<std::string, int>>::From(Value(Value::Record{{"x", Value(1)}}));
  EXPECT_EQ(m.at("x"), 1);
  EXPECT_EQ(ValueTraits<std::optional<int>>::From(Value()), std::nullopt);
  EXPECT_EQ(ValueTraits<std::optional<int>>::From(Value(5)), 5);
  EXPECT_TRUE(ValueTraits<std::optional<int>>::Desc().optional);
  Bytes b{1, 2, 255};
  EXPECT_EQ(ValueTraits<Bytes>::From(ValueTraits<Bytes>::To(b)), b);
}

TEST(ValueTest, ObjectTraitsCheckTheClass) {
  // Other is a sibling of Thing, neither base nor derived, so reading a Thing as Other* has to be
  // refused, while Object* passes as a base.
  struct Other : Object {};
  Thing t;
  Value v = Value::FromObject(&t);
  EXPECT_EQ(ValueTraits<Thing*>::From(v), &t);
  EXPECT_EQ(ValueTraits<Object*>::From(v), &t);
  EXPECT_THROW(ValueTraits<Other*>::From(v), ValueError);
  EXPECT_EQ(ValueTraits<Thing*>::From(Value()), nullptr);
  EXPECT_EQ(ValueTraits<Ref<Thing>>::From(v).Get(), &t);
  // v holds a bare handle to the stack object t, so there is no shared ownership a shared_ptr
  // could join.
  EXPECT_THROW(ValueTraits<std::shared_ptr<Thing>>::From(v), ValueError);  // not owned by the value
}
