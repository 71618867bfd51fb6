#pragma once
// The emulator's program memory as it survives between connections and processes, like a
// controller's flash: one file holding the code image exactly as it was programmed.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quillon {

class ProgramStore {
 public:
  // The file named by QUILLON_EMULATOR_STATE; else "emulator-program.bin" in the folder
  // Quillon under the user's state folder ($XDG_STATE_HOME, or ~/.local/state when that is
  // unset or not absolute; %LOCALAPPDATA% on Windows). Empty when none of these is known.
  static std::filesystem::path DefaultPath();

  explicit ProgramStore(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& Path() const { return path_; }

  // Reads the stored program into `program`; it stays empty when nothing has been stored
  // (no file, or no place for one). Fails only when a stored file cannot be read.
  bool Load(std::vector<std::uint8_t>& program, std::wstring& error) const;

  // Replaces the stored program. The bytes are written into a file beside the store and then
  // renamed over it, so a failed or interrupted write leaves the former program in place.
  bool Save(std::span<const std::uint8_t> program, std::wstring& error) const;

  // The largest program a store holds: the code memory size is a 16-bit number.
  static constexpr std::uintmax_t kMaxSize = 65535;

 private:
  std::filesystem::path path_;
};

}  // namespace quillon
