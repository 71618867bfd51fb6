#pragma once
// Counts the bytes that the serial link puts on the wire, both ways, for one exchange of each
// area and for programming 8192 bytes, against the payload alone; docs/protocol.md carries the
// table that this makes.
#include <string>

namespace quillon::test {

// The table in Markdown, one row per operation, ending with a line end.
std::string WireBytesTable();

}  // namespace quillon::test
