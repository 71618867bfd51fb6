#include <gtest/gtest.h>

#include <string>

#include "DeviceMap.h"
#include "MelsecTestSupport.h"

namespace quillon {
namespace {

using test::TempFolder;

MapString Record(wchar_t device, wchar_t prefix, int first, int last, int base, int limit) {
  return MapString{static_cast<std::uint16_t>(device), static_cast<std::uint16_t>(prefix),
                   static_cast<std::uint16_t>(first),  static_cast<std::uint16_t>(last),
                   static_cast<std::uint16_t>(base),   static_cast<std::uint16_t>(limit)};
}

class DeviceMapTest : public testing::Test {
 protected:
  // Writes `text` as the map file and loads it.
  bool Load(const std::string& text) {
    const std::filesystem::path name = folder_ / "dummy.map";
    test::WriteBytes(name, text);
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
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record(L'x', L'x', 0, 127, 0, 127),
                                                     Record(L's', L'm', 10, 20, 16, 511),
                                                     Record(L'n', 0, 0, 7, 0, 7)}));
}

TEST_F(DeviceMapTest, NumbersKeepTheirLow16Bits) {
  ASSERT_TRUE(Load("K0-K65536 = 65537 70000\n"));
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record(L'k', 0, 0, 0, 1, 70000 - 65536)}));
}

TEST_F(DeviceMapTest, BlankLinesAndSeparatorLinesAreSkipped) {
  ASSERT_TRUE(Load("\n   \n-=- = \t\nY0-Y255 = Y0 255\n\n"));
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record(L'y', L'y', 0, 255, 0, 255)}));
}

TEST_F(DeviceMapTest, AnEmptyFileIsAnEmptyMap) {
  EXPECT_TRUE(Load(""));
  EXPECT_TRUE(map_.Records().empty());
}

TEST_F(DeviceMapTest, ALineOfOneToThreeTokensFailsTheWholeMap) {
  for (const char* shortLine : {"X0\n", "X0-X7\n", "X0-X7 = X0\n"}) {
    EXPECT_FALSE(Load(std::string("Y0-Y255 = Y0 255\n") + shortLine + "M0-M9 = M0 9\n")) << shortLine;
    EXPECT_TRUE(map_.Records().empty()) << "records read before the faulty line stay out of use";
    EXPECT_EQ(map_.Find(L'y'), nullptr);
  }
}

TEST_F(DeviceMapTest, LoadingAgainGivesTheSameMap) {
  ASSERT_TRUE(Load("X0-X127 = X0 127\n"));
  ASSERT_TRUE(map_.LoadDeviceMap());
  EXPECT_EQ(map_.Records(), (std::vector<MapString>{Record(L'x', L'x', 0, 127, 0, 127)}));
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
  const wchar_t* token;
  const wchar_t* text;  // null: refused
};

std::ostream& operator<<(std::ostream& out, const MapCase& c) {
  return out << ToUtf8(c.token) << " -> " << (c.text == nullptr ? std::string("refused") : ToUtf8(c.text));
}

class MapOperandTest : public testing::TestWithParam<MapCase> {
 protected:
  void SetUp() override {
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
  std::wstring token = GetParam().token;
  std::wstring text = L"<";
  const bool mapped = MapOperand(token, map_, text);
  if (GetParam().text == nullptr) {
    EXPECT_FALSE(mapped);
    EXPECT_EQ(text, L"<") << "nothing is appended";
  } else {
    EXPECT_TRUE(mapped);
    EXPECT_EQ(text, std::wstring(L"<") + GetParam().text);
  }
  EXPECT_EQ(token, LowerCase(std::wstring_view(GetParam().token))) << "the token is lowered in place";
}

INSTANTIATE_TEST_SUITE_P(
    Operands, MapOperandTest,
    testing::Values(MapCase{L"X5", L"x5"}, MapCase{L"x127", L"x127"}, MapCase{L"X128", nullptr},
                    MapCase{L"X010", L"x8"}, MapCase{L"X0x7F", L"x127"}, MapCase{L"x", L"x0"},
                    MapCase{L"S10", L"m100"}, MapCase{L"S110", L"m200"}, MapCase{L"S111", nullptr},
                    MapCase{L"S5", L"m95"},     // 5 - 10 + 100
                    MapCase{L"C5", nullptr},    // 5 - 10 wraps to 65531 > 100
                    MapCase{L"c25", L"t15"},    // `last` is not consulted
                    MapCase{L"N3", L"3"}, MapCase{L"n8", nullptr},
                    MapCase{L"K65535", L"65535"}, MapCase{L"K65536", L"0"},  // modulo 65536
                    MapCase{L"Q1", nullptr}, MapCase{L"D0", nullptr}, MapCase{L"5", nullptr}));

}  // namespace
}  // namespace quillon
