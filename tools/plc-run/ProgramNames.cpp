/*
 * Turns the names a user gives into cells of the controller image, and cells back into names.
 * CellOf takes a lower-case x, y, m or t name below CellCount as that cell. Any other name goes to
 * the device map through MapOperand, and the answer must again be a cell in range. NameOf goes the
 * other way with DeviceOfOperand, and TimersOfMap counts the timers the map's devices need.
 * ReadMap sets mapFile_ and hasMap_; until it is called, the other methods work as with no map.
 */
#include "ProgramNames.h"

#include <algorithm>
#include <charconv>

#include "ConsoleArguments.h"
#include "DeviceMap.h"
#include "Opcodes.h"
#include "Translation.h"

namespace quillon::tools {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A letter, then the decimal digits of a number that fits `number`.
bool SplitName(std::string_view name, char& letter, unsigned& number) {
  if (name.size() < 2 || !IsAsciiLetter(name[0])) return false;
  const char* const end = name.data() + name.size();
  // The number must fill the rest of the name and fit in an unsigned. "m12a" stops before the 'a'
  // and fails, and a number too large is out of range.
  const auto [stop, error] = std::from_chars(name.data() + 1, end, number);
  letter = name[0];
  const bool digits = std::ranges::all_of(name.substr(1), [](char c) { return c >= '0' && c <= '9'; });
  return error == std::errc() && stop == end && digits;
}

}  // namespace

unsigned CellCount(char letter) {
  switch (letter) {
    case 'x':
      return static_cast<unsigned>(OperandRange(OperandKind::kX));
    case 'y':
      return static_cast<unsigned>(OperandRange(OperandKind::kY));
    case 'm':
      return static_cast<unsigned>(OperandRange(OperandKind::kM));
    case 't':
      return static_cast<unsigned>(OperandRange(OperandKind::kT));
    // Every other letter has no cells, capitals included, so "X5" is never a cell name and goes to
    // the map.
    default:
      return 0;
  }
}

ProgramNames::ProgramNames() : map_(std::make_unique<DeviceMap>()) {}
ProgramNames::~ProgramNames() = default;

void ProgramNames::ReadMap(const std::filesystem::path& file) {
  mapFile_ = file;
  hasMap_ = map_->Open(file) && map_->LoadDeviceMap();
}

bool ProgramNames::CellOf(std::string_view name, ImageDevice& cell, std::string& why) const {
  char letter = 0;
  unsigned number = 0;
  if (!SplitName(name, letter, number)) {
    why = Tr("no such input, output, marker or timer");
    return false;
  }
  // A cell name keeps the meaning it has always had in plc-run, whatever the map says.
  const unsigned cells = CellCount(letter);
  // For example, "m5" splits into 'm' and 5, which is below the marker count, and is taken as that
  // cell without the map.
  if (number < cells) {
    cell = {letter, number};
    return true;
  }
  const std::string named(name);
  const std::string file = PathForConsole(mapFile_);
  // mapFile_ is empty only when ReadMap was never called, or was called with an empty path.
  if (mapFile_.empty()) {
    why = Fill(Tr("%1 is no cell, and this run has no device map to find a device in"), {named});
    return false;
  }
  if (!hasMap_) {
    // Where a load looked, when it found the map nowhere.
    why = Fill(mapFile_.has_parent_path()
                   ? Tr("%1 is no cell, and the device map %2 cannot be read")
                   : Tr("%1 is no cell, and the device map %2 cannot be read (looked for in the current directory, "
                        "then beside plc-run and in its data folder)"),
               {named, file});
    return false;
  }
  std::string token = named;
  std::string mapped;
  if (!MapOperand(token, *map_, mapped)) {
    // For a letter with cells, the reason shows its range from 0 to the last cell. A letter with
    // no cells gets the other text, so cells - 1 is never shown for it.
    const std::string range = std::string(1, letter) + "0-" + letter + std::to_string(cells - 1);
    why = cells == 0 ? Fill(Tr("%1 is not in the device map %2"), {named, file})
                     : Fill(Tr("%1 is no cell (%2) and is not in the device map %3"), {named, range, file});
    return false;
  }
  char mappedLetter = 0;
  unsigned mappedNumber = 0;
  // The map's answer is accepted only as a lower-case cell in range. A device mapped to another
  // letter, or past the machine's cells, is refused.
  if (!SplitName(mapped, mappedLetter, mappedNumber) || mappedNumber >= CellCount(mappedLetter)) {
    why = Fill(Tr("%1 is %2 in the device map %3, which is no input, output, marker or timer"), {named, mapped, file});
    return false;
  }
  cell = {mappedLetter, mappedNumber};
  return true;
}

std::string ProgramNames::NameOf(const ImageDevice& cell) const {
  // A number above 0xFFFF cannot be passed as a 16-bit operand, so it keeps its own name, as does
  // a cell the map gives no device.
  if (hasMap_ && cell.number <= 0xFFFFu) {
    std::string device = DeviceOfOperand(*map_, cell.letter, static_cast<std::uint16_t>(cell.number));
    if (!device.empty()) return device;
  }
  // Without a device from the map, {'m', 5} is shown as "m5".
  return cell.letter + std::to_string(cell.number);
}

unsigned ProgramNames::TimersOfMap() const {
  unsigned timers = 0;
  if (!hasMap_) return timers;
  for (const MapString& record : map_->Records()) {
    // Only the first line of a letter maps its devices.
    if (record.prefix == 't' && map_->Find(static_cast<char>(record.device)) == &record) {
      // A first timer record with a limit of 9 needs timers 0 to 9, so 10; the largest such count
      // over all records is returned.
      timers = std::max(timers, static_cast<unsigned>(record.limit) + 1);
    }
  }
  return timers;
}

}  // namespace quillon::tools
