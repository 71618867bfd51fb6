// The text of code bytes: what the assembler writes is what the code file's reader takes back,
// and the reader's short way takes nothing but that text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "CodeText.h"

namespace quillon {
namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
  std::string text(kCodeByteText * bytes.size(), '#');
  text.resize(static_cast<std::size_t>(PutCodeText(text.data(), bytes.data(), bytes.size()) - text.data()));
  return text;
}

TEST(CodeTextTest, EveryByteOfEveryLengthReadsBackAsWritten) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (std::size_t length = 1; length <= kMaxInstructionLength; ++length) {
      std::vector<std::uint8_t> bytes(length, static_cast<std::uint8_t>(byte));
      bytes.back() = static_cast<std::uint8_t>(255 - byte);
      const std::string text = Text(bytes);
      ASSERT_EQ(text.size(), kCodeByteText * length - 1);
      ASSERT_LE(text.size(), kMaxCodeText);
      std::vector<std::uint8_t> image = {0x42};
      ASSERT_TRUE(ReadCodeText(text + "\n", image)) << text;
      bytes.insert(bytes.begin(), 0x42);
      EXPECT_EQ(image, bytes) << text;
    }
  }
  EXPECT_EQ(Text({0x8C, 0x00, 0x0A}), "0x8C 0x00 0x0A");
  EXPECT_EQ(Text({}), "");
}

TEST(CodeTextTest, AnyOtherLineIsLeftToTheGeneralRuleAndTheImageKept) {
  for (const char* line : {"", "\n", "0x8C 0x00", "0x8C 0x00 \n", "0x8C  0x00\n", " 0x8C\n", "0X8C\n", "0x8G\n",
                           "0x8C\t0x00\n", "0x8C 0x0\n", "8C\n", "0x8C 0x00\r\n", "0x8C\n0x00\n"}) {
    std::vector<std::uint8_t> image = {1, 2};
    EXPECT_FALSE(ReadCodeText(line, image)) << '"' << line << '"';
    EXPECT_EQ(image, (std::vector<std::uint8_t>{1, 2})) << '"' << line << '"';
  }
  std::vector<std::uint8_t> image;
  EXPECT_TRUE(ReadCodeText("0x8c 0xff\n", image)) << "digits in either case";
  EXPECT_EQ(image, (std::vector<std::uint8_t>{0x8C, 0xFF}));
}

struct CodeLineCase {
  std::vector<std::uint8_t> code;
  const char* text;
};

// A code line holds the code and its text, the listing's end after the text and nothing but
// zeros in the rest of its room, which writers move whole.
TEST(CodeLineTest, HoldsTheCodeItsTextAndTheListingsEnd) {
  const CodeLineCase cases[] = {
      {{0x0A}, "0x0A"},
      {{0x80, 0x01}, "0x80 0x01"},
      {{0x8C, 0xFF, 0x00}, "0x8C 0xFF 0x00"},
      {{0xFF, 0xFF, 0xFF}, "0xFF 0xFF 0xFF"},
  };
  for (const CodeLineCase& c : cases) {
    const CodeLine line = MakeCodeLine(c.code.data(), c.code.size());
    EXPECT_EQ(line.Text(), c.text);
    EXPECT_EQ(line.Listed(), std::string(c.text) + " \r\n");
    EXPECT_EQ(std::vector<std::uint8_t>(line.code, line.code + line.length), c.code) << c.text;
    EXPECT_TRUE(std::all_of(line.code + line.length, std::end(line.code), [](std::uint8_t b) { return b == 0; }))
        << c.text;
    EXPECT_TRUE(std::all_of(line.text + line.Listed().size(), std::end(line.text), [](char b) { return b == 0; }))
        << c.text;
  }
}

}  // namespace
}  // namespace quillon
