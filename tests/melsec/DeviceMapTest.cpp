/*
 * Checks how a device map file is parsed into records and how MapOperand rewrites an operand
 * through those records. Each fixture writes the map text into a scratch folder, opens it and
 * loads it. The tests then compare Records() with rows built by Record, or they map operand tokens
 * and compare the text that results. A load replaces the whole record set, and a failed load
 * leaves no records in use.
 */
#include <gtest/gtest.h>

#include <string>

#include "DeviceMap.h"
#include "MelsecTestSupport.h"

namespace quillon {
namespace {

using test::TempFolder;

// Builds the six 16-bit fields of a MapString in the order device, prefix, first, last, base,
// limit. The letters pass through unsigned char so that a byte above 0x7F gives a value from 0x80
// to 0xFF and is not sign-extended.
MapString Record(char device, char prefix, int first, int last, int base, int limit) {
  return MapString{static_cast<std::uint16_t>(static_cast<unsigned char>(device)),
                   static_cast<std::uint16_t>(static_cast<unsigned char>(prefix)),
                   static_cast<std::uint16_t>(first),  static_cast<std::uint16_t>(last),
                   static_cast<std::uint16_t>(base),   static_cast<std::uint16_t>(limit)};
}

class DeviceMapTest : public testing::Test {
 protected:
  // Writes `text` as the map file and loads it.
  bool Load(const std::string& text) {
    const std::filesystem::path name = folder_ / "dummy.map";
    test::WriteBytes(name, text);
    // A failed Open is reported here, but Load still returns what LoadDeviceMap gives, so the
    // caller sees the load's own result.
    EXPECT_TRUE(map_.Open(name));
    return map_.LoadDeviceMap();
  }

  TempFolder folder_;
  DeviceMap map_;
};

TEST_F(DeviceMapTest, ALineGivesOneRecordFromItsFirstFourTokens) {
  ASSERT_TRUE(Load("X0-X127 = X0 127\r\n"
                   "s10 - s20 = M0x10 0777 extra words\r\n"
                   "N0\tN7\t0\t7\n"));
  // Letters are lowered, M0x10 reads as hex 16 and 0777 as octal 511. The bare 0 of the last line
  // gives prefix 0, and tokens past the fourth are ignored.
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record('x', 'x', 0, 127, 0, 127),
                                                     Record('s', 'm', 10, 20, 16, 511),
                                                     Record('n', 0, 0, 7, 0, 7)}));
}

TEST_F(DeviceMapTest, NumbersKeepTheirLow16Bits) {
  ASSERT_TRUE(Load("K0-K65536 = 65537 70000\n"));
  // 65536 keeps 0, 65537 keeps 1 and 70000 keeps 70000 - 65536 = 4464.
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record('k', 0, 0, 0, 1, 70000 - 65536)}));
}

TEST_F(DeviceMapTest, BlankLinesAndSeparatorLinesAreSkipped) {
  ASSERT_TRUE(Load("\n   \n-=- = \t\nY0-Y255 = Y0 255\n\n"));
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record('y', 'y', 0, 255, 0, 255)}));
}

TEST_F(DeviceMapTest, AnEmptyFileIsAnEmptyMap) {
  EXPECT_TRUE(Load(""));
  EXPECT_TRUE(map_.Records().empty());
}

TEST_F(DeviceMapTest, ALineOfOneToThreeTokensFailsTheWholeMap) {
  for (const char* shortLine : {"X0\n", "X0-X7\n", "X0-X7 = X0\n"}) {
    // The good Y line before the short line is read, yet the whole load fails.
    EXPECT_FALSE(Load(std::string("Y0-Y255 = Y0 255\n") + shortLine + "M0-M9 = M0 9\n")) << shortLine;
    EXPECT_TRUE(map_.Records().empty()) << "records read before the faulty line stay out of use";
    EXPECT_EQ(map_.Find('y'), nullptr);
  }
}

TEST_F(DeviceMapTest, LoadingAgainGivesTheSameMap) {
  ASSERT_TRUE(Load("X0-X127 = X0 127\n"));
  // A second load reads the file afresh and replaces the records rather than appending to them.
  ASSERT_TRUE(map_.LoadDeviceMap());
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record('x', 'x', 0, 127, 0, 127)}));
}

TEST_F(DeviceMapTest, AnOperandMapsTheSameEveryTimeUntilTheMapIsLoadedAgain) {
  // What `token` maps to, or "refused".
  auto mapped = [this](std::string token) {
    std::string text;
    return MapOperand(token, map_, text) ? text : "refused";
  };
  ASSERT_TRUE(Load("X0-X127 = X0 127\nM0-M999 = M1000 65535\n"));
  for (int time = 0; time < 3; ++time) {
    EXPECT_EQ(mapped("X5"), "x5");
    // M999 maps through its record as 999 - 0 + 1000 = 1999.
    EXPECT_EQ(mapped("M999"), "m1999");
  }
  ASSERT_TRUE(Load("X0-X127 = Y10 127\n"));
  // After reloading, X5 maps as 5 - 0 + 10 = 15 with the new prefix y.
  EXPECT_EQ(mapped("x5"), "y15");
  EXPECT_EQ(mapped("M999"), "refused") << "the letter has no record in the new map";
}

TEST(DeviceMapFileTest, WithoutAFileTheLoadFails) {
  DeviceMap map;
  EXPECT_FALSE(map.IsOpen());
  EXPECT_FALSE(map.LoadDeviceMap());
  EXPECT_FALSE(map.Open("no such folder/dummy.map"));
  EXPECT_FALSE(map.LoadDeviceMap());
}

// ---------------------------------------------------------------------------------------------

struct MapCase {
  const char* token;
  const char* text;  // null: refused
};

std::ostream& operator<<(std::ostream& out, const MapCase& c) {
  return out << c.token << " -> " << (c.text == nullptr ? "refused" : c.text);
}

class MapOperandTest : public testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
    // The records are chosen for edge cases: two X records, a first above zero with a base above
    // it (S) and with base zero (C), a record without a prefix (N) and the full 16-bit K range.
    test::WriteBytes(folder_ / "dummy.map",
                     "X0-X127 = X0 127\n"
                     "X0-X255 = Y0 255\n"      // a second record of a letter is never used
                     "S10-S20 = M100 200\n"    // addresses below `first` wrap round
                     "C10-C20 = T0 100\n"
                     "N0-N7 = 0 7\n"
                     "K0-K65535 = 0 65535\n");
    ASSERT_TRUE(map_.Open(folder_ / "dummy.map"));
    ASSERT_TRUE(map_.LoadDeviceMap());
  }

  TempFolder folder_;
  DeviceMap map_;
};

TEST_P(MapOperandTest, MapsThroughTheFirstRecordOfTheLetter) {
  std::string token = GetParam().token;
  std::string text = "<";
  const bool mapped = MapOperand(token, map_, text);
  if (GetParam().text == nullptr) {
    EXPECT_FALSE(mapped);
    EXPECT_EQ(text, "<") << "nothing is appended";
  } else {
    EXPECT_TRUE(mapped);
    EXPECT_EQ(text, std::string("<") + GetParam().text);
  }
  // MapOperand lowers the caller's token whether or not the token maps.
  EXPECT_EQ(token, LowerCase(std::string_view(GetParam().token))) << "the token is lowered in place";
}

// In these cases S110 gives 110 - 10 + 100 = 200, which is still within the limit of 200, while
// S111 gives 201 and is refused. X128 exceeds the first X record's limit of 127, even though the
// second X record would allow it. K65536 reads as 65536 and keeps its low 16 bits, which are 0.
INSTANTIATE_TEST_SUITE_P(
    Operands, MapOperandTest,
    testing::Values(MapCase{"X5", "x5"}, MapCase{"x127", "x127"}, MapCase{"X128", nullptr},
                    MapCase{"X010", "x8"}, MapCase{"X0x7F", "x127"}, MapCase{"x", "x0"},
                    MapCase{"S10", "m100"}, MapCase{"S110", "m200"}, MapCase{"S111", nullptr},
                    MapCase{"S5", "m95"},     // 5 - 10 + 100
                    MapCase{"C5", nullptr},   // 5 - 10 wraps to 65531 > 100
                    MapCase{"c25", "t15"},    // `last` is not consulted
                    MapCase{"N3", "3"}, MapCase{"n8", nullptr},
                    MapCase{"K65535", "65535"}, MapCase{"K65536", "0"},  // modulo 65536
                    MapCase{"Q1", nullptr}, MapCase{"D0", nullptr}, MapCase{"5", nullptr}));

}  // namespace
}  // namespace quillon
