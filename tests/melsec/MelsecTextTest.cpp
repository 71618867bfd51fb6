#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "MelsecText.h"

namespace quillon {
namespace {

struct AddressCase {
  const char* token;
  std::uint32_t address;
};

std::ostream& operator<<(std::ostream& out, const AddressCase& c) {
  return out << '"' << c.token << "\" -> " << c.address;
}

class ReadAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(ReadAddressTest, SkipsLettersAndReadsWithAutomaticBase) {
  EXPECT_EQ(ReadAddress(GetParam().token), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ReadAddressTest,
    testing::Values(AddressCase{"X5", 5}, AddressCase{"x127", 127}, AddressCase{"K65535", 65535},
                    AddressCase{"X010", 8},          // a leading zero is octal
                    AddressCase{"X08", 0},           // 8 is no octal digit: reading stops
                    AddressCase{"x0x1F", 31},        // hexadecimal after the letters
                    AddressCase{"X0x", 0},           // "0x" without a digit is the number 0
                    AddressCase{"M", 0},             // no digits
                    AddressCase{"TYZ12ab", 12},      // every leading letter is skipped
                    AddressCase{"N2000", 2000},
                    AddressCase{"x4294967295", 4294967295u},
                    AddressCase{"x4294967296", 4294967295u},  // too large for 32 bits
                    AddressCase{"x-1", 4294967295u},         // a minus sign negates modulo 2^32
                    AddressCase{"K12.5", 12}, AddressCase{"5", 5}, AddressCase{"", 0}));

TEST(MelsecTextTest, LowerCaseFoldsLatinAndCyrillicOnly) {
  EXPECT_EQ(LowerCase(std::string_view("AnDP X10")), "andp x10");
  // Listings carry Windows-1251 bytes: the byte rules lower the Cyrillic letters as the rules of
  // the characters do.
  EXPECT_EQ(LowerCase(std::string_view(EncodeCp1251(L"ЯЁЖ_1"))), EncodeCp1251(L"яёж_1"));
  const std::wstring upper = L"AnDP ЯЁЖ_1";
  std::wstring lowered;
  for (wchar_t c : upper) lowered.push_back(LowerCase(c));
  EXPECT_EQ(lowered, L"andp яёж_1");
  std::string token = "OUT";
  LowerCaseInPlace(token);
  EXPECT_EQ(token, "out");
}

// The byte rules are the character rules on the byte's character, for every byte of the code
// page; the unassigned byte 0x98 is no letter and is lowered to itself.
TEST(MelsecTextTest, ByteRulesAgreeWithTheCharacterRulesOnEveryByte) {
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const wchar_t c = DecodeCp1251(static_cast<unsigned char>(value));
    const char lowered = value == 0x98 ? byte : EncodeCp1251(LowerCase(c));
    EXPECT_EQ(static_cast<unsigned char>(LowerCase(byte)), static_cast<unsigned char>(lowered)) << value;
    EXPECT_EQ(IsLetter(byte), IsLetter(c)) << value;
  }
}

TEST(MelsecTextTest, SplitTokensTreatsRunsOfSeparatorsAsOne) {
  EXPECT_EQ(SplitTokens("  LD\t \tX0   AND X1 ", " \t"), (std::vector<std::string>{"LD", "X0", "AND", "X1"}));
  EXPECT_EQ(SplitTokens("X0-X127 = X0 127\n", " \t-=\r\n"),
            (std::vector<std::string>{"X0", "X127", "X0", "127"}));
  EXPECT_TRUE(SplitTokens(" -= \t", " \t-=").empty());
  EXPECT_TRUE(SplitTokens("", " ").empty());
}

TEST(MelsecTextTest, StripListingLineTrimsAndCutsAtTheComment) {
  EXPECT_EQ(StripListingLine(" \tLD\tX0 \r\n"), "LD\tX0");
  EXPECT_EQ(StripListingLine("LD X0 (* start *) AND X1\n"), "LD X0 ");
  EXPECT_EQ(StripListingLine("(* MELSEC *)\n"), "");
  EXPECT_EQ(StripListingLine("OUT Y0 *) AND X1"), "OUT Y0 *) AND X1");  // "*)" alone means nothing
  EXPECT_EQ(StripListingLine(" \t\n"), "");
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Eight characters lowered at once are lowered as each alone: every byte below 0x80 at every
// place of the word, next to neighbours of every kind.
TEST(LowerCaseLatinTest, LowersEveryByteAsTheByteRuleDoes) {
  for (unsigned first = 0; first < 0x80; ++first) {
    std::uint64_t word = 0;
    std::uint64_t expected = 0;
    for (unsigned place = 0; place < 8; ++place) {
      const unsigned byte = (first + place * 9) % 0x80;
      word |= std::uint64_t{byte} << (8 * place);
      expected |= std::uint64_t{static_cast<unsigned char>(LowerCase(static_cast<char>(byte)))} << (8 * place);
    }
    EXPECT_EQ(LowerCaseLatin(word), expected) << first;
  }
}

}  // namespace
}  // namespace quillon
