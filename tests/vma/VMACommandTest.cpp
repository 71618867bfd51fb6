// The VMA instruction set: taking operands, encoding, the command table.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "VMACommand.h"
#include "VMACommandTable.h"
#include "WideText.h"

namespace quillon {
namespace {

struct EncodeCase {
  const wchar_t* mnemonic;
  const wchar_t* token;  // null: the instruction takes no operand
  const wchar_t* text;   // null: an invalid operand
  std::size_t length;
};

std::ostream& operator<<(std::ostream& out, const EncodeCase& c) {
  return out << ToUtf8(c.mnemonic) << ' ' << (c.token ? ToUtf8(c.token) : std::string());
}

// Labels the jump cases refer to.
VMALabelTable& TestLabels() {
  static VMALabelTable labels = [] {
    VMALabelTable table;
    table.Define(L"_N1", 291);
    table.Define(L"L0", 0);
    table.Define(L"x1", 300);
    table.Define(L"_x1", 300);
    table.Define(L"m1", 1023);
    table.Define(L"m2", 1024);
    table.Define(L"far", 65536);
    return table;
  }();
  return labels;
}

// Takes the operand and encodes one instruction; returns its text form, or "failed" (the text
// given to Encode must then be left as it was).
void CheckEncoding(const EncodeCase& c) {
  const VMACommandTable table(TestLabels());
  std::unique_ptr<VMACommand> command = table.Lookup(c.mnemonic);
  ASSERT_NE(command, nullptr);
  const int taken = command->TakeOperand(c.token ? c.token : L"ignored");
  EXPECT_EQ(taken, c.token ? 1 : 0);
  EXPECT_EQ(command->Length(), c.length);
  std::wstring text = L"before";
  const bool encoded = command->Encode(text);
  if (c.text == nullptr) {
    EXPECT_FALSE(encoded);
    EXPECT_EQ(text, L"before");
    return;
  }
  ASSERT_TRUE(encoded);
  EXPECT_EQ(ToUtf8(text), ToUtf8(c.text));
  EXPECT_EQ(command->code.size(), c.length);
  // Encoding again gives the same bytes.
  std::wstring again;
  ASSERT_TRUE(command->Encode(again));
  EXPECT_EQ(again, text);
}

// One instruction for every opcode, in ascending order of opcodes.
const EncodeCase kEveryOpcode[] = {
    {L"nop", nullptr, L"0x00", 1},
    {L"and", nullptr, L"0x02", 1},
    {L"or", nullptr, L"0x04", 1},
    {L"xor", nullptr, L"0x06", 1},
    {L"not", nullptr, L"0x08", 1},
    {L"del", nullptr, L"0x09", 1},
    {L"dup", nullptr, L"0x0A", 1},
    {L"shl", nullptr, L"0x30", 1},
    {L"shr", nullptr, L"0x40", 1},
    {L"ret", nullptr, L"0x77", 1},
    {L"push", L"x3", L"0x80 0x03", 2},
    {L"pushr", L"x4", L"0x81 0x04", 2},
    {L"pushf", L"x5", L"0x82 0x05", 2},
    {L"push", L"w6", L"0x83 0x06", 2},
    {L"push", L"b7", L"0x84 0x07", 2},
    {L"push", L"ty8", L"0x88 0x08", 2},
    {L"pushr", L"ty9", L"0x89 0x09", 2},
    {L"pushf", L"ty10", L"0x8A 0x0A", 2},
    {L"push", L"11", L"0x8C 0x00 0x0B", 3},
    {L"push", L"y12", L"0x8D 0x0C", 2},
    {L"pushr", L"y13", L"0x8E 0x0D", 2},
    {L"pushf", L"y14", L"0x8F 0x0E", 2},
    {L"push", L"m15", L"0x90 0x0F", 2},
    {L"pushr", L"m16", L"0x94 0x10", 2},
    {L"pushf", L"m17", L"0x98 0x11", 2},
    {L"pop", L"m18", L"0xC0 0x12", 2},
    {L"set", L"m19", L"0xC8 0x13", 2},
    {L"rst", L"m20", L"0xCC 0x14", 2},
    {L"pop", L"y21", L"0xD0 0x15", 2},
    {L"pop", L"w22", L"0xD3 0x16", 2},
    {L"pop", L"b23", L"0xD4 0x17", 2},
    {L"rst", L"t24", L"0xD6 0x18", 2},
    {L"pop", L"tx25", L"0xD8 0x19", 2},
    {L"tmr", L"26", L"0xD9 0x1A", 2},
    {L"cnt", L"27", L"0xDA 0x1B", 2},
    {L"set", L"y28", L"0xDE 0x1C", 2},
    {L"rst", L"y29", L"0xDF 0x1D", 2},
    {L"clr", L"w30", L"0xE3 0x1E", 2},
    {L"clr", L"b31", L"0xE4 0x1F", 2},
    {L"jmp", L"_N1", L"0xF0 0x01 0x23", 3},
    {L"jz", L"_N1", L"0xF1 0x01 0x23", 3},
    {L"jnz", L"_N1", L"0xF2 0x01 0x23", 3},
    {L"call", L"_N1", L"0xF3 0x01 0x23", 3},
    {L"djnz", L"_N1", L"0xFD 0x01 0x23", 3},
};

class EveryOpcode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EveryOpcode, Encodes) { CheckEncoding(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Opcodes, EveryOpcode, ::testing::ValuesIn(kEveryOpcode));

TEST(EveryOpcodeList, CoversEveryMnemonicAndDistinctOpcodes) {
  std::set<std::wstring> mnemonics;
  std::set<std::wstring> firstBytes;
  for (const EncodeCase& c : kEveryOpcode) {
    mnemonics.insert(c.mnemonic);
    firstBytes.insert(std::wstring(c.text).substr(0, 4));
  }
  EXPECT_EQ(mnemonics.size(), 24u);
  EXPECT_EQ(firstBytes.size(), std::size(kEveryOpcode));  // the operands above leave the opcode bare
}

const EncodeCase kEdgeCases[] = {
    // Plain numbers: three bytes, up to 65535, base from the form.
    {L"push", L"5", L"0x8C 0x00 0x05", 3},
    {L"push", L"1000", L"0x8C 0x03 0xE8", 3},
    {L"push", L"65535", L"0x8C 0xFF 0xFF", 3},
    {L"push", L"65536", nullptr, 3},
    {L"push", L"0x1F", L"0x8C 0x00 0x1F", 3},
    {L"push", L"010", L"0x8C 0x00 0x08", 3},
    {L"push", L"08", L"0x8C 0x00 0x00", 3},
    {L"push", L"99999999999", nullptr, 3},
    // Registers: the high bits of the number share the first byte with the opcode.
    {L"push", L"m010", L"0x90 0x08", 2},
    {L"push", L"m700", L"0x92 0xBC", 2},
    {L"push", L"m1023", L"0x93 0xFF", 2},
    {L"push", L"m1024", nullptr, 2},
    {L"push", L"b511", L"0x85 0xFF", 2},
    {L"push", L"b512", nullptr, 2},
    {L"push", L"x255", L"0x80 0xFF", 2},
    {L"push", L"x256", nullptr, 2},
    {L"pop", L"m300", L"0xC1 0x2C", 2},
    {L"push", L"m99999999999", nullptr, 2},
    // Timer classes: t, ty and tx.
    {L"push", L"t3", nullptr, 2},
    {L"pushr", L"t3", nullptr, 2},
    {L"pushf", L"t3", nullptr, 2},
    {L"push", L"tx3", nullptr, 2},
    {L"push", L"ty3", L"0x88 0x03", 2},
    {L"pushr", L"ty3", L"0x89 0x03", 2},
    {L"pop", L"tx3", L"0xD8 0x03", 2},
    {L"pop", L"ty3", nullptr, 2},
    {L"pop", L"t3", nullptr, 2},
    {L"rst", L"t3", L"0xD6 0x03", 2},
    {L"rst", L"ty3", L"0xD6 0x03", 2},
    {L"rst", L"tx3", L"0xD6 0x03", 2},
    {L"rst", L"ty256", nullptr, 2},
    // Classes a mnemonic does not list.
    {L"pop", L"x1", nullptr, 2},
    {L"set", L"b2", nullptr, 2},
    {L"set", L"t2", nullptr, 2},
    {L"rst", L"x2", nullptr, 2},
    {L"clr", L"m2", nullptr, 2},
    {L"pushr", L"b2", nullptr, 2},
    {L"pushf", L"w2", nullptr, 2},
    {L"push", L"M5", nullptr, 2},
    {L"push", L"q5", nullptr, 2},
    // A plain number where only registers are allowed.
    {L"pushr", L"5", nullptr, 2},
    {L"pushf", L"5", nullptr, 2},
    {L"pop", L"5", nullptr, 2},
    {L"set", L"5", nullptr, 2},
    {L"rst", L"5", nullptr, 2},
    {L"clr", L"5", nullptr, 2},
    // Only the first letter of the prefix counts (and the second one after t).
    {L"set", L"mx5", L"0xC8 0x05", 2},
    {L"push", L"tyz5", L"0x88 0x05", 2},
    {L"pop", L"m", L"0xC0 0x00", 2},
    // Timers and counters: any class, the limit by the first character.
    {L"tmr", L"5", L"0xD9 0x05", 2},
    {L"tmr", L"300", L"0xD9 0x2C", 2},
    {L"tmr", L"512", L"0xDB 0x00", 2},
    {L"tmr", L"65535", L"0xFF 0xFF", 2},
    {L"tmr", L"65536", nullptr, 2},
    {L"tmr", L"q700", L"0xDB 0xBC", 2},
    {L"tmr", L"m1024", nullptr, 2},
    {L"cnt", L"y256", nullptr, 2},
    {L"cnt", L"b300", L"0xDB 0x2C", 2},
    // Labels: the address as a number, the limit by the label's first character.
    {L"jz", L"_N1", L"0xF1 0x01 0x23", 3},
    {L"jmp", L"L0", L"0xF0 0x00 0x00", 3},
    {L"jmp", L"x1", nullptr, 3},
    {L"jmp", L"_x1", L"0xF0 0x01 0x2C", 3},
    {L"call", L"m1", L"0xF3 0x03 0xFF", 3},
    {L"call", L"m2", nullptr, 3},
    {L"jnz", L"far", nullptr, 3},
    {L"jmp", L"nowhere", nullptr, 3},
    {L"jmp", L"_n1", nullptr, 3},
    {L"jmp", L"_N1:", nullptr, 3},
};

class EdgeCase : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EdgeCase, Encodes) { CheckEncoding(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Encoding, EdgeCase, ::testing::ValuesIn(kEdgeCases));

struct SplitCase {
  const wchar_t* mnemonic;
  const wchar_t* token;
  const wchar_t* operand;
  std::uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) {
  return out << ToUtf8(c.mnemonic) << ' ' << ToUtf8(c.token);
}

class OperandSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(OperandSplit, BindsPrefixAndNumber) {
  const SplitCase& c = GetParam();
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  std::unique_ptr<VMACommand> command = table.Lookup(c.mnemonic);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->TakeOperand(c.token), 1);
  EXPECT_EQ(ToUtf8(command->operand), ToUtf8(c.operand));
  EXPECT_EQ(command->value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, OperandSplit,
    ::testing::Values(SplitCase{L"push", L"m700", L"m", 700}, SplitCase{L"push", L"5", L"", 5},
                      SplitCase{L"set", L"mx5", L"mx", 5}, SplitCase{L"pop", L"m", L"m", 0},
                      SplitCase{L"push", L"m010", L"m", 8}, SplitCase{L"push", L"m0x1F", L"m", 31},
                      SplitCase{L"push", L"m0X1f", L"m", 31}, SplitCase{L"push", L"x0x", L"x", 0},
                      SplitCase{L"push", L"m08", L"m", 0}, SplitCase{L"push", L"m12ab", L"m", 12},
                      SplitCase{L"push", L"ab-12", L"ab-", 12},
                      SplitCase{L"push", L"m4294967295", L"m", 4294967295u},
                      SplitCase{L"push", L"m4294967296", L"m", 4294967295u},
                      SplitCase{L"push", L"m99999999999", L"m", 4294967295u},
                      SplitCase{L"push", L"m0x100000000", L"m", 4294967295u},
                      SplitCase{L"push", L"m040000000000", L"m", 4294967295u},
                      SplitCase{L"tmr", L"ty12", L"ty", 12},
                      SplitCase{L"jmp", L"L1:", L"L1:", 0},
                      SplitCase{L"jz", L"_N12", L"_N12", 0}));

TEST(TakeOperand, LengthsOfTheFourVariants) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  struct Row {
    const wchar_t* mnemonic;
    const wchar_t* token;
    int taken;
    std::size_t length;
    bool takesOperand;
  };
  const Row rows[] = {
      {L"nop", L"x0", 0, 1, false},  {L"ret", L"jmp", 0, 1, false}, {L"pushr", L"5", 1, 2, true},
      {L"tmr", L"7", 1, 2, true},    {L"push", L"5", 1, 3, true},   {L"push", L"x5", 1, 2, true},
      {L"push", L"m", 1, 2, true},   {L"jmp", L"5", 1, 3, true},    {L"djnz", L"a:", 1, 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.mnemonic) + " " + ToUtf8(row.token));
    std::unique_ptr<VMACommand> command = table.Lookup(row.mnemonic);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->TakesOperand(), row.takesOperand);
    EXPECT_EQ(command->Length(), 0u);
    EXPECT_EQ(command->TakeOperand(row.token), row.taken);
    EXPECT_EQ(command->Length(), row.length);
  }
}

TEST(Encode, FailsForAnInstructionThatNeverGotItsOperand) {
  VMALabelTable labels;
  labels.Define(L"", 0);  // a definition ":" names the empty label
  const VMACommandTable table(labels);
  for (const auto& prototype : table.Prototypes()) {
    if (!prototype->TakesOperand()) continue;
    SCOPED_TRACE(ToUtf8(prototype->name));
    std::unique_ptr<VMACommand> command = prototype->Clone();
    std::wstring text = L"before";
    EXPECT_FALSE(command->Encode(text));
    EXPECT_EQ(text, L"before");
  }
}

TEST(VMACommandBase, TakesNothingAndEncodesNothing) {
  const VMALabelTable labels;
  VMACommand base(L"base", labels);
  EXPECT_FALSE(base.TakesOperand());
  EXPECT_EQ(base.TakeOperand(L"x0"), 0);
  EXPECT_EQ(base.Length(), 1u);
  std::wstring text = L"kept";
  EXPECT_TRUE(base.Encode(text));
  EXPECT_EQ(text, L"kept");
}

// Mnemonics and the class each one is registered with.
const std::pair<const wchar_t*, std::type_index> kMnemonics[] = {
    {L"push", typeid(VMACommandPUSH)}, {L"pushr", typeid(VMACommandPUSHR)},
    {L"pushf", typeid(VMACommandPUSHF)}, {L"pop", typeid(VMACommandPOP)},
    {L"del", typeid(VMACommandDEL)},   {L"dup", typeid(VMACommandDUP)},
    {L"set", typeid(VMACommandSET)},   {L"rst", typeid(VMACommandRST)},
    {L"clr", typeid(VMACommandCLR)},   {L"jmp", typeid(VMACommandJMP)},
    {L"jz", typeid(VMACommandJZ)},     {L"jnz", typeid(VMACommandJNZ)},
    {L"call", typeid(VMACommandCALL)}, {L"ret", typeid(VMACommandRET)},
    {L"djnz", typeid(VMACommandDJNZ)}, {L"nop", typeid(VMACommandNOP)},
    {L"not", typeid(VMACommandNOT)},   {L"and", typeid(VMACommandAND)},
    {L"or", typeid(VMACommandOR)},     {L"xor", typeid(VMACommandXOR)},
    {L"shr", typeid(VMACommandSHR)},   {L"shl", typeid(VMACommandSHL)},
    {L"tmr", typeid(VMACommandTMR)},   {L"cnt", typeid(VMACommandCNT)},
};

TEST(VMACommandTable, HoldsTheMnemonicsSortedAscending) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  const auto& prototypes = table.Prototypes();
  ASSERT_EQ(prototypes.size(), std::size(kMnemonics));
  for (std::size_t i = 1; i < prototypes.size(); ++i) {
    EXPECT_LT(prototypes[i - 1]->name, prototypes[i]->name);
  }
  for (const auto& prototype : prototypes) EXPECT_EQ(&prototype->labels, &labels);
}

TEST(VMACommandTable, LookupClonesThePrototypeOfEachMnemonic) {
  VMALabelTable labels;
  const VMACommandTable table(labels);
  for (const auto& [mnemonic, type] : kMnemonics) {
    SCOPED_TRACE(ToUtf8(mnemonic));
    std::unique_ptr<VMACommand> command = table.Lookup(mnemonic);
    ASSERT_NE(command, nullptr);
    const VMACommand& found = *command;
    EXPECT_EQ(std::type_index(typeid(found)), type);
    EXPECT_EQ(command->name, mnemonic);
    EXPECT_EQ(&command->labels, &labels);
    EXPECT_TRUE(command->operand.empty());
    EXPECT_EQ(command->value, 0u);
    EXPECT_EQ(command->next, nullptr);
    EXPECT_TRUE(command->code.empty());
  }
}

TEST(VMACommandTable, LookupFindsOnlyExactMnemonics) {
  const VMALabelTable labels;
  const VMACommandTable table(labels);
  for (const wchar_t* token : {L"PUSH", L"Push", L"pus", L"pushx", L"", L"a", L"zzz", L"jmp:",
                               L"nop;", L"\u043f\u0443\u0448", L"push\U0001F600"}) {
    SCOPED_TRACE(ToUtf8(token));
    EXPECT_EQ(table.Lookup(token), nullptr);
  }
}

TEST(VMACommandTable, ClonesStartFresh) {
  VMALabelTable labels;
  labels.Define(L"L", 7);
  const VMACommandTable table(labels);
  std::unique_ptr<VMACommand> first = table.Lookup(L"jmp");
  first->TakeOperand(L"L");
  std::wstring text;
  ASSERT_TRUE(first->Encode(text));
  EXPECT_EQ(first->value, 7u);
  std::unique_ptr<VMACommand> copy = first->Clone();
  EXPECT_NE(copy.get(), first.get());
  EXPECT_EQ(copy->name, L"jmp");
  EXPECT_TRUE(copy->operand.empty());
  EXPECT_EQ(copy->value, 0u);
  EXPECT_TRUE(copy->code.empty());
  std::unique_ptr<VMACommand> second = table.Lookup(L"jmp");
  EXPECT_TRUE(second->operand.empty());
  EXPECT_TRUE(second->code.empty());
}

TEST(CompareUtf16, OrdersByCodeUnits) {
  EXPECT_LT(CompareUtf16(L"pop", L"push"), 0);
  EXPECT_LT(CompareUtf16(L"push", L"pushf"), 0);
  EXPECT_LT(CompareUtf16(L"pushf", L"pushr"), 0);
  EXPECT_EQ(CompareUtf16(L"jz", L"jz"), 0);
  EXPECT_LT(CompareUtf16(L"PUSH", L"push"), 0);
  // A character above U+FFFF is a surrogate pair, which sorts below U+E000 to U+FFFF.
  EXPECT_LT(CompareUtf16(L"\U0001F600", L"\uFFFD"), 0);
}

}  // namespace
}  // namespace quillon
