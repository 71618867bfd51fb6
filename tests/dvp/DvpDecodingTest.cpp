/*
 * Checks how a decoded DVP instruction becomes a listing entry. DecodeInstruction takes a code, a
 * kind, a number and a constant. It either writes a mnemonic line, with a K line under it for a
 * timer or counter preset, or says whether the command or the operand is unknown. DecodeOperand
 * turns a kind into a device letter and folds the kind into the number in place. PutEntry writes
 * the same entry with the line ends it is given and records its tokens in an EntryTokens; the
 * cases here cover each form, the edges of the code ranges, number widths and every kind and
 * number byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "DvpDecoding.h"
#include "TokenList.h"

namespace quillon {
namespace {

// One case: the instruction's four fields, the result expected, and the entry text, which is
// checked only when the result is Done.
struct DecodeCase {
  int code, kind, number, constant;
  DecodeResult result;
  const char* entry;
};

class DecodeInstructionTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeInstructionTest, GivesEntryOrError) {
  const DecodeCase& c = GetParam();
  DvpInstruction instruction{c.code, c.kind, c.number, c.constant};
  // Seeded with text, so a Done case passes only if DecodeInstruction replaces the entry rather
  // than appending to it.
  std::string entry = "stale";
  EXPECT_EQ(DecodeInstruction(instruction, entry), c.result);
  if (c.result == DecodeResult::Done) {
    EXPECT_EQ(entry, c.entry);
  }
}

constexpr auto Done = DecodeResult::Done;
constexpr auto Command = DecodeResult::UnknownCommand;
constexpr auto Operand = DecodeResult::UnknownOperand;

// The operand-less codes are 0xFFF8-0xFFFD and 0xFFFF; 0xFFF1, 0xFFF7 and 0xFFFE among them are no
// command.
INSTANTIATE_TEST_SUITE_P(
    Operandless, DecodeInstructionTest,
    ::testing::Values(DecodeCase{0xFFF8, 0, 0, 0, Done, "ANB\n"}, DecodeCase{0xFFF9, 0, 0, 0, Done, "ORB\n"},
                      DecodeCase{0xFFFA, 0, 0, 0, Done, "MPS\n"}, DecodeCase{0xFFFB, 0, 0, 0, Done, "MRD\n"},
                      DecodeCase{0xFFFC, 0, 0, 0, Done, "MPP\n"}, DecodeCase{0xFFFD, 0, 0, 0, Done, "INV\n"},
                      DecodeCase{0xFFFF, 0, 0, 0, Done, "NOP\n"}, DecodeCase{0xFFF1, 0, 0, 0, Command, ""},
                      DecodeCase{0xFFF7, 0, 0, 0, Command, ""},
                      // an operand-less code ignores a stale kind that names no device
                      DecodeCase{0xFFFE, 7, 0, 0, Command, ""}));

// Codes 3 and 5 are OUT to a timer or a counter, and the constant is written as a K line under it;
// the other codes from 0 to 6 are no command.
INSTANTIATE_TEST_SUITE_P(
    TimersAndCounters, DecodeInstructionTest,
    ::testing::Values(DecodeCase{3, 0, 5, 1000, Done, "OUT\tT5\n\tK1000\n"},
                      DecodeCase{5, 0, 5, 1000, Done, "OUT\tC5\n\tK1000\n"},
                      DecodeCase{3, 0, 255, 65535, Done, "OUT\tT255\n\tK65535\n"},
                      DecodeCase{0, 0, 1, 1, Command, ""}, DecodeCase{1, 0, 1, 1, Command, ""},
                      DecodeCase{2, 0, 1, 1, Command, ""}, DecodeCase{4, 0, 1, 1, Command, ""},
                      DecodeCase{6, 0, 1, 1, Command, ""}));

// Kinds fold into the number in blocks of 256: kind 2 with number 1 gives S513 (2*256+1), and kind
// 9 with 16 gives M272 (256+16). MC and MCR write the level letter N with the same folding, so
// kind 9 with 2 gives N258. A kind that names no device gives UnknownOperand even for a code such
// as 0x8000 that is no command either, while a named kind there gives UnknownCommand.
INSTANTIATE_TEST_SUITE_P(
    DeviceOperands, DecodeInstructionTest,
    ::testing::Values(DecodeCase{0x2000, 4, 5, 0, Done, "LD\tX5\n"},
                      DecodeCase{0xC000, 2, 1, 0, Done, "OUT\tS513\n"},
                      DecodeCase{0x0101, 9, 16, 0, Done, "LDP\tM272\n"},
                      DecodeCase{0x3000, 5, 7, 0, Done, "LDI\tY7\n"}, DecodeCase{0x4000, 6, 3, 0, Done, "AND\tT3\n"},
                      DecodeCase{0x5000, 14, 9, 0, Done, "ANI\tC9\n"}, DecodeCase{0x6000, 0, 0, 0, Done, "OR\tS0\n"},
                      DecodeCase{0x7000, 3, 255, 0, Done, "ORI\tS1023\n"},
                      DecodeCase{0xD000, 11, 255, 0, Done, "SET\tM1023\n"},
                      DecodeCase{0x0007, 8, 0, 0, Done, "RST\tM0\n"},
                      DecodeCase{0x0102, 4, 1, 0, Done, "LDF\tX1\n"}, DecodeCase{0x0103, 4, 2, 0, Done, "ANDP\tX2\n"},
                      DecodeCase{0x0104, 4, 3, 0, Done, "ANDF\tX3\n"}, DecodeCase{0x0105, 4, 4, 0, Done, "ORP\tX4\n"},
                      DecodeCase{0x0106, 4, 5, 0, Done, "ORF\tX5\n"}, DecodeCase{0x0107, 10, 6, 0, Done, "PLS\tM518\n"},
                      DecodeCase{0x0108, 5, 7, 0, Done, "PLF\tY7\n"},
                      DecodeCase{10, 4, 2, 0, Done, "MC\tN2\n"}, DecodeCase{10, 9, 2, 0, Done, "MC\tN258\n"},
                      DecodeCase{11, 4, 2, 0, Done, "MCR\tN2\n"}, DecodeCase{10, 7, 2, 0, Operand, ""},
                      DecodeCase{0x8000, 4, 5, 0, Command, ""}, DecodeCase{0x8000, 7, 5, 0, Operand, ""},
                      DecodeCase{0xE000, 4, 5, 0, Command, ""}, DecodeCase{0x0109, 4, 5, 0, Command, ""},
                      DecodeCase{8, 4, 5, 0, Command, ""}, DecodeCase{0x0100, 12, 5, 0, Operand, ""},
                      DecodeCase{0x2000, 13, 5, 0, Operand, ""}, DecodeCase{0x2000, 15, 5, 0, Operand, ""}));

// The codes around the edges of each form's range, and numbers around each count of digits (and
// past the few an entry has: such an instruction comes only from a caller, never from a file).
INSTANTIATE_TEST_SUITE_P(
    Edges, DecodeInstructionTest,
    ::testing::Values(DecodeCase{-1, 4, 5, 0, Command, ""}, DecodeCase{0x10000, 4, 5, 0, Command, ""},
                      DecodeCase{0x1FFF, 4, 5, 0, Command, ""}, DecodeCase{0x1FFF, 7, 5, 0, Operand, ""},
                      DecodeCase{0x2001, 4, 5, 0, Command, ""}, DecodeCase{0x2001, 7, 5, 0, Operand, ""},
                      DecodeCase{0xD100, 4, 5, 0, Command, ""}, DecodeCase{0xF000, 4, 5, 0, Command, ""},
                      DecodeCase{0xFFF0, 4, 5, 0, Command, ""}, DecodeCase{0xFFF0, 7, 5, 0, Operand, ""},
                      DecodeCase{0x2000, 4, 0, 0, Done, "LD\tX0\n"}, DecodeCase{0x2000, 4, 9, 0, Done, "LD\tX9\n"},
                      DecodeCase{0x2000, 4, 10, 0, Done, "LD\tX10\n"},
                      DecodeCase{0x2000, 4, 99, 0, Done, "LD\tX99\n"},
                      DecodeCase{0x2000, 4, 100, 0, Done, "LD\tX100\n"},
                      DecodeCase{0x2000, 4, 9999, 0, Done, "LD\tX9999\n"},
                      DecodeCase{0x2000, 4, 10000, 0, Done, "LD\tX10000\n"},
                      DecodeCase{0x2000, 4, -7, 0, Done, "LD\tX-7\n"},
                      // a number or a kind beyond a byte, which no file gives
                      DecodeCase{0x2000, 1, 256, 0, Done, "LD\tS512\n"},
                      DecodeCase{0x2000, 11, 300, 0, Done, "LD\tM1068\n"},
                      DecodeCase{10, 9, 300, 0, Done, "MC\tN556\n"},
                      DecodeCase{0x2000, 16, 5, 0, Operand, ""}, DecodeCase{0x2000, -1, 5, 0, Operand, ""},
                      DecodeCase{3, 0, 1, 0, Done, "OUT\tT1\n\tK0\n"},
                      DecodeCase{5, 0, 1, 99999, Done, "OUT\tC1\n\tK99999\n"},
                      DecodeCase{5, 0, 1, 100000, Done, "OUT\tC1\n\tK100000\n"},
                      DecodeCase{5, 0, 2147483647, -2147483647 - 1, Done, "OUT\tC2147483647\n\tK-2147483648\n"}));

// Every kind and number byte a file can give, in the one-word and the three-word forms.
TEST(EntryOperandTest, EveryKindAndNumberByteNamesItsDevice) {
  // The letter of each kind, and the first kind of that letter ('-': no device).
  const std::string letters = "SSSSXYT-MMMM--C-";
  for (int kind = 0; kind < 16; ++kind) {
    for (int number = 0; number < 256; ++number) {
      const char letter = letters[static_cast<std::size_t>(kind)];
      // Worked case: kind 10 is 'M', whose first kind is 8, so the base is 2*256=512 and number 6
      // gives M518, as the PLS case above expects.
      const int base = 256 * (kind - static_cast<int>(letters.find(letter)));
      // 0x6000 is the one-word OR form and 0x0101 the three-word LDP form; both must name the
      // device alike.
      for (const int code : {0x6000, 0x0101}) {
        DvpInstruction instruction{code, kind, number, 0};
        std::string entry;
        const DecodeResult result = DecodeInstruction(instruction, entry);
        // Kinds 7, 12, 13 and 15 name no device, in either form.
        if (letter == '-') {
          EXPECT_EQ(result, DecodeResult::UnknownOperand) << kind;
          continue;
        }
        ASSERT_EQ(result, DecodeResult::Done) << kind << " " << number;
        EXPECT_EQ(entry, (code == 0x6000 ? "OR\t" : "LDP\t") + std::string(1, letter) + std::to_string(base + number) + "\n");
        // DecodeInstruction also leaves the folded number in the instruction, not only in the
        // text.
        EXPECT_EQ(instruction.number, base + number);
      }
    }
  }
}

// The same entry with the files' line ends, and the tokens a reader of the listing cuts from it.
// Room for the tokens of a few entries, as a token list's room holds them.
struct TokenRoom {
  // Room for four entries' text; Put reads the token ends as offsets from the start of this
  // buffer.
  char text[4 * kMaxEntry] = {};
  std::uint32_t ends[12] = {};
  // The two text pointers start at the buffer and the end cursor starts at ends, so the distance
  // from ends to tokens.ends counts the tokens put.
  EntryTokens tokens{text, ends, text};

  // The tokens put so far, each checked to be followed by the token end.
  std::vector<std::string> Put() const {
    std::vector<std::string> put;
    std::size_t start = 0;
    for (const std::uint32_t* end = ends; end != tokens.ends; ++end) {
      put.emplace_back(text + start, *end - start);
      // Each token is closed by TokenList::kTokenEnd, and the next starts right past that byte, so
      // tokens sit back to back with no tab or line end between them.
      EXPECT_EQ(text[*end], TokenList::kTokenEnd);
      start = *end + 1;
    }
    EXPECT_EQ(tokens.text, text + start) << "the text goes on past the last end";
    return put;
  }
};

TEST(PutEntryTest, WritesTheLineEndsGivenAndTellsTheTokens) {
  struct Case {
    DvpInstruction instruction;
    const char* entry;
    std::vector<std::string> tokens;
  };
  // Tokens leave out the tab and the line ends: the timer entry's two lines give three tokens, its
  // K preset among them.
  const Case cases[] = {{{0xFFFF, 0, 0, 0}, "NOP\r\n", {"NOP"}},
                        {{0x0103, 9, 16, 0}, "ANDP\tM272\r\n", {"ANDP", "M272"}},
                        {{3, 0, 255, 65535}, "OUT\tT255\r\n\tK65535\r\n", {"OUT", "T255", "K65535"}}};
  for (const Case& c : cases) {
    DvpInstruction instruction = c.instruction;
    char text[kMaxEntry];
    DecodeResult result;
    TokenRoom room;
    // PutEntry returns a pointer past the last byte it wrote, so end - text is the entry's length.
    const char* end = PutEntry(text, instruction, "\r\n", result, &room.tokens);
    ASSERT_EQ(result, DecodeResult::Done) << c.entry;
    EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)), c.entry);
    EXPECT_EQ(room.Put(), c.tokens);
  }
  // The tokens of entries written one after another follow one another; an entry that fails
  // writes none.
  char text[3 * kMaxEntry];
  TokenRoom room;
  DecodeResult result;
  DvpInstruction ld{0x2000, 4, 7, 0}, unknownCommand{0x8000, 4, 7, 0}, unknownOperand{0x2000, 7, 7, 0},
      coil{5, 0, 9, 300};
  char* end = PutEntry(text, ld, "\r\n", result, &room.tokens);
  // A failing entry returns the pointer it was given and adds no token, so the next entry writes
  // at the same place and the tokens stay LD, X7, then OUT, C9, K300.
  EXPECT_EQ(PutEntry(end, unknownCommand, "\r\n", result, &room.tokens), end);
  EXPECT_EQ(result, DecodeResult::UnknownCommand);
  EXPECT_EQ(PutEntry(end, unknownOperand, "\r\n", result, &room.tokens), end);
  EXPECT_EQ(result, DecodeResult::UnknownOperand);
  end = PutEntry(end, coil, "\r\n", result, &room.tokens);
  EXPECT_EQ(std::string_view(text, static_cast<std::size_t>(end - text)), "LD\tX7\r\nOUT\tC9\r\n\tK300\r\n");
  EXPECT_EQ(room.Put(), (std::vector<std::string>{"LD", "X7", "OUT", "C9", "K300"}));
}

TEST(DecodeOperandTest, FoldsKindIntoNumberOnlyForStepsAndMarkers) {
  struct Case {
    int kind, number;
    const char* letter;
    int adjusted;
  };
  // Only steps (S, kinds 0-3) and markers (M, kinds 8-11) fold: kind 1 with 5 gives 256+5=261,
  // kind 11 gives 3*256+5=773. X, Y, T and C keep the number as it is.
  const Case cases[] = {{0, 5, "S", 5},   {1, 5, "S", 261}, {3, 5, "S", 773}, {4, 5, "X", 5},
                        {5, 5, "Y", 5},   {6, 5, "T", 5},   {8, 5, "M", 5},   {11, 5, "M", 773},
                        {14, 5, "C", 5}};
  for (const Case& c : cases) {
    DvpInstruction instruction{0x2000, c.kind, c.number, 0};
    std::string letter;
    ASSERT_TRUE(DecodeOperand(instruction, letter)) << c.kind;
    EXPECT_EQ(letter, c.letter);
    EXPECT_EQ(instruction.number, c.adjusted) << c.kind;
  }
  // Kinds that name no device, and kinds past 15, are refused.
  for (int kind : {7, 12, 13, 15, 16, 255}) {
    DvpInstruction instruction{0x2000, kind, 5, 0};
    std::string letter;
    EXPECT_FALSE(DecodeOperand(instruction, letter)) << kind;
  }
}

}  // namespace
}  // namespace quillon
