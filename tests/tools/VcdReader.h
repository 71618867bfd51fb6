#pragma once
// A small reader of Value Change Dump files, strict enough to catch a malformed dump: every
// variable declared before $enddefinitions, every change to a declared identifier, times that
// never go back. Vectors are read as unsigned numbers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillon::test {

struct VcdChange {
  std::uint64_t time;
  std::string name;
  std::uint32_t value;
  bool operator==(const VcdChange&) const = default;
};

struct VcdDump {
  std::string timescale;                   // without blanks: "10ms"
  std::map<std::string, unsigned> widths;  // by variable name
  std::vector<VcdChange> changes;          // in file order; the initial values at the first time
  std::uint64_t endTime = 0;               // the last time stamp
};

// Reads `text`; false with the reason in `error` when it is no valid dump.
bool ReadVcd(const std::string& text, VcdDump& dump, std::string& error);

}  // namespace quillon::test
