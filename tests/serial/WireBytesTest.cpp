// docs/protocol.md states the bytes on the wire that the link really sends: the table there is
// the one the measurement makes now.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "WireBytes.h"

namespace quillon {
namespace {

TEST(SerialWireBytes, TheProtocolDocumentStatesWhatIsMeasured) {
  const std::string document = test::ReadBytes(QUILLON_PROTOCOL_DOCUMENT);
  const std::string begin = "<!-- wire bytes: begin -->\n";
  const std::string end = "<!-- wire bytes: end -->";
  const std::size_t from = document.find(begin);
  const std::size_t to = document.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(document.substr(from + begin.size(), to - from - begin.size()), test::WireBytesTable())
      << "run serial_wire_bytes and put its table into docs/protocol.md";
}

}  // namespace
}  // namespace quillon
