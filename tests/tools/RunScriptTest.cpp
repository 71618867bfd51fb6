#include <gtest/gtest.h>

#include <sstream>

#include "RunScript.h"

namespace quillon {
namespace {

// A target whose program copies nothing: scans succeed, reads give back the images written;
// operations can be made to fail.
class LoopbackLibrary : public ControllerLibrary {
 public:
  std::int32_t Exchange(ControllerRecord& record, std::int32_t mask, std::int32_t direction) override {
    ++exchanges;
    if (failExchange) return 0;
    if (direction == kDirectionWrite && (mask & kAreaInputs)) inputs = record.input_image[0];
    if (direction == kDirectionRead && (mask & kAreaTimers) && record.timer_values) record.timer_values[3] = 7;
    if (direction == kDirectionRead && (mask & kAreaOutputs)) record.output_image[0] = inputs;  // y follows x
    return 1;
  }
  std::int32_t Scan(ControllerRecord& record) override {
    ++scans;
    record.error_flags = 2;
    return 1;
  }
  std::int32_t Reset(ControllerRecord&) override { return 1; }
  std::int32_t ErrorText(ControllerRecord&, wchar_t* buffer, std::int32_t) override {
    buffer[0] = L'Н';
    buffer[1] = L'\0';
    return 1;
  }

  bool failExchange = false;
  int exchanges = 0, scans = 0;
  std::uint16_t inputs = 0;
};

class RunScriptTest : public ::testing::Test {
 protected:
  RunScript::Outcome Run(const std::string& text) {
    record_.timers = 4;
    RunScript script(library_, record_);
    std::istringstream in(text);
    const RunScript::Outcome outcome = script.Run(in, out_);
    message_ = script.Message();
    return outcome;
  }

  LoopbackLibrary library_;
  ControllerRecord record_;
  std::ostringstream out_;
  std::string message_;
};

TEST_F(RunScriptTest, SetsScansAndGets) {
  EXPECT_EQ(Run("# comment\n\nset x2 1\r\nget y2\nscan 3\nget y2\nget x2\nget t3\nflags\n"),
            RunScript::Outcome::Done);
  EXPECT_EQ(out_.str(), "y2=0\ny2=1\nx2=1\nt3=7\nflags=2\n");
  EXPECT_EQ(library_.scans, 3);
  EXPECT_EQ(library_.exchanges, 1 + 3 * 2);  // one read first, then write and read per scan
}

TEST_F(RunScriptTest, StopsAtTheFirstLineItCannotRead) {
  const char* const bad[] = {"set x1 2", "set y1 1", "set x256 1", "get m1024", "get t4", "scan x",
                             "scan 1 2", "frobnicate", "get", "set m1", "get x-1", "flags now"};
  for (const char* line : bad) {
    std::ostringstream().swap(out_);
    EXPECT_EQ(Run(std::string("get x0\n") + line + "\nget x0\n"), RunScript::Outcome::BadLine) << line;
    EXPECT_EQ(out_.str(), "x0=0\n") << line;
    EXPECT_TRUE(message_.starts_with("line 2: ")) << message_;
  }
}

TEST_F(RunScriptTest, LibraryFailureEndsTheRunWithItsText) {
  library_.failExchange = true;
  EXPECT_EQ(Run("scan\n"), RunScript::Outcome::LibraryError);
  EXPECT_EQ(message_, "\xD0\x9D");  // the library's text, as UTF-8
}

}  // namespace
}  // namespace quillon
