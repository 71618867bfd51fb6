// What a stage hands the next in memory is what the next would have read from the file the
// stage wrote: the code image, and the listing's and the source's tokens.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "DvpStage.h"
#include "DvpTranslator.h"
#include "LoadFiles.h"
#include "MelsecStage.h"
#include "MelsecTranslator.h"
#include "StageFailure.h"
#include "TokenList.h"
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

// Every instruction a DVP program can hold, each form and each operand kind of them once.
const std::vector<std::uint16_t> kEveryInstruction = {
    0x2400, 0x3401, 0x4500, 0x5402, 0x6805, 0x7403,                  // LD LDI AND ANI OR ORI
    0x0101, 0x0004, 0x0004, 0x0102, 0x0005, 0x0004, 0x0103, 0x0006, 0x0004,  // LDP LDF ANDP
    0x0104, 0x0007, 0x0004, 0x0105, 0x0001, 0x0005, 0x0106, 0x0002, 0x0005,  // ANDF ORP ORF
    0xFFF8, 0xFFF9, 0xFFFA, 0xFFFB, 0xFFFC, 0xFFFD,                  // ANB ORB MPS MRD MPP INV
    0xC501, 0xD502, 0x0007, 0x0003, 0x0005,                          // OUT Y1, SET Y2, RST Y3
    0x0107, 0x000A, 0x0008, 0x0108, 0x000B, 0x0008,                  // PLS M10, PLF M11
    0x0003, 0x0000, 0x000A, 0x0000, 0x0005, 0x0001, 0x002C, 0x0001,  // OUT T0 K10, OUT C1 K300
    0x000A, 0x0000, 0x0004, 0x2400, 0x000B, 0x0000, 0x0004,          // MC N0, LD X0, MCR N0
    0x000F};

// The tokens each stage hands on are those the next stage reads from the file the stage wrote.
TEST(TokenHandOverTest, AreTheTokensTheNextStageReadsFromTheFile) {
  for (const auto& words : {kEveryInstruction, Repeated({0x2400, 0x0003, 0x0000, 0x000A, 0x0000}, 3000)}) {
    test::TempFolder folder;
    test::WriteDvp(folder / "P.dvp", words);
    LoadFiles files;
    DvpTranslator dvp(files, folder / "P.dvp");
    ASSERT_TRUE(dvp.ReadProgram());
    ASSERT_TRUE(dvp.Translate());
    std::optional<TokenList> listing = dvp.TakeListingTokens();
    ASSERT_TRUE(listing);
    MelsecTranslator read(files);
    read.TakeInput(dvp.Listing(), dvp.Log());
    ASSERT_TRUE(read.ReadListing());
    EXPECT_EQ(*listing, read.Tokens());

    MelsecTranslator melsec(files);
    ASSERT_TRUE(melsec.CreateOutput(dvp.ListingName(), dvp.DroppedName()));
    melsec.TakeInput(dvp.Listing(), dvp.Log(), std::move(listing));
    ASSERT_TRUE(melsec.ReadListing());
    ASSERT_TRUE(melsec.Translate());
    VMAAssembler handed(files);
    handed.TakeInput(melsec.Output(), melsec.Log(), melsec.TakeSourceTokens());
    ASSERT_TRUE(handed.ReadSource());
    VMAAssembler fromFile(files);
    fromFile.TakeInput(melsec.Output(), melsec.Log());
    ASSERT_TRUE(fromFile.ReadSource());
    EXPECT_EQ(handed.Tokens(), fromFile.Tokens());
    EXPECT_GT(handed.Tokens().size(), words.size() / 2);
  }
}

// What a load leaves behind: its files, and the text of a stage that failed.
struct LoadOutcome {
  std::string listing, source, code, log;
  std::wstring failure;
};

// The stages of a load as the pipeline chains them, with each file handed on in memory or, with
// `handOver` false, read back from the file as a load started from that file would.
LoadOutcome RunStages(const std::vector<std::uint16_t>& words, bool handOver) {
  test::TempFolder folder;
  const std::filesystem::path dropped = folder / "P.dvp";
  test::WriteDvp(dropped, words);
  LoadOutcome outcome;
  {
    LoadFiles files;
    DvpTranslator dvp(files, dropped);
    MelsecTranslator melsec(files);
    VMAAssembler assembler(files);
    try {
      if (handOver) {
        RunDvpStage(dvp, melsec);
        RunMelsecStage(melsec, assembler, dropped);
      } else {
        if (!dvp.ReadProgram() || !dvp.Translate()) throw StageFailure(L"dvp");
        if (!melsec.CreateOutput(dvp.ListingName(), dropped)) throw StageFailure(L"output");
        melsec.TakeInput(dvp.Listing(), dvp.Log());
        if (!melsec.ReadListing()) throw StageFailure(L"Возникли ошибки при чтении mls-файла");
        if (!melsec.Translate()) throw StageFailure(L"Возникли ошибки при трансляции Melsec-кодов");
        if (!assembler.CreateCodeFile(melsec.OutputName(), dropped)) throw StageFailure(L"code");
        assembler.TakeInput(melsec.Output(), melsec.Log());
      }
      if (!assembler.ReadSource()) throw StageFailure(L"source");
      if (!assembler.Assemble()) throw StageFailure(L"assembly");
    } catch (const StageFailure& failure) {
      outcome.failure = failure.Text();
    }
  }
  for (auto [name, bytes] : {std::pair{"P.melsec", &outcome.listing}, std::pair{"P.vma", &outcome.source},
                             std::pair{"P.vmc", &outcome.code}, std::pair{"P.log", &outcome.log}}) {
    if (std::filesystem::exists(folder / name)) *bytes = test::ReadBytes(folder / name);
  }
  return outcome;
}

class LoadHandOverTest : public ::testing::TestWithParam<ProgramCase> {};

// A load whose files are handed on in memory writes every file, and fails, exactly as one that
// reads each file back.
TEST_P(LoadHandOverTest, WritesTheFilesAndFailsAsALoadFromTheFiles) {
  test::FixTimeStamps();
  const LoadOutcome handed = RunStages(GetParam().words, true);
  const LoadOutcome read = RunStages(GetParam().words, false);
  EXPECT_EQ(handed.failure, read.failure);
  EXPECT_EQ(handed.listing, read.listing);
  EXPECT_EQ(handed.source, read.source);
  EXPECT_EQ(handed.code, read.code);
  EXPECT_EQ(handed.log, read.log);
  EXPECT_FALSE(handed.log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LoadHandOverTest,
    ::testing::Values(
        ProgramCase{"EveryInstruction", kEveryInstruction},
        // LD X0, NOP, OUT Y0: the listing holds a mnemonic the MELSEC stage does not know
        ProgramCase{"UnknownMnemonicInTheListing", {0x2400, 0xFFFF, 0xC500, 0x000F}},
        // LD X0, SET T1: a timer cannot be set, the MELSEC stage fails in the middle
        ProgramCase{"OperandTheMelsecStageRefuses", {0x2400, 0xD601, 0x2401, 0xC500, 0x000F}},
        // MC N0, LD X0, MC N1, LD X1, MCR N0: the inner jump has no label, the assembler fails
        ProgramCase{"JumpWithoutALabel",
                    {0x000A, 0x0000, 0x0004, 0x2400, 0x000A, 0x0001, 0x0004, 0x2401, 0x000B, 0x0000, 0x0004,
                     0x000F}},
        ProgramCase{"Large", Repeated({0x2400, 0x6500, 0x5401, 0xC500, 0x0003, 0x0000, 0x000A, 0x0000}, 4000)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
