#pragma once
// A Value Change Dump (IEEE 1364) as waveform viewers read it: a header that declares every
// variable, then per time step the values that changed since the step before. The file is
// flushed after every step, so that a viewer can open it while the run still goes on.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quillon::tools {

struct VcdVariable {
  std::string name;   // as the viewer shows it: "X0", "C2", "m1000"
  unsigned width;     // 1 for a bit ("wire"), more for a value ("reg")
};

// The time unit of a dump and how many of them one step is: "10 ms" and 1 for a step of 10 ms;
// "1 ms" and 25 for 25 ms, since a VCD unit is 1, 10 or 100 of a second's thousandths.
struct VcdTimescale {
  std::string unit;
  std::uint64_t ticksPerStep = 1;
};
VcdTimescale TimescaleOfStep(unsigned milliseconds);

class VcdWriter {
 public:
  // Creates `file` and writes the header: the writing program's `version`, a `comment` on what
  // was recorded, the time unit and the variables in one scope named `scope`. False with a
  // message when the file cannot be written.
  bool Open(const std::filesystem::path& file, const std::string& scope, const std::vector<VcdVariable>& variables,
            const VcdTimescale& timescale, const std::string& version, const std::string& comment,
            std::string& message);

  // The values of every variable after `step` steps; the first call dumps them all, every later
  // one writes only the changes. Steps must grow.
  bool Sample(std::uint64_t step, const std::vector<std::uint32_t>& values, std::string& message);

  // Marks the end of the recording at `step`, so that a viewer shows the steps after the last
  // change too.
  bool End(std::uint64_t step, std::string& message);

  bool IsOpen() const { return out_.is_open(); }

 private:
  bool Check(std::string& message);

  std::ofstream out_;
  std::filesystem::path file_;
  std::vector<VcdVariable> variables_;
  std::vector<std::string> codes_;
  std::vector<std::uint32_t> last_;
  std::uint64_t ticksPerStep_ = 1;
  std::uint64_t lastStamp_ = 0;
  bool dumped_ = false;
};

}  // namespace quillon::tools
