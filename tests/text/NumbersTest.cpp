// The number writers and readers that every line of the load's files goes through, against the
// rules they stand in for: printf's "%0*lld" for the writers, the code file's rule for the
// hexadecimal byte reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "Numbers.h"

namespace quillon {
namespace {

std::string Printf(long long value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%0*lld", digits, value);
  return text;
}

std::string Decimal(long long value, int digits) {
  std::string text = "kept ";
  AppendDecimal(text, value, digits);
  EXPECT_EQ(text.substr(0, 5), "kept ") << "appends, never replaces";
  return text.substr(5);
}

struct DecimalCase {
  const char* name;
  long long value;
  int digits;
  const char* text;
};

// The minus sign counts as one of the digits, as printf has it.
const DecimalCase kDecimals[] = {
    {"Zero", 0, 1, "0"},
    {"ZeroPadded", 0, 4, "0000"},
    {"NoPaddingAsked", 42, 0, "42"},
    {"Padded", 7, 3, "007"},
    {"WiderThanThePadding", 123456, 4, "123456"},
    {"SmallFastPathEdge", 9999, 1, "9999"},
    {"PastTheSmallFastPath", 10000, 1, "10000"},
    {"Negative", -7, 1, "-7"},
    {"NegativePaddedAfterTheSign", -5, 4, "-005"},
    {"NegativeAsWideAsThePadding", -123, 4, "-123"},
    {"Above32Bits", 4294967296LL, 12, "004294967296"},
    {"Largest", LLONG_MAX, 1, "9223372036854775807"},
    {"Smallest", LLONG_MIN, 1, "-9223372036854775808"},
    {"PaddingStopsAtFortyDigits", 5, 60, "0000000000000000000000000000000000000005"},
};

class DecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTest, WritesAsPrintfWould) {
  const DecimalCase& c = GetParam();
  EXPECT_EQ(Decimal(c.value, c.digits), c.text);
  if (c.digits <= 40) {
    EXPECT_EQ(Decimal(c.value, c.digits), Printf(c.value, c.digits));
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, DecimalTest, ::testing::ValuesIn(kDecimals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecimalSweep, EveryWidthOfEveryLengthAndSignAsPrintf) {
  std::mt19937_64 random(20261214);
  for (int length = 1; length <= 19; ++length) {
    long long power = 1;
    for (int i = 1; i < length; ++i) power *= 10;
    for (int round = 0; round < 50; ++round) {
      // A number of exactly `length` digits, and its neighbours at the edges of the length.
      // At 19 digits the numbers end at the type's largest, below 10^19.
      const auto span = static_cast<unsigned long long>(std::min(9 * power, std::numeric_limits<long long>::max() - power));
      const long long value = power + static_cast<long long>(random() % span);
      for (long long n : {value, power, power - 1, -value, -power, -(power - 1)}) {
        for (int digits : {0, 1, 2, 3, 4, 5, 8, 9, 10, 16, 20, 21, 40}) {
          ASSERT_EQ(Decimal(n, digits), Printf(n, digits)) << n << " with " << digits << " digits";
        }
      }
    }
  }
}

// The counter against printf after every step: steps of one through every carry of a width, and
// larger steps whose carry runs over several digits at once.
TEST(DecimalCounterTest, CountsAsPrintfWritesAcrossEveryWidth) {
  struct Run {
    int digits;
    unsigned step;
    int steps;
  };
  for (const Run& run : {Run{4, 1, 120000}, Run{1, 1, 12000}, Run{4, 3, 40000}, Run{2, 999, 3000},
                         Run{6, 7919, 2000}, Run{1, 99999999, 40}, Run{20, 1234567, 100}}) {
    DecimalCounter counter(run.digits);
    unsigned long long value = 0;
    for (int i = 0; i <= run.steps; ++i) {
      const std::string expected = Printf(static_cast<long long>(value), run.digits);
      ASSERT_EQ(counter.Text(), expected) << "step " << run.step << " from " << run.digits << " digits";
      // Put moves the text out as it is, whichever way it takes for the length.
      char room[DecimalCounter::kRoom + 8];
      std::fill(std::begin(room), std::end(room), '#');
      const char* end = counter.Put(room);
      ASSERT_EQ(std::string(room, static_cast<std::size_t>(end - room)), expected);
      counter.Advance(run.step);
      value += run.step;
    }
  }
}

// Steps of one digit whose carry runs through the last eight digits and past them, from counts
// just below a power of ten, in every width the count may have grown to.
TEST(DecimalCounterTest, CarriesThroughAndPastTheLastEightDigits) {
  for (const unsigned long long start : {99999990ull, 9999999990ull, 99999999999999990ull, 1999999990ull, 89ull}) {
    for (const unsigned step : {1u, 2u, 7u, 9u}) {
      for (const int digits : {1, 4, 9, 12}) {
        DecimalCounter counter(digits);
        unsigned long long value = 0;
        // Up to the start in steps a carry of many digits at once takes.
        for (unsigned long long left = start; left > 0;) {
          const unsigned long long part = std::min<unsigned long long>(left, 4000000000ull);
          counter.Advance(static_cast<unsigned>(part));
          value += part;
          left -= part;
        }
        for (int i = 0; i < 30; ++i) {
          ASSERT_EQ(counter.Text(), Printf(static_cast<long long>(value), digits))
              << start << " + " << i << " steps of " << step << ", " << digits << " digits";
          counter.Advance(step);
          value += step;
        }
      }
    }
  }
}

TEST(DecimalCounterTest, WidthIsKeptBetweenOneAndTwenty) {
  EXPECT_EQ(DecimalCounter(0).Text(), "0");
  EXPECT_EQ(DecimalCounter(-3).Text(), "0");
  EXPECT_EQ(DecimalCounter(25).Text(), std::string(20, '0'));
}

struct HexByteCase {
  const char* piece;
  int value;
};

// The code file's rule: an optional "0x"/"0X" before a hexadecimal digit, hexadecimal digits up
// to the first other character, the low 8 bits; nothing readable is 0. Only "0x" and two digits
// takes the short way.
const HexByteCase kHexBytes[] = {
    {"0x1F", 0x1F}, {"0X1f", 0x1F},  {"0x1", 0x01},  {"1F", 0x1F},    {"f", 0x0F},     {"fff", 0xFF},
    {"0x123", 0x23}, {"0X123", 0x23}, {"123", 0x23},  {"12zz", 0x12}, {"0x1G", 0x01},  {"0xG1", 0x00},  {"0x", 0x00},
    {"0X", 0x00},    {"x12", 0x00},  {"", 0x00},     {"-1", 0x00},    {"+1", 0x00},    {" 1", 0x00},
    {"0x0x1", 0x00}, {"00x1", 0x00}, {"0xabcdef", 0xEF}, {"0x 1", 0x00}, {"0xFFFFFFFFFF1", 0xF1},
    {"\xC0", 0x00},
};

TEST(ReadHexByteTest, ReadsEveryFormTheCodeFileMayHold) {
  for (const HexByteCase& c : kHexBytes) {
    EXPECT_EQ(ReadHexByte(c.piece), c.value) << '"' << c.piece << '"';
  }
}

}  // namespace
}  // namespace quillon
