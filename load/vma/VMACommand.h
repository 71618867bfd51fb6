#pragma once
// The VMA instruction set: the base class of all instructions and one class per mnemonic, made
// from the rows of the opcode table (Opcodes.h). An instruction takes the token that follows its
// mnemonic as its operand (which fixes its length), and later encodes itself into its bytes and
// their text form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CodeText.h"
#include "Numbers.h"
#include "Opcodes.h"
#include "VMALink.h"

namespace quillon {

// The area an operand's prefix names ("m", "ty", "mx"; empty for a plain number), by the prefixes
// of the opcode table: its first character decides, and after t also its second. kNumber for no
// prefix, kNone for a prefix that names no area.
OperandKind OperandKindOf(std::string_view prefix);

// The highest number an operand may carry, by its first character alone: the last member of the
// area that character names as a prefix (OperandRange); that of a plain number for anything
// else, a label that begins with no such letter too.
std::uint32_t OperandLimit(std::string_view operand);

// The number part of a register operand is read by ReadOperandNumber (Numbers.h).

// The opcode of an instruction for each kind of operand, indexed by OperandKind; -1 where the
// instruction takes no operand of that kind.
using VMAClassOpcodes = std::array<int, kOperandKindCount>;

class VMACommand {
 public:
  VMACommand(std::string mnemonic, const VMALabelTable& labelTable);
  virtual ~VMACommand() = default;
  VMACommand(const VMACommand&) = delete;
  VMACommand& operator=(const VMACommand&) = delete;

  // Sets the bytes in `code` and replaces `text` by their text form (CodeText.h). Returns
  // false, leaving `text` as it was, when the operand does not suit the instruction or the
  // instruction never got its operand. The base class produces nothing and succeeds.
  bool Encode(std::string& text) { return EncodeInto(&text); }
  // The same without the text, for an assembler that writes the bytes its own way.
  bool Encode() { return EncodeInto(nullptr); }
  // A new instruction of the same class with the same name and label table, in fresh state.
  virtual std::unique_ptr<VMACommand> Clone() const;
  // Takes the token that follows the mnemonic: sets the length, binds the operand if the
  // instruction has one and returns the number of tokens taken (0 or 1). Never fails.
  virtual int TakeOperand(std::string_view token);
  // Whether the instruction takes the token after its mnemonic as its operand.
  virtual bool TakesOperand() const;

  const std::string& Name() const { return name; }

  // The instruction's length in bytes; 0 until it has taken its operand.
  std::size_t Length() const { return code.size(); }

  // Back to the fresh state of a clone (no operand, no bytes, no place), so that one object can
  // take and encode one instruction after another.
  void Clear();

  const VMALabelTable& labels;     // the assembler's label table, not owned
  std::vector<std::uint8_t> code;  // the bytes; its size is the length
  std::string name;               // the mnemonic, lower case
  std::string operand;            // register prefix, or the label token; empty for a number
  std::uint32_t value = 0;         // register number or plain number, or the label's address
  VMACommand* next = nullptr;      // the following instruction of the assembler's list
  std::int32_t address = 0;        // byte offset from the start of the code

 protected:
  // The three ways to take an operand, each with the instruction's length.
  int TakeNoOperand(std::size_t length);  // nothing taken
  // A register or a plain number: the prefix and the number; the length is that of the kind of
  // operand the token begins with (`lengths`, by OperandKind; kNone for an empty token).
  int TakeRegisterOperand(std::string_view token, const std::array<std::uint8_t, kOperandKindCount>& lengths);
  int TakeLabelOperand(std::string_view token, std::size_t length);  // the token is the label

  // What Encode does, by class; `text` is null when no text is wanted.
  virtual bool EncodeInto(std::string* text);

  // Encodes with a fixed opcode, with the opcode of the operand's register class, or as a
  // jump to the label named by the operand.
  bool EncodeWith(std::uint8_t opcode, std::string* text);
  bool EncodeByClass(const VMAClassOpcodes& opcodes, std::string* text);
  bool EncodeJump(std::uint8_t opcode, std::string* text);

 private:
  void SplitRegisterOperand(std::string_view token);
  void SetLength(std::size_t length);  // `length` zero bytes of code
  void SetOperand(std::string_view text);

  OperandKind kind_ = OperandKind::kNumber;  // what `operand` names (OperandKindOf)
};

namespace vma_rows {

// What the opcode table says of the rows of one instruction (Op), worked out when compiling.

// The first row of `op`.
constexpr const OpcodeRow& FirstRow(Op op) {
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.op == op) return row;
  }
  throw std::logic_error("an instruction without a row");
}

// Whether a row takes an operand of kind `kind`.
constexpr bool Accepts(const OpcodeRow& row, OperandKind kind) {
  switch (row.syntax) {
    case OperandSyntax::kAnyNumber:
    case OperandSyntax::kNone:
    case OperandSyntax::kLabel:
      return true;
    case OperandSyntax::kAnyTimer:
      return kind == OperandKind::kT || kind == OperandKind::kTy || kind == OperandKind::kTx;
    case OperandSyntax::kOwnPrefix:
      break;
  }
  return row.operand == kind;
}

// The opcode of `op` for each kind of operand: the first row that takes it.
constexpr VMAClassOpcodes ClassOpcodes(Op op) {
  VMAClassOpcodes opcodes{};
  for (std::size_t kind = 0; kind < kOperandKindCount; ++kind) {
    opcodes[kind] = -1;
    for (const OpcodeRow& row : kOpcodeTable) {
      if (row.op == op && Accepts(row, static_cast<OperandKind>(kind))) {
        opcodes[kind] = row.byte;
        break;
      }
    }
  }
  return opcodes;
}

// The length of `op` for each kind of operand: that of the row that takes it, else that of its
// first row (the operand then fails to encode).
constexpr std::array<std::uint8_t, kOperandKindCount> Lengths(Op op) {
  std::array<std::uint8_t, kOperandKindCount> lengths{};
  for (std::size_t kind = 0; kind < kOperandKindCount; ++kind) {
    lengths[kind] = FirstRow(op).length;
    for (const OpcodeRow& row : kOpcodeTable) {
      if (row.op == op && Accepts(row, static_cast<OperandKind>(kind))) {
        lengths[kind] = row.length;
        break;
      }
    }
  }
  return lengths;
}

}  // namespace vma_rows

// The instruction of the opcode table's rows of `kOp`: how it takes its operand, how long it is
// and what it encodes into all follow from them.
template <Op kOp>
class VMAOpCommand final : public VMACommand {
 public:
  using VMACommand::VMACommand;

  std::unique_ptr<VMACommand> Clone() const override { return std::make_unique<VMAOpCommand>(name, labels); }
  int TakeOperand(std::string_view token) override {
    switch (kSyntax) {
      case OperandSyntax::kNone: return TakeNoOperand(vma_rows::FirstRow(kOp).length);
      case OperandSyntax::kLabel: return TakeLabelOperand(token, vma_rows::FirstRow(kOp).length);
      default: return TakeRegisterOperand(token, kLengths);
    }
  }
  bool TakesOperand() const override { return kSyntax != OperandSyntax::kNone; }

 protected:
  bool EncodeInto(std::string* text) override {
    if (kSyntax == OperandSyntax::kLabel) return EncodeJump(vma_rows::FirstRow(kOp).byte, text);
    return EncodeByClass(kOpcodes, text);
  }

 private:
  // The rows of one instruction write their operands alike: none, a label, or a register or
  // number (by its own prefix, or any timer's, or any at all).
  static constexpr OperandSyntax kSyntax = vma_rows::FirstRow(kOp).syntax;
  static constexpr VMAClassOpcodes kOpcodes = vma_rows::ClassOpcodes(kOp);
  static constexpr std::array<std::uint8_t, kOperandKindCount> kLengths = vma_rows::Lengths(kOp);
};

// The instructions by their mnemonics.
using VMACommandNOP = VMAOpCommand<Op::kNop>;
using VMACommandAND = VMAOpCommand<Op::kAnd>;
using VMACommandOR = VMAOpCommand<Op::kOr>;
using VMACommandXOR = VMAOpCommand<Op::kXor>;
using VMACommandNOT = VMAOpCommand<Op::kNot>;
using VMACommandDEL = VMAOpCommand<Op::kDel>;
using VMACommandDUP = VMAOpCommand<Op::kDup>;
using VMACommandSHL = VMAOpCommand<Op::kShl>;
using VMACommandSHR = VMAOpCommand<Op::kShr>;
using VMACommandRET = VMAOpCommand<Op::kRet>;
using VMACommandPUSH = VMAOpCommand<Op::kPush>;
using VMACommandPUSHR = VMAOpCommand<Op::kPushRise>;
using VMACommandPUSHF = VMAOpCommand<Op::kPushFall>;
using VMACommandPOP = VMAOpCommand<Op::kPop>;
using VMACommandSET = VMAOpCommand<Op::kSet>;
using VMACommandRST = VMAOpCommand<Op::kRst>;
using VMACommandCLR = VMAOpCommand<Op::kClr>;
using VMACommandTMR = VMAOpCommand<Op::kTmr>;
using VMACommandCNT = VMAOpCommand<Op::kCnt>;
using VMACommandJMP = VMAOpCommand<Op::kJmp>;
using VMACommandJZ = VMAOpCommand<Op::kJz>;
using VMACommandJNZ = VMAOpCommand<Op::kJnz>;
using VMACommandCALL = VMAOpCommand<Op::kCall>;
using VMACommandDJNZ = VMAOpCommand<Op::kDjnz>;

}  // namespace quillon
