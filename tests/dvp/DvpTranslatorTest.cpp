#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DvpTranslator.h"
#include "TestFiles.h"

namespace quillon {
namespace {

using test::Cp1251CrLf;
using test::ReadBytes;
using test::WriteDvp;

// Stamped with SOURCE_DATE_EPOCH=1734098700 and TZ=UTC (set for this test program).
const std::string kListingHeader =
    "(* MELSEC код сгенерирован Kestrane 1.0 *)\n(* Дата: 14:05 13.12.24 *)\n\n";
const std::string kLine = "___________________________\n";

class DvpTranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override { test::FixTimeStamps(); }
  // Runs reading and translating on a program of `words`; returns what Translate said.
  bool Translate(const std::vector<std::uint16_t>& words) {
    WriteDvp(dropped_, words);
    DvpTranslator translator(files_, dropped_);
    EXPECT_TRUE(translator.ReadProgram());
    const bool translated = translator.Translate();
    files_.CloseAll();
    return translated;
  }
  std::string Listing() { return ReadBytes(folder_ / "P.melsec"); }
  std::string Log() { return ReadBytes(folder_ / "P.log"); }

  test::TempFolder folder_;
  std::filesystem::path dropped_ = folder_ / "P.dvp";
  LoadFiles files_;
};

TEST_F(DvpTranslatorTest, WritesListingAndLogOfATimerProgram) {
  ASSERT_TRUE(Translate({0x2400, 0x0003, 0x0000, 0x0064, 0x0000, 0x000F, 0x2401}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader + "LD\tX0\nOUT\tT0\n\tK100\n"));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tLD\tX0\n0001:\tOUT\tT0\n\tK100\n" + kLine +
                              "Ошибок - 0\tСтрок - 2\n\n"));
}

TEST_F(DvpTranslatorTest, LogsFailedInstructionsAndTranslatesTheRest) {
  EXPECT_FALSE(Translate({0x8405, 0x2405, 0x8705, 0xFFFE, 0x0004, 1, 2, 3, 0xC201}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader + "LD\tX5\nOUT\tS513\n"));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tНеизвестная команда (0x8000).\n"
                              "0001:\tLD\tX5\n"
                              "0002:\tНеизвестный операнд (0x7).\n"
                              "0003:\tНеизвестная команда (0xFFFE).\n"
                              "0004:\tНеизвестная команда (0x4).\n"
                              "0005:\tOUT\tS513\n" +
                              kLine + "Ошибок - 4\tСтрок - 6\n\n"));
}

TEST_F(DvpTranslatorTest, StreamEndingInsideAnInstructionIsReportedNotThrown) {
  // LD X0, then the first two words of a three-word LDP.
  EXPECT_FALSE(Translate({0x2400, 0x0101, 0x0010}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader + "LD\tX0\n"));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tLD\tX0\n0001:\tНеполная команда (0x101).\n" + kLine +
                              "Ошибок - 1\tСтрок - 2\n\n"));
}

TEST_F(DvpTranslatorTest, FourWordInstructionCutShortIsReported) {
  EXPECT_FALSE(Translate({0x0003, 0x0005, 0x00E8}));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tНеполная команда (0x3).\n" + kLine + "Ошибок - 1\tСтрок - 1\n\n"));
}

TEST_F(DvpTranslatorTest, EmptyProgramGivesHeaderAndZeroSummary) {
  ASSERT_TRUE(Translate({}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader));
  EXPECT_EQ(Log(), Cp1251CrLf(kLine + "Ошибок - 0\tСтрок - 0\n\n"));
}

TEST_F(DvpTranslatorTest, MissingProgramFailsReadingAndSaysSo) {
  DvpTranslator translator(files_, folder_ / "P");
  EXPECT_FALSE(translator.ReadProgram());
  files_.CloseAll();
  EXPECT_EQ(ReadBytes(folder_ / "P.log"), Cp1251CrLf("\tФайл не существует.\n"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "P.melsec")) << "a listing appears only when it is whole";
}

TEST_F(DvpTranslatorTest, TranslatingFailsWithoutWritingWhenTheLogCannotBeCreated) {
  // The log's name is taken by a folder, so the log cannot be created.
  std::filesystem::create_directory(folder_ / "P.log");
  WriteDvp(dropped_, {0x2400});
  DvpTranslator translator(files_, dropped_);
  EXPECT_EQ(translator.Log(), nullptr);
  EXPECT_TRUE(translator.ReadProgram());
  EXPECT_FALSE(translator.Translate());
  files_.CloseAll();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "P.melsec"));
}

struct WordsCase {
  const char* name;
  std::string bytesAfterHeader;  // raw bytes behind the 256-byte header
  std::vector<std::uint16_t> words;
};

class ReadProgramTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ReadProgramTest, EndsTheWordStreamAsTheFileSays) {
  test::TempFolder folder;
  test::WriteBytes(folder / "P.dvp", std::string(256, '\x55') + GetParam().bytesAfterHeader);
  LoadFiles files;
  DvpTranslator translator(files, folder / "P.dvp");
  ASSERT_TRUE(translator.ReadProgram());
  EXPECT_EQ(translator.Words(), GetParam().words);
}

std::string Le(std::initializer_list<std::uint16_t> words) {
  std::string bytes;
  for (auto w : words) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadProgramTest,
    ::testing::Values(
        WordsCase{"HeaderOnly", "", {}},
        WordsCase{"LittleEndian", Le({0x2405, 0xC500}), {0x2405, 0xC500}},
        WordsCase{"OddTrailingByteIgnored", Le({0x2405}) + "\x07", {0x2405}},
        WordsCase{"EndWordStops", Le({0x2400, 0x000F, 0x2401}), {0x2400}},
        WordsCase{"FiveFillWordsStop", Le({0x2400, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2401}), {0x2400}},
        WordsCase{"FiveFillWordsFirst", Le({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), {}},
        WordsCase{"FourFillWordsStay", Le({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2401}),
                  {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2401}},
        WordsCase{"FillRunRestartsAfterOtherWord",
                  Le({0xFFFF, 0xFFFF, 0xFFFF, 0x2400, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2401}),
                  {0xFFFF, 0xFFFF, 0xFFFF, 0x2400, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x2401}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
  const char* name;
  int size;           // bytes of the file; -1: a folder stands under the dropped name
  const char* logLine;
};

class ReadProgramFailureTest : public ::testing::TestWithParam<UnreadableCase> {};

// What is no program file fails reading and says why in the log; a header alone is an empty
// program (ReadProgramTest.HeaderOnly).
TEST_P(ReadProgramFailureTest, FailsAndSaysWhyInTheLog) {
  const UnreadableCase& c = GetParam();
  test::TempFolder folder;
  if (c.size < 0) {
    std::filesystem::create_directory(folder / "P.dvp");
  } else {
    test::WriteBytes(folder / "P.dvp", std::string(static_cast<std::size_t>(c.size), '\x20'));
  }
  LoadFiles files;
  DvpTranslator translator(files, folder / "P.dvp");
  EXPECT_FALSE(translator.ReadProgram());
  EXPECT_TRUE(translator.Words().empty());
  files.CloseAll();
  EXPECT_EQ(ReadBytes(folder / "P.log"), Cp1251CrLf(c.logLine));
  EXPECT_FALSE(std::filesystem::exists(folder / "P.melsec"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadProgramFailureTest,
    ::testing::Values(UnreadableCase{"Folder", -1, "\tЭто папка, а не dvp-файл.\n"},
                      UnreadableCase{"EmptyFile", 0, "\tФайл короче заголовка dvp-файла (0 байт из 256).\n"},
                      UnreadableCase{"PartOfTheHeader", 100, "\tФайл короче заголовка dvp-файла (100 байт из 256).\n"},
                      UnreadableCase{"OneByteShort", 255, "\tФайл короче заголовка dvp-файла (255 байт из 256).\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NextInstructionTest, FramesEachFormAndKeepsUnsetFields) {
  test::TempFolder folder;
  WriteDvp(folder / "P.dvp", {0x2405, 0x0003, 0x0105, 0x02E8, 0x1203, 0xFFFA, 0x0101, 0x0010, 0x0009, 0x0102});
  LoadFiles files;
  DvpTranslator translator(files, folder / "P.dvp");
  ASSERT_TRUE(translator.ReadProgram());
  const DvpInstruction& i = translator.Current();
  ASSERT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Complete);
  EXPECT_EQ(i.code, 0x2000);
  EXPECT_EQ(i.kind, 4);
  EXPECT_EQ(i.number, 5);
  ASSERT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Complete);
  EXPECT_EQ(i.code, 3);
  EXPECT_EQ(i.number, 5);                // high bytes are not used
  EXPECT_EQ(i.constant, 0xE8 + 3 * 256);  // 1000
  EXPECT_EQ(i.kind, 4);                  // kept from the instruction before
  ASSERT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Complete);
  EXPECT_EQ(i.code, 0xFFFA);
  ASSERT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Complete);
  EXPECT_EQ(i.code, 0x0101);
  EXPECT_EQ(i.number, 16);
  EXPECT_EQ(i.kind, 9);
  EXPECT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Incomplete);
}

}  // namespace
}  // namespace quillon
