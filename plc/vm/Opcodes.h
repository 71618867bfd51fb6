#pragma once
// The instruction set of the controller's virtual machine: one row per opcode, and the one place
// where an opcode's byte is written. The VM decodes with it (DecodeInstruction) and the VMA
// assembler encodes with it (VMACommand.cpp looks up its opcodes here by mnemonic and operand).
// Adding an opcode touches this table, the VM's case for what it does and the assembler's class
// for its mnemonic.
//
// An instruction is 1, 2 or 3 bytes:
//   1 byte   the opcode alone;
//   2 bytes  the opcode, then the low 8 bits of the operand's number. Where an area has more than
//            256 members, the opcode byte folds the number's high bits into its own low bits:
//            markers m0-m1023 need 10 bits, so "push m" owns the bytes 0x90 to 0x93 and m513 is
//            0x92 0x01; byte registers b0-b511 need 9 bits and own two bytes each. HighBits()
//            gives their number, which follows from the area's size; the table keeps the first
//            byte of such a row, and the bytes it folds into must stay free for it;
//   3 bytes  the opcode, then a 16-bit number or code address, high byte first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace quillon {

// What an instruction does (the VM has one case for each).
enum class Op : std::uint8_t {
  kInvalid,
  kNop,
  kAnd,
  kOr,
  kXor,
  kNot,
  kDel,
  kDup,
  kShl,
  kShr,
  kRet,
  kPush,
  kPushRise,
  kPushFall,
  kPop,
  kSet,
  kRst,
  kClr,
  kTmr,
  kCnt,
  kJmp,
  kJz,
  kJnz,
  kCall,
  kDjnz,
};

// What the operand of an instruction names in the VM.
enum class OperandKind : std::uint8_t {
  kNone,     // no operand
  kNumber,   // a 16-bit number
  kX,        // input bit x0-x255
  kY,        // output bit y0-y255
  kM,        // marker bit m0-m1023
  kTx,       // timer input bit tx0-tx255
  kTy,       // timer output bit ty0-ty255
  kT,        // timer or counter t0-t255: its value and both its bits
  kB,        // byte register b0-b511
  kW,        // word register w0-w255
  kAddress,  // a code address
};

// How the assembler's source writes the operand of a row.
enum class OperandSyntax : std::uint8_t {
  kNone,       // nothing follows the mnemonic
  kOwnPrefix,  // the prefix of the operand's area (x, y, m, tx, ty, b, w) and its number; a
               // plain number for kNumber
  kAnyTimer,   // t, tx or ty and the timer's number: all three name the timer
  kAnyNumber,  // any prefix, or none: only the number counts
  kLabel,      // a label, which stands for its code address
};

struct OpcodeRow {
  std::uint8_t byte;
  Op op;
  std::string_view mnemonic;
  OperandKind operand;
  OperandSyntax syntax;
  std::uint8_t length;
};

// clang-format off
inline constexpr OpcodeRow kOpcodeTable[] = {
  // byte  op              mnemonic  operand                 syntax                        length
  {0x00, Op::kNop,      "nop",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // does nothing
  {0x02, Op::kAnd,      "and",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops b, a; pushes a & b
  {0x04, Op::kOr,       "or",    OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops b, a; pushes a | b
  {0x06, Op::kXor,      "xor",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops b, a; pushes a ^ b
  {0x08, Op::kNot,      "not",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops a; pushes 1 if a is 0, else 0
  {0x09, Op::kDel,      "del",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops a value and drops it
  {0x0A, Op::kDup,      "dup",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops a; pushes it twice
  {0x30, Op::kShl,      "shl",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops a; pushes a << 1
  {0x40, Op::kShr,      "shr",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // pops a; pushes a >> 1
  {0x77, Op::kRet,      "ret",   OperandKind::kNone,    OperandSyntax::kNone,      1},  // returns from a call; at call depth 0 ends the scan
  {0x80, Op::kPush,     "push",  OperandKind::kX,       OperandSyntax::kOwnPrefix, 2},  // pushes input bit x
  {0x81, Op::kPushRise, "pushr", OperandKind::kX,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if x rose since the last scan
  {0x82, Op::kPushFall, "pushf", OperandKind::kX,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if x fell since the last scan
  {0x83, Op::kPush,     "push",  OperandKind::kW,       OperandSyntax::kOwnPrefix, 2},  // pushes word register w
  {0x84, Op::kPush,     "push",  OperandKind::kB,       OperandSyntax::kOwnPrefix, 2},  // pushes byte register b (0x84-0x85)
  {0x88, Op::kPush,     "push",  OperandKind::kTy,      OperandSyntax::kOwnPrefix, 2},  // pushes timer output bit ty
  {0x89, Op::kPushRise, "pushr", OperandKind::kTy,      OperandSyntax::kOwnPrefix, 2},  // pushes 1 if ty rose
  {0x8A, Op::kPushFall, "pushf", OperandKind::kTy,      OperandSyntax::kOwnPrefix, 2},  // pushes 1 if ty fell
  {0x8C, Op::kPush,     "push",  OperandKind::kNumber,  OperandSyntax::kOwnPrefix, 3},  // pushes the number
  {0x8D, Op::kPush,     "push",  OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pushes output bit y
  {0x8E, Op::kPushRise, "pushr", OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if y rose
  {0x8F, Op::kPushFall, "pushf", OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if y fell
  {0x90, Op::kPush,     "push",  OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pushes marker bit m (0x90-0x93)
  {0x94, Op::kPushRise, "pushr", OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if m rose (0x94-0x97)
  {0x98, Op::kPushFall, "pushf", OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pushes 1 if m fell (0x98-0x9B)
  {0xC0, Op::kPop,      "pop",   OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pops a; m = a != 0 (0xC0-0xC3)
  {0xC8, Op::kSet,      "set",   OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pops a; sets m if a != 0 (0xC8-0xCB)
  {0xCC, Op::kRst,      "rst",   OperandKind::kM,       OperandSyntax::kOwnPrefix, 2},  // pops a; clears m if a != 0 (0xCC-0xCF)
  {0xD0, Op::kPop,      "pop",   OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pops a; y = a != 0
  {0xD3, Op::kPop,      "pop",   OperandKind::kW,       OperandSyntax::kOwnPrefix, 2},  // pops a into word register w
  {0xD4, Op::kPop,      "pop",   OperandKind::kB,       OperandSyntax::kOwnPrefix, 2},  // pops a; b = its low 8 bits (0xD4-0xD5)
  {0xD6, Op::kRst,      "rst",   OperandKind::kT,       OperandSyntax::kAnyTimer,  2},  // pops a; if a != 0 clears timer t's value, tx and ty
  {0xD8, Op::kPop,      "pop",   OperandKind::kTx,      OperandSyntax::kOwnPrefix, 2},  // pops a; tx = a != 0
  {0xD9, Op::kTmr,      "tmr",   OperandKind::kT,       OperandSyntax::kAnyNumber, 2},  // pops the preset; counts scans while tx is on, ty once reached
  {0xDA, Op::kCnt,      "cnt",   OperandKind::kT,       OperandSyntax::kAnyNumber, 2},  // pops the preset; counts rises of tx, ty once reached
  {0xDE, Op::kSet,      "set",   OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pops a; sets y if a != 0
  {0xDF, Op::kRst,      "rst",   OperandKind::kY,       OperandSyntax::kOwnPrefix, 2},  // pops a; clears y if a != 0
  {0xE3, Op::kClr,      "clr",   OperandKind::kW,       OperandSyntax::kOwnPrefix, 2},  // pops a; clears w if a != 0
  {0xE4, Op::kClr,      "clr",   OperandKind::kB,       OperandSyntax::kOwnPrefix, 2},  // pops a; clears b if a != 0 (0xE4-0xE5)
  {0xF0, Op::kJmp,      "jmp",   OperandKind::kAddress, OperandSyntax::kLabel,     3},  // jumps to the address
  {0xF1, Op::kJz,       "jz",    OperandKind::kAddress, OperandSyntax::kLabel,     3},  // pops a; jumps if a is 0
  {0xF2, Op::kJnz,      "jnz",   OperandKind::kAddress, OperandSyntax::kLabel,     3},  // pops a; jumps if a != 0
  {0xF3, Op::kCall,     "call",  OperandKind::kAddress, OperandSyntax::kLabel,     3},  // calls the address (16 calls deep at most)
  {0xFD, Op::kDjnz,     "djnz",  OperandKind::kAddress, OperandSyntax::kLabel,     3},  // decrements the top; jumps unless it became 0, else pops it
};
// clang-format on

// How many members the area of an operand has (numbers and addresses: 65536).
constexpr std::size_t OperandRange(OperandKind operand) {
  switch (operand) {
    case OperandKind::kNone:
      return 0;
    case OperandKind::kM:
      return 1024;
    case OperandKind::kB:
      return 512;
    case OperandKind::kNumber:
    case OperandKind::kAddress:
      return 65536;
    default:
      return 256;
  }
}

// The bits of a two-byte instruction's number that its opcode byte carries: those above the 8 of
// the second byte (2 for markers, 1 for byte registers, else 0).
constexpr unsigned HighBits(const OpcodeRow& row) {
  if (row.length != 2) return 0;
  unsigned bits = 0;
  while ((std::size_t{256} << bits) < OperandRange(row.operand)) ++bits;
  return bits;
}

namespace detail {

constexpr std::array<const OpcodeRow*, 256> BuildDecodeTable() {
  std::array<const OpcodeRow*, 256> table{};
  for (const OpcodeRow& row : kOpcodeTable) {
    for (unsigned low = 0; low < (1u << HighBits(row)); ++low) {
      if (table[row.byte + low] != nullptr) throw std::logic_error("two rows claim one opcode byte");
      table[row.byte + low] = &row;
    }
  }
  return table;
}

}  // namespace detail

// The row of every byte that can begin an instruction; null for a byte that is no opcode.
inline constexpr std::array<const OpcodeRow*, 256> kDecodeTable = detail::BuildDecodeTable();

// The byte of the row with this mnemonic and operand; stops the build when there is none.
constexpr std::uint8_t OpcodeByte(std::string_view mnemonic, OperandKind operand = OperandKind::kNone) {
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.mnemonic == mnemonic && row.operand == operand) return row.byte;
  }
  throw std::logic_error("no such opcode");
}

// What the assembler reads from the table besides the rows.

// The longest instruction, in bytes.
inline constexpr std::size_t kMaxInstructionLength = [] {
  std::size_t longest = 0;
  for (const OpcodeRow& row : kOpcodeTable) longest = row.length > longest ? row.length : longest;
  return longest;
}();

// How many values Op has: every one but kInvalid has rows.
inline constexpr std::size_t kOpCount = [] {
  std::size_t count = 0;
  for (const OpcodeRow& row : kOpcodeTable) {
    count = static_cast<std::size_t>(row.op) >= count ? static_cast<std::size_t>(row.op) + 1 : count;
  }
  return count;
}();

// How many values OperandKind has (kAddress is the last).
inline constexpr std::size_t kOperandKindCount = static_cast<std::size_t>(OperandKind::kAddress) + 1;

// The mnemonic of what an instruction does: every row of `op` has the same one. Empty for kInvalid.
constexpr std::string_view MnemonicOf(Op op) {
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.op == op) return row.mnemonic;
  }
  return {};
}

// The prefix by which the assembler's source names the area of an operand ("tx" for timer input
// bits); empty where the operand names no area (a number, an address, none).
constexpr std::string_view OperandPrefix(OperandKind operand) {
  switch (operand) {
    case OperandKind::kX: return "x";
    case OperandKind::kY: return "y";
    case OperandKind::kM: return "m";
    case OperandKind::kTx: return "tx";
    case OperandKind::kTy: return "ty";
    case OperandKind::kT: return "t";
    case OperandKind::kB: return "b";
    case OperandKind::kW: return "w";
    default: return {};
  }
}

// An instruction as the VM reads it.
struct DecodedInstruction {
  const OpcodeRow* row = nullptr;  // null: no opcode, or the instruction is cut off by the code's end
  std::size_t operand = 0;         // the number the operand carries (0 without operand)
};

// Decodes the instruction at `pc` of `code` (pc < code.size()).
constexpr DecodedInstruction DecodeInstruction(std::span<const std::uint8_t> code, std::size_t pc) {
  const OpcodeRow* row = kDecodeTable[code[pc]];
  if (row == nullptr || row->length > code.size() - pc) return {};
  std::size_t n = 0;
  if (row->length == 2) {
    n = (static_cast<std::size_t>(code[pc] & ((1u << HighBits(*row)) - 1u)) << 8) | code[pc + 1];
  } else if (row->length == 3) {
    n = (static_cast<std::size_t>(code[pc + 1]) << 8) | code[pc + 2];
  }
  return {row, n};
}

}  // namespace quillon
