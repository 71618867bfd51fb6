#pragma once
// The program's own names for the cells of the controller image: the devices of its MELSEC
// listing (X0, Y0, M5, S1, T0, C0), turned into cells by the device map the load translated it
// with, so that an engineer drives and reads a program in the names it was written in.
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "ControllerImage.h"

namespace quillon {
class DeviceMap;
}

namespace quillon::tools {

// A cell of the controller image: its letter ('x', 'y', 'm' or 't', a timer's value) and number.
struct ImageDevice {
  char letter = 0;
  unsigned number = 0;
  auto operator<=>(const ImageDevice&) const = default;
};

// How many cells of each letter the virtual machine has; a controller may hold fewer timers.
unsigned CellCount(char letter);

// The most timers a controller has: the record counts them in a byte, so that the machine's
// last timer cell is never exchanged.
inline constexpr unsigned kMostTimers = std::numeric_limits<decltype(::plc_record::timers)>::max();

class ProgramNames {
 public:
  ProgramNames();
  ~ProgramNames();
  ProgramNames(const ProgramNames&) = delete;
  ProgramNames& operator=(const ProgramNames&) = delete;

  // Reads the device map `file`. Without a readable map only cell names are known, and a
  // device name is refused with a text that names `file`.
  void ReadMap(const std::filesystem::path& file);
  bool HasMap() const { return hasMap_; }
  const std::filesystem::path& MapFile() const { return mapFile_; }

  // The cell `name` stands for. A cell name as plc-run has always read it (x0-x255, y0-y255,
  // m0-m1023, t0-t255, in lower case) is that cell, so that the scripts written in cells keep
  // their meaning under any map; any other name of a letter and decimal digits is a device of
  // the listing, in any case, mapped as the translator maps it (T0 a timer's value, C0 a
  // counter's). False with the reason otherwise.
  bool CellOf(std::string_view name, ImageDevice& cell, std::string& why) const;

  // The name a trace shows for `cell`: the device the map puts there, else the cell's own.
  std::string NameOf(const ImageDevice& cell) const;

  // How many timers hold every timer cell the map gives a device (0 when it gives none).
  unsigned TimersOfMap() const;

 private:
  std::unique_ptr<DeviceMap> map_;
  std::filesystem::path mapFile_;
  bool hasMap_ = false;
};

}  // namespace quillon::tools
