// What the code writer leaves of assembled instructions: the code image, a line of the code file
// each, and the listing's line each, numbered, with the address, or with the message of an
// instruction that failed; against lines built here one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CodeText.h"
#include "CodeWriter.h"
#include "TestFiles.h"
#include "TextFile.h"

namespace quillon {
namespace {

// A step of a case: a run of `count` encoded instructions, one encoded instruction on its own,
// or one that failed.
struct Step {
  enum Kind { kRun, kOne, kFailed } kind;
  int count = 1;
};

struct WriterCase {
  const char* name;
  std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const WriterCase& c) { return out << c.name; }

// The instructions cycle through codes of every length.
const std::vector<std::vector<std::uint8_t>> kCodes = {{0x80, 0x01}, {0x0A}, {0x8C, 0x12, 0x34}, {0xC3, 0xFE}};

std::string Decimal4(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

class CodeWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(CodeWriterTest, WritesTheImageTheCodeFileAndTheListing) {
  std::vector<CodeLine> lines;
  for (const auto& code : kCodes) lines.push_back(MakeCodeLine(code.data(), code.size()));
  int instructions = 0;
  for (const Step& step : GetParam().steps) instructions += step.count;

  test::TempFolder folder;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(instructions) * kMaxInstructionLength + 1, 0xEE);
  std::string code, log;  // expected, "\n" for each line end
  std::vector<std::uint8_t> imaged;
  {
    auto codeFile = TextFile::Open(folder / "P.vmc", TextFile::Mode::Create);
    auto logFile = TextFile::Open(folder / "P.log", TextFile::Mode::Create);
    ASSERT_TRUE(codeFile && logFile);
    CodeWriter writer(*codeFile, *logFile, image);
    int number = 0, address = 0, next = 0;
    const auto expect = [&](const std::vector<std::uint8_t>& bytes, const CodeLine& line) {
      code += std::string(line.Text()) + "\n";
      log += Decimal4(number++) + ":\t" + Decimal4(address) + ":\t" + std::string(line.Text()) + " \n";
      address += static_cast<int>(bytes.size());
      imaged.insert(imaged.end(), bytes.begin(), bytes.end());
    };
    for (const Step& step : GetParam().steps) {
      if (step.kind == Step::kFailed) {
        writer.WriteFailed("jmp");
        log += Decimal4(number++) + ":\tНеверный операнд в команде jmp\n";
        continue;
      }
      std::vector<std::uint32_t> places;
      for (int k = 0; k < step.count; ++k, ++next) {
        const std::size_t place = static_cast<std::size_t>(next) % kCodes.size();
        places.push_back(static_cast<std::uint32_t>(place));
        expect(kCodes[place], lines[place]);
      }
      if (step.kind == Step::kOne) {
        writer.Write(MakeCodeLine(kCodes[places[0]].data(), kCodes[places[0]].size()));
      } else {
        writer.Write(places, lines);
      }
    }
    writer.Close();
    EXPECT_EQ(writer.Bytes(), static_cast<int>(imaged.size()));
  }
  image.resize(imaged.size());
  EXPECT_EQ(image, imaged);
  EXPECT_EQ(test::ReadBytes(folder / "P.vmc"), test::Cp1251CrLf(code));
  EXPECT_EQ(test::ReadBytes(folder / "P.log"), test::Cp1251CrLf(log));
}

// The writer takes room for a block of instructions at a time: runs that end inside a block, at
// its end and past it, single instructions and failures between them, and numbers and
// addresses that outgrow four digits.
INSTANTIATE_TEST_SUITE_P(
    Steps, CodeWriterTest,
    ::testing::Values(WriterCase{"Nothing", {}}, WriterCase{"EmptyRun", {{Step::kRun, 0}}},
                      WriterCase{"ShortRun", {{Step::kRun, 5}}},
                      WriterCase{"RunsAroundABlock", {{Step::kRun, 255}, {Step::kRun, 1}, {Step::kRun, 257}}},
                      WriterCase{"LongRun", {{Step::kRun, 1000}}},
                      WriterCase{"SinglesAndFailures",
                                 {{Step::kFailed}, {Step::kOne}, {Step::kRun, 300}, {Step::kFailed}, {Step::kOne},
                                  {Step::kFailed}, {Step::kRun, 3}, {Step::kFailed}}},
                      WriterCase{"PastFourDigits", {{Step::kRun, 4000}, {Step::kFailed}, {Step::kRun, 6500}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
