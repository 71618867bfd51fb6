#include "ControllerCore.h"

#include <algorithm>

#include "ControllerDefaults.h"

namespace quillon {

static_assert(VirtualMachine::kInputs == kInputWords * kBitsPerWord &&
              VirtualMachine::kOutputs == kOutputWords * kBitsPerWord &&
              VirtualMachine::kMarkers == kMarkerWords * kBitsPerWord);

std::size_t ControllerCore::ProgramLength(std::span<const std::uint8_t> program) {
  std::size_t length = program.size();
  while (length > 0 && program[length - 1] == 0) --length;
  return length;
}

bool ControllerCore::Fits(std::span<const std::uint8_t> program, std::size_t codeSize) {
  return ProgramLength(program) <= codeSize;
}

std::vector<std::uint8_t> ControllerCore::CodeMemory(std::span<const std::uint8_t> program, std::size_t codeSize) {
  std::vector<std::uint8_t> memory(codeSize, 0);
  if (program.empty()) {
    if (!memory.empty()) memory[0] = VirtualMachine::kRet;
  } else {
    std::copy_n(program.begin(), std::min(program.size(), memory.size()), memory.begin());
  }
  return memory;
}

void ControllerCore::PowerOn(std::span<const std::uint8_t> program, std::size_t codeSize) {
  machine_ = VirtualMachine();
  machine_.LoadCode(CodeMemory(program, codeSize));
}

void ControllerCore::Install(std::span<const std::uint8_t> program) {
  machine_.LoadCode(CodeMemory(program, CodeSize()));
  machine_.Reset();
}

std::size_t ControllerCore::AreaWords(BitArea area) { return VirtualMachine::BitCount(area) / kBitsPerWord; }

void ControllerCore::ReadArea(BitArea area, std::uint16_t* words) const { machine_.ReadWords(area, words); }

void ControllerCore::WriteArea(BitArea area, const std::uint16_t* words) { machine_.WriteWords(area, words); }

void ControllerCore::ReadTimers(std::uint16_t* values, std::size_t count) const {
  for (std::size_t timer = 0; timer < count; ++timer) values[timer] = machine_.TimerValue(timer);
}

void ControllerCore::WriteTimers(const std::uint16_t* values, std::size_t count) {
  for (std::size_t timer = 0; timer < count; ++timer) machine_.SetTimerValue(timer, values[timer]);
}

}  // namespace quillon
