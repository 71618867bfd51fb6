#pragma once
// The controller's virtual machine: a stack machine that runs the code image one scan at a time.
// It knows nothing of connections or images in a controller record; the emulator and other
// tools drive it through Scan, Reset and the state accessors below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Opcodes.h"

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
  // The areas are as large as the opcode table's operands can number.
  static_assert(kInputs == OperandRange(OperandKind::kX) && kOutputs == OperandRange(OperandKind::kY) &&
                kMarkers == OperandRange(OperandKind::kM) && kTimers == OperandRange(OperandKind::kT) &&
                kByteRegisters == OperandRange(OperandKind::kB) && kWordRegisters == OperandRange(OperandKind::kW));
  static constexpr std::size_t kBitTotal = kInputs + kOutputs + kMarkers + 2 * kTimers;
  static std::size_t BitIndex(BitArea area, std::size_t n);

  // One instruction as decoded when the code is loaded, at the address it starts at, with what
  // the straight-line block from that address on needs: the scan checks stack bounds and the
  // instruction limit once per block, not per instruction (VirtualMachine.cpp).
  struct Step {
    std::uint8_t exec = 0;      // what the instruction does, with its operand's area folded in
    std::int8_t need = 0;       // lowest stack depth the block reaches, relative to its start
    std::int8_t peak = 0;       // highest one
    std::uint8_t length = 1;    // bytes of the instruction
    std::uint16_t operand = 0;  // the bit's index in bits_, a register or timer, a number, an address
    std::uint32_t positions = 0;  // instructions of the block that may count against the limit
    std::uint32_t chain = 0;      // instructions from here on as they follow each other
  };

  // A run of instructions on bits whose stack values are all 0 or 1 and made inside the run:
  // one step evaluates them all from their truth tables, without a dispatch per instruction
  // (VirtualMachine.cpp, "Logic runs").
  struct Logic {
    std::uint16_t target;  // where the result goes: a bit, or a value of the run's stack
    std::uint16_t u;       // the two values it is made of
    std::uint16_t v;
    std::uint8_t table;    // the result for (u, v) = (0,0), (0,1), (1,0), (1,1) in bits 0 to 3
  };
  struct LogicRun {
    std::uint32_t first;   // its Logic entries
    std::uint32_t count;
    std::uint32_t end;     // the address after its last instruction
    std::int32_t values;   // values it leaves on the stack
    Step opening;          // the step of its first instruction, which the run's step replaces
  };

  void Decode();
  void FindLogicRuns();
  std::uint16_t Run();
  void ArmTrap(std::size_t start, int depth, unsigned long executed);

  std::vector<std::uint8_t> code_;
  std::vector<Step> steps_;  // one per address of the code, and one for the end of the code
  std::vector<Logic> logic_;
  std::vector<LogicRun> runs_;
  // A step replaced by a fault that the block being run is known to reach, and the step of a
  // logic run that would step over it; both are put back when the scan ends.
  std::size_t trapAt_ = 0;
  Step trapped_{};
  bool trapArmed_ = false;
  std::size_t openedAt_ = 0;
  Step opened_{};
  bool runOpened_ = false;

  // A byte per bit (0 or 1): the VM reads and writes them without masks. One array holds the
  // bits, their previous-scan values and the values of a logic run's stack, so that a logic
  // step finds each of its values at a fixed place.
  static constexpr std::size_t kPreviousBase = kBitTotal;
  static constexpr std::size_t kRunStackBase = 2 * kBitTotal;
  static constexpr std::size_t kRunStackSize = kStackDepth;
  std::array<std::uint8_t, 2 * kBitTotal + kRunStackSize> cells_{};
  std::array<std::uint16_t, kTimers> timers_{};
  std::array<std::uint8_t, kByteRegisters> bytes_{};
  std::array<std::uint16_t, kWordRegisters> words_{};
  std::array<std::uint16_t, kStackDepth> stack_{};
  std::size_t stackSize_ = 0;
  std::uint16_t errors_ = 0;
  unsigned long executed_ = 0;
};

}  // namespace quillon
