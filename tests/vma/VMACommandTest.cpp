// The VMA instruction set: taking operands, encoding, the command table.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "VMACommand.h"
#include "Cp1251.h"
#include "VMACommandTable.h"
#include "WideText.h"

namespace quillon {
namespace {

// A row of the encoding tables: the mnemonic to look up, the token given to TakeOperand, the
// expected bytes as space-separated 0xNN text, and the length Length() must report once the
// operand is taken.
struct EncodeCase {
  const char* mnemonic;
  const char* token;  // null: the instruction takes no operand
  const char* text;   // null: an invalid operand
  // Checked against Length() even when the operand is invalid, and against code.size() only after
  // a successful Encode.
  std::size_t length;
};

// Lets gtest print a failing parameter as its mnemonic and token; a null token prints as nothing.
std::ostream& operator<<(std::ostream& out, const EncodeCase& c) {
  return out << c.mnemonic << ' ' << (c.token ? c.token : "");
}

// Labels the jump cases refer to.
VMALabelTable& TestLabels() {
  // Built once on the first call and shared by every case. The addresses sit on both sides of the
  // limits the edge cases probe, such as 1023 and 1024 for labels starting with m.
  static VMALabelTable labels = [] {
    VMALabelTable table;
    // 291 is 0x0123, so a jump to _N1 encodes its address as 0x01 0x23.
    table.Define("_N1", 291);
    table.Define("L0", 0);
    // The same 300 appears under x1 and _x1: jmp refuses the first and encodes the second, because
    // the limit goes by the label's first character.
    table.Define("x1", 300);
    table.Define("_x1", 300);
    table.Define("m1", 1023);
    table.Define("m2", 1024);
    table.Define("far", 65536);
    return table;
  }();
  return labels;
}

// Takes the operand and encodes one instruction; returns its text form, or "failed" (the text
// given to Encode must then be left as it was).
void CheckEncoding(const EncodeCase& c) {
  // Each case builds its own table over the shared labels, and Lookup hands back a fresh clone, so
  // no case sees operands left by another.
  const VMACommandTable table(TestLabels());
  std::unique_ptr<VMACommand> command = table.Lookup(c.mnemonic);
  ASSERT_NE(command, nullptr);
  // An instruction without an operand still gets a token, to show that it takes nothing and
  // returns 0.
  const int taken = command->TakeOperand(c.token ? c.token : "ignored");
  EXPECT_EQ(taken, c.token ? 1 : 0);
  // Length is checked before Encode, so it must follow from TakeOperand alone, also for operands
  // that Encode will refuse.
  EXPECT_EQ(command->Length(), c.length);
  // Seeded so that a failed Encode can be seen to leave the text alone, while a successful one
  // must replace it entirely rather than append to it.
  std::string text = "before";
  const bool encoded = command->Encode(text);
  if (c.text == nullptr) {
    EXPECT_FALSE(encoded);
    EXPECT_EQ(text, "before");
    return;
  }
  ASSERT_TRUE(encoded);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(command->code.size(), c.length);
  // Encoding again gives the same bytes.
  std::string again;
  // Encoding into an empty string must yield the same text, so Encode depends neither on what the
  // string held nor on having run before.
  ASSERT_TRUE(command->Encode(again));
  EXPECT_EQ(again, text);
}

// One instruction for every opcode, in ascending order of opcodes.
const EncodeCase kEveryOpcode[] = {
    {"nop", nullptr, "0x00", 1},
    {"and", nullptr, "0x02", 1},
    {"or", nullptr, "0x04", 1},
    {"xor", nullptr, "0x06", 1},
    {"not", nullptr, "0x08", 1},
    {"del", nullptr, "0x09", 1},
    {"dup", nullptr, "0x0A", 1},
    {"shl", nullptr, "0x30", 1},
    {"shr", nullptr, "0x40", 1},
    {"ret", nullptr, "0x77", 1},
    {"push", "x3", "0x80 0x03", 2},
    {"pushr", "x4", "0x81 0x04", 2},
    {"pushf", "x5", "0x82 0x05", 2},
    {"push", "w6", "0x83 0x06", 2},
    {"push", "b7", "0x84 0x07", 2},
    {"push", "ty8", "0x88 0x08", 2},
    {"pushr", "ty9", "0x89 0x09", 2},
    {"pushf", "ty10", "0x8A 0x0A", 2},
    {"push", "11", "0x8C 0x00 0x0B", 3},
    {"push", "y12", "0x8D 0x0C", 2},
    {"pushr", "y13", "0x8E 0x0D", 2},
    {"pushf", "y14", "0x8F 0x0E", 2},
    {"push", "m15", "0x90 0x0F", 2},
    {"pushr", "m16", "0x94 0x10", 2},
    {"pushf", "m17", "0x98 0x11", 2},
    {"pop", "m18", "0xC0 0x12", 2},
    {"set", "m19", "0xC8 0x13", 2},
    {"rst", "m20", "0xCC 0x14", 2},
    {"pop", "y21", "0xD0 0x15", 2},
    {"pop", "w22", "0xD3 0x16", 2},
    {"pop", "b23", "0xD4 0x17", 2},
    {"rst", "t24", "0xD6 0x18", 2},
    {"pop", "tx25", "0xD8 0x19", 2},
    {"tmr", "26", "0xD9 0x1A", 2},
    {"cnt", "27", "0xDA 0x1B", 2},
    {"set", "y28", "0xDE 0x1C", 2},
    {"rst", "y29", "0xDF 0x1D", 2},
    {"clr", "w30", "0xE3 0x1E", 2},
    {"clr", "b31", "0xE4 0x1F", 2},
    {"jmp", "_N1", "0xF0 0x01 0x23", 3},
    {"jz", "_N1", "0xF1 0x01 0x23", 3},
    {"jnz", "_N1", "0xF2 0x01 0x23", 3},
    {"call", "_N1", "0xF3 0x01 0x23", 3},
    {"djnz", "_N1", "0xFD 0x01 0x23", 3},
};

class EveryOpcode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EveryOpcode, Encodes) { CheckEncoding(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Opcodes, EveryOpcode, ::testing::ValuesIn(kEveryOpcode));

// Guards the table itself: it must name all 24 mnemonics of kMnemonics and give each row a
// different first byte.
TEST(EveryOpcodeList, CoversEveryMnemonicAndDistinctOpcodes) {
  std::set<std::string> mnemonics;
  std::set<std::string> firstBytes;
  for (const EncodeCase& c : kEveryOpcode) {
    mnemonics.insert(c.mnemonic);
    // The first four characters of the text are the first byte, such as 0x8C for push 11.
    firstBytes.insert(std::string(c.text).substr(0, 4));
  }
  EXPECT_EQ(mnemonics.size(), 24u);
  // With 44 rows and 44 distinct first bytes, no two rows test the same opcode.
  EXPECT_EQ(firstBytes.size(), std::size(kEveryOpcode));  // the operands above leave the opcode bare
}

// Worked numbers: push 1000 is 0x03E8, giving 0x03 0xE8; 010 is octal 8, and 08 stops at the 8 and
// gives 0. A register's bits above the low byte go into the opcode byte: m700 is 0x2BC, so 0x90
// becomes 0x92 before 0xBC, and pop m300 (0x12C) gives 0xC1 0x2C. tmr 512 (0x200) turns 0xD9 into
// 0xDB, and tmr 65535 sets every bit of that byte, giving 0xFF 0xFF.
const EncodeCase kEdgeCases[] = {
    // Plain numbers: three bytes, up to 65535, base from the form.
    {"push", "5", "0x8C 0x00 0x05", 3},
    {"push", "1000", "0x8C 0x03 0xE8", 3},
    {"push", "65535", "0x8C 0xFF 0xFF", 3},
    {"push", "65536", nullptr, 3},
    {"push", "0x1F", "0x8C 0x00 0x1F", 3},
    {"push", "010", "0x8C 0x00 0x08", 3},
    {"push", "08", "0x8C 0x00 0x00", 3},
    {"push", "99999999999", nullptr, 3},
    // Registers: the high bits of the number share the first byte with the opcode.
    {"push", "m010", "0x90 0x08", 2},
    {"push", "m700", "0x92 0xBC", 2},
    {"push", "m1023", "0x93 0xFF", 2},
    {"push", "m1024", nullptr, 2},
    {"push", "b511", "0x85 0xFF", 2},
    {"push", "b512", nullptr, 2},
    {"push", "x255", "0x80 0xFF", 2},
    {"push", "x256", nullptr, 2},
    {"pop", "m300", "0xC1 0x2C", 2},
    {"push", "m99999999999", nullptr, 2},
    // Timer classes: t, ty and tx.
    {"push", "t3", nullptr, 2},
    {"pushr", "t3", nullptr, 2},
    {"pushf", "t3", nullptr, 2},
    {"push", "tx3", nullptr, 2},
    {"push", "ty3", "0x88 0x03", 2},
    {"pushr", "ty3", "0x89 0x03", 2},
    {"pop", "tx3", "0xD8 0x03", 2},
    {"pop", "ty3", nullptr, 2},
    {"pop", "t3", nullptr, 2},
    {"rst", "t3", "0xD6 0x03", 2},
    {"rst", "ty3", "0xD6 0x03", 2},
    {"rst", "tx3", "0xD6 0x03", 2},
    {"rst", "ty256", nullptr, 2},
    // Classes a mnemonic does not list.
    {"pop", "x1", nullptr, 2},
    {"set", "b2", nullptr, 2},
    {"set", "t2", nullptr, 2},
    {"rst", "x2", nullptr, 2},
    {"clr", "m2", nullptr, 2},
    {"pushr", "b2", nullptr, 2},
    {"pushf", "w2", nullptr, 2},
    {"push", "M5", nullptr, 2},
    {"push", "q5", nullptr, 2},
    // A plain number where only registers are allowed.
    {"pushr", "5", nullptr, 2},
    {"pushf", "5", nullptr, 2},
    {"pop", "5", nullptr, 2},
    {"set", "5", nullptr, 2},
    {"rst", "5", nullptr, 2},
    {"clr", "5", nullptr, 2},
    // Only the first letter of the prefix counts (and the second one after t).
    {"set", "mx5", "0xC8 0x05", 2},
    {"push", "tyz5", "0x88 0x05", 2},
    {"pop", "m", "0xC0 0x00", 2},
    // Timers and counters: any class, the limit by the first character.
    {"tmr", "5", "0xD9 0x05", 2},
    {"tmr", "300", "0xD9 0x2C", 2},
    {"tmr", "512", "0xDB 0x00", 2},
    {"tmr", "65535", "0xFF 0xFF", 2},
    {"tmr", "65536", nullptr, 2},
    {"tmr", "q700", "0xDB 0xBC", 2},
    {"tmr", "m1024", nullptr, 2},
    {"cnt", "y256", nullptr, 2},
    {"cnt", "b300", "0xDB 0x2C", 2},
    // Labels: the address as a number, the limit by the label's first character.
    {"jz", "_N1", "0xF1 0x01 0x23", 3},
    {"jmp", "L0", "0xF0 0x00 0x00", 3},
    {"jmp", "x1", nullptr, 3},
    {"jmp", "_x1", "0xF0 0x01 0x2C", 3},
    {"call", "m1", "0xF3 0x03 0xFF", 3},
    {"call", "m2", nullptr, 3},
    {"jnz", "far", nullptr, 3},
    {"jmp", "nowhere", nullptr, 3},
    {"jmp", "_n1", nullptr, 3},
    {"jmp", "_N1:", nullptr, 3},
};

class EdgeCase : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EdgeCase, Encodes) { CheckEncoding(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Encoding, EdgeCase, ::testing::ValuesIn(kEdgeCases));

// A token and how TakeOperand splits it: operand holds the text before the number, and value holds
// the number itself.
struct SplitCase {
  const char* mnemonic;
  const char* token;
  const char* operand;
  std::uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
  return out << c.mnemonic << ' ' << c.token;
}

class OperandSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OperandSplit, BindsPrefixAndNumber) {
  const SplitCase& c = GetParam();
  // An empty label table is enough, since a jump's label reaches value only at Encode, not when
  // its token is split.
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  std::unique_ptr<VMACommand> command = table.Lookup(c.mnemonic);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->TakeOperand(c.token), 1);
  EXPECT_EQ(command->operand, c.operand);
  EXPECT_EQ(command->value, c.value);
}

// The prefix runs up to the first digit, so ab-12 gives ab- and 12. The digits stop at the first
// character that does not fit the base, so m12ab gives 12 and m08 gives 0. A leading 0x or 0X
// selects hex and a leading 0 octal, so m010 gives 8, and numbers past 32 bits give 4294967295.
// For jmp and jz the whole token, colon included, stays the operand and value stays 0.
INSTANTIATE_TEST_SUITE_P(
    Operands, OperandSplit,
    ::testing::Values(SplitCase{"push", "m700", "m", 700}, SplitCase{"push", "5", "", 5},
                      SplitCase{"set", "mx5", "mx", 5}, SplitCase{"pop", "m", "m", 0},
                      SplitCase{"push", "m010", "m", 8}, SplitCase{"push", "m0x1F", "m", 31},
                      SplitCase{"push", "m0X1f", "m", 31}, SplitCase{"push", "x0x", "x", 0},
                      SplitCase{"push", "m08", "m", 0}, SplitCase{"push", "m12ab", "m", 12},
                      SplitCase{"push", "ab-12", "ab-", 12},
                      SplitCase{"push", "m4294967295", "m", 4294967295u},
                      SplitCase{"push", "m4294967296", "m", 4294967295u},
                      SplitCase{"push", "m99999999999", "m", 4294967295u},
                      SplitCase{"push", "m0x100000000", "m", 4294967295u},
                      SplitCase{"push", "m040000000000", "m", 4294967295u},
                      SplitCase{"tmr", "ty12", "ty", 12},
                      SplitCase{"jmp", "L1:", "L1:", 0},
                      SplitCase{"jz", "_N12", "_N12", 0}));

// Length reads 0 until TakeOperand has run. After that it is 1 for no operand, 2 for a register,
// timer or counter operand, and 3 for a plain number after push or for a jump label.
TEST(TakeOperand, LengthsOfTheFourVariants) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  struct Row {
    const char* mnemonic;
    const char* token;
    int taken;
    std::size_t length;
    bool takesOperand;
  };
  // pushr 5 and jmp 5 are still taken, returning 1 and setting the length, even though pushr 5
  // fails at Encode in the edge cases.
  const Row rows[] = {
      {"nop", "x0", 0, 1, false},  {"ret", "jmp", 0, 1, false}, {"pushr", "5", 1, 2, true},
      {"tmr", "7", 1, 2, true},    {"push", "5", 1, 3, true},   {"push", "x5", 1, 2, true},
      {"push", "m", 1, 2, true},   {"jmp", "5", 1, 3, true},    {"djnz", "a:", 1, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mnemonic) + " " + row.token);
    std::unique_ptr<VMACommand> command = table.Lookup(row.mnemonic);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->TakesOperand(), row.takesOperand);
    EXPECT_EQ(command->Length(), 0u);
    EXPECT_EQ(command->TakeOperand(row.token), row.taken);
    EXPECT_EQ(command->Length(), row.length);
  }
}

// Each prototype that takes an operand must refuse to Encode when TakeOperand was never called,
// and must leave the text as it was.
TEST(Encode, FailsForAnInstructionThatNeverGotItsOperand) {
  VMALabelTable labels;
  // With the empty name defined, a jump cannot fail here for want of a label, so what the test
  // sees is the missing operand alone.
  labels.Define("", 0);  // a definition ":" names the empty label
  const VMACommandTable table(labels);
  for (const auto& prototype : table.Prototypes()) {
    if (!prototype->TakesOperand()) continue;
    SCOPED_TRACE(prototype->name);
    std::unique_ptr<VMACommand> command = prototype->Clone();
    std::string text = "before";
    EXPECT_FALSE(command->Encode(text));
    EXPECT_EQ(text, "before");
  }
}

// The base VMACommand takes no operand, reports length 1 and encodes successfully without touching
// the text, unlike the derived commands, which replace the text.
TEST(VMACommandBase, TakesNothingAndEncodesNothing) {
  const VMALabelTable labels;
  VMACommand base("base", labels);
  EXPECT_FALSE(base.TakesOperand());
  EXPECT_EQ(base.TakeOperand("x0"), 0);
  EXPECT_EQ(base.Length(), 1u);
  std::string text = "kept";
  EXPECT_TRUE(base.Encode(text));
  EXPECT_EQ(text, "kept");
}

// Mnemonics and the class each one is registered with.
const std::pair<const char*, std::type_index> kMnemonics[] = {
    {"push", typeid(VMACommandPUSH)}, {"pushr", typeid(VMACommandPUSHR)},
    {"pushf", typeid(VMACommandPUSHF)}, {"pop", typeid(VMACommandPOP)},
    {"del", typeid(VMACommandDEL)},   {"dup", typeid(VMACommandDUP)},
    {"set", typeid(VMACommandSET)},   {"rst", typeid(VMACommandRST)},
    {"clr", typeid(VMACommandCLR)},   {"jmp", typeid(VMACommandJMP)},
    {"jz", typeid(VMACommandJZ)},     {"jnz", typeid(VMACommandJNZ)},
    {"call", typeid(VMACommandCALL)}, {"ret", typeid(VMACommandRET)},
    {"djnz", typeid(VMACommandDJNZ)}, {"nop", typeid(VMACommandNOP)},
    {"not", typeid(VMACommandNOT)},   {"and", typeid(VMACommandAND)},
    {"or", typeid(VMACommandOR)},     {"xor", typeid(VMACommandXOR)},
    {"shr", typeid(VMACommandSHR)},   {"shl", typeid(VMACommandSHL)},
    {"tmr", typeid(VMACommandTMR)},   {"cnt", typeid(VMACommandCNT)},
};

// EXPECT_LT on neighbours proves a strictly ascending order, so the table holds no mnemonic twice.
TEST(VMACommandTable, HoldsTheMnemonicsSortedAscending) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  const auto& prototypes = table.Prototypes();
  ASSERT_EQ(prototypes.size(), std::size(kMnemonics));
  for (std::size_t i = 1; i < prototypes.size(); ++i) {
    EXPECT_LT(prototypes[i - 1]->name, prototypes[i]->name);
  }
  // Each prototype refers by address to the label table passed in, not to a copy of it.
  for (const auto& prototype : prototypes) EXPECT_EQ(&prototype->labels, &labels);
}

// For each mnemonic, Lookup must give an object of the class registered for it, bound to the same
// labels, with operand, value, next and code all still empty.
TEST(VMACommandTable, LookupClonesThePrototypeOfEachMnemonic) {
  VMALabelTable labels;
  const VMACommandTable table(labels);
  for (const auto& [mnemonic, type] : kMnemonics) {
    SCOPED_TRACE(mnemonic);
    std::unique_ptr<VMACommand> command = table.Lookup(mnemonic);
    ASSERT_NE(command, nullptr);
    const VMACommand& found = *command;
    // typeid of the dereferenced object compares the dynamic type, not VMACommand.
    EXPECT_EQ(std::type_index(typeid(found)), type);
    EXPECT_EQ(command->name, mnemonic);
    EXPECT_EQ(&command->labels, &labels);
    EXPECT_TRUE(command->operand.empty());
    EXPECT_EQ(command->value, 0u);
    EXPECT_EQ(command->next, nullptr);
    EXPECT_TRUE(command->code.empty());
  }
}

// Lookup matches only the exact lower-case name: no case folding, no prefix or longer name, no
// trailing punctuation and no empty token.
TEST(VMACommandTable, LookupFindsOnlyExactMnemonics) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  // Source text is Windows-1251: a Cyrillic mnemonic, and a character outside the code page as
  // the file would hold it.
  const std::string tokens[] = {"PUSH", "Push", "pus", "pushx", "", "a", "zzz", "jmp:", "nop;",
                                EncodeCp1251(L"\u043f\u0443\u0448"), EncodeCp1251(L"push\U0001F600")};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(ToUtf8(DecodeCp1251(token)));
    EXPECT_EQ(table.Lookup(token), nullptr);
  }
}

// Clone copies the name but none of the state an instruction gathers, and using a clone leaves the
// prototype behind Lookup unchanged.
TEST(VMACommandTable, ClonesStartFresh) {
  VMALabelTable labels;
  labels.Define("L", 7);
  const VMACommandTable table(labels);
  std::unique_ptr<VMACommand> first = table.Lookup("jmp");
  first->TakeOperand("L");
  std::string text;
  ASSERT_TRUE(first->Encode(text));
  // The label's address reaches value during Encode; TakeOperand only stored the name.
  EXPECT_EQ(first->value, 7u);
  std::unique_ptr<VMACommand> copy = first->Clone();
  EXPECT_NE(copy.get(), first.get());
  EXPECT_EQ(copy->name, "jmp");
  EXPECT_TRUE(copy->operand.empty());
  EXPECT_EQ(copy->value, 0u);
  EXPECT_TRUE(copy->code.empty());
  // A later Lookup still starts empty, so the first command's operand and code never reached the
  // prototype.
  std::unique_ptr<VMACommand> second = table.Lookup("jmp");
  EXPECT_TRUE(second->operand.empty());
  EXPECT_TRUE(second->code.empty());
}

}  // namespace
}  // namespace quillon
