/*
 * A stream counts as a terminal only when it is std::cin, std::cout, std::cerr or std::clog by
 * address, and the C stream behind it (stderr for both cerr and clog) is a terminal.
 */
#include "TerminalStreams.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>

namespace quillon::tools {
namespace {

bool IsTerminal(std::FILE* file) {
#ifdef _WIN32
  return _isatty(_fileno(file)) != 0;
#else
  return ::isatty(::fileno(file)) != 0;
#endif
}

}  // namespace

bool IsTerminal(const std::istream& stream) { return &stream == &std::cin && IsTerminal(stdin); }

bool IsTerminal(const std::ostream& stream) {
  if (&stream == &std::cout) return IsTerminal(stdout);
  return (&stream == &std::cerr || &stream == &std::clog) && IsTerminal(stderr);
}

}  // namespace quillon::tools
