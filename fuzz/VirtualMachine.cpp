// The virtual machine on any code: every scan ends, within the instruction limit, with the
// value stack within its depth; a fault ends the scan and stays flagged until a reset, which
// clears every flag.
#include "VirtualMachine.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillon;
  fuzz::Choices choices(data, size);
  const std::size_t scans = 1 + choices.Below(4);
  const std::uint16_t inputs = choices.Word();
  VirtualMachine machine;
  machine.LoadCode(choices.Rest());
  for (std::size_t word = 0; word < VirtualMachine::kInputs / 16; ++word) machine.SetWord(BitArea::kInput, word, inputs);

  std::uint16_t seen = 0;
  for (std::size_t scan = 0; scan < scans; ++scan) {
    machine.Scan();
    fuzz::Require(machine.ExecutedInstructions() <= VirtualMachine::kInstructionLimit,
                  "a scan ran past the instruction limit");
    fuzz::Require(machine.Stack().size() <= VirtualMachine::kStackDepth, "the value stack grew past its depth");
    fuzz::Require((machine.ErrorFlags() & seen) == seen, "an error flag went away without a reset");
    fuzz::Require((machine.ErrorFlags() & ~0x000Fu) == 0, "an unknown error flag is set");
    seen = machine.ErrorFlags();
    machine.SetWord(BitArea::kInput, scan % (VirtualMachine::kInputs / 16), static_cast<std::uint16_t>(~inputs));
  }
  machine.Reset();
  fuzz::Require(machine.ErrorFlags() == 0, "a reset left error flags");
  fuzz::Require(machine.Stack().empty(), "a reset left the value stack");
  return 0;
}
