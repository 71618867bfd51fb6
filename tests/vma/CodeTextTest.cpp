// The text of code bytes: what the assembler writes is what the code file's reader takes back,
// and the reader's short way takes nothing but that text.
#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace quillon
