#pragma once
// A waveform trace of a program's run: every input, output, marker and timer value that the
// program's code names, one time step per scan, in a Value Change Dump file, each under the
// program's own name for it.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ControllerImage.h"
#include "ProgramNames.h"
#include "VcdWriter.h"

namespace quillon::tools {

// The inputs, outputs, markers and timers that `code` names, each once, in this order and by
// number. The code is decoded as the virtual machine reads it, from address 0 on; a byte that
// begins no instruction is stepped over. A timer's input and output bits (tx, ty) name its timer,
// whose value is what the image holds of it.
std::vector<ImageDevice> DevicesOfCode(std::span<const std::uint8_t> code);

class ProgramTrace {
 public:
  // `scanPeriod`: the milliseconds of one scan, the trace's time step.
  ProgramTrace(std::filesystem::path file, unsigned scanPeriod) : file_(std::move(file)), scanPeriod_(scanPeriod) {}

  // Creates the file for the devices of `code` that the image holds (timers up to
  // `image.timers.size()`; `skipped` receives those left out), each named as `names` names it,
  // and dumps the image as step 0.
  bool Start(std::span<const std::uint8_t> code, const std::string& programName, const ProgramNames& names,
             const ControllerImage& image, std::vector<ImageDevice>& skipped, std::string& message);
  bool Started() const { return writer_.IsOpen(); }

  // The image after `scans` scans.
  bool Sample(std::uint64_t scans, const ControllerImage& image, std::string& message);
  bool End(std::uint64_t scans, std::string& message) { return writer_.End(scans, message); }

 private:
  std::filesystem::path file_;
  unsigned scanPeriod_;
  std::vector<ImageDevice> devices_;
  std::vector<std::uint32_t> values_;
  VcdWriter writer_;
};

}  // namespace quillon::tools
