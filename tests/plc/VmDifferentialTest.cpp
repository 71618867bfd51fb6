// The VM against a plain reference: random programs run in both, scan after scan, and every
// image, register, the stack, the flags and the instruction count must agree after each scan.
// The reference is written straight from docs/vm.md: it decodes every instruction when it gets
// there and checks every bound on every instruction.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Opcodes.h"
#include "VirtualMachine.h"

namespace quillon {
namespace {

using Code = std::vector<std::uint8_t>;

class ReferenceMachine {
 public:
  std::array<bool, 256> x{}, y{}, tx{}, ty{};
  std::array<bool, 1024> m{};
  std::array<bool, 256> px{}, py{}, ptx{}, pty{};
  std::array<bool, 1024> pm{};
  std::array<std::uint16_t, 256> t{};
  std::array<std::uint8_t, 512> b{};
  std::array<std::uint16_t, 256> w{};
  std::vector<std::uint16_t> stack;
  std::uint16_t flags = 0;
  unsigned long executed = 0;

  void Scan(const Code& code) {
    stack.clear();
    executed = 0;
    flags |= Run(code);
    px = x, py = y, pm = m, ptx = tx, pty = ty;
  }

 private:
  bool* Bit(OperandKind kind, std::size_t n, bool previous) {
    switch (kind) {
      case OperandKind::kX: return previous ? &px[n] : &x[n];
      case OperandKind::kY: return previous ? &py[n] : &y[n];
      case OperandKind::kM: return previous ? &pm[n] : &m[n];
      case OperandKind::kTx: return previous ? &ptx[n] : &tx[n];
      case OperandKind::kTy: return previous ? &pty[n] : &ty[n];
      default: return nullptr;
    }
  }

  std::uint16_t Run(const Code& code) {
    std::vector<std::size_t> calls;
    std::size_t pc = 0;
    while (pc < code.size()) {
      if (executed == VirtualMachine::kInstructionLimit) return VirtualMachine::kInstructionLimitExceeded;
      const DecodedInstruction instruction = DecodeInstruction(code, pc);
      if (instruction.row == nullptr) return VirtualMachine::kBadCode;
      ++executed;
      const OpcodeRow& row = *instruction.row;
      const std::size_t n = instruction.operand;
      pc += row.length;
      const auto pop = [&](std::uint16_t& value) {
        if (stack.empty()) return false;
        value = stack.back();
        stack.pop_back();
        return true;
      };
      const auto push = [&](unsigned value) {
        if (stack.size() == VirtualMachine::kStackDepth) return false;
        stack.push_back(static_cast<std::uint16_t>(value));
        return true;
      };
      std::uint16_t a = 0;
      std::uint16_t c = 0;
      std::uint16_t fault = 0;
      const auto underflow = [&] { fault = VirtualMachine::kStackUnderflow; };
      const auto overflow = [&] { fault = VirtualMachine::kStackOverflow; };
      const auto jump = [&] {
        if (n >= code.size()) {
          fault = VirtualMachine::kBadCode;
        } else {
          pc = n;
        }
      };
      switch (row.op) {
        case Op::kInvalid:
        case Op::kNop:
          break;
        case Op::kAnd:
        case Op::kOr:
        case Op::kXor:
          if (!pop(c) || !pop(a)) {
            underflow();
          } else {
            push(row.op == Op::kAnd ? a & c : row.op == Op::kOr ? a | c : a ^ c);
          }
          break;
        case Op::kNot:
        case Op::kShl:
        case Op::kShr:
          if (!pop(a)) {
            underflow();
          } else {
            push(row.op == Op::kNot ? (a == 0 ? 1u : 0u) : row.op == Op::kShl ? (a << 1) & 0xFFFFu : a >> 1);
          }
          break;
        case Op::kDel:
          if (!pop(a)) underflow();
          break;
        case Op::kDup:
          if (!pop(a)) {
            underflow();
          } else if (!push(a) || !push(a)) {
            overflow();
          }
          break;
        case Op::kRet:
          if (calls.empty()) return 0;
          pc = calls.back();
          calls.pop_back();
          break;
        case Op::kPush: {
          unsigned value = 0;
          if (row.operand == OperandKind::kNumber) {
            value = static_cast<unsigned>(n);
          } else if (row.operand == OperandKind::kB) {
            value = b[n];
          } else if (row.operand == OperandKind::kW) {
            value = w[n];
          } else {
            value = *Bit(row.operand, n, false) ? 1 : 0;
          }
          if (!push(value)) overflow();
          break;
        }
        case Op::kPushRise:
        case Op::kPushFall: {
          const bool now = *Bit(row.operand, n, false);
          const bool before = *Bit(row.operand, n, true);
          if (!push(row.op == Op::kPushRise ? now && !before : !now && before)) overflow();
          break;
        }
        case Op::kPop:
          if (!pop(a)) {
            underflow();
          } else if (row.operand == OperandKind::kB) {
            b[n] = static_cast<std::uint8_t>(a);
          } else if (row.operand == OperandKind::kW) {
            w[n] = a;
          } else {
            *Bit(row.operand, n, false) = a != 0;
          }
          break;
        case Op::kSet:
        case Op::kRst:
          if (!pop(a)) {
            underflow();
          } else if (a != 0 && row.operand == OperandKind::kT) {
            t[n] = 0;
            tx[n] = ty[n] = false;
          } else if (a != 0) {
            *Bit(row.operand, n, false) = row.op == Op::kSet;
          }
          break;
        case Op::kClr:
          if (!pop(a)) {
            underflow();
          } else if (a != 0 && row.operand == OperandKind::kB) {
            b[n] = 0;
          } else if (a != 0) {
            w[n] = 0;
          }
          break;
        case Op::kTmr:
          if (!pop(a)) {
            underflow();
          } else if (tx[n]) {
            if (t[n] < a) ++t[n];
            ty[n] = t[n] >= a;
          } else {
            t[n] = 0;
            ty[n] = false;
          }
          break;
        case Op::kCnt:
          if (!pop(a)) {
            underflow();
          } else {
            if (tx[n] && !ptx[n] && t[n] < a) ++t[n];
            ty[n] = t[n] >= a;
          }
          break;
        case Op::kJmp:
          jump();
          break;
        case Op::kJz:
        case Op::kJnz:
          if (!pop(a)) {
            underflow();
          } else if ((a == 0) == (row.op == Op::kJz)) {
            jump();
          }
          break;
        case Op::kCall:
          if (calls.size() == VirtualMachine::kCallDepth) {
            fault = VirtualMachine::kBadCode;
          } else {
            calls.push_back(pc);
            jump();
          }
          break;
        case Op::kDjnz:
          if (stack.empty()) {
            underflow();
          } else if (--stack.back() != 0) {
            jump();
          } else {
            stack.pop_back();
          }
          break;
      }
      if (fault != 0) return fault;
    }
    return 0;
  }
};

// Random programs of the instructions of the opcode table with operands of their whole range,
// so that stacks run over and under, loops run into the limit, calls nest too deep and jumps
// land inside instructions and beyond the code; now and then a byte that is no opcode.
class ProgramMaker {
 public:
  explicit ProgramMaker(unsigned seed) : random_(seed) {}

  Code Make() {
    const std::size_t instructions = 1 + Below(40);
    // Most programs only jump forward; the others may loop, some of them without end.
    const bool loops = Below(8) == 0;
    Code code;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < instructions; ++i) {
      starts.push_back(code.size());
      if (Below(60) == 0) {
        code.push_back(static_cast<std::uint8_t>(Below(256)));
        continue;
      }
      const OpcodeRow& row = kOpcodeTable[Below(std::size(kOpcodeTable))];
      const std::size_t number = Below(static_cast<unsigned>(OperandRange(row.operand)));
      if (row.length == 1) {
        code.push_back(row.byte);
      } else if (row.length == 2) {
        code.push_back(static_cast<std::uint8_t>(row.byte | (number >> 8)));
        code.push_back(static_cast<std::uint8_t>(number & 0xFF));
      } else {
        // Addresses are fixed below; numbers are mostly small, so loops end.
        const std::size_t value = Below(4) == 0 ? number : Below(6);
        code.push_back(row.byte);
        code.push_back(static_cast<std::uint8_t>(value >> 8));
        code.push_back(static_cast<std::uint8_t>(value & 0xFF));
      }
    }
    if (Below(5) != 0) code.push_back(VirtualMachine::kRet);
    // Jump targets: a later instruction mostly, an earlier one in a looping program, now and then
    // any address, the end of the code or beyond it.
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t at = starts[i];
      const OpcodeRow* row = kDecodeTable[code[at]];
      if (row == nullptr || row->operand != OperandKind::kAddress || at + 3 > code.size()) continue;
      std::size_t target = 0;
      const unsigned choice = Below(20);
      if (choice == 0) {
        target = Below(static_cast<unsigned>(code.size() + 2));
      } else if (loops && choice < 8) {
        target = starts[Below(static_cast<unsigned>(i + 1))];
      } else {
        target = i + 1 < starts.size() ? starts[i + 1 + Below(static_cast<unsigned>(starts.size() - i - 1))] : code.size();
      }
      code[at + 1] = static_cast<std::uint8_t>(target >> 8);
      code[at + 2] = static_cast<std::uint8_t>(target & 0xFF);
    }
    return code;
  }

  unsigned Below(unsigned bound) { return std::uniform_int_distribution<unsigned>(0, bound - 1)(random_); }

 private:
  std::mt19937 random_;
};

// Everything the scan can change, compared area by area.
void ExpectSame(const VirtualMachine& machine, const ReferenceMachine& reference, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_EQ(machine.ErrorFlags(), reference.flags);
  ASSERT_EQ(machine.ExecutedInstructions(), reference.executed);
  ASSERT_EQ(std::vector<std::uint16_t>(machine.Stack().begin(), machine.Stack().end()), reference.stack);
  struct Area {
    BitArea area;
    const bool* now;
    const bool* before;
  };
  const Area areas[] = {
      {BitArea::kInput, reference.x.data(), reference.px.data()},
      {BitArea::kOutput, reference.y.data(), reference.py.data()},
      {BitArea::kMarker, reference.m.data(), reference.pm.data()},
      {BitArea::kTimerInput, reference.tx.data(), reference.ptx.data()},
      {BitArea::kTimerOutput, reference.ty.data(), reference.pty.data()},
  };
  for (const Area& area : areas) {
    for (std::size_t i = 0; i < VirtualMachine::BitCount(area.area); ++i) {
      ASSERT_EQ(machine.Bit(area.area, i), area.now[i]) << "bit " << i << " of area " << static_cast<int>(area.area);
      ASSERT_EQ(machine.PreviousBit(area.area, i), area.before[i]) << "previous bit " << i;
    }
  }
  for (std::size_t i = 0; i < VirtualMachine::kTimers; ++i) ASSERT_EQ(machine.TimerValue(i), reference.t[i]) << i;
  for (std::size_t i = 0; i < VirtualMachine::kByteRegisters; ++i) ASSERT_EQ(machine.ByteRegister(i), reference.b[i]);
  for (std::size_t i = 0; i < VirtualMachine::kWordRegisters; ++i) ASSERT_EQ(machine.WordRegister(i), reference.w[i]);
}

std::string Hex(const Code& code) {
  std::string text;
  char byte[4];
  for (std::uint8_t value : code) {
    std::snprintf(byte, sizeof byte, "%02X ", value);
    text += byte;
  }
  return text;
}

// Runs `code` for a few scans in both machines with the same inputs and compares after each.
void Compare(const Code& code, ProgramMaker& maker, const std::string& name, std::uint16_t& seen) {
  VirtualMachine machine;
  machine.LoadCode(code);
  ReferenceMachine reference;
  for (int scan = 0; scan < 6; ++scan) {
    // A few inputs and timer inputs change between scans, as a debugger sets them.
    for (int k = 0; k < 12; ++k) {
      const std::size_t n = maker.Below(256);
      const bool on = maker.Below(2) == 0;
      machine.SetBit(BitArea::kInput, n, on);
      reference.x[n] = on;
      machine.SetBit(BitArea::kTimerInput, n, !on);
      reference.tx[n] = !on;
    }
    machine.Scan();
    reference.Scan(code);
    ExpectSame(machine, reference, name + " scan " + std::to_string(scan) + ": " + Hex(code));
    if (::testing::Test::HasFatalFailure()) return;
    seen |= reference.flags;
  }
}

Code Times(int count, const Code& piece) {
  Code code;
  for (int i = 0; i < count; ++i) code.insert(code.end(), piece.begin(), piece.end());
  return code;
}

TEST(VirtualMachineDifferential, RungsOfBitLogicRunAsInTheReferenceAlsoWhereTheyFault) {
  // Contacts, their logic and coils in a row, which the VM runs as one step: whole, overflowing
  // in their middle, ending the scan at the instruction limit in their middle.
  const Code rung{0x80, 0x03, 0x81, 0x04, 0x02, 0x90, 0x07, 0x08, 0x04, 0x0A, 0xD0, 0x01, 0x0A, 0xC8, 0x05,
                  0x82, 0x05, 0x02, 0xDF, 0x02};
  const Code overflow = [&] {
    Code code = Times(20, {0x8C, 0x00, 0x02});
    const Code bits = Times(15, {0x80, 0x00});
    code.insert(code.end(), bits.begin(), bits.end());
    code.push_back(0x77);
    return code;
  }();
  // push 2, loop: rung, djnz loop, with 40 rung instructions between the jumps: the limit falls
  // inside a rung.
  const Code loop = [&] {
    Code code{0x8C, 0x7F, 0xFF};
    const Code body = Times(4, rung);
    code.insert(code.end(), body.begin(), body.end());
    code.insert(code.end(), {0xFD, 0x00, 0x03, 0x77});
    return code;
  }();
  ProgramMaker maker(7);
  std::uint16_t seen = 0;
  Compare(Times(3, rung), maker, "rungs", seen);
  Compare(overflow, maker, "overflow in a rung", seen);
  Compare(loop, maker, "limit in a rung", seen);
  EXPECT_EQ(seen, VirtualMachine::kStackOverflow | VirtualMachine::kInstructionLimitExceeded);
}

// Loops whose instruction limit falls at every place of a body that the VM folds: inside nop
// padding, on a contact, on the jz that the run before it decides, on the loop's djnz.
TEST(VirtualMachineDifferential, TheLimitFallsInsideFoldedNopsAndOnDecidedJumpsAsInTheReference) {
  ProgramMaker maker(11);
  std::uint16_t seen = 0;
  // A body of 19 instructions run 65535 times passes the limit; the nops before the loop move the
  // place where it falls through the whole body.
  for (std::uint8_t shift = 0; shift < 19; ++shift) {
    // nop * shift, push 65535; loop: nop * 12, push x0, not, jz over, push 1, pop y0; over: nop, djnz loop
    Code code = Times(shift, {0x00});
    code.insert(code.end(), {0x8C, 0xFF, 0xFF});
    const std::size_t loop = code.size();
    const Code padding = Times(12, {0x00});
    code.insert(code.end(), padding.begin(), padding.end());
    const std::size_t over = code.size() + 4 + 3 + 3 + 2;
    code.insert(code.end(), {0x80, 0x00, 0x08, 0xF1, 0x00, static_cast<std::uint8_t>(over), 0x8C, 0x00, 0x01, 0xD0,
                             0x00, 0x00, 0xFD, 0x00, static_cast<std::uint8_t>(loop), 0x77});
    Compare(code, maker, "limit after " + std::to_string(shift) + " nops", seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, VirtualMachine::kInstructionLimitExceeded);
}

// Blocks skipped one after another, which the VM decides without going back to its dispatch: the
// limit falls at every place of a chain of them, and a decided jump whose address lies beyond the
// code faults only when it is taken.
TEST(VirtualMachineDifferential, ChainsOfSkippedBlocksMeetTheLimitAndBadAddressesAsInTheReference) {
  ProgramMaker maker(13);
  std::uint16_t seen = 0;
  // Eight blocks and a djnz, 17 instructions when all are skipped, run 65535 times pass the limit;
  // the nops before the loop move the place where it falls through the chain.
  for (std::uint8_t shift = 0; shift < 18; ++shift) {
    // nop * shift, push 65535; loop: (push x k, jz over, push 1, pop y k; over:) * 8, djnz loop
    Code code = Times(shift, {0x00});
    code.insert(code.end(), {0x8C, 0xFF, 0xFF});
    const std::size_t loop = code.size();
    for (std::uint8_t k = 1; k <= 8; ++k) {
      const std::size_t over = code.size() + 2 + 3 + 3 + 2;
      code.insert(code.end(), {0x80, k, 0xF1, 0x00, static_cast<std::uint8_t>(over), 0x8C, 0x00, 0x01, 0xD0, k});
    }
    code.insert(code.end(), {0xFD, 0x00, static_cast<std::uint8_t>(loop), 0x77});
    Compare(code, maker, "limit after " + std::to_string(shift) + " nops", seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, VirtualMachine::kInstructionLimitExceeded);
  // push x0, jz or jnz beyond the code, push 1, pop y0, ret: x0 is mostly off.
  for (const std::uint8_t jump : {std::uint8_t{0xF1}, std::uint8_t{0xF2}}) {
    const Code code{0x80, 0x00, jump, 0x7F, 0x00, 0x8C, 0x00, 0x01, 0xD0, 0x00, 0x77};
    Compare(code, maker, "a jump beyond the code", seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_NE(seen & VirtualMachine::kBadCode, 0);
}

// Master control as a translator writes it: blocks one after another, each a condition, the rungs
// it guards and a nop at its label, which the VM follows from the first condition, checked once
// for the whole row. The limit falls at every place of a row, and a row entered on a stack with
// room for its conditions but not for its rungs overflows where the reference does.
TEST(VirtualMachineDifferential, RowsOfGuardedRungsMeetTheLimitAndAFullStackAsInTheReference) {
  ProgramMaker maker(17);
  std::uint16_t seen = 0;
  // (push x k [, not], jz over, push x k+8, push m k, and, pop y k; over: nop) * 8: the blocks of
  // even k mostly run, the others are mostly skipped.
  const auto addRow = [](Code& code) {
    for (std::uint8_t k = 1; k <= 8; ++k) {
      code.insert(code.end(), {0x80, k});
      if (k % 2 == 0) code.push_back(0x08);
      const auto over = static_cast<std::uint8_t>(code.size() + 3 + 7);
      code.insert(code.end(), {0xF1, 0x00, over, 0x80, static_cast<std::uint8_t>(k + 8), 0x90, k, 0x02, 0xD0, k, 0x00});
    }
  };
  for (std::uint8_t shift = 0; shift < 24; ++shift) {
    // nop * shift, push 65535; loop: row, djnz loop
    Code code = Times(shift, {0x00});
    code.insert(code.end(), {0x8C, 0xFF, 0xFF});
    const auto loop = static_cast<std::uint8_t>(code.size());
    addRow(code);
    code.insert(code.end(), {0xFD, 0x00, loop, 0x77});
    Compare(code, maker, "limit after " + std::to_string(shift) + " nops", seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, VirtualMachine::kInstructionLimitExceeded);
  seen = 0;
  // push 0 * below, row, ret: a condition takes one value of the stack, a rung two.
  for (int below = 28; below <= 32; ++below) {
    Code code = Times(below, {0x8C, 0x00, 0x00});
    addRow(code);
    code.push_back(0x77);
    Compare(code, maker, std::to_string(below) + " values below a row", seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, VirtualMachine::kStackOverflow);
}

// Random programs shaped as a translator writes rungs, so that the VM folds them: contacts and
// their logic, coils, timers, blocks skipped by jz or jnz on a contact (which the run before
// decides), nop padding, and a word's value now and then where a bit is expected. Their jumps
// also land inside runs and right before a jump a run would decide, some go beyond the code, the
// code may end on a decided jump, and some programs loop into the instruction limit or overflow.
class RungMaker {
 public:
  explicit RungMaker(ProgramMaker& random) : random_(random) {}

  Code Make() {
    code_.clear();
    starts_.clear();
    jumps_.clear();
    const unsigned pieces = 1 + random_.Below(12);
    const bool loops = random_.Below(6) == 0;
    if (loops) Emit({0x8C, static_cast<std::uint8_t>(random_.Below(3)), static_cast<std::uint8_t>(random_.Below(256))});
    const std::size_t loopStart = code_.size();
    for (unsigned i = 0; i < pieces; ++i) Piece();
    if (loops) Jump(0xFD, loopStart);
    if (random_.Below(3) == 0) Emit({VirtualMachine::kRet});
    // Forward jumps go past their block; now and then anywhere: inside a run, at a jump, beyond.
    for (const auto& [at, block] : jumps_) {
      std::size_t target = block;
      const unsigned choice = random_.Below(10);
      if (choice == 0) target = starts_[random_.Below(static_cast<unsigned>(starts_.size()))];
      if (choice == 1) target = code_.size() + random_.Below(2);
      code_[at + 1] = static_cast<std::uint8_t>(target >> 8);
      code_[at + 2] = static_cast<std::uint8_t>(target & 0xFF);
    }
    return code_;
  }

 private:
  void Emit(std::initializer_list<std::uint8_t> bytes) {
    starts_.push_back(code_.size());
    code_.insert(code_.end(), bytes);
  }
  void Jump(std::uint8_t opcode, std::size_t target) {
    Emit({opcode, static_cast<std::uint8_t>(target >> 8), static_cast<std::uint8_t>(target & 0xFF)});
  }
  std::uint8_t Small() { return static_cast<std::uint8_t>(random_.Below(6)); }

  void Contact() {
    switch (random_.Below(8)) {
      case 0: Emit({0x81, Small()}); break;                                     // pushr x
      case 1: Emit({0x98, Small()}); break;                                     // pushf m
      case 2: Emit({0x88, Small()}); break;                                     // push ty
      case 3: Emit({0x90, Small()}); break;                                     // push m
      case 4: Emit({0x8D, Small()}); break;                                     // push y
      case 5: Emit(random_.Below(4) == 0 ? std::initializer_list<std::uint8_t>{0x83, 0x00}  // push w0
                                         : std::initializer_list<std::uint8_t>{0x80, 0x00}); break;
      default: Emit({0x80, Small()}); break;                                    // push x
    }
    if (random_.Below(4) == 0) Emit({0x08});
  }

  void Coil() {
    switch (random_.Below(7)) {
      case 0: Emit({0xC0, Small()}); break;  // pop m
      case 1: Emit({0xC8, Small()}); break;  // set m
      case 2: Emit({0xDF, Small()}); break;  // rst y
      case 3:
        Emit({0xD8, Small()});  // pop tx, push n, tmr or cnt on the same timer
        Emit({0x8C, 0x00, static_cast<std::uint8_t>(random_.Below(4))});
        Emit({random_.Below(2) == 0 ? std::uint8_t{0xD9} : std::uint8_t{0xDA}, code_[code_.size() - 4]});
        break;
      default: Emit({0xD0, Small()}); break;  // pop y
    }
  }

  void Rung() {
    Contact();
    for (unsigned k = random_.Below(4); k > 0; --k) {
      Contact();
      const std::uint8_t logic[] = {0x02, 0x02, 0x04, 0x06};
      Emit({logic[random_.Below(4)]});
    }
    for (unsigned k = random_.Below(3); k > 0; --k) {
      Emit({0x0A});
      Coil();
    }
    // Now and then the rung's value stays on the stack for what follows.
    if (random_.Below(6) != 0) Coil();
  }

  void Piece() {
    switch (random_.Below(6)) {
      case 0: {
        // A block skipped on a contact: jz (or jnz) past it, a nop at its label.
        Contact();
        jumps_.push_back({code_.size(), 0});
        Jump(random_.Below(4) == 0 ? 0xF2 : 0xF1, 0);
        const std::size_t jump = jumps_.size() - 1;
        for (unsigned k = 1 + random_.Below(2); k > 0; --k) Rung();
        jumps_[jump].second = code_.size();
        Emit({0x00});
        break;
      }
      case 1:
        for (unsigned k = 1 + random_.Below(8); k > 0; --k) Emit({0x00});
        break;
      default:
        Rung();
        break;
    }
  }

  ProgramMaker& random_;
  Code code_;
  std::vector<std::size_t> starts_;
  std::vector<std::pair<std::size_t, std::size_t>> jumps_;  // a jump's address, its block's end
};

TEST(VirtualMachineDifferential, RandomRungsRunAsInTheReferenceAlsoWhereRunsDecideJumps) {
  ProgramMaker maker(20261214);
  RungMaker rungs(maker);
  std::uint16_t seen = 0;
  for (int program = 0; program < 3000; ++program) {
    Compare(rungs.Make(), maker, "rung program " + std::to_string(program), seen);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen, VirtualMachine::kStackOverflow | VirtualMachine::kStackUnderflow | VirtualMachine::kBadCode |
                      VirtualMachine::kInstructionLimitExceeded);
}

TEST(VirtualMachineDifferential, RandomProgramsRunAsInTheReferenceAfterEveryScan) {
  ProgramMaker maker(20251214);
  std::uint16_t seen = 0;
  for (int program = 0; program < 3000; ++program) {
    Compare(maker.Make(), maker, "program " + std::to_string(program), seen);
    if (HasFatalFailure()) return;
  }
  // The programs met every fault.
  EXPECT_EQ(seen, VirtualMachine::kStackOverflow | VirtualMachine::kStackUnderflow | VirtualMachine::kBadCode |
                      VirtualMachine::kInstructionLimitExceeded);
}

}  // namespace
}  // namespace quillon
