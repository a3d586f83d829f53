#include <gtest/gtest.h>

#include "foundation/object_pool.h"
#include "foundation/singleton.h"
#include "tests/support/engine_fixture.h"

namespace {
struct PoolItem {
  int value = 0;
};
}  // namespace

TEST(ObjectPoolTest, ReusesLastStoredAndNeverFailsWhenEmpty) {
  Base::Pool::ObjectPool<PoolItem> pool(2);
  auto a = pool.New();
  auto b = pool.New();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  a->value = 7;
  pool.Store(a);
  pool.Store(b);
  pool.Store(nullptr);
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(pool.New(), b);
  auto again = pool.New();
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->value, 7);  // handed back as it was stored
  EXPECT_NE(pool.New(), nullptr);
}
