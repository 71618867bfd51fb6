/*
 * Works out which device a COM port number names and tells the user where that choice came from.
 * ResolvePort and ResolvePorts read the ports file into a map, then Resolve tries each source in
 * turn: the environment variable, then the map, then the system's own name. The file is read again
 * on every call, and nothing is cached between calls. PortOriginText calls PortsFilePath again to
 * name the file in its sentence.
 */
#include "PortNames.h"

#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "Environment.h"
#include "SettingsNames.h"
#include "WideText.h"

namespace quillon {

namespace {

// An environment variable; nothing when it is unset or empty.
std::optional<std::filesystem::path> Environment(const std::string& name) {
  std::optional<std::filesystem::path> value = EnvironmentPath(name.c_str());
  // An empty value counts as unset, so an empty QUILLON_COM3 falls through to the ports file
  // instead of naming an empty device.
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // A line of blanks only gives an empty view, which ReadPortsFile skips. Otherwise "  ab \n"
  // keeps positions 2 to 3, giving "ab".
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The number of a key "COM<n>" in either case, written as PortName writes it (so "COM03" is
// no port); 0 for anything else.
int PortOfKey(std::string_view key) {
  // "COM" plus one to five digits, so a port is at most 99999 and the sum below cannot overflow an
  // int.
  if (key.size() < 4 || key.size() > 8) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const char upper = key[i] >= 'a' && key[i] <= 'z' ? static_cast<char>(key[i] - 'a' + 'A') : key[i];
    if (upper != "COM"[i]) return 0;
  }
  // A leading zero is refused, so "COM03" and "COM0" both give 0, which callers treat as no port.
  if (key[3] == '0') return 0;
  int port = 0;
  for (const char digit : key.substr(3)) {
    if (digit < '0' || digit > '9') return 0;
    port = port * 10 + (digit - '0');
  }
  return port;
}

struct FileEntry {
  std::filesystem::path device;
  int line = 0;
};

// The ports named by the ports file: the first line "COM<n>=PATH" for each, blanks around both
// sides and lines starting with # ignored, a line with an empty path naming nothing.
std::map<int, FileEntry> ReadPortsFile() {
  std::map<int, FileEntry> ports;
  const std::filesystem::path file = PortsFilePath();
  if (file.empty()) return ports;
  std::ifstream in(file);
  std::string line;
  // The count includes skipped and comment lines, so it matches the line number a user sees in an
  // editor, starting at 1.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const int port = PortOfKey(Trim(text.substr(0, equals)));
    const std::string_view path = Trim(text.substr(equals + 1));
    // The first usable line for a port wins and later ones are ignored. A line with an empty path
    // claims nothing, so a later line with a path can still name that port.
    if (port == 0 || path.empty() || ports.contains(port)) continue;
#ifdef _WIN32
    // The path's UTF-8 bytes are decoded to wide text, so non-ASCII characters survive whatever
    // the code page is.
    ports[port] = FileEntry{std::filesystem::path(FromUtf8(path)), number};  // the file is UTF-8
#else
    ports[port] = FileEntry{std::filesystem::path(std::string(path)), number};
#endif
  }
  return ports;
}

PortDevice Resolve(int port, const std::map<int, FileEntry>& file) {
  // The environment is asked first, so a port named both there and in the file resolves to the
  // environment's device.
  if (std::optional<std::filesystem::path> chosen = Environment(PortVariable(port))) {
    return PortDevice{port, *chosen, PortSource::kEnvironment, 0};
  }
  if (const auto listed = file.find(port); listed != file.end()) {
    return PortDevice{port, listed->second.device, PortSource::kPortsFile, listed->second.line};
  }
#ifdef _WIN32
  return PortDevice{port, std::filesystem::path("\\\\.\\" + PortName(port)), PortSource::kDefault, 0};
#else
  // System serial names count from 0, so COM1 maps to /dev/ttyS0.
  return PortDevice{port, std::filesystem::path("/dev/ttyS" + std::to_string(port - 1)), PortSource::kDefault, 0};
#endif
}

}  // namespace

std::string PortName(int port) { return "COM" + std::to_string(port); }

std::string PortVariable(int port) { return "QUILLON_" + PortName(port); }

std::filesystem::path PortsFilePath() {
#ifdef _WIN32
  const std::optional<std::filesystem::path> appData = Environment("APPDATA");
  // A missing or relative APPDATA yields an empty path, and then no file is read.
  if (appData && appData->is_absolute()) return *appData / kOrganisation / "ports.conf";
  return {};
#else
  const std::optional<std::filesystem::path> config = Environment("XDG_CONFIG_HOME");
  if (config && config->is_absolute()) return *config / kOrganisation / "ports.conf";
  const std::optional<std::filesystem::path> home = Environment("HOME");
  // Unlike XDG_CONFIG_HOME, HOME is used even when it is not absolute.
  if (home) return *home / ".config" / kOrganisation / "ports.conf";
  return {};
#endif
}

PortDevice ResolvePort(int port) { return Resolve(port, ReadPortsFile()); }

std::filesystem::path SerialDevicePath(int port) { return ResolvePort(port).device; }

std::vector<PortDevice> ResolvePorts(int highest) {
  const std::map<int, FileEntry> file = ReadPortsFile();
  std::vector<PortDevice> ports;
  // The file is read once and shared by every port, rather than once per port as ResolvePort does.
  for (int port = 1; port <= highest; ++port) ports.push_back(Resolve(port, file));
  return ports;
}

std::vector<PortDevice> ConfiguredPorts(int highest) {
  std::vector<PortDevice> ports = ResolvePorts(highest);
  // erase_if keeps the remaining ports in ascending number order.
  std::erase_if(ports, [](const PortDevice& port) { return port.source == PortSource::kDefault; });
  return ports;
}

std::wstring PortOriginText(const PortDevice& port) {
  const std::wstring name = FromUtf8(PortName(port.port));
  const std::filesystem::path file = PortsFilePath();
  switch (port.source) {
    case PortSource::kEnvironment:
      return Format(L"%ls задан переменной окружения %ls.", name.c_str(), FromUtf8(PortVariable(port.port)).c_str());
    case PortSource::kPortsFile:
      return Format(L"%ls задан в строке %d файла %ls.", name.c_str(), port.line, PathText(file).c_str());
    case PortSource::kDefault:
      break;
  }
  // An empty file path means no configuration folder is known, so only the environment variable is
  // offered as a way to choose.
  if (file.empty()) {
    return Format(L"Это устройство %ls по умолчанию; другое задается переменной окружения %ls.", name.c_str(),
                  FromUtf8(PortVariable(port.port)).c_str());
  }
  return Format(L"Это устройство %ls по умолчанию; другое задается строкой %ls=ПУТЬ в файле %ls.", name.c_str(),
                name.c_str(), PathText(file).c_str());
}

}  // namespace quillon
