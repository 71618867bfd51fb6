/*
 * Writes a VCD file. Open fixes the variables, gives each a short identifier and writes the
 * header. The first Sample dumps every value under $dumpvars; later samples write only values that
 * differ from last_, under a timestamp of step times ticksPerStep_. End adds a final timestamp.
 * Each call flushes and reports any stream failure through Check.
 */
#include "VcdWriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ConsoleArguments.h"
#include "Translation.h"

namespace quillon::tools {
namespace {

// Identifier codes are strings of the printable characters from '!' to '~'.
std::string CodeOf(std::size_t index) {
  constexpr std::size_t kFirst = '!', kCount = '~' - '!' + 1;
  std::string code;
  // Digits go least significant first, and the decrement makes longer codes follow on without
  // gaps. Index 0 gives "!", 93 gives "~", and 94 gives "!!".
  do {
    code += static_cast<char>(kFirst + index % kCount);
    index /= kCount;
  } while (index-- > 0);
  return code;
}

void WriteValue(std::ostream& out, const VcdVariable& variable, std::uint32_t value, const std::string& code) {
  if (variable.width == 1) {
    out << (value != 0 ? '1' : '0') << code << '\n';
    return;
  }
  // Leading zeros may be left out: a viewer extends the value with zeros on the left.
  std::string bits;
  // Bits are scanned from the top and skipped until the first 1; bit 0 is always written, so value
  // 0 gives "0". Width 8, value 5 gives "b101".
  for (unsigned bit = variable.width; bit-- > 0;) {
    if (((value >> bit) & 1u) != 0 || !bits.empty() || bit == 0) bits += ((value >> bit) & 1u) != 0 ? '1' : '0';
  }
  out << 'b' << bits << ' ' << code << '\n';
}

}  // namespace

VcdTimescale TimescaleOfStep(unsigned milliseconds) {
  // Only these exact steps are VCD units. Any other step counts in 1 ms ticks: 25 ms gives "1 ms"
  // and 25, and 20 ms gives "1 ms" and 20, not "10 ms" and 2.
  for (const auto& [step, unit] : {std::pair{1u, "1 ms"}, {10u, "10 ms"}, {100u, "100 ms"}, {1000u, "1 s"},
                                   {10000u, "10 s"}, {100000u, "100 s"}}) {
    if (milliseconds == step) return {unit, 1};
  }
  return {"1 ms", milliseconds};
}

bool VcdWriter::Check(std::string& message) {
  // Passes while the stream has no failure; otherwise the message names the file and the text of
  // errno.
  if (out_) return true;
  message = Fill(Tr("cannot write the trace %1: %2"), {PathForConsole(file_), std::strerror(errno)});
  return false;
}

bool VcdWriter::Open(const std::filesystem::path& file, const std::string& scope,
                     const std::vector<VcdVariable>& variables, const VcdTimescale& timescale,
                     const std::string& version, const std::string& comment, std::string& message) {
  file_ = file;
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!Check(message)) return false;
  variables_ = variables;
  ticksPerStep_ = timescale.ticksPerStep;
  codes_.clear();
  for (std::size_t i = 0; i < variables_.size(); ++i) codes_.push_back(CodeOf(i));

  const std::time_t now = std::time(nullptr);
  char date[64] = {};
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  out_ << "$date\n  " << date << "\n$end\n"
       << "$version\n  " << version << "\n$end\n"
       << "$comment\n  " << comment << "\n$end\n"
       << "$timescale " << timescale.unit << " $end\n"
       << "$scope module " << scope << " $end\n";
  for (std::size_t i = 0; i < variables_.size(); ++i) {
    out_ << "$var " << (variables_[i].width == 1 ? "wire" : "reg") << ' ' << variables_[i].width << ' ' << codes_[i]
         << ' ' << variables_[i].name << " $end\n";
  }
  out_ << "$upscope $end\n$enddefinitions $end\n";
  // Cleared so that the first Sample after every Open writes the full dump.
  dumped_ = false;
  out_.flush();
  return Check(message);
}

bool VcdWriter::Sample(std::uint64_t step, const std::vector<std::uint32_t>& values, std::string& message) {
  if (!dumped_) {
    out_ << '#' << step * ticksPerStep_ << "\n$dumpvars\n";
    // values must hold at least one entry per variable; it is indexed without a check.
    for (std::size_t i = 0; i < variables_.size(); ++i) WriteValue(out_, variables_[i], values[i], codes_[i]);
    out_ << "$end\n";
    last_ = values;
    lastStamp_ = step;
    dumped_ = true;
  } else {
    bool stamped = false;
    for (std::size_t i = 0; i < variables_.size(); ++i) {
      if (values[i] == last_[i]) continue;
      // The timestamp goes out once, before the first changed value; a step without changes writes
      // nothing and leaves lastStamp_ as it is.
      if (!stamped) out_ << '#' << step * ticksPerStep_ << '\n';
      stamped = true;
      lastStamp_ = step;
      WriteValue(out_, variables_[i], values[i], codes_[i]);
      last_[i] = values[i];
    }
  }
  out_.flush();
  return Check(message);
}

bool VcdWriter::End(std::uint64_t step, std::string& message) {
  // Adds a timestamp only after a dump and past the last one. With ticksPerStep 1, a last change
  // at step 40 and End(100) append "#100".
  if (dumped_ && step > lastStamp_) {
    out_ << '#' << step * ticksPerStep_ << '\n';
    lastStamp_ = step;
  }
  out_.flush();
  return Check(message);
}

}  // namespace quillon::tools
