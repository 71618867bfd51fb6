#pragma once
// The emulator's program memory as it survives between connections and processes, like a
// controller's flash: one file holding the code image exactly as it was programmed.
#include <cstdint>
#include <filesystem>
#include <functional>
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

  // The random part of the name of a file written aside; a test may choose it.
  using NameSource = std::function<std::uint64_t()>;

  explicit ProgramStore(std::filesystem::path path, NameSource names = {});
  const std::filesystem::path& Path() const { return path_; }

  // Reads the stored program into `program`; it stays empty when nothing has been stored
  // (no file, or no place for one). Fails only when a stored file cannot be read.
  bool Load(std::vector<std::uint8_t>& program, std::wstring& error) const;

  // Replaces the stored program. The bytes are written into a new file beside the store, of
  // this user alone, pushed to the disk and then renamed over the store, so that a failed or
  // interrupted write leaves the former program in place and two writers at once leave one of
  // their programs whole. The file written aside is named "<store>.<process id>.<random>.tmp"
  // and is created only where no file or link has that name yet: a link planted there by
  // someone else is never followed. Files written aside by processes that are gone (killed
  // during a save) are removed first.
  bool Save(std::span<const std::uint8_t> program, std::wstring& error) const;

  // The largest program a store holds: the code memory size is a 16-bit number.
  static constexpr std::uintmax_t kMaxSize = 65535;

 private:
  std::filesystem::path path_;
  NameSource names_;
};

}  // namespace quillon
