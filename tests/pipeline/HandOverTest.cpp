// What a stage hands the next in memory is what the next would have read from the file the
// stage wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DvpStage.h"
#include "DvpTranslator.h"
#include "LoadFiles.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "StageFailure.h"
#include "TestFiles.h"
#include "VMAAssembler.h"
#include "VmcCodeFile.h"

namespace quillon {
namespace {

struct ProgramCase {
  const char* name;
  std::vector<std::uint16_t> words;
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

class CodeImageHandOverTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CodeImageHandOverTest, IsTheImageTheCodeFileReadsBackAs) {
  test::TempFolder folder;
  test::WriteDvp(folder / "P.dvp", GetParam().words);
  LoadFiles files;
  DvpTranslator dvp(files, folder / "P.dvp");
  MelsecTranslator melsec(files);
  VMAAssembler assembler(files);
  RunDvpStage(dvp, melsec);
  RunMelsecStage(melsec, assembler, folder / "P.dvp");
  ASSERT_TRUE(assembler.ReadSource());
  ASSERT_TRUE(assembler.Assemble());
  const std::vector<std::uint8_t> handed = assembler.TakeCodeImage();
  std::vector<std::uint8_t> readBack;
  ASSERT_TRUE(ReadCodeImage(assembler.CodeFile(), readBack));
  EXPECT_EQ(handed, readBack);
  EXPECT_EQ(static_cast<int>(handed.size()) - 1, assembler.CodeBytes());
}

std::vector<std::uint16_t> Repeated(const std::vector<std::uint16_t>& words, int times) {
  std::vector<std::uint16_t> program;
  for (int i = 0; i < times; ++i) program.insert(program.end(), words.begin(), words.end());
  program.push_back(0x000F);
  return program;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CodeImageHandOverTest,
    ::testing::Values(
        ProgramCase{"Empty", {}},
        // LD X0, OR Y0, ANI X1, OUT Y0
        ProgramCase{"SelfHolding", {0x2400, 0x6500, 0x5401, 0xC500, 0x000F}},
        // LD X0, OUT Y0, LD Y0, OUT T0 K10, LD T0, MC N0, LD X2, OUT Y1, MCR N0, LD X3, PLS M10:
        // the jump over the master control block goes to a label further on
        ProgramCase{"MasterControlAndTimer",
                    {0x2400, 0xC500, 0x2500, 0x0003, 0x0000, 0x000A, 0x0000, 0x2600, 0x000A, 0x0000, 0x0004,
                     0x2402, 0xC501, 0x000B, 0x0000, 0x0004, 0x2403, 0x0107, 0x000A, 0x0008, 0x000F}},
        ProgramCase{"LargerThanTheEmulator", Repeated({0x2400, 0xC500}, 5000)}),
    [](const auto& info) { return std::string(info.param.name); });

// A program that does not assemble hands nothing on.
TEST(CodeImageHandOverTest, NothingAfterAFailedAssembly) {
  test::TempFolder folder;
  // MC N0, MC N1, MCR N0: the jump of the inner block has no label to go to
  test::WriteDvp(folder / "P.dvp",
                 {0x000A, 0x0000, 0x0004, 0x2400, 0x000A, 0x0001, 0x0004, 0x2401, 0x000B, 0x0000, 0x0004, 0x000F});
  LoadFiles files;
  DvpTranslator dvp(files, folder / "P.dvp");
  MelsecTranslator melsec(files);
  VMAAssembler assembler(files);
  RunDvpStage(dvp, melsec);
  RunMelsecStage(melsec, assembler, folder / "P.dvp");
  ASSERT_TRUE(assembler.ReadSource());
  EXPECT_FALSE(assembler.Assemble());
  EXPECT_TRUE(assembler.TakeCodeImage().empty());
}

}  // namespace
}  // namespace quillon
