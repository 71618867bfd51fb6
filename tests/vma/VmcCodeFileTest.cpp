// The VMC code file's reading rule, and the round trip from the assembler.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LoadFiles.h"
#include "TestFiles.h"
#include "VMAAssembler.h"
#include "VmcCodeFile.h"

namespace quillon {
namespace {

using test::TempFolder;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// A code file's bytes, whether ReadCodeImage accepts them, and the image it leaves behind, also
// after a refusal.
struct ReadCase {
  const char* title;
  std::string file;
  bool reads;
  Bytes image;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.title; }

class ReadCodeImageCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCodeImageCase, BuildsTheCodeImage) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  WriteBytes(folder / "P.vmc", c.file);
  LoadFiles files;
  TextFile* code = files.OpenForReading(folder / "P.vmc");
  ASSERT_NE(code, nullptr);
  Bytes image = {0xAA, 0xBB};  // emptied first
  EXPECT_EQ(ReadCodeImage(code, image), c.reads);
  EXPECT_EQ(image, c.image);
}

// Each token is read as hex up to its first non-hex character, and only the low byte is kept:
// 0x1FF gives 0xFF, 7Fh gives 0x7F, and zz or -1 gives 0. Blanks split tokens, but a tab does not.
// An empty or blank line stops the read and fails, keeping the bytes before it. On success a 0x77
// is appended, so an empty file gives just 0x77.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadCodeImageCase,
    ::testing::Values(
        ReadCase{"EmptyFile", "", true, {0x77}},
        ReadCase{"LinesOfBytes", "0x8C 0x00 0x05\r\n0x77\r\n", true, {0x8C, 0x00, 0x05, 0x77, 0x77}},
        ReadCase{"BlanksAtBothEnds", "  0x8C 0x00 0x05  \r\n 0x77\r\n", true,
                 {0x8C, 0x00, 0x05, 0x77, 0x77}},
        ReadCase{"EmptyLineBetween", "0x8C 0x00\r\n\r\n0x77\r\n", false, {0x8C, 0x00}},
        ReadCase{"BlankLineAtTheEnd", "0x8C\r\n   \r\n", false, {0x8C}},
        ReadCase{"EmptyLineFirst", "\r\n0x8C\r\n", false, {}},
        ReadCase{"WithoutPrefix", "8C 00 05\r\n", true, {0x8C, 0x00, 0x05, 0x77}},
        ReadCase{"LowEightBitsAndNonNumbers", "0x1FF zz\r\n", true, {0xFF, 0x00, 0x77}},
        ReadCase{"TabDoesNotSeparate", "0x8C\t0x00\r\n", true, {0x8C, 0x77}},
        ReadCase{"LineFeedsOnlyAndNoFinalLineEnd", "0x8C\n0x00", true, {0x8C, 0x00, 0x77}},
        ReadCase{"PrefixCaseAndPrefixWithoutDigits", "0X8c 0xg 0x -1 7Fh\r\n", true,
                 {0x8C, 0x00, 0x00, 0x00, 0x7F, 0x77}},
        ReadCase{"RunOfBlanksSeparatesLikeOne", "0x8C  0x00\r\n", true, {0x8C, 0x00, 0x77}},
        ReadCase{"LongNumberKeepsItsLowByte", "0x123456789ABC\r\n", true, {0xBC, 0x77}}),
    [](const auto& info) { return std::string(info.param.title); });

// Without a file nothing is cleared: the image keeps its byte and the call fails.
TEST(ReadCodeImage, FailsWithoutAFileAndLeavesTheImage) {
  Bytes image = {0x01};
  EXPECT_FALSE(ReadCodeImage(nullptr, image));
  EXPECT_EQ(image, Bytes{0x01});
}

TEST(ReadCodeImage, ReadsBackWhatTheAssemblerWrote) {
  TempFolder folder;
  WriteBytes(folder / "P.vma", "push 5\npop y0\nret\n");
  LoadFiles files;
  VMAAssembler assembler(files);
  // The code file is created before the source is taken and read, and CodeFile() later hands back
  // that same stream.
  ASSERT_TRUE(assembler.CreateCodeFile(folder / "P.vma", folder / "P.dvp"));
  assembler.TakeInput(files.OpenForReading(folder / "P.vma"), files.Create(folder / "P.log"));
  ASSERT_TRUE(assembler.ReadSource());
  ASSERT_TRUE(assembler.Assemble());
  // The same open stream, still positioned after the last line written.
  Bytes image;
  ASSERT_TRUE(ReadCodeImage(assembler.CodeFile(), image));
  // push 5 gives 0x8C 0x00 0x05, pop y0 gives 0xD0 0x00 and ret gives 0x77, and the read appends
  // one more 0x77.
  EXPECT_EQ(image, (Bytes{0x8C, 0x00, 0x05, 0xD0, 0x00, 0x77, 0x77}));
  // Reading again gives the same image.
  ASSERT_TRUE(ReadCodeImage(assembler.CodeFile(), image));
  EXPECT_EQ(image, (Bytes{0x8C, 0x00, 0x05, 0xD0, 0x00, 0x77, 0x77}));
}

}  // namespace
}  // namespace quillon
