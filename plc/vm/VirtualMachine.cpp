#include "VirtualMachine.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace quillon {

namespace {

enum class Op : std::uint8_t {
  kInvalid,
  kNop,
  kAnd,
  kOr,
  kXor,
  kNot,
  kDel,
  kDup,
  kShl,
  kShr,
  kRet,
  kPush,
  kPushRise,
  kPushFall,
  kPop,
  kSet,
  kRst,
  kClr,
  kTmr,
  kCnt,
  kJmp,
  kJz,
  kJnz,
  kCall,
  kDjnz,
};

// What the operand of an instruction names.
enum class Place : std::uint8_t { kNone, kNumber, kX, kY, kM, kTx, kTy, kT, kB, kW };

// One entry per first byte. `highBits` low bits of the first byte carry bits 8 and up of a
// two-byte instruction's number (two for markers, one for byte registers).
struct Opcode {
  Op op = Op::kInvalid;
  Place place = Place::kNone;
  std::uint8_t length = 0;
  std::uint8_t highBits = 0;
};

constexpr std::array<Opcode, 256> BuildOpcodes() {
  std::array<Opcode, 256> table{};
  const auto single = [&table](unsigned code, Op op) { table[code] = {op, Place::kNone, 1, 0}; };
  const auto withRegister = [&table](unsigned code, Op op, Place place, unsigned highBits) {
    for (unsigned low = 0; low < (1u << highBits); ++low) {
      table[code + low] = {op, place, 2, static_cast<std::uint8_t>(highBits)};
    }
  };
  const auto withAddress = [&table](unsigned code, Op op) { table[code] = {op, Place::kNone, 3, 0}; };

  single(0x00, Op::kNop);
  single(0x02, Op::kAnd);
  single(0x04, Op::kOr);
  single(0x06, Op::kXor);
  single(0x08, Op::kNot);
  single(0x09, Op::kDel);
  single(0x0A, Op::kDup);
  single(0x30, Op::kShl);
  single(0x40, Op::kShr);
  single(0x77, Op::kRet);

  withRegister(0x80, Op::kPush, Place::kX, 0);
  withRegister(0x81, Op::kPushRise, Place::kX, 0);
  withRegister(0x82, Op::kPushFall, Place::kX, 0);
  withRegister(0x83, Op::kPush, Place::kW, 0);
  withRegister(0x84, Op::kPush, Place::kB, 1);
  withRegister(0x88, Op::kPush, Place::kTy, 0);
  withRegister(0x89, Op::kPushRise, Place::kTy, 0);
  withRegister(0x8A, Op::kPushFall, Place::kTy, 0);
  table[0x8C] = {Op::kPush, Place::kNumber, 3, 0};
  withRegister(0x8D, Op::kPush, Place::kY, 0);
  withRegister(0x8E, Op::kPushRise, Place::kY, 0);
  withRegister(0x8F, Op::kPushFall, Place::kY, 0);
  withRegister(0x90, Op::kPush, Place::kM, 2);
  withRegister(0x94, Op::kPushRise, Place::kM, 2);
  withRegister(0x98, Op::kPushFall, Place::kM, 2);
  withRegister(0xC0, Op::kPop, Place::kM, 2);
  withRegister(0xC8, Op::kSet, Place::kM, 2);
  withRegister(0xCC, Op::kRst, Place::kM, 2);
  withRegister(0xD0, Op::kPop, Place::kY, 0);
  withRegister(0xD3, Op::kPop, Place::kW, 0);
  withRegister(0xD4, Op::kPop, Place::kB, 1);
  withRegister(0xD6, Op::kRst, Place::kT, 0);
  withRegister(0xD8, Op::kPop, Place::kTx, 0);
  withRegister(0xD9, Op::kTmr, Place::kT, 0);
  withRegister(0xDA, Op::kCnt, Place::kT, 0);
  withRegister(0xDE, Op::kSet, Place::kY, 0);
  withRegister(0xDF, Op::kRst, Place::kY, 0);
  withRegister(0xE3, Op::kClr, Place::kW, 0);
  withRegister(0xE4, Op::kClr, Place::kB, 1);

  withAddress(0xF0, Op::kJmp);
  withAddress(0xF1, Op::kJz);
  withAddress(0xF2, Op::kJnz);
  withAddress(0xF3, Op::kCall);
  withAddress(0xFD, Op::kDjnz);
  return table;
}

constexpr std::array<Opcode, 256> kOpcodes = BuildOpcodes();

// Where each bit area starts in the machine's one bit set.
constexpr std::size_t kInputBase = 0;
constexpr std::size_t kOutputBase = kInputBase + VirtualMachine::kInputs;
constexpr std::size_t kMarkerBase = kOutputBase + VirtualMachine::kOutputs;
constexpr std::size_t kTimerInputBase = kMarkerBase + VirtualMachine::kMarkers;
constexpr std::size_t kTimerOutputBase = kTimerInputBase + VirtualMachine::kTimers;

// The first bit of the area that a bit operand names.
constexpr std::size_t BitBase(Place place) {
  switch (place) {
    case Place::kX:
      return kInputBase;
    case Place::kY:
      return kOutputBase;
    case Place::kM:
      return kMarkerBase;
    case Place::kTx:
      return kTimerInputBase;
    case Place::kTy:
      return kTimerOutputBase;
    default:
      return 0;
  }
}

constexpr bool IsBit(Place place) {
  return place == Place::kX || place == Place::kY || place == Place::kM || place == Place::kTx ||
         place == Place::kTy;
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
    const Opcode& opcode = kOpcodes[code_[pc]];
    // An unknown opcode, or an instruction cut off by the end of the code memory.
    if (opcode.op == Op::kInvalid || opcode.length > size - pc) return kBadCode;
    ++executed_;

    std::size_t n = 0;
    if (opcode.length == 2) {
      n = (static_cast<std::size_t>(code_[pc] & ((1u << opcode.highBits) - 1u)) << 8) | code_[pc + 1];
    } else if (opcode.length == 3) {
      n = (static_cast<std::size_t>(code_[pc + 1]) << 8) | code_[pc + 2];
    }
    pc += opcode.length;
    const std::size_t bit = BitBase(opcode.place) + n;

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
        if (opcode.place == Place::kNumber) {
          Push(static_cast<std::uint16_t>(n));
        } else if (opcode.place == Place::kB) {
          Push(bytes_[n]);
        } else if (opcode.place == Place::kW) {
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
        if (opcode.place == Place::kB) {
          bytes_[n] = static_cast<std::uint8_t>(a & 0xFFu);
        } else if (opcode.place == Place::kW) {
          words_[n] = a;
        } else if (IsBit(opcode.place)) {
          bits_[bit] = a != 0;
        }
        break;
      case Op::kSet:
        if (Pop(a) && a != 0) bits_[bit] = true;
        break;
      case Op::kRst:
        if (!Pop(a) || a == 0) break;
        if (opcode.place == Place::kT) {
          timers_[n] = 0;
          bits_[kTimerInputBase + n] = false;
          bits_[kTimerOutputBase + n] = false;
        } else {
          bits_[bit] = false;
        }
        break;
      case Op::kClr:
        if (!Pop(a) || a == 0) break;
        if (opcode.place == Place::kB) {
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
