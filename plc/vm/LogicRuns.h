#pragma once
// Logic runs. Rung code is mostly contacts, their and/or/not, and coils: instructions on values
// that are 0 or 1. A run of them, taking only values it made itself, becomes a list of entries
// (target, u, v, truth table), target := bit (2u + v) of the table, and one step of the scan
// evaluates them all, without a dispatch per instruction.
//
// What a run may hold is the table of patterns below: a row is a few instructions in a row that
// become one entry. The finder tries the rows in their order at each instruction, so a row comes
// before the rows that begin like it: a pushed bit folds into the and/or/not after it (push x,
// and: top := top AND x) rather than taking a value of the run's stack.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "VmCells.h"
#include "VmDecoding.h"

namespace quillon::vm {

// Truth tables: the result for (u, v) = (0,0), (0,1), (1,0), (1,1) in bits 0 to 3.
inline constexpr std::uint8_t kCopy = 0b1100;      // u
inline constexpr std::uint8_t kNotU = 0b0011;      // NOT u
inline constexpr std::uint8_t kAndUV = 0b1000;     // u AND v
inline constexpr std::uint8_t kOrUV = 0b1110;      // u OR v
inline constexpr std::uint8_t kXorUV = 0b0110;     // u XOR v
inline constexpr std::uint8_t kUAndNotV = 0b0100;  // u AND NOT v
inline constexpr std::uint8_t kVAndNotU = 0b0010;  // v AND NOT u
inline constexpr std::uint8_t kUOrNotV = 0b1101;   // u OR NOT v

// Where a pattern's entry takes its values from and puts its result, as the run's stack stands
// when the pattern begins.
enum class Place : std::uint8_t {
  kNone,      // the pattern makes no entry
  kTop,       // the run's top value
  kBelow,     // the value under it
  kPushed,    // a new value on top
  kBit,       // the bit that the pattern's instruction names
  kPrevious,  // that bit's previous-scan value
};

struct LogicPattern {
  std::array<Exec, 3> opcodes;  // the instructions in a row; a shorter pattern ends with kEnd
  Place target;
  Place u;
  Place v;
  std::uint8_t table;
  std::int8_t depth;  // how the run's stack depth changes (as the instructions change the stack's)
};

// clang-format off
inline constexpr auto kLogicPatterns = [] {
  using enum Exec;
  using enum Place;
  return std::to_array<LogicPattern>({
    // opcodes                  target   u       v          table      depth      (b the bit, p its previous-scan value)
    {{kNop},                    kNone,   kNone,  kNone,     0,         0},  // nothing; the run goes on
    {{kPushBit, kAnd},          kTop,    kTop,   kBit,      kAndUV,    0},  // top := top AND b: a contact in series
    {{kPushBit, kOr},           kTop,    kTop,   kBit,      kOrUV,     0},  // top := top OR b: a contact in parallel
    {{kPushBit, kXor},          kTop,    kTop,   kBit,      kXorUV,    0},  // top := top XOR b
    {{kPushBit, kNot, kAnd},    kTop,    kTop,   kBit,      kUAndNotV, 0},  // top := top AND NOT b: a break contact in series
    {{kPushBit, kNot, kOr},     kTop,    kTop,   kBit,      kUOrNotV,  0},  // top := top OR NOT b: one in parallel
    {{kPushBit, kNot},          kPushed, kBit,   kBit,      kNotU,     1},  // pushes NOT b: a break contact opens a branch
    {{kPushBit},                kPushed, kBit,   kBit,      kCopy,     1},  // pushes b: a contact opens a branch
    {{kPushRise},               kPushed, kBit,   kPrevious, kUAndNotV, 1},  // pushes b AND NOT p
    {{kPushFall},               kPushed, kBit,   kPrevious, kVAndNotU, 1},  // pushes p AND NOT b
    {{kDup, kPopBit},           kBit,    kTop,   kTop,      kCopy,     0},  // b := top: a coil, the rung goes on
    {{kDup, kSetBit},           kBit,    kBit,   kTop,      kOrUV,     0},  // b := b OR top: a set coil, the rung goes on
    {{kDup, kRstBit},           kBit,    kBit,   kTop,      kUAndNotV, 0},  // b := b AND NOT top: a reset coil, likewise
    {{kDup},                    kPushed, kTop,   kTop,      kCopy,     1},  // pushes top
    {{kAnd},                    kBelow,  kBelow, kTop,      kAndUV,   -1},  // pops top; top := top AND it: branches in series
    {{kOr},                     kBelow,  kBelow, kTop,      kOrUV,    -1},  // pops top; top := top OR it: branches in parallel
    {{kXor},                    kBelow,  kBelow, kTop,      kXorUV,   -1},  // pops top; top := top XOR it
    {{kNot},                    kTop,    kTop,   kTop,      kNotU,     0},  // top := NOT top
    {{kPopBit},                 kBit,    kTop,   kTop,      kCopy,    -1},  // pops top; b := it: the rung's last coil
    {{kSetBit},                 kBit,    kBit,   kTop,      kOrUV,    -1},  // pops top; b := b OR it
    {{kRstBit},                 kBit,    kBit,   kTop,      kUAndNotV,-1},  // pops top; b := b AND NOT it
  });
}();
// clang-format on

// The instructions of a pattern.
constexpr std::size_t LengthOf(const LogicPattern& pattern) {
  std::size_t length = 0;
  while (length < pattern.opcodes.size() && pattern.opcodes[length] != Exec::kEnd) ++length;
  return length;
}

// One instruction of a run as the scan evaluates it: target := bit (2u + v) of the table, each a
// cell (VmCells.h).
struct Logic {
  std::uint16_t target;
  std::uint16_t u;
  std::uint16_t v;
  std::uint8_t table;
};

struct LogicRun {
  std::uint32_t first;  // its Logic entries
  std::uint32_t count;
  std::uint32_t end;    // the address after its last instruction
  std::int32_t values;  // values it leaves on the stack, in the first cells of the run's stack
  Step opening;         // the step of its first instruction, which the run's step replaces
};

struct LogicRuns {
  std::vector<Logic> entries;
  std::vector<LogicRun> runs;
};

// The first pattern that the code follows at `pc` when the run holds `depth` values of its own;
// null where a run cannot go on. `steps` are those of DecodeSteps.
const LogicPattern* MatchLogicPattern(std::span<const Step> steps, std::size_t pc, int depth);

// Follows the code from address 0 as it is laid out and puts a logic run wherever two or more
// instructions in a row make one: its step (kLogic) replaces the step of its first instruction.
// Addresses inside a run keep their own steps, so a jump into the middle of one runs it
// instruction by instruction.
LogicRuns FindLogicRuns(std::span<Step> steps);

// A run's evaluation, the scan's work for a whole rung.
inline void EvaluateRun(const LogicRun& run, const Logic* entries, std::uint8_t* cells) {
  for (const Logic *entry = entries + run.first, *const last = entry + run.count; entry != last; ++entry) {
    const unsigned at = (static_cast<unsigned>(cells[entry->u]) << 1) | cells[entry->v];
    cells[entry->target] = static_cast<std::uint8_t>((entry->table >> at) & 1u);
  }
}

}  // namespace quillon::vm
