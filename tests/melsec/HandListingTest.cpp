// The reader in front of the MELSEC translator for listings from outside: what it makes of the
// encodings and of lines the translator would cut.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HandListing.h"

namespace quillon {
namespace {

struct CodePageCase {
  const char* name;
  std::string bytes;
  std::string text;  // Windows-1251
};

class ListingCodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(ListingCodePageTest, GivesTheTextInTheFilesCodePage) {
  EXPECT_EQ(ListingCodePageText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ListingCodePageTest,
    ::testing::Values(
        CodePageCase{"Ascii", "LD X0\r\n", "LD X0\r\n"},
        CodePageCase{"Utf8Cyrillic", "(* \xD0\x9F\xD1\x83\xD1\x81\xD0\xBA *)\n", "(* \xCF\xF3\xF1\xEA *)\n"},
        CodePageCase{"Utf8MarkDropped", "\xEF\xBB\xBFLD X0\n", "LD X0\n"},
        // Marked UTF-8 is read as UTF-8 even where it is broken; what is broken becomes '?'.
        CodePageCase{"MarkedButBroken", "\xEF\xBB\xBF(* \xCF *)", "(* ? *)"},
        CodePageCase{"OutsideTheCodePage", "(* \xE2\x9C\x93 *)", "(* ? *)"},
        CodePageCase{"Cp1251StaysAsItIs", "(* \xCF\xF3\xF1\xEA *)\r\n", "(* \xCF\xF3\xF1\xEA *)\r\n"},
        // A Windows-1251 text that is well-formed UTF-8 byte for byte would be taken for UTF-8;
        // a letter pair like "Рё" is one, but no Russian word of a comment is made of them alone.
        CodePageCase{"Cp1251CapitalsAndSmallLetters", "\xC0\xE0\xC1\xE1", "\xC0\xE0\xC1\xE1"},
        CodePageCase{"LoneCarriageReturnEndsALine", "LD X0\rOUT Y0\r\nAND\tX1\r", "LD X0\nOUT Y0\r\nAND\tX1\n"},
        CodePageCase{"OverlongIsNoUtf8", "\xC0\x80", "\xC0\x80"},
        CodePageCase{"SurrogateIsNoUtf8", "\xED\xA0\x80", "\xED\xA0\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> TokenTexts(const std::string& text) {
  std::vector<std::string> tokens;
  ForEachListingToken(text, [&](std::string_view token, int) { tokens.emplace_back(token); });
  return tokens;
}

std::vector<std::pair<std::string, int>> Tokens(const std::string& text) {
  std::vector<std::pair<std::string, int>> tokens;
  ForEachListingToken(text, [&](std::string_view token, int line) { tokens.emplace_back(token, line); });
  return tokens;
}

TEST(HandListingTest, TokensCarryTheLinesOfTheFile) {
  EXPECT_EQ(Tokens("(* head *)\r\n\r\nLD\tX0 (* c *)\r\n  OUT T0\n\tK10"),
            (std::vector<std::pair<std::string, int>>{{"LD", 3}, {"X0", 3}, {"OUT", 4}, {"T0", 4}, {"K10", 5}}));
}

// The translator reads at most TextFile::kMaxPiece bytes of a line at once and cuts the rest into
// a piece of its own: a comment's end would read as instructions, a token could break in two.
TEST(HandListingTest, NormalisedLinesAreShortAndHoldTheSameTokens) {
  const std::string longComment = "(* " + std::string(300, 'c') + " LD X9 *)\n";
  const std::string longLine = "LD" + std::string(252, ' ') + "X0" + std::string(300, '\t') + "OUT Y0\n";
  std::string manyTokens;
  for (int i = 0; i < 100; ++i) manyTokens += "AND X" + std::to_string(i) + " ";
  const std::string listing = longComment + longLine + manyTokens + "\n";

  const std::string normalised = NormalisedListing(listing);
  EXPECT_EQ(TokenTexts(normalised), TokenTexts(listing));
  EXPECT_EQ(TokenTexts(normalised).size(), 204u);
  EXPECT_EQ(normalised.substr(0, 22), "LD X0 OUT Y0\nAND X0 AN");
  std::size_t lineStart = 0;
  for (std::size_t end = normalised.find('\n'); end != std::string::npos; end = normalised.find('\n', lineStart)) {
    EXPECT_LT(end - lineStart, TextFile::kMaxPiece);
    lineStart = end + 1;
  }
  EXPECT_EQ(lineStart, normalised.size()) << "every line ends in LF";
}

}  // namespace
}  // namespace quillon
