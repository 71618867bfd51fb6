#pragma once
// The code as the scan runs it: decoded once, when it is loaded, into a step per address with
// the facts of the straight-line block that starts there. The scan checks stack bounds and the
// instruction limit once per block with them, not per instruction (docs/vm.md, "How a scan runs").
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillon::vm {

// What a decoded step does. The opcode table's operation and operand kind become one value, so
// that the scan's one switch has no second look at the operand.
enum class Exec : std::uint8_t {
  kEnd,    // the end of the code memory: the scan ends
  kBad,    // no opcode, or an instruction cut off by the end of the code memory
  kTrap,   // a fault armed where the running block is known to reach it; the operand is its flag
  kLogic,  // a logic run (LogicRuns.h); the operand is its number
  kNop,
  kAnd,
  kOr,
  kXor,
  kNot,
  kDel,
  kDup,
  kShl,
  kShr,
  kReturn,
  kPushBit,
  kPushRise,
  kPushFall,
  kPushByte,
  kPushWord,
  kPushNumber,
  kPopBit,
  kPopByte,
  kPopWord,
  kSetBit,
  kRstBit,
  kRstTimer,
  kClrByte,
  kClrWord,
  kTmr,
  kCnt,
  kJmp,
  kJz,
  kJnz,
  kCall,
  kDjnz,
};

// One instruction as decoded, at the address it starts at, with what the straight-line block
// from that address on needs.
struct Step {
  Exec exec = Exec::kEnd;
  std::int8_t need = 0;         // lowest stack depth the block reaches, relative to its start
  std::int8_t peak = 0;         // highest one
  std::uint8_t length = 1;      // bytes of the instruction
  std::uint16_t operand = 0;    // the bit's cell (VmCells.h), a register or timer, a number, an address
  std::uint32_t positions = 0;  // instructions of the block that may count against the limit
  std::uint32_t chain = 0;      // instructions from here on as they follow each other
};

// How a step uses the value stack: the lowest depth it needs to reach (relative, pops before
// pushes), the highest it reaches, and the depth after it.
struct StackUse {
  int need;
  int peak;
  int net;
};

constexpr StackUse UseOf(Exec exec) {
  using enum Exec;
  switch (exec) {
    case kAnd:
    case kOr:
    case kXor:
      return {-2, 0, -1};
    case kNot:
    case kShl:
    case kShr:
      return {-1, 0, 0};
    case kDup:
      return {-1, 1, 1};
    case kPushBit:
    case kPushRise:
    case kPushFall:
    case kPushByte:
    case kPushWord:
    case kPushNumber:
      return {0, 1, 1};
    case kDel:
    case kPopBit:
    case kPopByte:
    case kPopWord:
    case kSetBit:
    case kRstBit:
    case kRstTimer:
    case kClrByte:
    case kClrWord:
    case kTmr:
    case kCnt:
    case kJz:
    case kJnz:
      return {-1, 0, -1};
    case kDjnz:  // pops only when the counter runs out; the next block starts from the real depth
      return {-1, 0, 0};
    default:
      return {0, 0, 0};
  }
}

// Whether a step ends a straight-line block: control may go elsewhere after it, or nowhere.
constexpr bool EndsBlock(Exec exec) {
  using enum Exec;
  switch (exec) {
    case kEnd:
    case kBad:
    case kReturn:
    case kJmp:
    case kJz:
    case kJnz:
    case kCall:
    case kDjnz:
      return true;
    default:
      return false;
  }
}

// A step for every address of `code`, also those inside other instructions, since a jump may go
// anywhere, and a last one (kEnd) for the end of the code.
std::vector<Step> DecodeSteps(std::span<const std::uint8_t> code);

}  // namespace quillon::vm
