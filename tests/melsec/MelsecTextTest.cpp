#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MelsecText.h"
#include "WideText.h"

namespace quillon {
namespace {

struct AddressCase {
  const wchar_t* token;
  std::uint32_t address;
};

std::ostream& operator<<(std::ostream& out, const AddressCase& c) {
  return out << '"' << ToUtf8(c.token) << "\" -> " << c.address;
}

class ReadAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(ReadAddressTest, SkipsLettersAndReadsWithAutomaticBase) {
  EXPECT_EQ(ReadAddress(GetParam().token), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ReadAddressTest,
    testing::Values(AddressCase{L"X5", 5}, AddressCase{L"x127", 127}, AddressCase{L"K65535", 65535},
                    AddressCase{L"X010", 8},          // a leading zero is octal
                    AddressCase{L"X08", 0},           // 8 is no octal digit: reading stops
                    AddressCase{L"x0x1F", 31},        // hexadecimal after the letters
                    AddressCase{L"X0x", 0},           // "0x" without a digit is the number 0
                    AddressCase{L"M", 0},             // no digits
                    AddressCase{L"TYZ12ab", 12},      // every leading letter is skipped
                    AddressCase{L"N2000", 2000},
                    AddressCase{L"x4294967295", 4294967295u},
                    AddressCase{L"x4294967296", 4294967295u},  // too large for 32 bits
                    AddressCase{L"x-1", 4294967295u},         // a minus sign negates modulo 2^32
                    AddressCase{L"K12.5", 12}, AddressCase{L"5", 5}, AddressCase{L"", 0}));

TEST(MelsecTextTest, LowerCaseFoldsLatinAndCyrillicOnly) {
  EXPECT_EQ(LowerCase(std::wstring_view(L"AnDP X10")), L"andp x10");
  EXPECT_EQ(LowerCase(std::wstring_view(L"ЯЁЖ_1")), L"яёж_1");
  std::wstring token = L"OUT";
  LowerCaseInPlace(token);
  EXPECT_EQ(token, L"out");
}

TEST(MelsecTextTest, SplitTokensTreatsRunsOfSeparatorsAsOne) {
  EXPECT_EQ(SplitTokens(L"  LD\t \tX0   AND X1 ", L" \t"), (std::vector<std::wstring>{L"LD", L"X0", L"AND", L"X1"}));
  EXPECT_EQ(SplitTokens(L"X0-X127 = X0 127\n", L" \t-=\r\n"),
            (std::vector<std::wstring>{L"X0", L"X127", L"X0", L"127"}));
  EXPECT_TRUE(SplitTokens(L" -= \t", L" \t-=").empty());
  EXPECT_TRUE(SplitTokens(L"", L" ").empty());
}

TEST(MelsecTextTest, StripListingLineTrimsAndCutsAtTheComment) {
  EXPECT_EQ(StripListingLine(L" \tLD\tX0 \r\n"), L"LD\tX0");
  EXPECT_EQ(StripListingLine(L"LD X0 (* start *) AND X1\n"), L"LD X0 ");
  EXPECT_EQ(StripListingLine(L"(* MELSEC *)\n"), L"");
  EXPECT_EQ(StripListingLine(L"OUT Y0 *) AND X1"), L"OUT Y0 *) AND X1");  // "*)" alone means nothing
  EXPECT_EQ(StripListingLine(L" \t\n"), L"");
}

}  // namespace
}  // namespace quillon
