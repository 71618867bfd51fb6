#pragma once
// The device map "dummy.map": which VM operand every device address of a MELSEC listing becomes.
//
// Each line of the file with four or more tokens (separated by blanks, tabs, "-", "=") is one
// record: device first last = target limit, for example "X0-X127 = X0 127". The device letter is
// the first character of the first token, the addresses are read like listing operands (letters
// skipped, automatic base), and the target's leading letter, if any, is written in front of the
// mapped address.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "PackedNameMemo.h"
#include "TextFile.h"

namespace quillon {

// The longest VMAsm operand a device maps to: a letter and five digits.
inline constexpr std::size_t kMaxMappedOperand = 6;

// One record of the device map. All fields are 16-bit: addresses are kept modulo 65536.
struct MapString {
  std::uint16_t device = 0;  // device letter of the source operand, lower case (a code-page byte)
  std::uint16_t prefix = 0;  // letter written in front of the mapped address, 0 for none
  std::uint16_t first = 0;   // source address of the first device of the range
  std::uint16_t last = 0;    // source address of the last device (kept, not consulted)
  std::uint16_t base = 0;    // target address that `first` maps to
  std::uint16_t limit = 0;   // highest target address accepted

  bool operator==(const MapString&) const = default;
};

class DeviceMap {
 public:
  // The name the map file is looked for under.
  static constexpr const wchar_t* kFileName = L"dummy.map";

  // Where a load finds the map, and so every tool that must agree with a load on what a device
  // became: kFileName in the current directory, else beside the program, else in the installed
  // data folder (FindDataFile); the plain name when it is in none of them.
  static std::filesystem::path Locate();

  DeviceMap() = default;
  DeviceMap(const DeviceMap&) = delete;
  DeviceMap& operator=(const DeviceMap&) = delete;

  // Opens the map file for reading; false (and no file) when it cannot be opened. A file held
  // before is closed.
  bool Open(const std::filesystem::path& name);
  bool IsOpen() const { return file_ != nullptr; }

  // Reads the whole map file from its start. A line with one to three tokens makes the load
  // fail: the records read so far are then not used and the map is empty. An empty file gives
  // an empty map. False as well when no file is open.
  bool LoadDeviceMap();

  // The records in use, in file order.
  const std::vector<MapString>& Records() const { return records_; }

  // The first record in use whose device letter is `device`, or null.
  const MapString* Find(char device) const;

  // A listing names the same devices over and over: what an operand token (lowered, packed by
  // PackedName) mapped to is kept with the map, which forgets it when it loads again.
  struct MappedOperand {
    std::uint8_t length = 0;
    char text[kMaxMappedOperand] = {};
  };
  const MappedOperand* Mapped(std::uint64_t token) const { return mapped_.Find(token, 0); }
  void RememberMapped(std::uint64_t token, const MappedOperand& mapped) const { mapped_.Remember(token, 0, mapped); }

 private:
  std::unique_ptr<TextFile> file_;
  std::vector<MapString> records_;
  mutable PackedNameMemo<MappedOperand, 4096> mapped_;
};

// Maps a listing operand through the device map and appends the VMAsm operand text to `text`:
// the token is lowered in place, the first record of its device letter is taken, and the
// address becomes (address - first + base) modulo 65536, refused when above `limit`. Returns
// false (appending nothing) when the letter has no record or the address is refused.
bool MapOperand(std::span<char> token, const DeviceMap& map, std::string& text);

// The same written at `out`, which has room for kMaxMappedOperand bytes (the bytes of that room
// after the text may be overwritten); returns the text's end, or null when the operand does not
// map.
char* PutMappedOperand(char* out, std::span<char> token, const DeviceMap& map);

// The reverse of MapOperand: the listing operand that becomes `prefix` followed by `target` (prefix
// 0 for a bare number), as its device letter in upper case and its address in decimal ("C2" for
// t130 with the shipped map). Only the record a device letter maps through counts, and where
// several devices become the same operand the earliest record names it. Empty when no device
// becomes that operand.
std::string DeviceOfOperand(const DeviceMap& map, char prefix, std::uint16_t target);

}  // namespace quillon
