#pragma once
// The controller core: the virtual machine with its code memory and its image areas, as every
// controller of the toolchain is built around it: the library's emulator and plc-sim's virtual
// controller. It holds the rule of a stored program (zero bytes at its end are the filling of the
// code memory) and moves the image areas between the VM and word blocks.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "VirtualMachine.h"

namespace quillon {

class ControllerCore {
 public:
  // The length of a stored program without the zero bytes at its end: they are the filling of
  // the code memory (nop), written when the whole memory was programmed.
  static std::size_t ProgramLength(std::span<const std::uint8_t> program);
  // Whether a stored program fits a code memory of `codeSize` bytes: what comes before its
  // filling must fit, or the program would run cut.
  static bool Fits(std::span<const std::uint8_t> program, std::size_t codeSize);
  // A code memory of `codeSize` bytes holding `program`, filled up with zero bytes (and cut to
  // the memory where only filling falls off); with no program, a lone return instruction.
  static std::vector<std::uint8_t> CodeMemory(std::span<const std::uint8_t> program, std::size_t codeSize);

  // Switches the controller on: a machine in its reset state, its inputs cleared as well, with
  // `program` in a code memory of `codeSize` bytes.
  void PowerOn(std::span<const std::uint8_t> program, std::size_t codeSize);
  // Makes `program` the content of the code memory, which keeps its size, and resets the program
  // state (the inputs are kept).
  void Install(std::span<const std::uint8_t> program);

  std::size_t CodeSize() const { return machine_.Code().size(); }
  VirtualMachine& Machine() { return machine_; }
  const VirtualMachine& Machine() const { return machine_; }

  // The words of a bit area's image (inputs and outputs 16, markers 64).
  static std::size_t AreaWords(BitArea area);
  // The area as words into `words` (AreaWords(area) of them), or the words into the area.
  void ReadArea(BitArea area, std::uint16_t* words) const;
  void WriteArea(BitArea area, const std::uint16_t* words);
  // The values of the first `count` timers.
  void ReadTimers(std::uint16_t* values, std::size_t count) const;
  void WriteTimers(const std::uint16_t* values, std::size_t count);
  // The image of the areas of an exchange mask (the serial protocol's area bits: inputs 1,
  // outputs 2, markers 4, timers 8), one area after the other, with `timers` timer values; or
  // such an image into the areas.
  std::vector<std::uint16_t> ReadImage(std::uint8_t mask, std::size_t timers) const;
  void WriteImage(std::uint8_t mask, std::size_t timers, std::span<const std::uint16_t> image);

 private:
  VirtualMachine machine_;
};

}  // namespace quillon
