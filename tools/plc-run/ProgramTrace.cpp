/*
 * Writes a waveform trace of the cells a program uses. DevicesOfCode walks the code and collects
 * its x, y, m and timer operands. Start opens the writer with one variable per traced cell and
 * samples scan 0. Sample then writes each cell's value for a given scan count. devices_ fixes the
 * variables' order and Sample's values follow it, so Start must come before Sample.
 */
#include "ProgramTrace.h"

#include <algorithm>
#include <set>

#include "CommandLine.h"
#include "Opcodes.h"

namespace quillon::tools {

std::vector<ImageDevice> DevicesOfCode(std::span<const std::uint8_t> code) {
  std::set<ImageDevice> devices;
  for (std::size_t pc = 0; pc < code.size();) {
    const DecodedInstruction instruction = DecodeInstruction(code, pc);
    // A byte that decodes to no instruction is stepped over one byte at a time, so the walk goes
    // on to the end of the code.
    if (instruction.row == nullptr) {
      ++pc;
      continue;
    }
    const auto number = static_cast<unsigned>(instruction.operand);
    switch (instruction.row->operand) {
      case OperandKind::kX:
        devices.insert({'x', number});
        break;
      case OperandKind::kY:
        devices.insert({'y', number});
        break;
      case OperandKind::kM:
        devices.insert({'m', number});
        break;
      // The three timer operand kinds all name a timer's value, so each becomes a 't' cell.
      case OperandKind::kTx:
      case OperandKind::kTy:
      case OperandKind::kT:
        devices.insert({'t', number});
        break;
      default:
        break;
    }
    pc += instruction.row->length;
  }
  // The image's order: inputs, outputs, markers, timers.
  std::vector<ImageDevice> ordered(devices.begin(), devices.end());
  constexpr std::string_view kOrder = "xymt";
  // The set drops repeats and orders by letter code (m, t, x, y) and then by number. The stable
  // sort regroups the cells as x, y, m, t and keeps each letter's numbers ascending.
  std::stable_sort(ordered.begin(), ordered.end(), [&kOrder](const ImageDevice& a, const ImageDevice& b) {
    return kOrder.find(a.letter) < kOrder.find(b.letter);
  });
  return ordered;
}

namespace {

std::uint32_t ValueOf(const ImageDevice& device, const ControllerImage& image) {
  switch (device.letter) {
    case 'x':
      return GetImageBit(image.inputs.data(), device.number);
    case 'y':
      return GetImageBit(image.outputs.data(), device.number);
    case 'm':
      return GetImageBit(image.markers.data(), device.number);
    default:
      // Any other letter reads a timer; Start keeps only timer cells below the image's timer
      // count.
      return image.timers[device.number];
  }
}

}  // namespace

bool ProgramTrace::Start(std::span<const std::uint8_t> code, const std::string& programName,
                         const ProgramNames& names, const ControllerImage& image, std::vector<ImageDevice>& skipped,
                         std::string& message) {
  devices_.clear();
  skipped.clear();
  std::vector<VcdVariable> variables;
  for (const ImageDevice& device : DevicesOfCode(code)) {
    // A timer the image has no room for is handed back in skipped and is not traced.
    if (device.letter == 't' && device.number >= image.timers.size()) {
      skipped.push_back(device);
      continue;
    }
    devices_.push_back(device);
    // Timers are traced as 16-bit variables, and every other cell as a single bit.
    variables.push_back({names.NameOf(device), device.letter == 't' ? 16u : 1u});
  }
  const std::string comment =
      "program " + programName + ", one time step per scan of " + std::to_string(scanPeriod_) + " ms";
  if (!writer_.Open(file_, "plc", variables, TimescaleOfStep(scanPeriod_), VersionLine("plc-run"), comment, message)) {
    return false;
  }
  return Sample(0, image, message);
}

bool ProgramTrace::Sample(std::uint64_t scans, const ControllerImage& image, std::string& message) {
  values_.resize(devices_.size());
  for (std::size_t i = 0; i < devices_.size(); ++i) values_[i] = ValueOf(devices_[i], image);
  return writer_.Sample(scans, values_, message);
}

}  // namespace quillon::tools
