/*
 * Finds the device path for a COM number and the location of the ports file. SerialDevicePath
 * tries the QUILLON_COM<n> environment variable first, then the first matching line of the ports
 * file, then a platform default. FromPortsFile reads that file line by line, using Trim and
 * SameKey to match keys.
 */
#include "PortNames.h"

#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "Environment.h"
#include "SettingsNames.h"
#include "WideText.h"

namespace quillon {

namespace {

// An environment variable; nothing when it is unset or empty.
std::optional<std::filesystem::path> Environment(const std::string& name) {
  std::optional<std::filesystem::path> value = EnvironmentPath(name.c_str());
  // A variable set to an empty value counts as unset.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // A line of blanks only becomes empty and is skipped by the caller.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool SameKey(std::string_view key, const std::string& wanted) {
  if (key.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Only `key` is upper-cased, ASCII letters only, so `wanted` must already be upper case;
    // "com3" matches "COM3".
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
  // A file that cannot be opened yields no lines and so no listing.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || !SameKey(Trim(text.substr(0, equals)), key)) continue;
    // A matching line with an empty path is passed over, so a later line for the same key can
    // still match.
    const std::string_view path = Trim(text.substr(equals + 1));
#ifdef _WIN32
    if (!path.empty()) return std::filesystem::path(FromUtf8(path));  // the file is UTF-8
#else
    if (!path.empty()) return std::filesystem::path(std::string(path));
#endif
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path PortsFilePath() {
#ifdef _WIN32
  const std::optional<std::filesystem::path> appData = Environment("APPDATA");
  // A relative APPDATA gives no ports file.
  if (appData && appData->is_absolute()) return *appData / kOrganisation / "ports.conf";
  return {};
#else
  const std::optional<std::filesystem::path> config = Environment("XDG_CONFIG_HOME");
  if (config && config->is_absolute()) return *config / kOrganisation / "ports.conf";
  const std::optional<std::filesystem::path> home = Environment("HOME");
  // HOME is used even when it is not absolute.
  if (home) return *home / ".config" / kOrganisation / "ports.conf";
  return {};
#endif
}

std::filesystem::path SerialDevicePath(int port) {
  const std::string key = "COM" + std::to_string(port);
  // The environment variable overrides the ports file.
  if (std::optional<std::filesystem::path> chosen = Environment("QUILLON_" + key)) return *chosen;
  if (std::optional<std::filesystem::path> listed = FromPortsFile(key)) return *listed;
#ifdef _WIN32
  return std::filesystem::path("\\\\.\\" + key);
#else
  // Numbering is shifted by one: COM1 gives /dev/ttyS0.
  return std::filesystem::path("/dev/ttyS" + std::to_string(port - 1));
#endif
}

}  // namespace quillon
