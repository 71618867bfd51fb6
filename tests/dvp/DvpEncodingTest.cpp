// plc-dvp's encoder against the DVP stage that reads what it writes: a listing the stage wrote
// comes back the same, every entry the stage can write has a form, and a listing with an
// instruction of no DVP form is refused at its line with nothing written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DvpEncoding.h"
#include "DvpTranslator.h"
#include "FileName.h"
#include "TestFiles.h"

namespace quillon {
namespace {

using test::ReadBytes;

// The listing the DVP stage writes of a program file, and whether it read it without an error.
struct Listed {
  std::string listing;
  bool translated = false;
};

Listed ListDvp(const std::filesystem::path& program) {
  Listed listed;
  {
    LoadFiles files;
    DvpTranslator translator(files, program);
    if (!translator.ReadProgram()) return listed;
    listed.translated = translator.Translate();
  }
  listed.listing = ReadBytes(NamesOfLoad(program).listing);
  return listed;
}

std::string Bytes(const std::vector<std::uint8_t>& program) { return std::string(program.begin(), program.end()); }

class DvpRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override { test::FixTimeStamps(); }

  // DVP -> listing -> plc-dvp -> listing: the second listing must be the first. Returns whether
  // the DVP stage read the program without error (only then is the listing whole).
  bool RoundTrip(const std::string& programBytes, const std::string& what) {
    test::WriteBytes(folder_ / "A.dvp", programBytes);
    const Listed first = ListDvp(folder_ / "A.dvp");
    if (!first.translated) return false;
    std::vector<std::uint8_t> encoded;
    tools::EncodingFault fault;
    EXPECT_TRUE(tools::EncodeListing(first.listing, encoded, fault)) << what << ": line " << fault.line << ": "
                                                                     << fault.text;
    test::WriteBytes(folder_ / "B.dvp", Bytes(encoded));
    const Listed second = ListDvp(folder_ / "B.dvp");
    EXPECT_TRUE(second.translated) << what;
    EXPECT_EQ(second.listing, first.listing) << what;
    return true;
  }

  test::TempFolder folder_;
};

std::string DvpBytes(const std::vector<std::uint16_t>& words) {
  std::string bytes(256, '\0');
  for (const std::uint16_t word : words) {
    bytes.push_back(static_cast<char>(word & 0xFF));
    bytes.push_back(static_cast<char>(word >> 8));
  }
  return bytes;
}

// The example programs are files the encoder writes byte for byte: the header of zeros, the
// words as the DVP stage reads them, the END word.
TEST_F(DvpRoundTripTest, ExampleProgramsAreWrittenBackByteForByte) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUILLON_EXAMPLES_DIR)) {
    if (entry.path().extension() != ".dvp") continue;
    ++examples;
    std::filesystem::copy_file(entry.path(), folder_ / "E.dvp", std::filesystem::copy_options::overwrite_existing);
    const Listed listed = ListDvp(folder_ / "E.dvp");
    ASSERT_TRUE(listed.translated) << entry.path();
    std::vector<std::uint8_t> encoded;
    tools::EncodingFault fault;
    ASSERT_TRUE(tools::EncodeListing(listed.listing, encoded, fault)) << entry.path() << ": " << fault.text;
    EXPECT_EQ(Bytes(encoded), ReadBytes(entry.path())) << entry.path();
  }
  EXPECT_GE(examples, 4);
}

// Every instruction form with every code and kind: the stage lists what it can and logs the
// rest; what it listed comes back the same. Operand words carry a high byte, which the stage
// ignores (and which keeps an operand of 15 from reading as the END word).
TEST_F(DvpRoundTripTest, EveryEntryTheDvpStageWritesIsEncodedBack) {
  std::vector<std::uint16_t> words;
  for (int word = 0x2000; word <= 0xFFFE; ++word) words.push_back(static_cast<std::uint16_t>(word));
  words.push_back(0xFFFF);  // NOP once: five in a row would end the program
  for (int code = 0x0007; code <= 0x01FF; ++code) {
    if (code == DvpTranslator::kEndWord) continue;
    for (int kind = 0; kind < 16; ++kind) {
      for (int number : {0, 15, 255}) {
        words.insert(words.end(), {static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(0x0100 | number),
                                   static_cast<std::uint16_t>(0x0200 | kind)});
      }
    }
  }
  for (int code = 0; code <= 6; ++code) {
    for (int preset : {0, 15, 255, 256, 0x0F00, 0xFFFF}) {
      words.insert(words.end(), {static_cast<std::uint16_t>(code), 0x0105, static_cast<std::uint16_t>(0x0100 | (preset & 0xFF)),
                                 static_cast<std::uint16_t>(0x0100 | (preset >> 8))});
    }
  }
  test::WriteBytes(folder_ / "A.dvp", DvpBytes(words));
  const Listed all = ListDvp(folder_ / "A.dvp");
  EXPECT_FALSE(all.translated) << "most codes are no instruction";
  std::vector<std::uint8_t> encoded;
  tools::EncodingFault fault;
  ASSERT_TRUE(tools::EncodeListing(all.listing, encoded, fault)) << "line " << fault.line << ": " << fault.text;
  test::WriteBytes(folder_ / "B.dvp", Bytes(encoded));
  const Listed again = ListDvp(folder_ / "B.dvp");
  EXPECT_TRUE(again.translated);
  EXPECT_EQ(again.listing, all.listing);
  EXPECT_GT(again.listing.size(), 100000u);
}

// A small linear congruential generator: the same programs on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  unsigned Below(unsigned count) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % count);
  }

 private:
  std::uint64_t state_;
};

// A program of instructions of every form, mostly of known codes and kinds, with operand words
// of any high byte, now and then a word of any value: whatever the DVP stage reads of it
// without error must come back the same.
std::vector<std::uint16_t> GenerateProgram(Random& random) {
  static const std::uint16_t kOneWord[] = {0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, 0xC000, 0xD000};
  static const std::uint16_t kThreeWord[] = {0x0007, 0x000A, 0x000B, 0x0101, 0x0102, 0x0103,
                                             0x0104, 0x0105, 0x0106, 0x0107, 0x0108};
  static const std::uint16_t kOperandless[] = {0xFFF8, 0xFFF9, 0xFFFA, 0xFFFB, 0xFFFC, 0xFFFD, 0xFFFF};
  static const int kKinds[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 14};
  auto kind = [&] { return kKinds[random.Below(std::size(kKinds))]; };
  auto operand = [&](int low) { return static_cast<std::uint16_t>(random.Below(256) << 8 | low); };
  std::vector<std::uint16_t> words;
  const unsigned count = random.Below(60);
  for (unsigned i = 0; i < count; ++i) {
    switch (random.Below(24)) {
      case 0:
      case 1:
      case 6:
      case 7:
      case 8:
      case 9:
      case 10:
      case 11:
        words.push_back(static_cast<std::uint16_t>(kOneWord[random.Below(std::size(kOneWord))] | kind() << 8 |
                                                   random.Below(256)));
        break;
      case 2:
      case 12:
      case 13:
      case 14:
        words.push_back(kThreeWord[random.Below(std::size(kThreeWord))]);
        words.push_back(operand(static_cast<int>(random.Below(256))));
        words.push_back(operand(kind()));
        break;
      case 3:
      case 15:
      case 16:
        words.push_back(random.Below(2) == 0 ? 0x0003 : 0x0005);
        for (int k = 0; k < 3; ++k) words.push_back(operand(static_cast<int>(random.Below(256))));
        break;
      case 4:
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
      case 22:
        words.push_back(kOperandless[random.Below(std::size(kOperandless))]);
        break;
      case 5:
        words.push_back(static_cast<std::uint16_t>(0xFFF8 + random.Below(8)));
        break;
      default:
        words.push_back(static_cast<std::uint16_t>(random.Below(0x10000)));
        break;
    }
  }
  return words;
}

TEST_F(DvpRoundTripTest, GeneratedProgramsComeBackAsTheyWereListed) {
  Random random(0x5EED);
  int read = 0;
  for (int program = 0; program < 200; ++program) {
    if (RoundTrip(DvpBytes(GenerateProgram(random)), "program " + std::to_string(program))) ++read;
  }
  EXPECT_GT(read, 50) << "too few programs read without error to say anything";
}

TEST_F(DvpRoundTripTest, FuzzCorpusProgramsComeBackAsTheyWereListed) {
  int files = 0;
  for (const char* corpus : {QUILLON_DVP_CORPUS_DIR, QUILLON_DVP_ROUND_TRIP_CORPUS_DIR}) {
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
      ++files;
      RoundTrip(ReadBytes(entry.path()), entry.path().string());
    }
  }
  EXPECT_GT(files, 0);
}

// A listing written by hand has the words of the listing the DVP stage writes, however it is
// spelled.
TEST(DvpEncodingTest, HandWrittenSpellingsGiveTheSameWords) {
  const std::string canonical = "LD\tX0\nOUT\tT0\n\tK10\nLD\tT0\nOUT\tY0\nMC\tN300\nMCR\tN300\n";
  const std::string spellings[] = {
      canonical,
      "(* MELSEC код *)\r\nld x0\r\n\r\nout t0 k10 (* пауза *)\r\nLd\tT0\r\nOUT  Y0\r\nmc n300\r\nmcr N0x12C\r\n",
      "\xEF\xBB\xBF(* Таймер *)\nLD X0 OUT T0 K10\n\tLD T0\tOUT Y0\nMC N0454 MCR N300",
      "\xA8\xEB\xEA\xE0 (* \xCF\xF3\xF1\xEA *)\nLD X0\nOUT T0\nK10\nLD T0\nOUT Y0\nMC N300\nMCR N300\nEND\n",
  };
  std::vector<std::uint16_t> expected;
  tools::EncodingFault fault;
  ASSERT_TRUE(tools::EncodeListingWords(canonical, expected, fault));
  EXPECT_EQ(expected, (std::vector<std::uint16_t>{0x2400, 0x0003, 0x0000, 0x000A, 0x0000, 0x2600, 0xC500, 0x000A,
                                                  0x002C, 0x0001, 0x000B, 0x002C, 0x0001}));
  for (std::size_t i = 1; i < std::size(spellings); ++i) {
    std::vector<std::uint16_t> words;
    // The last spelling starts with a word of Windows-1251 letters, which is no instruction.
    if (i == 3) {
      EXPECT_FALSE(tools::EncodeListingWords(spellings[i], words, fault));
      EXPECT_EQ(fault.line, 1);
      EXPECT_EQ(fault.text, "'Ёлка' is no instruction of a DVP program");
      continue;
    }
    EXPECT_TRUE(tools::EncodeListingWords(spellings[i], words, fault)) << i << ": " << fault.text;
    EXPECT_EQ(words, expected) << i;
  }
}

// An operand byte of 15 would read as the END word: it is written with a high byte.
TEST(DvpEncodingTest, NoOperandWordReadsAsTheEndWord) {
  std::vector<std::uint16_t> words;
  tools::EncodingFault fault;
  ASSERT_TRUE(tools::EncodeListingWords("RST X15\nOUT T15 K3855\n", words, fault));
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x0007, 0x010F, 0x0004, 0x0003, 0x010F, 0x010F, 0x010F}));
}

struct FaultCase {
  const char* name;
  const char* listing;
  int line;
  const char* text;
};

class EncodingFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EncodingFaultTest, NamesTheLineAndGivesNoProgram) {
  const FaultCase& c = GetParam();
  std::vector<std::uint8_t> program{1, 2, 3};
  tools::EncodingFault fault;
  EXPECT_FALSE(tools::EncodeListing(c.listing, program, fault));
  EXPECT_TRUE(program.empty());
  EXPECT_EQ(fault.line, c.line);
  EXPECT_EQ(fault.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, EncodingFaultTest,
    ::testing::Values(
        FaultCase{"UnknownMnemonic", "LD X0\n\n  FOO Y1\n", 3, "'FOO' is no instruction of a DVP program"},
        FaultCase{"OperandMissing", "LD X0\nOUT", 2, "'OUT' needs an operand, and the listing ends"},
        FaultCase{"DeviceWithoutDvpKind", "LD X0\nAND D5\n", 2,
                  "'D5' is no operand of AND in a DVP program: one of S0-S1023, X0-X255, Y0-Y255, T0-T255, "
                  "M0-M1023, C0-C255"},
        FaultCase{"NumberTooHigh", "LD X256\n", 1,
                  "'X256' is no operand of LD in a DVP program: one of S0-S1023, X0-X255, Y0-Y255, T0-T255, "
                  "M0-M1023, C0-C255"},
        FaultCase{"TrailingLetters", "LD X5a\n", 1,
                  "'X5a' is no operand of LD in a DVP program: one of S0-S1023, X0-X255, Y0-Y255, T0-T255, "
                  "M0-M1023, C0-C255"},
        FaultCase{"NotOctal", "LD X08\n", 1,
                  "'X08' is no operand of LD in a DVP program: one of S0-S1023, X0-X255, Y0-Y255, T0-T255, "
                  "M0-M1023, C0-C255"},
        FaultCase{"LevelOfAnotherDevice", "LD X0\nMC M5\n", 2, "'M5' is no level of MC in a DVP program: one of N0-N1023"},
        FaultCase{"LevelTooHigh", "MCR N1024\n", 1, "'N1024' is no level of MCR in a DVP program: one of N0-N1023"},
        FaultCase{"PresetTooHigh", "LD X0\nOUT T1\n\tK65536\n", 3, "'K65536' is no preset: K0-K65535"},
        FaultCase{"PresetOfAnOutput", "LD X0\nOUT Y1 K5\n", 2,
                  "a preset 'K5' goes only with a timer or a counter (T, C)"},
        FaultCase{"InstructionAfterEnd", "LD X0\nOUT Y0\nEND\nLD X1\n", 4,
                  "'LD' after END: a DVP program ends at its END"},
        FaultCase{"FiveNopsInARow", "NOP\nNOP\nNOP\nNOP\nLD X0\nNOP\nNOP\nNOP\nNOP\nNOP\n", 10,
                  "NOP the 5th time in a row: so many NOPs end a DVP program"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DvpEncodingTest, ProgramLargerThanTheLoaderReadsIsRefused) {
  std::string listing;
  for (int i = 0; i < 530000; ++i) listing += "INV\n";
  std::vector<std::uint8_t> program;
  tools::EncodingFault fault;
  EXPECT_FALSE(tools::EncodeListing(listing, program, fault));
  EXPECT_EQ(fault.line, 0);
  EXPECT_EQ(fault.text, "the program takes 1060258 bytes, more than the 1048576 of a DVP file the loader reads");
  EXPECT_TRUE(program.empty());
}

TEST(DvpEncodingTest, EmptyListingIsAnEmptyProgram) {
  std::vector<std::uint8_t> program;
  tools::EncodingFault fault;
  ASSERT_TRUE(tools::EncodeListing("(* nothing yet *)\r\n\r\n", program, fault));
  EXPECT_EQ(Bytes(program), std::string(256, '\0') + std::string("\x0F\x00", 2));
}

}  // namespace
}  // namespace quillon
