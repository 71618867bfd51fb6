/*
 * Finds data files: the name as given, then beside the running program, then in the installed data
 * folder derived from it. The program's path comes from the system (GetModuleFileNameW, or the
 * /proc/self/exe link), and an empty path stands for failure to every caller.
 */
#include "DataFile.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quillon {

std::filesystem::path ExecutableDirectory() {
#ifdef _WIN32
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  // A length of 32768 means the name was cut short, so it counts as a failure too.
  if (length == 0 || length >= 32768) return {};
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path();
#endif
}

std::filesystem::path InstalledDataDirectory() {
  const std::filesystem::path folder = ExecutableDirectory();
  if (folder.empty()) return {};
  return (folder / QUILLON_INSTALLED_DATA).lexically_normal();
}

std::filesystem::path FindDataFile(const std::filesystem::path& name) {
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) return name;
  const std::filesystem::path folder = ExecutableDirectory();
  if (folder.empty()) return name;
  for (const std::filesystem::path& candidate : {folder / name, InstalledDataDirectory() / name}) {
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return name;
}

}  // namespace quillon
