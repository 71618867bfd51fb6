#pragma once
// The controller's virtual machine: a stack machine that runs the code image one scan at a time.
// It knows nothing of connections or images in a controller record; the emulator and other
// tools drive it through Scan, Reset and the state accessors below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "LogicRuns.h"
#include "Opcodes.h"
#include "VmCells.h"
#include "VmDecoding.h"

namespace quillon {

// The bit areas of the machine. Every one of them is remembered at the end of each scan as its
// previous-scan value (for pushr, pushf and cnt).
enum class BitArea {
  kInput,        // x0-x255
  kOutput,       // y0-y255
  kMarker,       // m0-m1023
  kTimerInput,   // tx0-tx255
  kTimerOutput,  // ty0-ty255
};

class VirtualMachine {
 public:
  static constexpr std::size_t kInputs = 256;
  static constexpr std::size_t kOutputs = 256;
  static constexpr std::size_t kMarkers = 1024;
  static constexpr std::size_t kTimers = 256;
  static constexpr std::size_t kByteRegisters = 512;
  static constexpr std::size_t kWordRegisters = 256;
  static constexpr std::size_t kStackDepth = 32;
  static constexpr std::size_t kCallDepth = 16;
  static constexpr unsigned long kInstructionLimit = 1000000;

  // Error flags. A fault ends the scan at once; its flag stays set until Reset.
  static constexpr std::uint16_t kStackOverflow = 0x0001;
  static constexpr std::uint16_t kStackUnderflow = 0x0002;
  static constexpr std::uint16_t kBadCode = 0x0004;  // unknown or cut opcode, jump/call outside, call stack overflow
  static constexpr std::uint16_t kInstructionLimitExceeded = 0x0008;

  static constexpr std::uint8_t kRet = OpcodeByte("ret");

  // A machine in its reset state whose code memory is one byte: ret.
  VirtualMachine();

  // Replaces the code memory. Its size is the size of `code` (0 is allowed: every scan then
  // ends at once). The program state is left as it is.
  // The code is decoded here, once, for all the scans that follow.
  void LoadCode(std::vector<std::uint8_t> code);
  std::span<const std::uint8_t> Code() const { return code_; }

  // One program cycle: empties both stacks, runs from address 0 until a ret at call depth 0,
  // the end of the code memory or a fault, then remembers every bit as its previous-scan value.
  void Scan();

  // Clears outputs, markers, registers, timers and counters, edge memory, stacks and error
  // flags. The code memory and the inputs are kept.
  void Reset();

  std::uint16_t ErrorFlags() const { return errors_; }

  // Bit n of an area; throws std::out_of_range when n is not below BitCount(area).
  static std::size_t BitCount(BitArea area);
  bool Bit(BitArea area, std::size_t n) const;
  void SetBit(BitArea area, std::size_t n, bool value);
  bool PreviousBit(BitArea area, std::size_t n) const;

  // Bits 16 * word to 16 * word + 15 of an area as one word, bit i of the area being bit
  // i mod 16 of the word (the layout of the controller's images).
  std::uint16_t Word(BitArea area, std::size_t word) const;
  void SetWord(BitArea area, std::size_t word, std::uint16_t value);
  // The whole area as BitCount(area) / 16 words, or from them.
  void ReadWords(BitArea area, std::uint16_t* words) const;
  void WriteWords(BitArea area, const std::uint16_t* words);

  std::uint16_t TimerValue(std::size_t n) const;
  void SetTimerValue(std::size_t n, std::uint16_t value);
  std::uint8_t ByteRegister(std::size_t n) const;
  void SetByteRegister(std::size_t n, std::uint8_t value);
  std::uint16_t WordRegister(std::size_t n) const;
  void SetWordRegister(std::size_t n, std::uint16_t value);

  // The value stack as the last scan left it, bottom first.
  std::span<const std::uint16_t> Stack() const { return {stack_.data(), stackSize_}; }
  // The instructions that the last scan executed.
  unsigned long ExecutedInstructions() const { return executed_; }

 private:
  // The areas are as large as the opcode table's operands can number, and a logic run's values
  // fit on the value stack.
  static_assert(kInputs == OperandRange(OperandKind::kX) && kOutputs == OperandRange(OperandKind::kY) &&
                kMarkers == OperandRange(OperandKind::kM) && kTimers == OperandRange(OperandKind::kT) &&
                kByteRegisters == OperandRange(OperandKind::kB) && kWordRegisters == OperandRange(OperandKind::kW));
  static_assert(vm::kRunStackSize == kStackDepth);
  static std::size_t BitIndex(BitArea area, std::size_t n);

  // The scan's run loop and its traps (VmRunLoop.cpp, docs/vm.md "How a scan runs").
  std::uint16_t Run();
  void ArmTrap(std::size_t start, int depth, unsigned long executed);

  std::vector<std::uint8_t> code_;
  std::vector<vm::Step> steps_;  // one per address of the code, and one for the end of the code
  vm::LogicRuns logic_;
  // A step replaced by a fault that the block being run is known to reach, and the step of a
  // logic run that would step over it; both are put back when the scan ends.
  std::size_t trapAt_ = 0;
  vm::Step trapped_{};
  bool trapArmed_ = false;
  std::size_t openedAt_ = 0;
  vm::Step opened_{};
  bool runOpened_ = false;

  std::array<std::uint8_t, vm::kCellCount> cells_{};  // bits, previous bits, a run's stack (VmCells.h)
  std::array<std::uint16_t, kTimers> timers_{};
  std::array<std::uint8_t, kByteRegisters> bytes_{};
  std::array<std::uint16_t, kWordRegisters> words_{};
  std::array<std::uint16_t, kStackDepth> stack_{};
  std::size_t stackSize_ = 0;
  std::uint16_t errors_ = 0;
  unsigned long executed_ = 0;
};

}  // namespace quillon
