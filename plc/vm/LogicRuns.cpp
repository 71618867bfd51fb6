#include "LogicRuns.h"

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
// instructions change the value stack; a row that pushes a value pushes its result; and no row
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
  return {cell(pattern.target), cell(pattern.u), cell(pattern.v), pattern.table};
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
  std::size_t pc = 0;
  while (pc < size) {
    const std::size_t start = pc;
    const auto first = static_cast<std::uint32_t>(found.entries.size());
    int depth = 0;  // values of the run's stack; the run's own, from its start
    std::size_t instructions = 0;
    while (const LogicPattern* pattern = MatchLogicPattern(steps, pc, depth)) {
      if (pattern->target != Place::kNone) found.entries.push_back(EntryOf(steps, pc, *pattern, depth));
      for (std::size_t k = 0; k < LengthOf(*pattern); ++k) pc += steps[pc].length;
      instructions += LengthOf(*pattern);
      depth += pattern->depth;
    }
    if (instructions >= 2 && found.entries.size() > first) {
      LogicRun run;
      run.first = first;
      run.count = static_cast<std::uint32_t>(found.entries.size() - first);
      run.end = static_cast<std::uint32_t>(pc);
      run.values = depth;
      run.opening = steps[start];
      found.runs.push_back(run);
      steps[start].exec = Exec::kLogic;
      steps[start].operand = static_cast<std::uint16_t>(found.runs.size() - 1);
    } else {
      found.entries.resize(first);
      if (pc == start) pc += steps[pc].length;
    }
  }
  return found;
}

}  // namespace quillon::vm
