/*
 * Sets and reads environment variables on Windows and POSIX, and points Qt's configuration,
 * runtime and state folders and the emulator's state file into the test's home.
 */
#include "TestEnvironment.h"

#include <cstdlib>

namespace quillon::test {

void SetEnvironment(const char* name, const std::optional<std::filesystem::path>& value) {
#ifdef _WIN32
  // An empty value removes a variable on Windows.
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  _wputenv_s(wideName.c_str(), value ? value->c_str() : L"");
#else
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
#endif
}

std::optional<std::string> GetEnvironment(const char* name) {
#ifdef _MSC_VER
  char* value = nullptr;
  std::size_t length = 0;
  // _dupenv_s allocates a copy, which is freed once it is in the string.
  if (_dupenv_s(&value, &length, name) != 0 || value == nullptr) return std::nullopt;
  std::string result(value);
  std::free(value);
  return result;
#else
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

WindowTestHome::WindowTestHome() {
  const std::filesystem::path runtime = Path() / "runtime";
  std::filesystem::create_directory(runtime);
  // Qt expects the runtime folder to be accessible to its owner only, so it is set to that.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  SetEnvironment("XDG_CONFIG_HOME", Path() / "config");
  SetEnvironment("XDG_RUNTIME_DIR", runtime);
  SetEnvironment("XDG_STATE_HOME", Path() / "state");
  SetEnvironment("QUILLON_EMULATOR_STATE", Path() / "emulator.state");
  // A platform chosen by the caller is kept; otherwise offscreen, so no display is needed.
  if (!GetEnvironment("QT_QPA_PLATFORM")) SetEnvironment("QT_QPA_PLATFORM", std::filesystem::path("offscreen"));
}

}  // namespace quillon::test
