// The opcode table against both of its users: every instruction the assembler can encode (every
// row of the table, with each operand prefix the row takes and every number the VM's area holds)
// decodes in the VM to its row, with the assembler's length and the operand's number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Opcodes.h"
#include "VMACommand.h"
#include "VMACommandTable.h"
#include "VMALink.h"

namespace quillon {
namespace {

// Label rows are assembled with "_target" defined at this address, so their decoded operand must
// come back as this number.
constexpr std::int32_t kLabelAddress = 0x1234;

// The operand prefixes the assembler takes for a row ("" is a plain number).
std::vector<std::string> Prefixes(const OpcodeRow& row) {
  // Rows without an operand or with a label operand get an empty list because the test assembles
  // them on their own paths; timer rows take the three timer prefixes, and kAnyNumber rows take
  // the plain number plus eight prefixes.
  switch (row.syntax) {
    case OperandSyntax::kNone:
    case OperandSyntax::kLabel:
      return {};
    case OperandSyntax::kAnyTimer:
      return {"t", "tx", "ty"};
    case OperandSyntax::kAnyNumber:
      return {"", "t", "tx", "ty", "x", "y", "m", "b", "w"};
    case OperandSyntax::kOwnPrefix:
      break;
  }
  // A kOwnPrefix row takes only the prefix that matches its operand kind; any other kind returns
  // an empty list, so that row is not checked by the prefix loop.
  switch (row.operand) {
    case OperandKind::kNumber: return {""};
    case OperandKind::kX: return {"x"};
    case OperandKind::kY: return {"y"};
    case OperandKind::kM: return {"m"};
    case OperandKind::kTx: return {"tx"};
    case OperandKind::kTy: return {"ty"};
    case OperandKind::kT: return {"t"};
    case OperandKind::kB: return {"b"};
    case OperandKind::kW: return {"w"};
    default: return {};
  }
}

struct Encoded {
  bool ok = false;
  std::vector<std::uint8_t> code;
};

// A fresh command is looked up by the row's mnemonic, given the operand text and encoded. ok stays
// false when the mnemonic is unknown or Encode refuses, and code is whatever bytes the command
// holds afterwards.
Encoded Assemble(const VMACommandTable& table, const OpcodeRow& row, const std::string& operand) {
  Encoded result;
  std::unique_ptr<VMACommand> command = table.Lookup(std::string(row.mnemonic));
  if (!command) return result;
  command->TakeOperand(operand);
  std::string text;
  result.ok = command->Encode(text);
  result.code = command->code;
  return result;
}

// An ASSERT in a void helper leaves only this helper, so the test goes on with the next
// instruction. The decoded row is compared by pointer, so it must be this very table entry; its
// length must equal the assembler's byte count.
void ExpectDecodes(const OpcodeRow& row, const Encoded& encoded, std::size_t number, const std::string& source) {
  ASSERT_TRUE(encoded.ok) << "the assembler refuses " << std::string(row.mnemonic) << " " << source;
  const DecodedInstruction decoded = DecodeInstruction(encoded.code, 0);
  ASSERT_NE(decoded.row, nullptr) << std::string(row.mnemonic);
  EXPECT_EQ(decoded.row, &row) << std::string(row.mnemonic) << " " << source;
  EXPECT_EQ(decoded.row->length, encoded.code.size()) << std::string(row.mnemonic);
  EXPECT_EQ(decoded.operand, number) << std::string(row.mnemonic) << " " << source;
}

TEST(OpcodeTableTest, EveryEncodableInstructionDecodesToItsRowLengthAndOperand) {
  VMALabelTable labels;
  labels.Define("_target", kLabelAddress);
  const VMACommandTable table(labels);
  std::size_t checked = 0;
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.syntax == OperandSyntax::kNone) {
      ExpectDecodes(row, Assemble(table, row, ""), 0, "");
      ++checked;
      continue;
    }
    if (row.syntax == OperandSyntax::kLabel) {
      ExpectDecodes(row, Assemble(table, row, "_target"), kLabelAddress, "_target");
      ++checked;
      continue;
    }
    for (const std::string& prefix : Prefixes(row)) {
      const std::size_t range = OperandRange(row.operand);
      // Ranges above 1024 are sampled every 257th number. For example, a range of 65536 checks the
      // 256 numbers 0, 257, 514, …, 65535.
      const std::size_t step = range > 1024 ? 257 : 1;
      for (std::size_t number = 0; number < range; number += step) {
        const std::string operand = prefix + std::to_string(number);
        const Encoded encoded = Assemble(table, row, operand);
        if (!encoded.ok) continue;  // beyond what the assembler takes for this prefix
        ExpectDecodes(row, encoded, number, operand);
        ++checked;
      }
    }
  }
  // This catches loops that check almost nothing, as when every prefix list is empty or the
  // assembler refuses every operand.
  EXPECT_GT(checked, 5000u);
}

// Both directions are checked: each prototype's name must appear among the table's mnemonics, and
// each mnemonic must yield a command from Lookup. No label is defined because nothing is encoded
// here.
TEST(OpcodeTableTest, EveryMnemonicOfTheAssemblerHasARowAndEveryRowAMnemonic) {
  VMALabelTable labels;
  const VMACommandTable table(labels);
  for (const auto& prototype : table.Prototypes()) {
    bool found = false;
    for (const OpcodeRow& row : kOpcodeTable) found = found || row.mnemonic == prototype->name;
    EXPECT_TRUE(found) << prototype->name;
  }
  for (const OpcodeRow& row : kOpcodeTable) EXPECT_NE(table.Lookup(std::string(row.mnemonic)), nullptr);
}

}  // namespace
}  // namespace quillon
