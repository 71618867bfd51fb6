/*
 * Wraps one VirtualMachine. Stored programs become code memories of a fixed size, and image blocks
 * move between word arrays and the machine's bit areas and timers. PowerOn replaces the whole
 * machine, while Install only reloads the code and resets. ReadImage and WriteImage use the same
 * area order (inputs, outputs, markers, then timers), so one's result suits the other.
 */
#include "ControllerCore.h"

#include <algorithm>

#include "ControllerDefaults.h"
#include "Protocol.h"

namespace quillon {

// The image word counts must cover exactly the machine's bit areas, or area copies would overrun
// or fall short.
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
    // A zero-size memory stays empty; otherwise its first byte returns at once.
    if (!memory.empty()) memory[0] = VirtualMachine::kRet;
  } else {
    // A program longer than the memory is cut here; Fits tells whether only filling would be lost.
    std::copy_n(program.begin(), std::min(program.size(), memory.size()), memory.begin());
  }
  return memory;
}

void ControllerCore::PowerOn(std::span<const std::uint8_t> program, std::size_t codeSize) {
  // Replacing the machine clears the inputs and all other state before the code is loaded.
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

namespace {

struct ImageArea {
  std::uint8_t bit;
  BitArea area;
};

constexpr ImageArea kImageAreas[] = {
    {protocol::kAreaInputs, BitArea::kInput},
    {protocol::kAreaOutputs, BitArea::kOutput},
    {protocol::kAreaMarkers, BitArea::kMarker},
};

}  // namespace

std::vector<std::uint16_t> ControllerCore::ReadImage(std::uint8_t mask, std::size_t timers) const {
  std::vector<std::uint16_t> image;
  for (const ImageArea& area : kImageAreas) {
    if ((mask & area.bit) == 0) continue;
    image.resize(image.size() + AreaWords(area.area));
    // The area is read into the words just appended at the end of the grown vector.
    ReadArea(area.area, image.data() + image.size() - AreaWords(area.area));
  }
  if ((mask & protocol::kAreaTimers) != 0) {
    image.resize(image.size() + timers);
    ReadTimers(image.data() + image.size() - timers, timers);
  }
  return image;
}

void ControllerCore::WriteImage(std::uint8_t mask, std::size_t timers, std::span<const std::uint16_t> image) {
  std::size_t at = 0;
  for (const ImageArea& area : kImageAreas) {
    if ((mask & area.bit) == 0) continue;
    // No bounds check: the image must hold the words of every selected area. Inputs plus 3 timers
    // needs 16 + 3 = 19 words.
    WriteArea(area.area, image.data() + at);
    at += AreaWords(area.area);
  }
  if ((mask & protocol::kAreaTimers) != 0) WriteTimers(image.data() + at, timers);
}

}  // namespace quillon
