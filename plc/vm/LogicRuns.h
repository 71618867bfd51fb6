#pragma once
// Logic runs. Rung code is mostly contacts, their and/or/not, and coils: instructions on values
// that are 0 or 1. A run of them becomes a list of entries, each a truth table of a few cells
// whose result goes to a cell, and one step of the scan evaluates them all, without a dispatch
// per instruction.
//
// What a run may hold is the table of patterns below: a row is a few instructions in a row that
// become one entry. The finder tries the rows in their order at each instruction, so a row comes
// before the rows that begin like it: a pushed bit folds into the and/or/not after it (push x,
// and: top := top AND x) rather than taking a value of the run's stack.
//
// A timer or counter coil (its preset pushed, then tmr or cnt) is a row too: it makes no entry
// but an action, done between the entries before and after it, so that a rung's outputs after a
// timer stay in its run. A run may also begin on values that code before it left on the stack
// (the branch kept for the outputs after a timer, a rung after a jump): it takes them as its own
// when they are bits, 0 or 1, as the run's entries need; when one is not, the run's instructions
// run one by one instead, as they would without the run.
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

// A step that a pattern does instead of making an entry: the timer or counter of its last
// instruction, with the number its first pushed as the preset.
enum class Action : std::uint8_t {
  kNone,
  kTimer,
  kCounter,
};

struct LogicPattern {
  std::array<Exec, 3> opcodes;  // the instructions in a row; a shorter pattern ends with kEnd
  Place target;
  Place u;
  Place v;
  std::uint8_t table;
  std::int8_t depth;  // how the run's stack depth changes (as the instructions change the stack's)
  Action action = Action::kNone;
};

// clang-format off
inline constexpr auto kLogicPatterns = [] {
  using enum Exec;
  using enum Place;
  return std::to_array<LogicPattern>({
    // opcodes                  target   u       v          table      depth  action   (b the bit, p its previous-scan value)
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
    {{kPushNumber, kTmr},       kNone,   kNone,  kNone,     0,         0, Action::kTimer},    // push n, tmr t: a timer coil
    {{kPushNumber, kCnt},       kNone,   kNone,  kNone,     0,         0, Action::kCounter},  // push n, cnt t: a counter
  });
}();
// clang-format on

// The instructions of a pattern.
constexpr std::size_t LengthOf(const LogicPattern& pattern) {
  std::size_t length = 0;
  while (length < pattern.opcodes.size() && pattern.opcodes[length] != Exec::kEnd) ++length;
  return length;
}

// How many cells an entry reads. A pattern's entry reads two; entries that follow each other
// through a value of the run's stack that nothing reads afterwards become one entry of up to
// this many (a contact and the contacts in series or parallel with it, an edge contact and the
// and or or that takes it, the last coil of a rung and its condition), so that the scan stores
// and reloads fewer values between them.
inline constexpr std::size_t kEntryInputs = 4;

// One entry of a run as the scan evaluates it: target := bit i of the table, where i has the
// value of input k's cell as its bit (kEntryInputs - 1 - k); cells as in VmCells.h. The result
// goes to a second cell as well, the coil that copies it (the target itself where there is none),
// so that a rung's coils need no entry of their own.
struct Logic {
  std::array<std::uint16_t, kEntryInputs> in;
  std::uint16_t target;
  std::uint16_t copy;
  std::uint16_t table;
};

// A timer or counter that a run steps before its entry `at` (the index among all entries), after
// copying cell `from` to cell `to`: the coil of its input that came right before it, or nothing
// (both its own input bit).
struct LogicAction {
  std::uint32_t at;
  std::uint16_t timer;
  std::uint16_t preset;
  Action kind;
  std::uint16_t from;
  std::uint16_t to;
};

// A conditional jump that a run ends on and decides itself, from the value its instructions leave
// on top: the jump's pop and its test need no step of their own, and the value never goes to the
// stack. Mostly the jz past a master-control block, its condition the contact before it.
enum class RunJump : std::uint8_t {
  kNone,    // the run ends without a jump; the scan goes on after it
  kOnZero,  // jz: jumps when the top is 0
  kOnOne,   // jnz: jumps when it is 1
};

// What the scan must do for a run, so that the two common kinds skip the steps they do not need.
enum class RunShape : std::uint8_t {
  kGeneral,    // it takes values from the stack or leaves some there
  kOwnStack,   // it neither takes nor leaves values: its stack is its own
  kCondition,  // a block's condition: nothing taken or left, no action, at most one entry, a decided jump
};

// No entry or run, where a condition has none (RowCondition).
inline constexpr std::uint32_t kNoRun = UINT32_MAX;

struct LogicRun {
  std::uint32_t first;  // its Logic entries
  std::uint32_t count;
  std::uint32_t firstAction;  // its actions
  std::uint32_t actions;
  std::uint32_t end;    // the address after its last instruction (after the jump it decides, if any)
  std::int32_t takes;   // values it takes from the stack when it begins, into the first cells of its stack
  std::int32_t values;  // values it leaves on the stack, from the first cells of the run's stack
  RunJump jump = RunJump::kNone;
  std::uint16_t target = 0;     // the address the jump goes to
  std::uint16_t condition = 0;  // the cell it tests: the run's top, or the one cell that top copies or negates
  std::uint8_t jumpsOn = 0;     // the condition's value on which the jump is taken, as `jump` says
  Step opening;         // the step of its first instruction, which the run's step replaces
  RunShape shape = RunShape::kGeneral;
  // Where it is a block's condition: its place among the conditions of rows (LogicRuns::rows),
  // and for the rest of its row from there (its rungs, and the conditions and rungs after it) the
  // instructions if all of them run and the highest stack depth any of their blocks reaches,
  // relative to where the row begins.
  std::uint32_t rowAt = 0;
  std::uint32_t rowInstructions = 0;
  std::int32_t rowPeak = 0;
};

// Master control as a translator writes it is a row: a block's condition, the rungs it guards
// (one run, which ends where the condition's jump goes), the next block's condition there, and so
// on. The conditions of a row lie one after another in LogicRuns::rows, so that the scan follows
// a row without looking anything up: a block skipped costs its condition's test.
struct RowCondition {
  std::uint16_t cell;     // the cell its jump tests
  std::uint8_t skipsOn;   // the cell's value on which the jump is taken and the block skipped
  bool last;              // the row ends with it: its jump goes to no condition that follows here
  std::uint32_t entry;    // its one entry, or kNoRun where the jump reads a bit as it is
  std::uint32_t guards;   // the run of the rungs it guards, or kNoRun where they are not one such run
  std::uint32_t guardedInstructions;  // those rungs' instructions
  std::uint32_t conditionsAfter;      // the instructions of the conditions after it in its row
  std::uint32_t run;      // its own run
};

// The shape of a run as FindLogicRuns leaves it.
inline RunShape ShapeOf(const LogicRun& run) {
  if (run.takes != 0 || run.values != 0) return RunShape::kGeneral;
  const bool decides = run.jump != RunJump::kNone && run.count <= 1 && run.actions == 0;
  return decides ? RunShape::kCondition : RunShape::kOwnStack;
}

struct LogicRuns {
  std::vector<Logic> entries;
  std::vector<LogicAction> actions;
  std::vector<LogicRun> runs;
  std::vector<RowCondition> rows;
};

// The most values a run takes from the stack when it begins.
inline constexpr int kMostTaken = 4;

// The first pattern that the code follows at `pc` when the run holds `depth` values of its own;
// null where a run cannot go on. `steps` are those of DecodeSteps.
const LogicPattern* MatchLogicPattern(std::span<const Step> steps, std::size_t pc, int depth);

// Follows the code from address 0 as it is laid out and puts a logic run wherever two or more
// instructions in a row make one, with the jz or jnz after them that it decides (RunJump), or
// a few nops in a row: its step (kLogic) replaces the step of its first instruction.
// Addresses inside a run keep their own steps, so a jump into the middle of one runs it
// instruction by instruction; a run therefore ends before an address that the code as laid out
// jumps or calls to, and another begins there.
LogicRuns FindLogicRuns(std::span<Step> steps);

// Takes the values a run begins on from the stack below `top` into the cells of the run's stack;
// false, and the run must not be evaluated, when one of them is not a bit.
inline bool TakeValues(const LogicRun& run, const std::uint16_t* top, std::uint8_t* cells) {
  const std::uint16_t* from = top - run.takes;
  for (int i = 0; i < run.takes; ++i) {
    if (from[i] > 1) return false;
    cells[kRunStackBase + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(from[i]);
  }
  return true;
}

inline void EvaluateEntry(const Logic& entry, std::uint8_t* cells) {
  const unsigned at = (static_cast<unsigned>(cells[entry.in[0]]) << 3) | (static_cast<unsigned>(cells[entry.in[1]]) << 2) |
                      (static_cast<unsigned>(cells[entry.in[2]]) << 1) | cells[entry.in[3]];
  const auto result = static_cast<std::uint8_t>((entry.table >> at) & 1u);
  cells[entry.target] = result;
  cells[entry.copy] = result;
}

inline void EvaluateEntries(const Logic* entry, const Logic* const last, std::uint8_t* cells) {
  for (; entry != last; ++entry) EvaluateEntry(*entry, cells);
}

// A run's evaluation, the scan's work for a whole rung or more: its entries in order, with its
// timers and counters stepped between them. Everything it needs is read before the first cell is
// written: a cell is a byte, which the compiler must assume may be any other object.
// `entries` and `actions` are those of all runs (LogicRuns).
[[gnu::always_inline]] inline void EvaluateRun(const LogicRun& run, const Logic* const entries, const LogicAction* const actions,
                        std::uint8_t* cells, std::uint16_t* timers) {
  const Logic* entry = entries + run.first;
  const Logic* const end = entry + run.count;
  if (run.actions == 0) {
    // Most runs hold no timer: their entries alone, without the walk over actions.
    EvaluateEntries(entry, end, cells);
    return;
  }
  const LogicAction* action = actions + run.firstAction;
  for (const LogicAction* const last = action + run.actions; action != last; ++action) {
    const Logic* const until = entries + action->at;
    EvaluateEntries(entry, until, cells);
    entry = until;
    cells[action->to] = cells[action->from];
    if (action->kind == Action::kTimer) {
      StepTimer(cells, timers, action->timer, action->preset);
    } else {
      StepCounter(cells, timers, action->timer, action->preset);
    }
  }
  EvaluateEntries(entry, end, cells);
}

// Puts the values a run leaves from the cells of its stack onto the stack at `to`; how many.
inline int LeaveValues(const LogicRun& run, std::uint16_t* to, const std::uint8_t* cells) {
  if (run.values == 0) return 0;  // most runs: a rung that ends on its coils, a block's condition
  const std::uint8_t* from = cells + kRunStackBase;
  for (int i = 0; i < run.values; ++i) to[i] = from[i];
  return run.values;
}

// Whether the jump a run decides is taken.
inline bool JumpTaken(const LogicRun& run, const std::uint8_t* cells) { return cells[run.condition] == run.jumpsOn; }

}  // namespace quillon::vm
