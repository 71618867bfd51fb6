/*
 * Turns a code image into one Step per address before any scan, including addresses inside another
 * instruction, so the run loop reads prepared entries. ExecOf picks the handler from a row's op
 * and operand kind. DecodeSteps adds the length, the operand and the stack facts of the
 * straight-line block starting there, which depend on the following address.
 */
#include "VmDecoding.h"

#include <algorithm>

#include "Opcodes.h"
#include "VmCells.h"

namespace quillon::vm {

namespace {

Exec ExecOf(const OpcodeRow& row) {
  const OperandKind kind = row.operand;
  switch (row.op) {
    case Op::kInvalid:
      return Exec::kBad;
    case Op::kNop:
      return Exec::kNop;
    case Op::kAnd:
      return Exec::kAnd;
    case Op::kOr:
      return Exec::kOr;
    case Op::kXor:
      return Exec::kXor;
    case Op::kNot:
      return Exec::kNot;
    case Op::kDel:
      return Exec::kDel;
    case Op::kDup:
      return Exec::kDup;
    case Op::kShl:
      return Exec::kShl;
    case Op::kShr:
      return Exec::kShr;
    case Op::kRet:
      return Exec::kReturn;
    case Op::kPush:
      if (kind == OperandKind::kNumber) return Exec::kPushNumber;
      if (kind == OperandKind::kB) return Exec::kPushByte;
      if (kind == OperandKind::kW) return Exec::kPushWord;
      return IsBit(kind) ? Exec::kPushBit : Exec::kBad;
    case Op::kPushRise:
      return IsBit(kind) ? Exec::kPushRise : Exec::kBad;
    case Op::kPushFall:
      return IsBit(kind) ? Exec::kPushFall : Exec::kBad;
    case Op::kPop:
      if (kind == OperandKind::kB) return Exec::kPopByte;
      if (kind == OperandKind::kW) return Exec::kPopWord;
      return IsBit(kind) ? Exec::kPopBit : Exec::kBad;
    case Op::kSet:
      return IsBit(kind) ? Exec::kSetBit : Exec::kBad;
    case Op::kRst:
      if (kind == OperandKind::kT) return Exec::kRstTimer;
      return IsBit(kind) ? Exec::kRstBit : Exec::kBad;
    case Op::kClr:
      // Every clr row names b or w, so anything but b means a word register.
      return kind == OperandKind::kB ? Exec::kClrByte : Exec::kClrWord;
    case Op::kTmr:
      return Exec::kTmr;
    case Op::kCnt:
      return Exec::kCnt;
    case Op::kJmp:
      return Exec::kJmp;
    case Op::kJz:
      return Exec::kJz;
    case Op::kJnz:
      return Exec::kJnz;
    case Op::kCall:
      return Exec::kCall;
    case Op::kDjnz:
      return Exec::kDjnz;
  }
  return Exec::kBad;
}

// Block depths beyond the stack's bounds fail the check however far beyond; kept in a byte.
constexpr int kDepthClamp = 64;
// E.g. 100 is kept as 64 and -70 as -64, which fits an int8_t.
std::int8_t ClampDepth(int depth) { return static_cast<std::int8_t>(std::clamp(depth, -kDepthClamp, kDepthClamp)); }

}  // namespace

// Built from the end backwards: an address's block facts are its own instruction's combined with
// those of the address after it.
std::vector<Step> DecodeSteps(std::span<const std::uint8_t> code) {
  const std::size_t size = code.size();
  std::vector<Step> steps(size + 1);
  steps[size].exec = Exec::kEnd;
  // Counts down from size - 1 to 0; empty code runs no iteration and leaves only the kEnd step.
  for (std::size_t pc = size; pc-- > 0;) {
    Step& step = steps[pc];
    const DecodedInstruction instruction = DecodeInstruction(code, pc);
    if (instruction.row == nullptr) {
      step.exec = Exec::kBad;
      step.positions = 1;  // the limit is checked before an opcode is looked at
      continue;
    }
    const OpcodeRow& row = *instruction.row;
    const Exec exec = ExecOf(row);
    step.exec = exec;
    step.length = row.length;
    // A bit operand becomes its absolute cell, e.g. m3 becomes kMarkerBase + 3, so running it
    // needs no area lookup.
    step.operand = static_cast<std::uint16_t>(IsBit(row.operand) && exec != Exec::kRstTimer
                                                  ? BitBase(row.operand) + instruction.operand
                                                  : instruction.operand);
    if (exec == Exec::kBad) {
      step.positions = 1;
      continue;
    }
    // A row comes back only when the instruction fits, so pc + length is at most size and always
    // indexes steps.
    const Step& next = steps[pc + row.length];
    step.chain = 1 + next.chain;
    const StackUse use = UseOf(exec);
    if (EndsBlock(exec)) {
      // A block-ending instruction takes none of the next address's facts.
      step.need = ClampDepth(use.need);
      step.peak = ClampDepth(use.peak);
      step.positions = 1;
    } else {
      // An instruction with need 0, peak 1 and net +1 before a step with need -2 and peak 0 gives
      // need min(0, 1 - 2) = -1 and peak max(1, 1 + 0) = 1.
      step.need = ClampDepth(std::min(use.need, use.net + next.need));
      step.peak = ClampDepth(std::max(use.peak, use.net + next.peak));
      step.positions = 1 + next.positions;
    }
  }
  return steps;
}

}  // namespace quillon::vm
