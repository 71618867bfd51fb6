#pragma once
// The mnemonics of the opcode table, found by their packed names (PackedName.h) in one look: the
// assembler looks up the first token of every instruction of a source, and a search that may go
// from slot to slot was a good part of what its first pass spent on a token. A table made when
// compiling, with a multiplier chosen so that no two mnemonics share a slot.
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "Opcodes.h"
#include "PackedName.h"

namespace quillon {

// What the assembler's first pass wants of a mnemonic.
struct VMAMnemonic {
  std::uint64_t packed = 0;  // its PackedName; 0 in a slot that holds none
  // The place of its prototype in the command table, which holds one per Op in ascending order
  // of their mnemonics' bytes; -1 in a slot that holds none.
  std::int32_t place = -1;
  bool takesOperand = false;
};

namespace vma_mnemonics {

inline constexpr int kSlotBits = 7;

struct Table {
  std::uint64_t multiplier = 0;
  std::array<VMAMnemonic, std::size_t{1} << kSlotBits> slots{};
};

constexpr std::size_t SlotOf(std::uint64_t packed, std::uint64_t multiplier) {
  return static_cast<std::size_t>((packed * multiplier) >> (64 - kSlotBits));
}

constexpr VMAMnemonic MnemonicOfOp(Op op) {
  const std::string_view name = MnemonicOf(op);
  VMAMnemonic mnemonic{PackedName(name), 0, false};
  // Op has one mnemonic and one prototype each, every Op but kInvalid.
  for (std::size_t other = 1; other < kOpCount; ++other) {
    if (MnemonicOf(static_cast<Op>(other)) < name) ++mnemonic.place;
  }
  for (const OpcodeRow& row : kOpcodeTable) {
    if (row.op == op) mnemonic.takesOperand = row.syntax != OperandSyntax::kNone;
  }
  if (mnemonic.packed == 0) throw std::logic_error("a mnemonic too long to pack");
  return mnemonic;
}

// The first odd multiplier from the golden ratio's on that gives every mnemonic a slot of its own.
constexpr Table Build() {
  for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ull, tries = 0; tries < 4096; multiplier += 2, ++tries) {
    Table table{multiplier, {}};
    bool shared = false;
    for (std::size_t op = 1; op < kOpCount && !shared; ++op) {
      const VMAMnemonic mnemonic = MnemonicOfOp(static_cast<Op>(op));
      VMAMnemonic& slot = table.slots[SlotOf(mnemonic.packed, multiplier)];
      shared = slot.place >= 0;
      slot = mnemonic;
    }
    if (!shared) return table;
  }
  throw std::logic_error("no multiplier gives every mnemonic a slot of its own");
}

inline constexpr Table kTable = Build();

}  // namespace vma_mnemonics

// The mnemonic whose packed name is `packed`, or null: for a token that is no mnemonic, and for
// 0 (a token too long to pack).
inline const VMAMnemonic* FindVMAMnemonic(std::uint64_t packed) {
  using namespace vma_mnemonics;
  const VMAMnemonic& slot = kTable.slots[SlotOf(packed, kTable.multiplier)];
  return slot.packed == packed && slot.place >= 0 ? &slot : nullptr;
}

}  // namespace quillon
