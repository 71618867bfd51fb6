// serial_wire_bytes: prints the table of bytes on the wire for docs/protocol.md.
#include <iostream>

#include "WireBytes.h"

int main() {
  std::cout << quillon::test::WireBytesTable();
  return 0;
}
