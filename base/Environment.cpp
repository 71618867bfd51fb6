#include "Environment.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>
#else
#include <cstdlib>
#endif

namespace quillon {

std::optional<std::filesystem::path> EnvironmentPath(const char* name) {
#ifdef _WIN32
  // Variable names are ASCII.
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  std::vector<wchar_t> value(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::filesystem::path();
    }
    // A value that did not fit comes back as the size it needs, its terminating zero included.
    if (length < value.size()) return std::filesystem::path(std::wstring(value.data(), length));
    value.resize(length);
  }
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
#endif
}

}  // namespace quillon
