/*
 * Reads a --port value: a COM number, either bare or after a COM prefix in any case, or else a
 * path to a serial device, which plc_device_port turns into a port number. AddPortOption ties this
 * reader to a CommandLine, so a result of 0 makes the value count as wrong.
 */
#include "PortOption.h"

#include <string>

#include "CommandLine.h"
#include "ConsoleArguments.h"
#include "Translation.h"
#include "WideText.h"
#include "plc.h"

namespace quillon::tools {

namespace {

constexpr long long kHighestComPort = 255;

bool IsComPrefix(std::string_view text) {
  if (text.size() < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    // Only ASCII letters are raised to upper case, so "com3", "Com3" and "COM3" all match.
    const char upper = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (upper != "COM"[i]) return false;
  }
  return true;
}

}  // namespace

void AddPortOption(CommandLine& line, int& port) {
  line.Value("--port", {"PORT", Tr("a COM port (3 or COM3) or a serial device's path"), Tr("the emulator")},
             PortValueText(), [&port](std::string_view text) { return (port = ReadPortValue(text)) != 0; });
}

std::string PortValueText() {
  return Fill(Tr("a COM port number from 1 to %1 (or COMn) or the path of a serial device"),
              {std::to_string(kHighestComPort)});
}

int ReadPortValue(std::string_view text) {
  long long number = 0;
  // For "COM3" the digits are "3" and the result is 3. "COM" alone leaves no digits, which
  // ParseWholeNumber refuses, and since the text has no separator the result is 0.
  const std::string_view digits = IsComPrefix(text) ? text.substr(3) : text;
  if (ParseWholeNumber(digits, 1, kHighestComPort, number)) return static_cast<int>(number);
#ifdef _WIN32
  const bool path = text.find_first_of("/\\") != std::string_view::npos;
#else
  const bool path = text.find('/') != std::string_view::npos;
#endif
  if (!path) return 0;
  return plc_device_port(PathText(PathFromArgument(text)).c_str());
}

}  // namespace quillon::tools
