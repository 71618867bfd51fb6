#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "ByteWords.h"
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

namespace quillon {
namespace {

// A name packed at run time, a word at a time, is the number the compiler works out byte by byte;
// the bytes after the name in its buffer count for nothing.
TEST(PackedName, PacksAtRunTimeAsWhenCompiling) {
  static constexpr std::uint64_t kCompiled[] = {
      PackedName(""),  PackedName("x"),      PackedName("ld"),      PackedName("m10"),   PackedName("pushr"),
      PackedName("t1023x"), PackedName("abcdefg"), PackedName("abcdefgh"), PackedName("\xC0\xFF\x01"),
  };
  const std::string names[] = {"", "x", "ld", "m10", "pushr", "t1023x", "abcdefg", "abcdefgh", "\xC0\xFF\x01"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::string buffer = names[i] + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    EXPECT_EQ(PackedName(std::string_view(buffer.data(), names[i].size())), kCompiled[i]) << names[i];
  }
  EXPECT_EQ(kCompiled[0], 0u);
  EXPECT_EQ(kCompiled[7], 0u);  // longer than kMaxPackedName
  EXPECT_EQ(kCompiled[2], 0x6C64000000000002u);
}

// The end of a text read as a word: its bytes, and zeros above them, for every length.
TEST(ByteWords, LoadsTheLastBytesOfATextWithoutReadingPastIt) {
  const char text[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  for (std::size_t n = 1; n <= 8; ++n) {
    std::uint64_t expected = 0;
    for (std::size_t i = n; i-- > 0;) expected = expected << 8 | static_cast<unsigned char>(text[i]);
    // The last n bytes of the array: a read past them would leave it.
    const char* at = text + (8 - n);
    std::uint64_t wanted = 0;
    for (std::size_t i = n; i-- > 0;) wanted = wanted << 8 | static_cast<unsigned char>(at[i]);
    EXPECT_EQ(byte_words::LoadUpTo8(at, n), wanted) << n;
    EXPECT_EQ(byte_words::LoadUpTo8(text, n), expected) << n;
  }
}

}  // namespace
}  // namespace quillon
