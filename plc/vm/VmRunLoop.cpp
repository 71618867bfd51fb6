// The scan's run loop: one switch over the decoded steps, with the stack and the instruction
// limit checked once per straight-line block (docs/vm.md, "How a scan runs").
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LogicRuns.h"
#include "VirtualMachine.h"
#include "VmCells.h"
#include "VmDecoding.h"

namespace quillon {

using namespace vm;

void VirtualMachine::Scan() {
  executed_ = 0;
  errors_ |= Run();
  std::memcpy(cells_.data() + kPreviousBase, cells_.data(), kBitTotal);
}

// A block that is entered at `start` with `depth` values on the stack after `executed`
// instructions, and whose facts say that it leaves the stack's bounds or reaches the instruction
// limit: finds the first step that faults and puts a trap in its place, so the block runs
// unchecked up to it. Blocks are straight, so that step is reached unless the scan ends first
// at the block's last step, which lies after it.
void VirtualMachine::ArmTrap(std::size_t start, int depth, unsigned long executed) {
  using enum Exec;
  std::size_t runAt = 0;  // the logic run the walk is in, if any: it must not step over the trap
  std::size_t runEnd = 0;
  for (std::size_t pc = start;; ++executed) {
    Step step = steps_[pc];
    if (step.exec == kLogic) {
      runAt = pc;
      runEnd = logic_.runs[step.operand].end;
      step = logic_.runs[step.operand].opening;
    }
    const Exec exec = step.exec;
    if (exec == kEnd) return;
    std::uint16_t fault = 0;
    if (executed == kInstructionLimit) {
      fault = kInstructionLimitExceeded;  // checked before the instruction is even decoded
    } else if (exec == kBad) {
      return;
    } else if (depth + UseOf(exec).need < 0) {
      fault = kStackUnderflow;
    } else if (depth + UseOf(exec).peak > static_cast<int>(kStackDepth)) {
      fault = kStackOverflow;
    }
    if (fault != 0) {
      if (pc > runAt && pc < runEnd) {
        // The run is opened up: its instructions run one by one up to the trap.
        openedAt_ = runAt;
        opened_ = steps_[runAt];
        runOpened_ = true;
        steps_[runAt] = logic_.runs[opened_.operand].opening;
      }
      trapAt_ = pc;
      trapped_ = steps_[pc];
      trapArmed_ = true;
      steps_[pc].exec = kTrap;
      steps_[pc].operand = fault;
      return;
    }
    if (EndsBlock(exec)) return;
    depth += UseOf(exec).net;
    pc += step.length;
  }
}

// One scan. Within a straight-line block nothing is checked: its entry checked that the stack
// stays within its bounds and that the limit is not reached, or armed a trap at the step where
// the first fault happens. The instructions executed are counted per block from the steps'
// chain counts, when the block is left.
std::uint16_t VirtualMachine::Run() {
  using enum Exec;
  Step* const steps = steps_.data();
  std::uint8_t* const cells = cells_.data();
  std::uint8_t* const bits = cells;
  const std::uint8_t* const previous = cells + kPreviousBase;
  std::uint16_t* const stack = stack_.data();
  std::uint16_t* const timers = timers_.data();
  // Kept apart from the machine: a cell is a byte, and every write to one would make the compiler
  // read the machine's vectors again.
  const LogicRun* const runs = logic_.runs.data();
  const Logic* const entries = logic_.entries.data();
  const LogicAction* const actions = logic_.actions.data();
  const RowCondition* const rows = logic_.rows.data();
  const std::size_t size = code_.size();
  std::size_t calls[kCallDepth];
  std::size_t callDepth = 0;
  int sp = 0;
  unsigned long executed = 0;
  std::size_t start = 0;  // where the running block was entered
  std::size_t pc = 0;
  std::uint16_t fault = 0;

  // The instructions of the running block up to the one at `at`, which is not counted.
  const auto countTo = [&](std::size_t at) { executed += steps[start].chain - steps[at].chain; };

  // Whether the block at `at`, entered now, stays within the stack's bounds and the limit.
  const auto blockFits = [&](std::size_t at) {
    const Step& step = steps[at];
    return sp + step.need >= 0 && sp + step.peak <= static_cast<int>(kStackDepth) &&
           executed + step.positions <= kInstructionLimit;
  };

enter:
  start = pc;
  if (!blockFits(pc)) ArmTrap(pc, sp, executed);
  for (;;) {
    const Step* step = &steps[pc];
  dispatch:
    const std::size_t n = step->operand;
    switch (step->exec) {
      case kNop:
        pc += 1;
        continue;
      case kAnd:
        stack[sp - 2] = static_cast<std::uint16_t>(stack[sp - 2] & stack[sp - 1]);
        --sp;
        pc += 1;
        continue;
      case kOr:
        stack[sp - 2] = static_cast<std::uint16_t>(stack[sp - 2] | stack[sp - 1]);
        --sp;
        pc += 1;
        continue;
      case kXor:
        stack[sp - 2] = static_cast<std::uint16_t>(stack[sp - 2] ^ stack[sp - 1]);
        --sp;
        pc += 1;
        continue;
      case kNot:
        stack[sp - 1] = stack[sp - 1] == 0 ? 1 : 0;
        pc += 1;
        continue;
      case kDel:
        --sp;
        pc += 1;
        continue;
      case kDup:
        stack[sp] = stack[sp - 1];
        ++sp;
        pc += 1;
        continue;
      case kShl:
        stack[sp - 1] = static_cast<std::uint16_t>(stack[sp - 1] << 1);
        pc += 1;
        continue;
      case kShr:
        stack[sp - 1] = static_cast<std::uint16_t>(stack[sp - 1] >> 1);
        pc += 1;
        continue;
      case kPushBit:
        stack[sp++] = bits[n];
        pc += 2;
        continue;
      case kPushRise:
        stack[sp++] = static_cast<std::uint16_t>(bits[n] & (previous[n] ^ 1u));
        pc += 2;
        continue;
      case kPushFall:
        stack[sp++] = static_cast<std::uint16_t>((bits[n] ^ 1u) & previous[n]);
        pc += 2;
        continue;
      case kPushByte:
        stack[sp++] = bytes_[n];
        pc += 2;
        continue;
      case kPushWord:
        stack[sp++] = words_[n];
        pc += 2;
        continue;
      case kPushNumber:
        stack[sp++] = static_cast<std::uint16_t>(n);
        pc += 3;
        continue;
      case kPopBit:
        bits[n] = stack[--sp] != 0 ? 1 : 0;
        pc += 2;
        continue;
      case kPopByte:
        bytes_[n] = static_cast<std::uint8_t>(stack[--sp] & 0xFFu);
        pc += 2;
        continue;
      case kPopWord:
        words_[n] = stack[--sp];
        pc += 2;
        continue;
      case kSetBit:
        if (stack[--sp] != 0) bits[n] = 1;
        pc += 2;
        continue;
      case kRstBit:
        if (stack[--sp] != 0) bits[n] = 0;
        pc += 2;
        continue;
      case kRstTimer:
        if (stack[--sp] != 0) {
          timers_[n] = 0;
          bits[kTimerInputBase + n] = 0;
          bits[kTimerOutputBase + n] = 0;
        }
        pc += 2;
        continue;
      case kClrByte:
        if (stack[--sp] != 0) bytes_[n] = 0;
        pc += 2;
        continue;
      case kClrWord:
        if (stack[--sp] != 0) words_[n] = 0;
        pc += 2;
        continue;
      case kTmr:
        StepTimer(cells, timers, n, stack[--sp]);
        pc += 2;
        continue;
      case kCnt:
        StepCounter(cells, timers, n, stack[--sp]);
        pc += 2;
        continue;

      // The steps that end a block: count it, then enter the next one.
      case kReturn:
        countTo(pc + 1);
        if (callDepth == 0) goto done;
        pc = calls[--callDepth];
        goto enter;
      case kJmp:
        countTo(pc + 3);
        if (n >= size) {
          fault = kBadCode;
          goto done;
        }
        pc = n;
        goto enter;
      case kJz:
      case kJnz:
        countTo(pc + 3);
        if ((stack[--sp] == 0) == (step->exec == kJz)) {
          // A jump that is not taken does not look at its address.
          if (n >= size) {
            fault = kBadCode;
            goto done;
          }
          pc = n;
        } else {
          pc += 3;
        }
        goto enter;
      case kCall:
        countTo(pc + 3);
        if (callDepth == kCallDepth || n >= size) {
          fault = kBadCode;
          goto done;
        }
        calls[callDepth++] = pc + 3;
        pc = n;
        goto enter;
      case kDjnz:
        countTo(pc + 3);
        if (--stack[sp - 1] != 0) {
          if (n >= size) {
            fault = kBadCode;
            goto done;
          }
          pc = n;
        } else {
          --sp;
          pc += 3;
        }
        goto enter;
      case kEnd:
      case kBad:
        countTo(pc);
        if (step->exec == kBad) fault = kBadCode;
        goto done;
      case kLogic: {
        // Runs that follow each other are evaluated one after the other here, without going back
        // through the dispatch: a rung's run, the next block's condition, that block's rungs.
        const LogicRun* run = &runs[n];
        for (;;) {
          if (run->shape == RunShape::kCondition) {
            // A block's condition, mostly the first of a row (RowCondition): the row is followed
            // here, its blocks skipped or their rungs run, checked once for all of them where it
            // fits the stack and the limit as a whole, else block by block at `enter`.
            pc = run->end;
            countTo(pc);
            if (sp + run->rowPeak > static_cast<int>(kStackDepth) ||
                executed + run->rowInstructions > kInstructionLimit) {
              if (run->count != 0) EvaluateEntry(entries[run->first], cells);
              if (JumpTaken(*run, cells)) pc = run->target;
            } else {
              const RowCondition* const first = &rows[run->rowAt];
              const RowCondition* condition = first;
              for (;; ++condition) {
                if (condition->entry != kNoRun) EvaluateEntry(entries[condition->entry], cells);
                if (cells[condition->cell] != condition->skipsOn) {
                  if (condition->guards == kNoRun) {
                    pc = runs[condition->run].end;
                    break;
                  }
                  EvaluateRun(runs[condition->guards], entries, actions, cells, timers);
                  executed += condition->guardedInstructions;
                }
                if (condition->last) {
                  pc = runs[condition->run].target;
                  break;
                }
              }
              executed += first->conditionsAfter - condition->conditionsAfter;
            }
          } else {
            if (run->shape == RunShape::kGeneral) {
              if (!TakeValues(*run, stack + sp, cells)) {
                // Not all bits: the run's first instruction, and those after it, run one by one.
                step = &run->opening;
                goto dispatch;
              }
              sp -= run->takes;
            }
            EvaluateRun(*run, entries, actions, cells, timers);
            if (run->shape == RunShape::kGeneral) sp += LeaveValues(*run, stack + sp, cells);
            pc = run->end;
            if (run->jump == RunJump::kNone) {
              // The block goes on; a run that follows is the next step.
              if (steps[pc].exec != kLogic) break;
              run = &runs[steps[pc].operand];
              continue;
            }
            // The run ended on a jump and decided it: the block ends here, as at the jump's own
            // step.
            countTo(pc);
            if (JumpTaken(*run, cells)) pc = run->target;
          }
          // A block begins at pc; one that begins with a run and fits is entered here.
          if (steps[pc].exec != kLogic || !blockFits(pc)) goto enter;
          start = pc;
          run = &runs[steps[pc].operand];
        }
        continue;
      }
      case kTrap:
        fault = step->operand;
        countTo(pc);
        // The faulting instruction counts as executed, the one the limit stops does not. An
        // underflow has taken every value there was; an overflow has left the stack as it was.
        if (fault != kInstructionLimitExceeded) ++executed;
        if (fault == kStackUnderflow) sp = 0;
        goto done;
    }
  }

done:
  if (trapArmed_) {
    steps_[trapAt_] = trapped_;
    trapArmed_ = false;
  }
  if (runOpened_) {
    steps_[openedAt_] = opened_;
    runOpened_ = false;
  }
  stackSize_ = static_cast<std::size_t>(sp);
  executed_ = executed;
  return fault;
}

}  // namespace quillon
