#include "VirtualMachine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "Opcodes.h"

namespace quillon {

namespace {

// Where each bit area starts in the machine's one array of bits.
constexpr std::size_t kInputBase = 0;
constexpr std::size_t kOutputBase = kInputBase + VirtualMachine::kInputs;
constexpr std::size_t kMarkerBase = kOutputBase + VirtualMachine::kOutputs;
constexpr std::size_t kTimerInputBase = kMarkerBase + VirtualMachine::kMarkers;
constexpr std::size_t kTimerOutputBase = kTimerInputBase + VirtualMachine::kTimers;

// The first bit of the area that a bit operand names.
constexpr std::size_t BitBase(OperandKind place) {
  switch (place) {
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

constexpr bool IsBit(OperandKind place) {
  return place == OperandKind::kX || place == OperandKind::kY || place == OperandKind::kM || place == OperandKind::kTx ||
         place == OperandKind::kTy;
}

// What a decoded step does. The opcode table's operation and operand kind become one value, so
// that the scan's one switch has no second look at the operand.
enum Exec : std::uint8_t {
  kEnd,  // the end of the code memory: the scan ends
  kBad,  // no opcode, or an instruction cut off by the end of the code memory
  kTrap,  // a fault armed by ArmTrap; the operand is its flag
  kLogic,  // a logic run; the operand is its number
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

// How a step uses the value stack: the lowest depth it needs to reach (relative, pops before
// pushes), the highest it reaches, and the depth after it.
struct StackUse {
  int need;
  int peak;
  int net;
};

constexpr StackUse UseOf(Exec exec) {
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

Exec ExecOf(const OpcodeRow& row) {
  const OperandKind kind = row.operand;
  switch (row.op) {
    case Op::kInvalid:
      return kBad;
    case Op::kNop:
      return kNop;
    case Op::kAnd:
      return kAnd;
    case Op::kOr:
      return kOr;
    case Op::kXor:
      return kXor;
    case Op::kNot:
      return kNot;
    case Op::kDel:
      return kDel;
    case Op::kDup:
      return kDup;
    case Op::kShl:
      return kShl;
    case Op::kShr:
      return kShr;
    case Op::kRet:
      return kReturn;
    case Op::kPush:
      if (kind == OperandKind::kNumber) return kPushNumber;
      if (kind == OperandKind::kB) return kPushByte;
      if (kind == OperandKind::kW) return kPushWord;
      return IsBit(kind) ? kPushBit : kBad;
    case Op::kPushRise:
      return IsBit(kind) ? kPushRise : kBad;
    case Op::kPushFall:
      return IsBit(kind) ? kPushFall : kBad;
    case Op::kPop:
      if (kind == OperandKind::kB) return kPopByte;
      if (kind == OperandKind::kW) return kPopWord;
      return IsBit(kind) ? kPopBit : kBad;
    case Op::kSet:
      return IsBit(kind) ? kSetBit : kBad;
    case Op::kRst:
      if (kind == OperandKind::kT) return kRstTimer;
      return IsBit(kind) ? kRstBit : kBad;
    case Op::kClr:
      return kind == OperandKind::kB ? kClrByte : kClrWord;
    case Op::kTmr:
      return kTmr;
    case Op::kCnt:
      return kCnt;
    case Op::kJmp:
      return kJmp;
    case Op::kJz:
      return kJz;
    case Op::kJnz:
      return kJnz;
    case Op::kCall:
      return kCall;
    case Op::kDjnz:
      return kDjnz;
  }
  return kBad;
}

// Logic runs. Rung code is mostly contacts, their and/or/not, and coils: instructions on values
// that are 0 or 1. A run of them, taking only values it made itself, is evaluated as a list of
// (target, u, v, truth table) entries: target := bit (2u + v) of the table. Where the first
// instruction pushes a bit, the next ones fold into one entry (push x, and: top := top AND x).
constexpr std::uint8_t kCopy = 0b1100;     // u
constexpr std::uint8_t kNotU = 0b0011;     // NOT u
constexpr std::uint8_t kAndUV = 0b1000;    // u AND v
constexpr std::uint8_t kOrUV = 0b1110;     // u OR v
constexpr std::uint8_t kXorUV = 0b0110;    // u XOR v
constexpr std::uint8_t kUAndNotV = 0b0100; // u AND NOT v
constexpr std::uint8_t kVAndNotU = 0b0010; // v AND NOT u
constexpr std::uint8_t kUOrNotV = 0b1101;  // u OR NOT v

// Block depths beyond the stack's bounds fail the check however far beyond; kept in a byte.
constexpr int kDepthClamp = 64;
std::int8_t ClampDepth(int depth) { return static_cast<std::int8_t>(std::clamp(depth, -kDepthClamp, kDepthClamp)); }

}  // namespace

VirtualMachine::VirtualMachine() { LoadCode({VirtualMachine::kRet}); }

void VirtualMachine::LoadCode(std::vector<std::uint8_t> code) {
  code_ = std::move(code);
  Decode();
}

// Every address gets its step, also those inside other instructions, since a jump may go
// anywhere. Built from the end backwards: an address's block facts are its own instruction's
// combined with those of the address after it.
void VirtualMachine::Decode() {
  const std::size_t size = code_.size();
  trapArmed_ = false;
  runOpened_ = false;
  steps_.assign(size + 1, Step{});
  steps_[size].exec = kEnd;
  for (std::size_t pc = size; pc-- > 0;) {
    Step& step = steps_[pc];
    const DecodedInstruction instruction = DecodeInstruction(code_, pc);
    if (instruction.row == nullptr) {
      step.exec = kBad;
      step.positions = 1;  // the limit is checked before an opcode is looked at
      continue;
    }
    const OpcodeRow& row = *instruction.row;
    const auto exec = ExecOf(row);
    step.exec = exec;
    step.length = row.length;
    step.operand = static_cast<std::uint16_t>(IsBit(row.operand) && exec != kRstTimer
                                                  ? BitBase(row.operand) + instruction.operand
                                                  : instruction.operand);
    if (exec == kBad) {
      step.positions = 1;
      continue;
    }
    const Step& next = steps_[pc + row.length];
    step.chain = 1 + next.chain;
    const StackUse use = UseOf(exec);
    if (EndsBlock(exec)) {
      step.need = ClampDepth(use.need);
      step.peak = ClampDepth(use.peak);
      step.positions = 1;
    } else {
      step.need = ClampDepth(std::min(use.need, use.net + next.need));
      step.peak = ClampDepth(std::max(use.peak, use.net + next.peak));
      step.positions = 1 + next.positions;
    }
  }
  FindLogicRuns();
}

// Follows the code from address 0 as it is laid out and puts a logic run wherever two or more
// instructions in a row qualify. Addresses inside a run keep their own steps, so a jump into
// the middle of one runs it instruction by instruction.
void VirtualMachine::FindLogicRuns() {
  logic_.clear();
  runs_.clear();
  const std::size_t size = code_.size();
  const auto bitOperand = [](const Step& step) { return step.exec == kPushBit; };
  std::size_t pc = 0;
  while (pc < size) {
    const std::size_t start = pc;
    const auto first = static_cast<std::uint32_t>(logic_.size());
    int depth = 0;  // values of the run's stack; the run's own, from its start
    std::size_t instructions = 0;
    const auto slot = [](int at) { return static_cast<std::uint16_t>(kRunStackBase + static_cast<std::size_t>(at)); };
    const auto add = [&](std::size_t target, std::size_t u, std::size_t v, std::uint8_t table) {
      logic_.push_back({static_cast<std::uint16_t>(target), static_cast<std::uint16_t>(u), static_cast<std::uint16_t>(v),
                        table});
    };
    for (;;) {
      if (pc >= size) break;
      const Step& step = steps_[pc];
      const Step* next = pc + step.length < size ? &steps_[pc + step.length] : nullptr;
      const Step* after = next != nullptr && pc + step.length + next->length < size
                              ? &steps_[pc + step.length + next->length]
                              : nullptr;
      const std::size_t n = step.operand;
      std::size_t taken = 1;
      if (step.exec == kNop) {
      } else if (bitOperand(step) && depth >= 1 && next != nullptr &&
                 (next->exec == kAnd || next->exec == kOr || next->exec == kXor)) {
        const std::uint8_t table = next->exec == kAnd ? kAndUV : next->exec == kOr ? kOrUV : kXorUV;
        add(slot(depth - 1), slot(depth - 1), n, table);
        taken = 2;
      } else if (bitOperand(step) && depth >= 1 && next != nullptr && next->exec == kNot && after != nullptr &&
                 (after->exec == kAnd || after->exec == kOr)) {
        add(slot(depth - 1), slot(depth - 1), n, after->exec == kAnd ? kUAndNotV : kUOrNotV);
        taken = 3;
      } else if (bitOperand(step) && depth < static_cast<int>(kRunStackSize) && next != nullptr &&
                 next->exec == kNot) {
        add(slot(depth), n, n, kNotU);
        ++depth;
        taken = 2;
      } else if (bitOperand(step) && depth < static_cast<int>(kRunStackSize)) {
        add(slot(depth), n, n, kCopy);
        ++depth;
      } else if ((step.exec == kPushRise || step.exec == kPushFall) && depth < static_cast<int>(kRunStackSize)) {
        add(slot(depth), n, kPreviousBase + n, step.exec == kPushRise ? kUAndNotV : kVAndNotU);
        ++depth;
      } else if (step.exec == kDup && depth >= 1 && next != nullptr &&
                 (next->exec == kPopBit || next->exec == kSetBit || next->exec == kRstBit)) {
        const std::size_t bit = next->operand;
        if (next->exec == kPopBit) add(bit, slot(depth - 1), slot(depth - 1), kCopy);
        if (next->exec == kSetBit) add(bit, bit, slot(depth - 1), kOrUV);
        if (next->exec == kRstBit) add(bit, bit, slot(depth - 1), kUAndNotV);
        taken = 2;
      } else if (step.exec == kDup && depth >= 1 && depth < static_cast<int>(kRunStackSize)) {
        add(slot(depth), slot(depth - 1), slot(depth - 1), kCopy);
        ++depth;
      } else if ((step.exec == kAnd || step.exec == kOr || step.exec == kXor) && depth >= 2) {
        const std::uint8_t table = step.exec == kAnd ? kAndUV : step.exec == kOr ? kOrUV : kXorUV;
        add(slot(depth - 2), slot(depth - 2), slot(depth - 1), table);
        --depth;
      } else if (step.exec == kNot && depth >= 1) {
        add(slot(depth - 1), slot(depth - 1), slot(depth - 1), kNotU);
      } else if (step.exec == kPopBit && depth >= 1) {
        add(n, slot(depth - 1), slot(depth - 1), kCopy);
        --depth;
      } else if ((step.exec == kSetBit || step.exec == kRstBit) && depth >= 1) {
        add(n, n, slot(depth - 1), step.exec == kSetBit ? kOrUV : kUAndNotV);
        --depth;
      } else {
        break;
      }
      for (std::size_t k = 0; k < taken; ++k) pc += steps_[pc].length;
      instructions += taken;
    }
    if (instructions >= 2 && logic_.size() > first) {
      LogicRun run;
      run.first = first;
      run.count = static_cast<std::uint32_t>(logic_.size() - first);
      run.end = static_cast<std::uint32_t>(pc);
      run.values = depth;
      run.opening = steps_[start];
      runs_.push_back(run);
      steps_[start].exec = kLogic;
      steps_[start].operand = static_cast<std::uint16_t>(runs_.size() - 1);
    } else {
      logic_.resize(first);
      if (pc == start) pc += steps_[pc].exec == kEnd ? 1 : steps_[pc].length;
    }
  }
}

void VirtualMachine::Scan() {
  executed_ = 0;
  errors_ |= Run();
  std::memcpy(cells_.data() + kPreviousBase, cells_.data(), kBitTotal);
}

void VirtualMachine::Reset() {
  std::fill(cells_.begin() + kOutputBase, cells_.end(), std::uint8_t{0});
  timers_.fill(0);
  bytes_.fill(0);
  words_.fill(0);
  stackSize_ = 0;
  errors_ = 0;
  executed_ = 0;
}

std::size_t VirtualMachine::BitCount(BitArea area) {
  switch (area) {
    case BitArea::kInput:
      return kInputs;
    case BitArea::kOutput:
      return kOutputs;
    case BitArea::kMarker:
      return kMarkers;
    case BitArea::kTimerInput:
    case BitArea::kTimerOutput:
      return kTimers;
  }
  return 0;
}

std::size_t VirtualMachine::BitIndex(BitArea area, std::size_t n) {
  if (n >= BitCount(area)) throw std::out_of_range("bit number outside its area");
  switch (area) {
    case BitArea::kInput:
      return kInputBase + n;
    case BitArea::kOutput:
      return kOutputBase + n;
    case BitArea::kMarker:
      return kMarkerBase + n;
    case BitArea::kTimerInput:
      return kTimerInputBase + n;
    case BitArea::kTimerOutput:
      return kTimerOutputBase + n;
  }
  return 0;
}

bool VirtualMachine::Bit(BitArea area, std::size_t n) const { return cells_[BitIndex(area, n)] != 0; }

void VirtualMachine::SetBit(BitArea area, std::size_t n, bool value) { cells_[BitIndex(area, n)] = value ? 1 : 0; }

bool VirtualMachine::PreviousBit(BitArea area, std::size_t n) const { return cells_[kPreviousBase + BitIndex(area, n)] != 0; }

namespace {

// Sixteen bits kept a byte each (0 or 1) as one word, and back: eight at a time through a 64-bit
// multiply, which gathers the low bit of every byte into one byte (each byte's bit lands on its
// own place, and no two products overlap, so nothing carries).
std::uint16_t PackWord(const std::uint8_t* bits) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, bits, 8);
  std::memcpy(&high, bits + 8, 8);
  constexpr std::uint64_t kGather = 0x0102040810204080ull;
  return static_cast<std::uint16_t>(((low * kGather) >> 56) | (((high * kGather) >> 56) << 8));
}

void UnpackWord(std::uint16_t word, std::uint8_t* bits) {
  constexpr std::uint64_t kSpread = 0x0101010101010101ull;
  constexpr std::uint64_t kSelect = 0x8040201008040201ull;
  // Each byte keeps its own bit of the spread byte; adding 0x7F carries it into the byte's top bit.
  const auto expand = [](std::uint64_t byte) {
    const std::uint64_t selected = (byte * kSpread) & kSelect;
    return ((selected + 0x7F7F7F7F7F7F7F7Full) >> 7) & kSpread;
  };
  const std::uint64_t low = expand(word & 0xFFu);
  const std::uint64_t high = expand(word >> 8);
  std::memcpy(bits, &low, 8);
  std::memcpy(bits + 8, &high, 8);
}

}  // namespace

std::uint16_t VirtualMachine::Word(BitArea area, std::size_t word) const {
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  return PackWord(&cells_[BitIndex(area, word * 16)]);
}

void VirtualMachine::SetWord(BitArea area, std::size_t word, std::uint16_t value) {
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  UnpackWord(value, &cells_[BitIndex(area, word * 16)]);
}

void VirtualMachine::ReadWords(BitArea area, std::uint16_t* words) const {
  const std::uint8_t* bits = &cells_[BitIndex(area, 0)];
  for (std::size_t word = 0; word < BitCount(area) / 16; ++word) words[word] = PackWord(bits + 16 * word);
}

void VirtualMachine::WriteWords(BitArea area, const std::uint16_t* words) {
  std::uint8_t* bits = &cells_[BitIndex(area, 0)];
  for (std::size_t word = 0; word < BitCount(area) / 16; ++word) UnpackWord(words[word], bits + 16 * word);
}

std::uint16_t VirtualMachine::TimerValue(std::size_t n) const { return timers_.at(n); }
void VirtualMachine::SetTimerValue(std::size_t n, std::uint16_t value) { timers_.at(n) = value; }
std::uint8_t VirtualMachine::ByteRegister(std::size_t n) const { return bytes_.at(n); }
void VirtualMachine::SetByteRegister(std::size_t n, std::uint8_t value) { bytes_.at(n) = value; }
std::uint16_t VirtualMachine::WordRegister(std::size_t n) const { return words_.at(n); }
void VirtualMachine::SetWordRegister(std::size_t n, std::uint16_t value) { words_.at(n) = value; }

// A block that is entered at `start` with `depth` values on the stack after `executed`
// instructions, and whose facts say that it leaves the stack's bounds or reaches the instruction
// limit: finds the first step that faults and puts a trap in its place, so the block runs
// unchecked up to it. Blocks are straight, so that step is reached unless the scan ends first
// at the block's last step, which lies after it.
void VirtualMachine::ArmTrap(std::size_t start, int depth, unsigned long executed) {
  std::size_t runAt = 0;  // the logic run the walk is in, if any: it must not step over the trap
  std::size_t runEnd = 0;
  for (std::size_t pc = start;; ++executed) {
    Step step = steps_[pc];
    if (step.exec == kLogic) {
      runAt = pc;
      runEnd = runs_[step.operand].end;
      step = runs_[step.operand].opening;
    }
    const auto exec = static_cast<Exec>(step.exec);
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
        steps_[runAt] = runs_[opened_.operand].opening;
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
  Step* const steps = steps_.data();
  std::uint8_t* const cells = cells_.data();
  std::uint8_t* const bits = cells;
  const std::uint8_t* const previous = cells + kPreviousBase;
  std::uint16_t* const stack = stack_.data();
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

enter:
  start = pc;
  {
    const Step& step = steps[pc];
    if (sp + step.need < 0 || sp + step.peak > static_cast<int>(kStackDepth) ||
        executed + step.positions > kInstructionLimit) {
      ArmTrap(pc, sp, executed);
    }
  }
  for (;;) {
    const Step& step = steps[pc];
    const std::size_t n = step.operand;
    switch (static_cast<Exec>(step.exec)) {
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
      case kTmr: {
        const std::uint16_t preset = stack[--sp];
        if (bits[kTimerInputBase + n] != 0) {
          if (timers_[n] < preset) ++timers_[n];
          bits[kTimerOutputBase + n] = timers_[n] >= preset ? 1 : 0;
        } else {
          timers_[n] = 0;
          bits[kTimerOutputBase + n] = 0;
        }
        pc += 2;
        continue;
      }
      case kCnt: {
        const std::uint16_t preset = stack[--sp];
        const std::size_t input = kTimerInputBase + n;
        if (bits[input] != 0 && previous[input] == 0 && timers_[n] < preset) ++timers_[n];
        bits[kTimerOutputBase + n] = timers_[n] >= preset ? 1 : 0;
        pc += 2;
        continue;
      }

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
        if ((stack[--sp] == 0) == (step.exec == kJz)) {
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
        if (step.exec == kBad) fault = kBadCode;
        goto done;
      case kLogic: {
        const LogicRun& run = runs_[n];
        const Logic* entry = logic_.data() + run.first;
        for (const Logic* const last = entry + run.count; entry != last; ++entry) {
          const unsigned at = (static_cast<unsigned>(cells[entry->u]) << 1) | cells[entry->v];
          cells[entry->target] = static_cast<std::uint8_t>((entry->table >> at) & 1u);
        }
        for (int i = 0; i < run.values; ++i) stack[sp + i] = cells[kRunStackBase + static_cast<std::size_t>(i)];
        sp += run.values;
        pc = run.end;
        continue;
      }
      case kTrap:
        fault = step.operand;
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
