#pragma once
// Whether a standard stream reaches a terminal: a person reads or types there, so plc-run may
// edit lines and redraw a progress line on it. Any other stream (a string, a file opened by
// name) is no terminal, and what is written to it stays the same as on a pipe.
#include <istream>
#include <ostream>

namespace quillon::tools {

bool IsTerminal(const std::istream& stream);
bool IsTerminal(const std::ostream& stream);

}  // namespace quillon::tools
