/*
 * Builds a UTF-8 argument list in the shape of main()'s. On Windows it comes from the wide command
 * line through ToUtf8, or from argv if that fails; elsewhere it is argv as is. On Windows a
 * console is also switched to UTF-8 output, and the destructor restores the former code page.
 */
#include "ConsoleArguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "WideText.h"

namespace quillon {

ConsoleArguments::ConsoleArguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) arguments_.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
  } else {
    arguments_.assign(argv, argv + argc);
  }
  // Only a console is switched; output into a file or a pipe is UTF-8 bytes anyway.
  const UINT former = GetConsoleOutputCP();
  if (former != 0 && former != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) consoleCodePage_ = former;
#else
  arguments_.assign(argv, argv + argc);
#endif
  // The pointers are taken only once arguments_ is complete, because a growing vector moves its
  // strings and a moved short string gets a new data() address.
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

ConsoleArguments::~ConsoleArguments() {
#ifdef _WIN32
  if (consoleCodePage_ != 0) SetConsoleOutputCP(consoleCodePage_);
#endif
}

std::filesystem::path PathFromArgument(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(FromUtf8(utf8));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string PathForConsole(const std::filesystem::path& path) { return ToUtf8(PathText(path)); }

}  // namespace quillon
