/*
 * Checks DvpTranslator end to end: tests write a dvp file of a 256-byte header followed by
 * little-endian 16-bit words, call ReadProgram and then Translate, close the LoadFiles, and
 * compare P.melsec and P.log byte for byte against CP1251 CRLF text. Reading cuts the word stream
 * at an end word or a run of fill words (ProgramLength). NextInstruction frames one instruction
 * from one or more words into a single reused Current instruction. Translate writes each decoded
 * entry to the listing, writes each entry or failure to the log under its instruction index, and
 * finishes the log with an error and line summary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "DvpDecoding.h"
#include "DvpTranslator.h"
#include "TestFiles.h"
#include "Tokens.h"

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
  // Runs before any translator is built, so every listing starts with the fixed date line that
  // kListingHeader expects.
  void SetUp() override { test::FixTimeStamps(); }
  // Runs reading and translating on a program of `words`; returns what Translate said.
  bool Translate(const std::vector<std::uint16_t>& words) {
    WriteDvp(dropped_, words);
    DvpTranslator translator(files_, dropped_);
    // Every program these tests feed must read successfully, even one that is cut short, so the
    // flag returned is Translate's alone.
    EXPECT_TRUE(translator.ReadProgram());
    const bool translated = translator.Translate();
    // Closing flushes both output files, so Listing and Log read finished bytes.
    files_.CloseAll();
    return translated;
  }
  std::string Listing() { return ReadBytes(folder_ / "P.melsec"); }
  std::string Log() { return ReadBytes(folder_ / "P.log"); }

  test::TempFolder folder_;
  // The outputs take the dropped file's stem, so they appear beside it as P.melsec and P.log.
  std::filesystem::path dropped_ = folder_ / "P.dvp";
  LoadFiles files_;
};

TEST_F(DvpTranslatorTest, WritesListingAndLogOfATimerProgram) {
  // Word 0x2400 gives LD X0 and the next four words give OUT T0 with constant 0x64 = 100. 0x000F
  // is the end word, so 0x2401 is never read and the log counts 2 lines.
  ASSERT_TRUE(Translate({0x2400, 0x0003, 0x0000, 0x0064, 0x0000, 0x000F, 0x2401}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader + "LD\tX0\nOUT\tT0\n\tK100\n"));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tLD\tX0\n0001:\tOUT\tT0\n\tK100\n" + kLine +
                              "Ошибок - 0\tСтрок - 2\n\n"));
}

TEST_F(DvpTranslatorTest, LogsFailedInstructionsAndTranslatesTheRest) {
  // Log indices count instructions, not words. 0x0004 frames with the three words after it and
  // fails as one unknown command, so 0xC201 becomes entry 0005. Four failures plus two entries
  // give 4 errors over 6 lines.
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
  // 0x0003 frames four words but only three exist, so the single logged line is the incomplete
  // command and no entry is written.
  EXPECT_FALSE(Translate({0x0003, 0x0005, 0x00E8}));
  EXPECT_EQ(Log(), Cp1251CrLf("0000:\tНеполная команда (0x3).\n" + kLine + "Ошибок - 1\tСтрок - 1\n\n"));
}

TEST_F(DvpTranslatorTest, EmptyProgramGivesHeaderAndZeroSummary) {
  // An empty program still succeeds: the listing is just the header, and the log is just the
  // separator and a zero summary.
  ASSERT_TRUE(Translate({}));
  EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader));
  EXPECT_EQ(Log(), Cp1251CrLf(kLine + "Ошибок - 0\tСтрок - 0\n\n"));
}

TEST_F(DvpTranslatorTest, MissingProgramFailsReadingAndSaysSo) {
  // Nothing exists at P, so reading fails before any word is read; the log is still named from the
  // stem, as P.log.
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
  // Log is null as soon as construction could not create the log file, before any reading.
  EXPECT_EQ(translator.Log(), nullptr);
  // Reading does not need the log; only Translate fails without it.
  EXPECT_TRUE(translator.ReadProgram());
  EXPECT_FALSE(translator.Translate());
  files_.CloseAll();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "P.melsec"));
}

// A program of many entries goes through the listing a batch of entries at a time: every entry
// lands in its place whatever batch it falls in, next to failures that write none, and the tokens
// handed over are those of the listing.
TEST_F(DvpTranslatorTest, ProgramOfManyBatchesIsListedEntryByEntry) {
  // These are the kinds LD decodes into a device. The pass with failures uses all 16 kinds, so the
  // kinds left out here fail as unknown operands named by their kind digit.
  constexpr int kDeviceKinds[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 14};
  for (const bool withFailures : {false, true}) {
    std::vector<std::uint16_t> words;
    std::string entries, log;
    int errors = 0;
    for (int i = 0; i < 700; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%04d", i);
      const auto byte = static_cast<std::uint16_t>(i % 256);
      DvpInstruction instruction{};
      // Indices divisible by 127 or 128 (0, 127, 128, 254, 256, ...) get the word 0x8405, which
      // fails as unknown command 0x8000. This puts failures at scattered places in the stream.
      if (withFailures && (i % 127 == 0 || i % 128 == 0)) {
        words.push_back(0x8405);
        log += number + std::string(":\tНеизвестная команда (0x8000).\n");
        ++errors;
        continue;
      }
      if (i % 9 == 0) {
        // The constant's low byte comes from the third word and its high byte from the fourth, so
        // the value is i. For example, i = 603 gives byte 91 and high 2, and 91 + 2 * 256 = 603.
        words.insert(words.end(), {0x0005, byte, byte, static_cast<std::uint16_t>(i / 256)});  // OUT C, K i
        instruction = {5, 0, byte, i};
      } else if (i % 5 == 0) {
        words.push_back(0xFFFA);  // MPS
        instruction = {0xFFFA, 0, 0, 0};
      } else {
        // LD: of every kind, or only of those that name a device
        const int kind = withFailures ? i % 16 : kDeviceKinds[static_cast<std::size_t>(i) % std::size(kDeviceKinds)];
        // Bits 8 to 11 hold the kind and the low byte holds the device number, the way
        // NextInstruction unpacks 0x2405 into kind 4 and number 5.
        words.push_back(static_cast<std::uint16_t>(0x2000 | kind << 8 | byte));
        instruction = {0x2000, kind, byte, 0};
      }
      std::string entry;
      // Expected text comes from the same DecodeInstruction the translator uses, so this checks
      // where entries land, not their wording.
      if (DecodeInstruction(instruction, entry) == DecodeResult::Done) {
        entries += entry;
        log += number + (":\t" + entry);
      } else {
        log += number + std::string(":\tНеизвестный операнд (0x") + "0123456789ABCDEF"[i % 16] + ").\n";
        ++errors;
      }
    }
    WriteDvp(dropped_, words);
    DvpTranslator translator(files_, dropped_);
    ASSERT_TRUE(translator.ReadProgram());
    // Translate reports success only on the pass without failures.
    EXPECT_EQ(translator.Translate(), errors == 0);
    const std::optional<TokenList> tokens = translator.TakeListingTokens();
    files_.CloseAll();
    EXPECT_EQ(withFailures, errors > 0);
    EXPECT_EQ(Listing(), Cp1251CrLf(kListingHeader + entries)) << withFailures;
    EXPECT_EQ(Log(), Cp1251CrLf(log + kLine + "Ошибок - " + std::to_string(errors) + "\tСтрок - 700\n\n"))
        << withFailures;
    // Tokens are handed over only after an error-free translation. They must then match the
    // finished listing, header included, split into lines and tokenised by kListingRule.
    ASSERT_EQ(tokens.has_value(), errors == 0);
    if (tokens) {
      std::vector<std::string> read;
      for (const std::string& line : SplitTokens(Listing(), "\n")) AppendTokens(line, kListingRule, read);
      ASSERT_EQ(tokens->size(), read.size());
      for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ((*tokens)[i], read[i]) << i;
    }
  }
}

struct WordsCase {
  const char* name;
  std::string bytesAfterHeader;  // raw bytes behind the 256-byte header
  std::vector<std::uint16_t> words;
};

class ReadProgramTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ReadProgramTest, EndsTheWordStreamAsTheFileSays) {
  test::TempFolder folder;
  // The header is all filler bytes, so the words read depend only on what follows it.
  test::WriteBytes(folder / "P.dvp", std::string(256, '\x55') + GetParam().bytesAfterHeader);
  LoadFiles files;
  DvpTranslator translator(files, folder / "P.dvp");
  ASSERT_TRUE(translator.ReadProgram());
  EXPECT_EQ(translator.Words(), GetParam().words);
}

// Packs each word low byte first, the order the dvp file stores words in.
std::string Le(std::initializer_list<std::uint16_t> words) {
  std::string bytes;
  for (auto w : words) {
    bytes.push_back(static_cast<char>(w & 0xFF));
    bytes.push_back(static_cast<char>(w >> 8));
  }
  return bytes;
}

// An odd last byte is dropped. Four fill words in a row stay as program words, while five end the
// program where the run began, even at its start.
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

// The words are looked at several at a time where none can end the program: an end word or a
// fill run ends it wherever it stands among them, and a fill run counts across them.
TEST(ProgramLengthTest, EndsWhereTheFirstEndWordOrFillRunBegins) {
  // W stands for a word that ends nothing.
  constexpr std::uint16_t E = DvpTranslator::kEndWord, F = DvpTranslator::kFillWord, W = 0x2400;
  constexpr std::size_t kSize = 40;
  for (std::size_t place = 0; place < kSize; ++place) {
    std::vector<std::uint16_t> words(kSize, W);
    words[place] = E;
    EXPECT_EQ(DvpTranslator::ProgramLength(words), place) << "an end word at " << place;
    words.assign(kSize, W);
    // A run of four fill words, clipped at the vector's end when place is near 40, never ends the
    // program.
    for (std::size_t i = place; i < std::min(kSize, place + 4); ++i) words[i] = F;
    EXPECT_EQ(DvpTranslator::ProgramLength(words), kSize) << "four fill words at " << place;
    if (place + 5 <= kSize) {
      words[place + 4] = F;
      EXPECT_EQ(DvpTranslator::ProgramLength(words), place) << "five fill words at " << place;
    }
  }
  EXPECT_EQ(DvpTranslator::ProgramLength({}), 0u);
  // Every program of up to nine words of these three, against the words read one by one.
  std::vector<std::uint16_t> words;
  for (int size = 0; size <= 9; ++size) {
    int programs = 1;
    for (int i = 0; i < size; ++i) programs *= 3;
    for (int program = 0; program < programs; ++program) {
      words.clear();
      // Each program number is read in base 3, one digit per word, lowest digit first. For size 3,
      // program 5 gives digits 2, 1, 0, which are F, E, W.
      for (int i = 0, rest = program; i < size; ++i, rest /= 3) words.push_back(rest % 3 == 0 ? W : rest % 3 == 1 ? E : F);
      std::size_t length = 0;
      // Reference length: stop at the first end word, or when the fill run reaches kFillRunEnd.
      for (int fillRun = 0; length < words.size() && words[length] != E; ++length) {
        fillRun = words[length] == F ? fillRun + 1 : 0;
        if (fillRun == DvpTranslator::kFillRunEnd) {
          // length stands on the run's last fill word, so stepping back kFillRunEnd - 1 lands on
          // its first. With the five-word run the file cases show, fill words at 2 to 6 give 6 - 4
          // = 2.
          length -= DvpTranslator::kFillRunEnd - 1;
          break;
        }
      }
      ASSERT_EQ(DvpTranslator::ProgramLength(words), length) << ::testing::PrintToString(words);
    }
  }
}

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
  // A folder under the dvp name must be refused as a directory, not opened.
  if (c.size < 0) {
    std::filesystem::create_directory(folder / "P.dvp");
  } else {
    test::WriteBytes(folder / "P.dvp", std::string(static_cast<std::size_t>(c.size), '\x20'));
  }
  LoadFiles files;
  DvpTranslator translator(files, folder / "P.dvp");
  EXPECT_FALSE(translator.ReadProgram());
  // A failed read leaves no words behind.
  EXPECT_TRUE(translator.Words().empty());
  files.CloseAll();
  // Even 255 bytes fail, because the header must be all 256 bytes.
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
  // One reference is kept across calls because NextInstruction refills the same instruction in
  // place.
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
  // 0x0101 frames three words: 0x0010 gives number 16 and 0x0009 gives kind 9.
  EXPECT_EQ(i.number, 16);
  EXPECT_EQ(i.kind, 9);
  // 0x0102 is the last word and its frame needs more words, so it is Incomplete.
  EXPECT_EQ(translator.NextInstruction(), DvpTranslator::Frame::Incomplete);
}

}  // namespace
}  // namespace quillon
