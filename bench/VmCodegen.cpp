// bench_vm_codegen: makes the 8 KB programs that the VM benchmark scans, and renders the same
// rungs as native C++ for comparison. The programs are rungs as the loader's translators write
// them, so that the VM runs the kind of code it gets in the field: the mixed program (contacts,
// edges, blocks, outputs, timers, counters, master control skipped by jz), and three that lean
// each on one kind of rung: long contact logic with parallel blocks, timers and counters, and
// master control with MPS/MRD/MPP branches (the translator keeps a branch's result in a marker).
//
//   bench_vm_codegen PROGRAM.inc NATIVE.inc
//
// PROGRAM.inc defines kBenchProgram (the mixed program) and a code image of 8192 bytes for each
// shape of kVmShapes; NATIVE.inc defines NativeScan and a native scan for each shape, rendered
// from those bytes by decoding them with the VM's own opcode table.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Opcodes.h"

namespace {

using quillon::DecodeInstruction;
using quillon::HighBits;
using quillon::kDecodeTable;
using quillon::Op;
using quillon::OpcodeByte;
using quillon::OperandKind;

constexpr std::size_t kCodeSize = 8192;

class Random {
 public:
  unsigned Next(unsigned below) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((state_ >> 33) % below);
  }

 private:
  std::uint64_t state_ = 0xC0DEu;
};

class Emitter {
 public:
  std::vector<std::uint8_t> code;

  void Plain(const char* mnemonic) { code.push_back(OpcodeByte(mnemonic)); }
  void Operand(const char* mnemonic, OperandKind kind, unsigned n) {
    const std::uint8_t byte = OpcodeByte(mnemonic, kind);
    const auto& row = *kDecodeTable[byte];
    if (row.length == 3) {
      code.push_back(byte);
      code.push_back(static_cast<std::uint8_t>(n >> 8));
      code.push_back(static_cast<std::uint8_t>(n & 0xFF));
      return;
    }
    if ((n >> 8) >= (1u << HighBits(row))) throw std::logic_error("operand number too large");
    code.push_back(static_cast<std::uint8_t>(byte | (n >> 8)));
    code.push_back(static_cast<std::uint8_t>(n & 0xFF));
  }
};

void Contact(Emitter& out, Random& random) {
  switch (random.Next(7)) {
    case 0: out.Operand("push", OperandKind::kM, random.Next(1000)); break;
    case 1: out.Operand("push", OperandKind::kY, random.Next(200)); break;
    case 2: out.Operand("push", OperandKind::kTy, random.Next(64)); break;
    case 3: out.Operand("pushr", OperandKind::kX, random.Next(250)); break;
    case 4: out.Operand("pushf", OperandKind::kM, random.Next(1000)); break;
    default: out.Operand("push", OperandKind::kX, random.Next(250)); break;
  }
  if (random.Next(4) == 0) out.Plain("not");
}

// Stores the value on top of the stack; keeps a copy when another output follows.
void Output(Emitter& out, Random& random, bool more) {
  if (more) out.Plain("dup");
  switch (random.Next(7)) {
    case 0: out.Operand("pop", OperandKind::kM, random.Next(990)); break;
    case 1: out.Operand("set", OperandKind::kM, random.Next(990)); break;
    case 2: out.Operand("rst", OperandKind::kY, random.Next(200)); break;
    case 3:
    case 4: {
      const unsigned timer = random.Next(64);
      out.Operand("pop", OperandKind::kTx, timer);
      out.Operand("push", OperandKind::kNumber, 5 + random.Next(40));
      out.Operand(random.Next(2) == 0 ? "tmr" : "cnt", OperandKind::kT, timer);
      break;
    }
    default: out.Operand("pop", OperandKind::kY, random.Next(200)); break;
  }
}

void Rung(Emitter& out, Random& random) {
  Contact(out, random);
  const unsigned contacts = 1 + random.Next(4);
  for (unsigned i = 0; i < contacts; ++i) {
    Contact(out, random);
    out.Plain(random.Next(3) == 0 ? "or" : "and");
  }
  const unsigned outputs = 1 + random.Next(3);
  for (unsigned i = 0; i < outputs; ++i) Output(out, random, i + 1 < outputs);
}

// The rungs a program leans on.
enum class Shape { kMixed, kLogic, kTimers, kControl };

// A rung of long contact logic: contacts in series and parallel, parallel blocks of two
// contacts (ANB/ORB), then coils.
void LogicRung(Emitter& out, Random& random) {
  Contact(out, random);
  const unsigned contacts = 3 + random.Next(6);
  for (unsigned i = 0; i < contacts; ++i) {
    if (random.Next(4) == 0) {
      Contact(out, random);
      Contact(out, random);
      out.Plain(random.Next(2) == 0 ? "and" : "or");
    } else {
      Contact(out, random);
    }
    out.Plain(random.Next(3) == 0 ? "or" : "and");
  }
  const unsigned outputs = 1 + random.Next(2);
  for (unsigned i = 0; i < outputs; ++i) {
    if (i + 1 < outputs) out.Plain("dup");
    switch (random.Next(4)) {
      case 0: out.Operand("set", OperandKind::kM, random.Next(990)); break;
      case 1: out.Operand("rst", OperandKind::kY, random.Next(200)); break;
      case 2: out.Operand("pop", OperandKind::kM, random.Next(990)); break;
      default: out.Operand("pop", OperandKind::kY, random.Next(200)); break;
    }
  }
}

// A rung of a contact or two and one to three timers or counters.
void TimerRung(Emitter& out, Random& random) {
  Contact(out, random);
  if (random.Next(2) == 0) {
    Contact(out, random);
    out.Plain("and");
  }
  const unsigned outputs = 1 + random.Next(3);
  for (unsigned i = 0; i < outputs; ++i) {
    if (i + 1 < outputs) out.Plain("dup");
    const unsigned timer = random.Next(200);
    out.Operand("pop", OperandKind::kTx, timer);
    out.Operand("push", OperandKind::kNumber, 3 + random.Next(60));
    out.Operand(random.Next(2) == 0 ? "tmr" : "cnt", OperandKind::kT, timer);
  }
}

// A rung with MPS, MRD and MPP as the translator writes them: the result kept in a marker cell
// and pushed again for each branch.
void BranchRung(Emitter& out, Random& random) {
  constexpr unsigned kCell = 1022;
  Contact(out, random);
  Contact(out, random);
  out.Plain("and");
  out.Plain("dup");
  out.Operand("pop", OperandKind::kM, kCell);
  const unsigned branches = 2 + random.Next(3);
  for (unsigned i = 0; i < branches; ++i) {
    if (i > 0) out.Operand("push", OperandKind::kM, kCell);
    Contact(out, random);
    out.Plain("and");
    Output(out, random, false);
  }
}

// Master control around a few rungs, branch rungs among them, as MC and MCR become: jz past the
// block on its condition, a nop at its label.
void ControlBlock(Emitter& out, Random& random) {
  Contact(out, random);
  const std::size_t jump = out.code.size();
  out.Operand("jz", OperandKind::kAddress, 0);
  const unsigned rungs = 1 + random.Next(3);
  for (unsigned i = 0; i < rungs; ++i) {
    if (random.Next(2) == 0) {
      BranchRung(out, random);
    } else {
      Rung(out, random);
    }
  }
  const std::size_t label = out.code.size();
  out.code[jump + 1] = static_cast<std::uint8_t>(label >> 8);
  out.code[jump + 2] = static_cast<std::uint8_t>(label & 0xFF);
  out.Plain("nop");
}

std::vector<std::uint8_t> Program(Shape shape) {
  Emitter out;
  Random random;
  constexpr std::size_t kLongestBlock = 200;
  while (out.code.size() + kLongestBlock < kCodeSize) {
    switch (shape) {
      case Shape::kLogic:
        LogicRung(out, random);
        continue;
      case Shape::kTimers:
        TimerRung(out, random);
        continue;
      case Shape::kControl:
        ControlBlock(out, random);
        continue;
      case Shape::kMixed:
        break;
    }
    if (random.Next(8) == 0) {
      // Master control: the block is skipped when its condition is off.
      Contact(out, random);
      const std::size_t jump = out.code.size();
      out.Operand("jz", OperandKind::kAddress, 0);
      const unsigned rungs = 1 + random.Next(3);
      for (unsigned i = 0; i < rungs; ++i) Rung(out, random);
      const std::size_t label = out.code.size();
      out.code[jump + 1] = static_cast<std::uint8_t>(label >> 8);
      out.code[jump + 2] = static_cast<std::uint8_t>(label & 0xFF);
      out.Plain("nop");
    } else {
      Rung(out, random);
    }
  }
  while (out.code.size() + 1 < kCodeSize) out.Plain("nop");
  out.Plain("ret");
  return out.code;
}

// The native rendering: every instruction becomes a statement on a stack whose depth is known
// at each address, so the compiler keeps the values in registers.
std::string Native(const std::vector<std::uint8_t>& code, const std::string& name) {
  std::set<std::size_t> labels;
  for (std::size_t pc = 0; pc < code.size();) {
    const auto instruction = DecodeInstruction(code, pc);
    if (instruction.row == nullptr) throw std::logic_error("undecodable program");
    if (instruction.row->operand == OperandKind::kAddress) labels.insert(instruction.operand);
    pc += instruction.row->length;
  }

  std::ostringstream out;
  out << "inline void " << name << "(NativeState& st) {\n"
         "  std::uint16_t s[32];\n";
  int depth = 0;
  for (std::size_t pc = 0; pc < code.size();) {
    if (labels.count(pc) != 0) out << "L" << pc << ":\n";
    const auto instruction = DecodeInstruction(code, pc);
    const auto& row = *instruction.row;
    const std::size_t n = instruction.operand;
    const auto top = [&](int offset) { return "s[" + std::to_string(depth - 1 - offset) + "]"; };
    const auto bits = [&](OperandKind kind, bool previous) -> std::string {
      std::string area;
      switch (kind) {
        case OperandKind::kX: area = "x"; break;
        case OperandKind::kY: area = "y"; break;
        case OperandKind::kM: area = "m"; break;
        case OperandKind::kTx: area = "tx"; break;
        case OperandKind::kTy: area = "ty"; break;
        default: throw std::logic_error("not a bit operand");
      }
      return "st." + std::string(previous ? "p" : "") + area + "[" + std::to_string(n) + "]";
    };
    out << "  ";
    switch (row.op) {
      case Op::kNop: out << ";"; break;
      case Op::kAnd: out << top(1) << " &= " << top(0) << ";"; --depth; break;
      case Op::kOr: out << top(1) << " |= " << top(0) << ";"; --depth; break;
      case Op::kXor: out << top(1) << " ^= " << top(0) << ";"; --depth; break;
      case Op::kNot: out << top(0) << " = " << top(0) << " == 0;"; break;
      case Op::kDup: out << "s[" << depth << "] = " << top(0) << ";"; ++depth; break;
      case Op::kDel: --depth; out << ";"; break;
      case Op::kRet: out << "goto finish;"; break;
      case Op::kPush:
        out << "s[" << depth << "] = ";
        if (row.operand == OperandKind::kNumber) {
          out << n;
        } else {
          out << bits(row.operand, false);
        }
        out << ";";
        ++depth;
        break;
      case Op::kPushRise:
        out << "s[" << depth << "] = " << bits(row.operand, false) << " & (" << bits(row.operand, true) << " ^ 1);";
        ++depth;
        break;
      case Op::kPushFall:
        out << "s[" << depth << "] = (" << bits(row.operand, false) << " ^ 1) & " << bits(row.operand, true) << ";";
        ++depth;
        break;
      case Op::kPop: out << bits(row.operand, false) << " = " << top(0) << " != 0;"; --depth; break;
      case Op::kSet: out << "if (" << top(0) << ") { " << bits(row.operand, false) << " = 1; }"; --depth; break;
      case Op::kRst: out << "if (" << top(0) << ") { " << bits(row.operand, false) << " = 0; }"; --depth; break;
      case Op::kTmr:
        out << "if (st.tx[" << n << "]) { if (st.t[" << n << "] < " << top(0) << ") { ++st.t[" << n << "]; } st.ty[" << n
            << "] = st.t[" << n << "] >= " << top(0) << "; } else { st.t[" << n << "] = 0; st.ty[" << n << "] = 0; }";
        --depth;
        break;
      case Op::kCnt:
        out << "if (st.tx[" << n << "] && !st.ptx[" << n << "] && st.t[" << n << "] < " << top(0) << ") { ++st.t[" << n
            << "]; } st.ty[" << n << "] = st.t[" << n << "] >= " << top(0) << ";";
        --depth;
        break;
      case Op::kJz:
        // The block skipped has the depth of its entry: it leaves the stack as it found it.
        out << "if (" << top(0) << " == 0) { goto L" << n << "; }";
        --depth;
        break;
      default: throw std::logic_error("the renderer has no statement for an instruction of the program");
    }
    out << "\n";
    if (depth < 0 || depth > 32) throw std::logic_error("the program's stack leaves its bounds");
    pc += row.length;
  }
  out << "finish:\n  FinishScan(st);\n}\n";
  return out.str();
}

// The mixed program keeps the names it had before the shapes came.
struct ShapeName {
  Shape shape;
  const char* program;
  const char* native;
  const char* name;   // in the benchmarks' names
  const char* title;  // in the table of figures
};
constexpr ShapeName kShapes[] = {
    {Shape::kMixed, "kBenchProgram", "NativeScan", "mixed", "the 8 KB program"},
    {Shape::kLogic, "kLogicProgram", "NativeScanLogic", "logic", "the logic-heavy program"},
    {Shape::kTimers, "kTimerProgram", "NativeScanTimers", "timers", "the timer/counter-heavy program"},
    {Shape::kControl, "kControlProgram", "NativeScanControl", "control", "the MC/MPS-heavy program"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_vm_codegen PROGRAM.inc NATIVE.inc\n";
    return 2;
  }
  try {
    std::ofstream program(argv[1]);
    std::ofstream native(argv[2]);
    program << "// Made by bench_vm_codegen; do not edit.\n";
    native << "// Rendered by bench_vm_codegen from the programs of VmProgram.inc; do not edit.\n";
    for (const ShapeName& shape : kShapes) {
      const std::vector<std::uint8_t> code = Program(shape.shape);
      program << "inline constexpr std::uint8_t " << shape.program << "[] = {";
      for (std::size_t i = 0; i < code.size(); ++i) program << (i % 24 == 0 ? "\n  " : " ") << unsigned{code[i]} << ",";
      program << "\n};\n";
      native << Native(code, shape.native);
    }
    // The shapes as the benchmark walks them: its name, the program and its native scan.
    program << "struct VmShape {\n  const char* name;\n  const char* title;\n  const std::uint8_t* code;\n"
               "  std::size_t size;\n};\n"
               "inline constexpr VmShape kVmShapes[] = {\n";
    for (const ShapeName& shape : kShapes) {
      program << "  {\"" << shape.name << "\", \"" << shape.title << "\", " << shape.program << ", sizeof "
              << shape.program << "},\n";
    }
    program << "};\n";
    native << "inline constexpr void (*kNativeScans[])(NativeState&) = {";
    for (const ShapeName& shape : kShapes) native << shape.native << ", ";
    native << "};\n";
    return program && native ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "bench_vm_codegen: " << e.what() << "\n";
    return 1;
  }
}
