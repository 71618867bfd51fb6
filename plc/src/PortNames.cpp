/*
 * Finds the device for a COM port by asking three sources in turn: the environment variable, then
 * the per-user ports file, then the platform's default name. The file's place and each variable
 * are looked up again on every call, and the file is read line by line until the first usable line
 * for the port.
 */
#include "PortNames.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "SettingsNames.h"

namespace quillon {

namespace {

// Gives nullopt for an unset variable but an empty string for a set, empty one, so each caller
// decides what empty means. On Windows the buffer from _dupenv_s is copied into the result and
// then freed.
std::optional<std::string> Environment(const std::string& name) {
#ifdef _WIN32
  char* value = nullptr;
  std::size_t length = 0;
  if (_dupenv_s(&value, &length, name.c_str()) != 0 || value == nullptr) return std::nullopt;
  std::string result(value);
  std::free(value);
  return result;
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

// A blank line becomes empty. For example, "  COM3 = /dev/ttyUSB0\r" becomes "COM3 =
// /dev/ttyUSB0".
std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Only ASCII letters of `key` are upper-cased, so "com3" matches "COM3". `wanted` must already be
// in upper case.
bool SameKey(std::string_view key, const std::string& wanted) {
  if (key.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const char a = key[i] >= 'a' && key[i] <= 'z' ? static_cast<char>(key[i] - 'a' + 'A') : key[i];
    if (a != wanted[i]) return false;
  }
  return true;
}

// The path of the first line "COM<n>=PATH" of the ports file, blanks around both sides and
// lines starting with # ignored.
std::optional<std::filesystem::path> FromPortsFile(const std::string& key) {
  const std::filesystem::path file = PortsFilePath();
  if (file.empty()) return std::nullopt;
  // A missing or unreadable file ends the loop at once and gives nullopt.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || !SameKey(Trim(text.substr(0, equals)), key)) continue;
    const std::string_view path = Trim(text.substr(equals + 1));
    // A line with an empty path is passed over, so a later line for the same port may still name
    // one.
    if (!path.empty()) return std::filesystem::path(std::string(path));
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path PortsFilePath() {
#ifdef _WIN32
  const std::optional<std::string> appData = Environment("APPDATA");
  // A relative APPDATA is ignored rather than resolved against the working folder.
  if (appData && std::filesystem::path(*appData).is_absolute()) {
    return std::filesystem::path(*appData) / kOrganisation / "ports.conf";
  }
  return {};
#else
  const std::optional<std::string> config = Environment("XDG_CONFIG_HOME");
  if (config && std::filesystem::path(*config).is_absolute()) {
    return std::filesystem::path(*config) / kOrganisation / "ports.conf";
  }
  const std::optional<std::string> home = Environment("HOME");
  // An unset or empty HOME leaves no file, and SerialDevicePath falls through to its default.
  if (home && !home->empty()) return std::filesystem::path(*home) / ".config" / kOrganisation / "ports.conf";
  return {};
#endif
}

std::filesystem::path SerialDevicePath(int port) {
  const std::string key = "COM" + std::to_string(port);
  if (const std::optional<std::string> chosen = Environment("QUILLON_" + key); chosen && !chosen->empty()) {
    return std::filesystem::path(*chosen);
  }
  if (std::optional<std::filesystem::path> listed = FromPortsFile(key)) return *listed;
#ifdef _WIN32
  return std::filesystem::path("\\\\.\\" + key);
#else
  // Numbered from zero, so COM1 becomes /dev/ttyS0.
  return std::filesystem::path("/dev/ttyS" + std::to_string(port - 1));
#endif
}

}  // namespace quillon
