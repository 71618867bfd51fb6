#include "LogicRuns.h"

#include <algorithm>
#include <optional>

namespace quillon::vm {

namespace {

constexpr bool NamesBit(Exec exec) {
  return exec == Exec::kPushBit || exec == Exec::kPushRise || exec == Exec::kPushFall || exec == Exec::kPopBit ||
         exec == Exec::kSetBit || exec == Exec::kRstBit;
}

constexpr bool Takes(const LogicPattern& pattern, Place place) {
  return pattern.target == place || pattern.u == place || pattern.v == place;
}

// The values the run must hold for a pattern: those of its places below the top.
constexpr int NeedOf(const LogicPattern& pattern) {
  if (Takes(pattern, Place::kBelow)) return 2;
  return Takes(pattern, Place::kTop) ? 1 : 0;
}

// What the finder relies on, for every row: the bit it takes is named by exactly one of its
// instructions, and an instruction that names a bit is taken; it changes the run's stack as its
// instructions change the value stack; a row that pushes a value pushes its result; a row with
// an action makes no entry and ends on its timer or counter after pushing the preset; and no row
// before it is its own beginning, which would take its place.
constexpr bool PatternsHold() {
  for (std::size_t i = 0; i < kLogicPatterns.size(); ++i) {
    const LogicPattern& pattern = kLogicPatterns[i];
    int bits = 0;
    int net = 0;
    for (std::size_t k = 0; k < LengthOf(pattern); ++k) {
      if (NamesBit(pattern.opcodes[k])) ++bits;
      net += UseOf(pattern.opcodes[k]).net;
    }
    const bool takesBit = Takes(pattern, Place::kBit) || Takes(pattern, Place::kPrevious);
    if (LengthOf(pattern) == 0 || bits > 1 || takesBit != (bits == 1) || net != pattern.depth) return false;
    if ((pattern.target == Place::kPushed) != (pattern.depth == 1) || pattern.u == Place::kPushed ||
        pattern.v == Place::kPushed) {
      return false;
    }
    if (pattern.action != Action::kNone) {
      const Exec coil = pattern.action == Action::kTimer ? Exec::kTmr : Exec::kCnt;
      if (pattern.target != Place::kNone || LengthOf(pattern) != 2 || pattern.opcodes[0] != Exec::kPushNumber ||
          pattern.opcodes[1] != coil) {
        return false;
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      const LogicPattern& before = kLogicPatterns[j];
      std::size_t same = 0;
      while (same < LengthOf(before) && before.opcodes[same] == pattern.opcodes[same]) ++same;
      if (same == LengthOf(before)) return false;
    }
  }
  return true;
}
static_assert(PatternsHold(), "a row of the logic patterns breaks what the finder relies on");

bool Follows(std::span<const Step> steps, std::size_t pc, const LogicPattern& pattern) {
  // The step of the code's end matches no pattern, so the walk never passes it.
  for (std::size_t k = 0; k < LengthOf(pattern); ++k) {
    if (steps[pc].exec != pattern.opcodes[k]) return false;
    pc += steps[pc].length;
  }
  return true;
}

// An entry of the cells `inputs` (each at most once) that computes `truth` of their values, the
// first input's value the highest bit of truth's argument.
template <typename Truth>
Logic MakeEntry(std::uint16_t target, const std::vector<std::uint16_t>& inputs, Truth truth) {
  Logic entry{};
  entry.target = target;
  entry.copy = target;
  for (std::size_t k = 0; k < kEntryInputs; ++k) entry.in[k] = inputs[std::min(k, inputs.size() - 1)];
  for (unsigned at = 0; at < (1u << kEntryInputs); ++at) {
    // A place past the inputs repeats the last one; its bit is not looked at.
    const unsigned values = at >> (kEntryInputs - inputs.size());
    if (truth(values)) entry.table = static_cast<std::uint16_t>(entry.table | (1u << at));
  }
  return entry;
}

// The value of the cell `cell` in `values`, the argument of an entry's truth over `inputs`.
unsigned ValueOf(const std::vector<std::uint16_t>& inputs, unsigned values, std::uint16_t cell) {
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (inputs[k] == cell) return (values >> (inputs.size() - 1 - k)) & 1u;
  }
  return 0;
}

// The distinct cells an entry reads, in order.
std::vector<std::uint16_t> InputsOf(const Logic& entry) {
  std::vector<std::uint16_t> inputs;
  for (std::uint16_t cell : entry.in) {
    if (std::find(inputs.begin(), inputs.end(), cell) == inputs.end()) inputs.push_back(cell);
  }
  return inputs;
}

// What an entry computes from the cells' values `read`.
template <typename Read>
unsigned Evaluate(const Logic& entry, Read read) {
  unsigned at = 0;
  for (std::uint16_t cell : entry.in) at = (at << 1) | read(cell);
  return (entry.table >> at) & 1u;
}

Logic EntryOf(std::span<const Step> steps, std::size_t pc, const LogicPattern& pattern, int depth) {
  std::size_t bit = 0;
  for (std::size_t k = 0; k < LengthOf(pattern); ++k) {
    if (NamesBit(steps[pc].exec)) bit = steps[pc].operand;
    pc += steps[pc].length;
  }
  const auto cell = [&](Place place) -> std::uint16_t {
    const auto slot = [](int at) { return static_cast<std::uint16_t>(kRunStackBase + static_cast<std::size_t>(at)); };
    switch (place) {
      case Place::kTop:
        return slot(depth - 1);
      case Place::kBelow:
        return slot(depth - 2);
      case Place::kPushed:
        return slot(depth);
      case Place::kBit:
        return static_cast<std::uint16_t>(bit);
      case Place::kPrevious:
        return static_cast<std::uint16_t>(kPreviousBase + bit);
      case Place::kNone:
        break;
    }
    return 0;
  };
  const std::uint16_t u = cell(pattern.u);
  const std::uint16_t v = cell(pattern.v);
  std::vector<std::uint16_t> inputs{u};
  if (v != u) inputs.push_back(v);
  return MakeEntry(cell(pattern.target), inputs, [&](unsigned values) {
    const unsigned at = (ValueOf(inputs, values, u) << 1) | ValueOf(inputs, values, v);
    return ((pattern.table >> at) & 1u) != 0;
  });
}

bool IsRunStack(std::uint16_t cell) { return cell >= kRunStackBase; }

bool Reads(const Logic& entry, std::uint16_t cell) {
  return std::find(entry.in.begin(), entry.in.end(), cell) != entry.in.end();
}

// The cell whose value an entry copies, if it does nothing else.
std::optional<std::uint16_t> CopiedCell(const Logic& entry) {
  const std::vector<std::uint16_t> inputs = InputsOf(entry);
  for (std::uint16_t cell : inputs) {
    bool copies = true;
    for (unsigned values = 0; values < (1u << inputs.size()); ++values) {
      const auto read = [&](std::uint16_t at) { return ValueOf(inputs, values, at); };
      if (Evaluate(entry, read) != read(cell)) copies = false;
    }
    if (copies) return cell;
  }
  return std::nullopt;
}

// Whether the value of run-stack cell `cell` may be read after entry `after` of a run's
// `entries`: by a later entry, or from the stack when the run leaves `values` there. The run's
// timers and counters read no cell of its stack (the coil of a timer's input is an entry), so
// the entries after one of them count as well.
bool ReadLater(std::span<const Logic> entries, std::size_t after, std::uint16_t cell, int values) {
  for (std::size_t i = after + 1; i < entries.size(); ++i) {
    if (Reads(entries[i], cell)) return true;
    if (entries[i].target == cell) return false;
  }
  return cell - kRunStackBase < static_cast<std::size_t>(values);
}

// The one entry that does what `before` and then `next` do, where `next` reads the result of
// `before` from the run's stack cell `before` writes and nothing else needs that cell: none where
// the two read more cells than an entry can. The entry writes `next`'s cells.
std::optional<Logic> Folded(const Logic& before, const Logic& next) {
  const std::uint16_t through = before.target;
  std::vector<std::uint16_t> inputs = InputsOf(before);
  for (std::uint16_t cell : InputsOf(next)) {
    if (cell != through && std::find(inputs.begin(), inputs.end(), cell) == inputs.end()) inputs.push_back(cell);
  }
  if (inputs.size() > kEntryInputs) return std::nullopt;
  Logic entry = MakeEntry(next.target, inputs, [&](unsigned values) {
    const auto read = [&](std::uint16_t cell) { return ValueOf(inputs, values, cell); };
    const unsigned result = Evaluate(before, read);
    return Evaluate(next, [&](std::uint16_t cell) { return cell == through ? result : read(cell); }) != 0;
  });
  entry.copy = next.copy;
  return entry;
}

// Whether entry `into` may take in `before`, the entry right before it: it reads the run's stack
// cell that `before` writes, and nothing reads that cell after the entry `at` of `entries`
// (ReadLater) unless `into` writes it again. `before` must write no coil, which would be lost.
bool TakesIn(const Logic& before, const Logic& into, std::span<const Logic> entries, std::size_t at, int values) {
  const std::uint16_t through = before.target;
  return IsRunStack(through) && before.copy == through && Reads(into, through) &&
         (into.target == through || !ReadLater(entries, at, through, values));
}

// Folds each entry of `entries` from `begin` to `end` into the one after it where that one reads
// its result from the run's stack and nothing reads it later, as long as the two read no more
// cells than an entry can. An entry that two values of the run's stack make (an and or or of two
// contacts) takes in both, the one right before it and then the one before that, when they fit.
// `entries` are all of a run's; `begin` and `end` bound a part between two of its actions or its
// ends: an action may change a cell that an entry reads, so no entry is folded across one.
// `values` as in ReadLater.
std::vector<Logic> FoldEntries(std::span<const Logic> entries, std::size_t begin, std::size_t end, int values) {
  std::vector<Logic> folded;
  for (std::size_t i = begin; i < end; ++i) {
    const Logic& next = entries[i];
    if (!folded.empty()) {
      const Logic& before = folded.back();
      if (TakesIn(before, next, entries, i, values)) {
        if (const auto merged = Folded(before, next)) {
          folded.back() = *merged;
          // Everything that the entry now does happens at its place, so the entry before it
          // may come in as well: the cells of the entries in between are written no more.
          while (folded.size() >= 2) {
            const Logic& earlier = folded[folded.size() - 2];
            if (!TakesIn(earlier, folded.back(), entries, i, values)) break;
            const auto both = Folded(earlier, folded.back());
            if (!both) break;
            folded.pop_back();
            folded.back() = *both;
          }
          continue;
        }
      }
      // A coil that copies the value the entry before made (its target, or the one it copied)
      // becomes that entry's second cell.
      if (const auto copied = CopiedCell(next); copied && before.copy == before.target && !IsRunStack(next.target) &&
                                                (before.target == *copied || CopiedCell(before) == copied)) {
        folded.back().copy = next.target;
        continue;
      }
    }
    folded.push_back(next);
  }
  return folded;
}

// The addresses that the code, followed from address 0 as it is laid out, jumps or calls to.
std::vector<bool> JumpTargets(std::span<const Step> steps) {
  std::vector<bool> targets(steps.size(), false);
  for (std::size_t pc = 0; pc + 1 < steps.size(); pc += steps[pc].length) {
    switch (steps[pc].exec) {
      case Exec::kJmp:
      case Exec::kJz:
      case Exec::kJnz:
      case Exec::kCall:
      case Exec::kDjnz:
        if (steps[pc].operand < steps.size()) targets[steps[pc].operand] = true;
        break;
      default:
        break;
    }
  }
  return targets;
}

// Whether the run that ends before `pc` with `values` of its own decides the instruction there: a
// jz or jnz on the run's top value, at an address that no jump of the code goes to, as a run holds
// no such address anywhere else. Its address lies within the code, so that the scan follows a
// decided jump without checking it; one that does not is left to the jump's own step.
bool DecidesJump(std::span<const Step> steps, std::size_t pc, const std::vector<bool>& targets, int values) {
  const Exec exec = steps[pc].exec;
  return (exec == Exec::kJz || exec == Exec::kJnz) && values >= 1 && !targets[pc] &&
         steps[pc].operand + std::size_t{1} < steps.size();
}

// Where the last entry of a run that decides a jump only makes the jump's condition from one
// cell, as it is or negated (a contact, or a break contact, before the jz past a block), the
// jump reads that cell instead and the entry goes. Not across an action after the entry, which
// may change the cell; not when the entry also writes a coil.
void ReadConditionDirectly(LogicRuns& found, LogicRun& run) {
  if (found.entries.size() <= run.first) return;
  if (found.actions.size() > run.firstAction && found.actions.back().at == found.entries.size()) return;
  const Logic& last = found.entries.back();
  const std::vector<std::uint16_t> inputs = InputsOf(last);
  if (last.target != run.condition || last.copy != last.target || inputs.size() != 1) return;
  const std::uint16_t cell = inputs.front();
  const auto read = [](unsigned value) { return [value](std::uint16_t) { return value; }; };
  const unsigned onZero = Evaluate(last, read(0));
  const unsigned onOne = Evaluate(last, read(1));
  if (onZero == onOne) return;
  run.condition = cell;
  if (onZero == 1) run.jump = run.jump == RunJump::kOnZero ? RunJump::kOnOne : RunJump::kOnZero;
  found.entries.pop_back();
}

// Where the entry right before an action only copies a cell to a bit (the coil of a timer's input,
// pop tx, after the timer before it), the action does the copy itself and the entry goes: the
// timers of a rung cost a step each, not an entry and a step. Only an entry that follows the
// run's previous action, so that the copy keeps its place among the actions.
void TakeCoilBefore(LogicRuns& found, const LogicRun& run, LogicAction& action) {
  const std::size_t after = found.actions.size() > run.firstAction ? found.actions.back().at : run.first;
  if (found.entries.size() <= after) return;
  const Logic& last = found.entries.back();
  const std::vector<std::uint16_t> inputs = InputsOf(last);
  if (inputs.size() != 1 || last.copy != last.target || IsRunStack(last.target) || CopiedCell(last) != inputs.front()) {
    return;
  }
  action.from = inputs.front();
  action.to = last.target;
  found.entries.pop_back();
}

// The nops a run of nops alone needs to be worth its step.
constexpr std::size_t kFewestNops = 4;

// Lays out the rows of conditions (LogicRuns::rows) and adds up, for each condition, what the
// rest of its row runs through. A row is followed from a condition to the condition its jump goes
// to, in the code's order; it ends where the jump goes to no condition, or to one that is already
// in a row (this one, when following them comes round to it again). `starts` holds each run's
// first address.
void LayRows(LogicRuns& found, std::span<const Step> steps, const std::vector<std::size_t>& starts) {
  std::vector<LogicRun>& runs = found.runs;
  struct Facts {
    std::uint32_t skipsTo = kNoRun;  // the condition at its jump's address
    std::uint32_t instructions = 0;  // of its block as entered at its first instruction
    std::int32_t peak = 0;           // that block's highest stack depth
    std::int32_t guardedPeak = 0;    // the highest of the block that its rungs begin
  };
  std::vector<Facts> facts(runs.size());
  const auto conditionAt = [&](std::size_t pc) -> std::uint32_t {
    if (steps[pc].exec != Exec::kLogic) return kNoRun;
    const std::uint32_t at = steps[pc].operand;
    return runs[at].shape == RunShape::kCondition && steps[pc].need >= 0 ? at : kNoRun;
  };
  std::vector<RowCondition> conditions(runs.size());
  for (std::uint32_t at = 0; at < runs.size(); ++at) {
    const LogicRun& run = runs[at];
    if (run.shape != RunShape::kCondition) continue;
    facts[at] = {conditionAt(run.target), steps[starts[at]].chain - steps[run.end].chain, steps[starts[at]].peak, 0};
    RowCondition& condition = conditions[at];
    condition = {run.condition, run.jumpsOn, false, run.count != 0 ? run.first : kNoRun, kNoRun, 0, 0, at};
    if (steps[run.end].exec != Exec::kLogic) continue;
    const std::uint32_t rungs = steps[run.end].operand;
    const LogicRun& guarded = runs[rungs];
    if (guarded.shape == RunShape::kOwnStack && guarded.jump == RunJump::kNone && guarded.end == run.target &&
        steps[run.end].need >= 0) {
      condition.guards = rungs;
      condition.guardedInstructions = steps[run.end].chain - steps[guarded.end].chain;
      facts[at].guardedPeak = steps[run.end].peak;
    }
  }
  std::vector<bool> laid(runs.size(), false);
  std::vector<RowCondition>& rows = found.rows;
  for (std::uint32_t first = 0; first < runs.size(); ++first) {
    if (runs[first].shape != RunShape::kCondition || laid[first]) continue;
    const std::size_t begin = rows.size();
    for (std::uint32_t at = first; at != kNoRun && !laid[at]; at = facts[at].skipsTo) {
      laid[at] = true;
      runs[at].rowAt = static_cast<std::uint32_t>(rows.size());
      rows.push_back(conditions[at]);
    }
    rows.back().last = true;
    std::uint32_t after = 0;
    for (std::size_t i = rows.size(); i-- > begin;) {
      RowCondition& condition = rows[i];
      LogicRun& run = runs[condition.run];
      condition.conditionsAfter = after;
      after += facts[condition.run].instructions;
      run.rowInstructions = condition.guardedInstructions;
      run.rowPeak = facts[condition.run].guardedPeak;
      if (condition.last) continue;
      const LogicRun& next = runs[rows[i + 1].run];
      run.rowInstructions += facts[rows[i + 1].run].instructions + next.rowInstructions;
      run.rowPeak = std::max({run.rowPeak, facts[rows[i + 1].run].peak, next.rowPeak});
    }
  }
}

}  // namespace

const LogicPattern* MatchLogicPattern(std::span<const Step> steps, std::size_t pc, int depth) {
  for (const LogicPattern& pattern : kLogicPatterns) {
    if (depth < NeedOf(pattern) || depth + pattern.depth > static_cast<int>(kRunStackSize)) continue;
    if (Follows(steps, pc, pattern)) return &pattern;
  }
  return nullptr;
}

LogicRuns FindLogicRuns(std::span<Step> steps) {
  LogicRuns found;
  const std::size_t size = steps.size() - 1;  // the last step is the code's end
  const std::vector<bool> targets = JumpTargets(steps);
  struct Taken {
    std::size_t pc;
    const LogicPattern* pattern;
    int depth;  // as the walk below counts it, from kMostTaken
  };
  std::vector<Taken> taken;
  std::vector<std::size_t> starts;  // each run's first address
  std::size_t pc = 0;
  while (pc < size) {
    const std::size_t start = pc;
    // The walk counts as if the stack held kMostTaken values below the run's own; the run takes
    // as many of them as its deepest row reaches.
    taken.clear();
    int depth = kMostTaken;
    int takes = 0;
    std::size_t instructions = 0;
    bool works = false;  // whether the run makes an entry or an action
    while (pc == start || !targets[pc]) {
      const LogicPattern* pattern = MatchLogicPattern(steps, pc, depth);
      if (pattern == nullptr) break;
      takes = std::max(takes, kMostTaken + NeedOf(*pattern) - depth);
      taken.push_back({pc, pattern, depth});
      works = works || pattern->target != Place::kNone || pattern->action != Action::kNone;
      for (std::size_t k = 0; k < LengthOf(*pattern); ++k) pc += steps[pc].length;
      instructions += LengthOf(*pattern);
      depth += pattern->depth;
    }
    // A jz or jnz right after the run, on a value of the run's own, is decided by the run. A run
    // of nops alone is worth a step of its own only when there are a few of them: the padding
    // after a program, or before a label.
    const int below = kMostTaken - takes;  // the walk's values that the run does not take
    const bool decides = DecidesJump(steps, pc, targets, depth - below);
    if (decides) instructions += 1;
    if (instructions >= 2 && (works || instructions >= kFewestNops)) {
      LogicRun run;
      run.first = static_cast<std::uint32_t>(found.entries.size());
      run.firstAction = static_cast<std::uint32_t>(found.actions.size());
      std::vector<Logic> unfolded;  // the run's entries, a pattern's each
      for (const Taken& t : taken) {
        if (t.pattern->target != Place::kNone) unfolded.push_back(EntryOf(steps, t.pc, *t.pattern, t.depth - below));
      }
      std::size_t partBegin = 0;  // the first unfolded entry after the run's last action
      std::size_t partEnd = 0;
      const auto closePart = [&] {
        for (const Logic& entry : FoldEntries(unfolded, partBegin, partEnd, depth - below)) {
          found.entries.push_back(entry);
        }
        partBegin = partEnd;
      };
      for (const Taken& t : taken) {
        if (t.pattern->target != Place::kNone) ++partEnd;
        if (t.pattern->action != Action::kNone) {
          closePart();
          const Step& preset = steps[t.pc];
          const Step& coil = steps[t.pc + preset.length];
          const auto tx = static_cast<std::uint16_t>(kTimerInputBase + coil.operand);
          LogicAction action{0, coil.operand, preset.operand, t.pattern->action, tx, tx};
          TakeCoilBefore(found, run, action);
          action.at = static_cast<std::uint32_t>(found.entries.size());
          found.actions.push_back(action);
        }
      }
      closePart();
      run.takes = takes;
      run.values = depth - below;
      if (decides) {
        run.values -= 1;
        run.jump = steps[pc].exec == Exec::kJz ? RunJump::kOnZero : RunJump::kOnOne;
        run.target = steps[pc].operand;
        run.condition = static_cast<std::uint16_t>(kRunStackBase + static_cast<std::size_t>(run.values));
        ReadConditionDirectly(found, run);
        run.jumpsOn = run.jump == RunJump::kOnOne ? 1 : 0;
        pc += steps[pc].length;
      }
      run.count = static_cast<std::uint32_t>(found.entries.size() - run.first);
      run.actions = static_cast<std::uint32_t>(found.actions.size() - run.firstAction);
      run.end = static_cast<std::uint32_t>(pc);
      run.opening = steps[start];
      run.shape = ShapeOf(run);
      found.runs.push_back(run);
      starts.push_back(start);
      steps[start].exec = Exec::kLogic;
      steps[start].operand = static_cast<std::uint16_t>(found.runs.size() - 1);
    } else if (pc == start) {
      pc += steps[pc].length;
    }
  }
  LayRows(found, steps, starts);
  return found;
}

}  // namespace quillon::vm
