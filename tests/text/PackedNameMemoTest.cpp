#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PackedName.h"
#include "PackedNameMemo.h"

namespace quillon {
namespace {

// A table that may hold 256 slots: 192 entries, grown from the first 64 slots twice on the way.
using SmallMemo = PackedNameMemo<int, 256>;

std::uint64_t Name(int i) { return PackedName("m" + std::to_string(i)); }

TEST(PackedNameMemo, KeepsEveryEntryThroughItsGrowthUpToThreeQuartersOfItsLargestTable) {
  SmallMemo memo;
  for (int i = 0; i < 300; ++i) memo.Remember(Name(i), i % 3, i);
  for (int i = 0; i < 300; ++i) {
    const int* found = memo.Find(Name(i), i % 3);
    if (i < 192) {
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(*found, i);
    } else {
      EXPECT_EQ(found, nullptr) << i << " came after the table was full";
    }
    EXPECT_EQ(memo.Find(Name(i), i % 3 + 1), nullptr) << "another tag is another entry";
  }
}

TEST(PackedNameMemo, KeepsTheFirstValueAndNothingForANameThatDoesNotPack) {
  SmallMemo memo;
  EXPECT_EQ(memo.Find(Name(1), 0), nullptr);
  memo.Remember(Name(1), 0, 10);
  memo.Remember(Name(1), 0, 20);
  ASSERT_NE(memo.Find(Name(1), 0), nullptr);
  EXPECT_EQ(*memo.Find(Name(1), 0), 10);
  memo.Remember(PackedName("longer than seven"), 0, 30);
  EXPECT_EQ(memo.Find(0, 0), nullptr);
  memo.Clear();
  EXPECT_EQ(memo.Find(Name(1), 0), nullptr);
}

}  // namespace
}  // namespace quillon
