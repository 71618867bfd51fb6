#include "VirtualMachine.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "Opcodes.h"

namespace quillon {

namespace {

// Where each bit area starts in the machine's one bit set.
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

}  // namespace

VirtualMachine::VirtualMachine()
    : code_{kRet},
      timers_(kTimers, 0),
      bytes_(kByteRegisters, 0),
      words_(kWordRegisters, 0),
      stack_(kStackDepth, 0) {
  calls_.reserve(kCallDepth);
}

void VirtualMachine::LoadCode(std::vector<std::uint8_t> code) { code_ = std::move(code); }

void VirtualMachine::Scan() {
  stackSize_ = 0;
  calls_.clear();
  executed_ = 0;
  fault_ = 0;
  errors_ |= Run();
  previous_ = bits_;
}

void VirtualMachine::Reset() {
  std::bitset<kBitTotal> inputs;
  for (std::size_t i = 0; i < kInputs; ++i) inputs[kInputBase + i] = bits_[kInputBase + i];
  bits_ = inputs;
  previous_.reset();
  std::fill(timers_.begin(), timers_.end(), std::uint16_t{0});
  std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0});
  std::fill(words_.begin(), words_.end(), std::uint16_t{0});
  stackSize_ = 0;
  calls_.clear();
  errors_ = 0;
  fault_ = 0;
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

bool VirtualMachine::Bit(BitArea area, std::size_t n) const { return bits_[BitIndex(area, n)]; }

void VirtualMachine::SetBit(BitArea area, std::size_t n, bool value) { bits_[BitIndex(area, n)] = value; }

bool VirtualMachine::PreviousBit(BitArea area, std::size_t n) const { return previous_[BitIndex(area, n)]; }

std::uint16_t VirtualMachine::Word(BitArea area, std::size_t word) const {
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  const std::size_t first = BitIndex(area, word * 16);
  std::uint16_t value = 0;
  for (std::size_t bit = 0; bit < 16; ++bit) {
    if (bits_[first + bit]) value = static_cast<std::uint16_t>(value | (1u << bit));
  }
  return value;
}

void VirtualMachine::SetWord(BitArea area, std::size_t word, std::uint16_t value) {
  if (word >= BitCount(area) / 16) throw std::out_of_range("word outside its area");
  const std::size_t first = BitIndex(area, word * 16);
  for (std::size_t bit = 0; bit < 16; ++bit) bits_[first + bit] = ((value >> bit) & 1u) != 0;
}

std::uint16_t VirtualMachine::TimerValue(std::size_t n) const { return timers_.at(n); }
void VirtualMachine::SetTimerValue(std::size_t n, std::uint16_t value) { timers_.at(n) = value; }
std::uint8_t VirtualMachine::ByteRegister(std::size_t n) const { return bytes_.at(n); }
void VirtualMachine::SetByteRegister(std::size_t n, std::uint8_t value) { bytes_.at(n) = value; }
std::uint16_t VirtualMachine::WordRegister(std::size_t n) const { return words_.at(n); }
void VirtualMachine::SetWordRegister(std::size_t n, std::uint16_t value) { words_.at(n) = value; }

bool VirtualMachine::Push(std::uint16_t value) {
  if (stackSize_ == kStackDepth) {
    fault_ = kStackOverflow;
    return false;
  }
  stack_[stackSize_++] = value;
  return true;
}

bool VirtualMachine::Pop(std::uint16_t& value) {
  if (stackSize_ == 0) {
    fault_ = kStackUnderflow;
    return false;
  }
  value = stack_[--stackSize_];
  return true;
}

// Runs the program from address 0; returns the fault that ended the scan, or 0.
std::uint16_t VirtualMachine::Run() {
  const std::size_t size = code_.size();
  std::size_t pc = 0;
  while (pc < size) {
    if (executed_ == kInstructionLimit) return kInstructionLimitExceeded;
    const DecodedInstruction instruction = DecodeInstruction(code_, pc);
    // An unknown opcode, or an instruction cut off by the end of the code memory.
    if (instruction.row == nullptr) return kBadCode;
    ++executed_;

    const OpcodeRow& opcode = *instruction.row;
    const std::size_t n = instruction.operand;
    pc += opcode.length;
    const std::size_t bit = BitBase(opcode.operand) + n;

    // Jumps: `n` is the target address, which must lie inside the code memory.
    const auto jumpTo = [&](std::size_t target) {
      if (target >= size) {
        fault_ = kBadCode;
      } else {
        pc = target;
      }
    };

    std::uint16_t a = 0;
    std::uint16_t b = 0;
    switch (opcode.op) {
      case Op::kInvalid:
      case Op::kNop:
        break;
      case Op::kAnd:
        if (Pop(b) && Pop(a)) Push(static_cast<std::uint16_t>(a & b));
        break;
      case Op::kOr:
        if (Pop(b) && Pop(a)) Push(static_cast<std::uint16_t>(a | b));
        break;
      case Op::kXor:
        if (Pop(b) && Pop(a)) Push(static_cast<std::uint16_t>(a ^ b));
        break;
      case Op::kNot:
        if (Pop(a)) Push(static_cast<std::uint16_t>(a == 0 ? 1 : 0));
        break;
      case Op::kDel:
        Pop(a);
        break;
      case Op::kDup:
        if (Pop(a) && Push(a)) Push(a);
        break;
      case Op::kShl:
        if (Pop(a)) Push(static_cast<std::uint16_t>(a << 1));
        break;
      case Op::kShr:
        if (Pop(a)) Push(static_cast<std::uint16_t>(a >> 1));
        break;
      case Op::kRet:
        if (calls_.empty()) return 0;
        pc = calls_.back();
        calls_.pop_back();
        break;
      case Op::kPush:
        if (opcode.operand == OperandKind::kNumber) {
          Push(static_cast<std::uint16_t>(n));
        } else if (opcode.operand == OperandKind::kB) {
          Push(bytes_[n]);
        } else if (opcode.operand == OperandKind::kW) {
          Push(words_[n]);
        } else {
          Push(static_cast<std::uint16_t>(bits_[bit] ? 1 : 0));
        }
        break;
      case Op::kPushRise:
        Push(static_cast<std::uint16_t>(bits_[bit] && !previous_[bit] ? 1 : 0));
        break;
      case Op::kPushFall:
        Push(static_cast<std::uint16_t>(!bits_[bit] && previous_[bit] ? 1 : 0));
        break;
      case Op::kPop:
        if (!Pop(a)) break;
        if (opcode.operand == OperandKind::kB) {
          bytes_[n] = static_cast<std::uint8_t>(a & 0xFFu);
        } else if (opcode.operand == OperandKind::kW) {
          words_[n] = a;
        } else if (IsBit(opcode.operand)) {
          bits_[bit] = a != 0;
        }
        break;
      case Op::kSet:
        if (Pop(a) && a != 0) bits_[bit] = true;
        break;
      case Op::kRst:
        if (!Pop(a) || a == 0) break;
        if (opcode.operand == OperandKind::kT) {
          timers_[n] = 0;
          bits_[kTimerInputBase + n] = false;
          bits_[kTimerOutputBase + n] = false;
        } else {
          bits_[bit] = false;
        }
        break;
      case Op::kClr:
        if (!Pop(a) || a == 0) break;
        if (opcode.operand == OperandKind::kB) {
          bytes_[n] = 0;
        } else {
          words_[n] = 0;
        }
        break;
      case Op::kTmr:
        if (!Pop(a)) break;
        if (bits_[kTimerInputBase + n]) {
          if (timers_[n] < a) ++timers_[n];
          bits_[kTimerOutputBase + n] = timers_[n] >= a;
        } else {
          timers_[n] = 0;
          bits_[kTimerOutputBase + n] = false;
        }
        break;
      case Op::kCnt:
        if (!Pop(a)) break;
        if (bits_[kTimerInputBase + n] && !previous_[kTimerInputBase + n] && timers_[n] < a) ++timers_[n];
        bits_[kTimerOutputBase + n] = timers_[n] >= a;
        break;
      case Op::kJmp:
        jumpTo(n);
        break;
      case Op::kJz:
        if (Pop(a) && a == 0) jumpTo(n);
        break;
      case Op::kJnz:
        if (Pop(a) && a != 0) jumpTo(n);
        break;
      case Op::kCall:
        if (calls_.size() == kCallDepth) {
          fault_ = kBadCode;
          break;
        }
        calls_.push_back(pc);
        jumpTo(n);
        break;
      case Op::kDjnz:
        if (stackSize_ == 0) {
          fault_ = kStackUnderflow;
          break;
        }
        if (--stack_[stackSize_ - 1] != 0) {
          jumpTo(n);
        } else {
          --stackSize_;
        }
        break;
    }
    if (fault_ != 0) return fault_;
  }
  return 0;
}

}  // namespace quillon
