#pragma once
// The machine's one array of cells: a byte per bit (0 or 1), so the VM reads and writes bits
// without masks. It holds the bits, after them their previous-scan values, and after those the
// values of a logic run's stack, so that a logic step finds each of its values at a fixed place
// (LogicRuns.h).
#include <cstddef>
#include <cstdint>

#include "Opcodes.h"

namespace quillon::vm {

// Where each bit area starts; the areas are as large as the opcode table's operands can number.
inline constexpr std::size_t kInputBase = 0;
inline constexpr std::size_t kOutputBase = kInputBase + OperandRange(OperandKind::kX);
inline constexpr std::size_t kMarkerBase = kOutputBase + OperandRange(OperandKind::kY);
inline constexpr std::size_t kTimerInputBase = kMarkerBase + OperandRange(OperandKind::kM);
inline constexpr std::size_t kTimerOutputBase = kTimerInputBase + OperandRange(OperandKind::kTx);
inline constexpr std::size_t kBitTotal = kTimerOutputBase + OperandRange(OperandKind::kTy);

inline constexpr std::size_t kPreviousBase = kBitTotal;
inline constexpr std::size_t kRunStackBase = 2 * kBitTotal;
// As deep as the value stack (VirtualMachine.h checks it): a run that made more values than
// that would overflow the stack where it runs.
inline constexpr std::size_t kRunStackSize = 32;
inline constexpr std::size_t kCellCount = kRunStackBase + kRunStackSize;

// The first cell of the area that a bit operand names; 0 for an operand that names no bit.
constexpr std::size_t BitBase(OperandKind kind) {
  switch (kind) {
    case OperandKind::kX:
      return kInputBase;
    case OperandKind::kY:
      return kOutputBase;
    case OperandKind::kM:
      return kMarkerBase;
    case OperandKind::kTx:
      return kTimerInputBase;
    case OperandKind::kTy:
      return kTimerOutputBase;
    default:
      return 0;
  }
}

constexpr bool IsBit(OperandKind kind) {
  return kind == OperandKind::kX || kind == OperandKind::kY || kind == OperandKind::kM || kind == OperandKind::kTx ||
         kind == OperandKind::kTy;
}

// Timer and counter n with its preset, as both the scan's step for tmr and cnt and a logic run
// that holds them step it: one place for what they do to t, tx and ty.
inline void StepTimer(std::uint8_t* cells, std::uint16_t* timers, std::size_t n, std::uint16_t preset) {
  if (cells[kTimerInputBase + n] != 0) {
    if (timers[n] < preset) ++timers[n];
    cells[kTimerOutputBase + n] = timers[n] >= preset ? 1 : 0;
  } else {
    timers[n] = 0;
    cells[kTimerOutputBase + n] = 0;
  }
}

inline void StepCounter(std::uint8_t* cells, std::uint16_t* timers, std::size_t n, std::uint16_t preset) {
  const std::size_t input = kTimerInputBase + n;
  if (cells[input] != 0 && cells[kPreviousBase + input] == 0 && timers[n] < preset) ++timers[n];
  cells[kTimerOutputBase + n] = timers[n] >= preset ? 1 : 0;
}

}  // namespace quillon::vm
