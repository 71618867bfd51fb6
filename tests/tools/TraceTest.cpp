/*
 * Tests three things. DevicesOfCode lists the devices that program code reads or writes.
 * TimescaleOfStep picks a VCD time unit for a sampling step. VcdWriter writes only the values that
 * changed, checked by reading its file back with the test VCD reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramTrace.h"
#include "TestFiles.h"
#include "VcdReader.h"
#include "VcdWriter.h"

namespace quillon::tools {
namespace {

// Joins each device's letter and number with single spaces. Code with no devices gives an empty
// string.
std::string Names(const std::vector<ImageDevice>& devices) {
  std::string names;
  for (const ImageDevice& device : devices) names += (names.empty() ? "" : " ") + (device.letter + std::to_string(device.number));
  return names;
}

TEST(DevicesOfCodeTest, NamesWhatTheCodeReadsAndWritesOnceInImageOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> code;
    const char* devices;
  };
  // Each case pairs a code image with the device names expected from it: in order of first
  // appearance, each named once, as the test name says.
  const Case cases[] = {
      {"bits of every area", {0xD0, 0x03, 0x80, 0x05, 0xC0, 0x25, 0x8D, 0x03, 0x77}, "x5 y3 m37"},
      {"markers above 255 fold into the opcode", {0x92, 0xBC, 0x97, 0xFF, 0x90, 0x00}, "m0 m700 m1023"},
      {"tx, ty, tmr, cnt and rst t name the timer", {0xD8, 0x04, 0x88, 0x01, 0xD9, 0x02, 0xDA, 0x80, 0xD6, 0x02},
       "t1 t2 t4 t128"},
      {"edges of x, y and m", {0x81, 0x01, 0x8F, 0x02, 0x98, 0x03}, "x1 y2 m3"},
      // push 0x80D0: a number whose bytes look like push x and pop y must not count.
      {"numbers, jumps and registers are no devices", {0x8C, 0x80, 0xD0, 0xF0, 0x00, 0x80, 0x83, 0x01, 0xD4, 0x02}, ""},
      {"a byte that begins no instruction is stepped over", {0x86, 0x80, 0x07}, "x7"},
      {"an instruction cut off by the end", {0x80, 0x01, 0x80}, "x1"},
      {"the filling of the code memory", std::vector<std::uint8_t>(64, 0x00), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(DevicesOfCode(c.code)), c.devices) << c.name;
}

TEST(VcdWriterTest, TheTimeUnitIsTheStepWhereAVcdUnitCanSayIt) {
  // A step that a VCD unit can state directly keeps one tick per step. Any other step uses "1 ms"
  // with one tick per millisecond, so 25 ms becomes 25 ticks.
  const std::pair<unsigned, VcdTimescale> cases[] = {
      {10, {"10 ms", 1}}, {1, {"1 ms", 1}}, {100, {"100 ms", 1}}, {1000, {"1 s", 1}}, {25, {"1 ms", 25}}, {250, {"1 ms", 250}},
  };
  for (const auto& [milliseconds, timescale] : cases) {
    const VcdTimescale got = TimescaleOfStep(milliseconds);
    EXPECT_EQ(got.unit, timescale.unit) << milliseconds;
    EXPECT_EQ(got.ticksPerStep, timescale.ticksPerStep) << milliseconds;
  }
}

TEST(VcdWriterTest, ManyVariablesGetCodesOfTheirOwnAndOnlyChangesAreWritten) {
  // More variables than one-character codes.
  std::vector<VcdVariable> variables;
  // This makes 300 one-bit markers plus a 16-bit timer, 301 variables in all. Each one needs its
  // own identifier code.
  for (unsigned i = 0; i < 300; ++i) variables.push_back({"m" + std::to_string(i), 1});
  variables.push_back({"t0", 16});
  test::TempFolder folder;
  VcdWriter writer;
  std::string message;
  ASSERT_TRUE(writer.Open(folder / "a.vcd", "plc", variables, TimescaleOfStep(25), "v", "c", message)) << message;
  // values is indexed like variables, so values[300] is t0.
  std::vector<std::uint32_t> values(variables.size(), 0);
  ASSERT_TRUE(writer.Sample(0, values, message));
  values[0] = 1;
  values[299] = 1;
  values[300] = 0xFFFF;
  // The timescale for 25 ms gives 25 ticks per step, so sample 1 is stamped at time 25 and sample
  // 3 at time 75.
  ASSERT_TRUE(writer.Sample(1, values, message));
  ASSERT_TRUE(writer.Sample(2, values, message));  // no change, no time stamp
  values[94] = 1;
  values[300] = 2;
  ASSERT_TRUE(writer.Sample(3, values, message));
  ASSERT_TRUE(writer.End(5, message));

  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder / "a.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.widths.size(), variables.size());
  // The first 301 changes are the initial values from sample 0. Only the five values changed after
  // that follow them.
  ASSERT_EQ(dump.changes.size(), variables.size() + 5);
  EXPECT_EQ(dump.changes[variables.size()], (test::VcdChange{25, "m0", 1}));
  EXPECT_EQ(dump.changes[variables.size() + 1], (test::VcdChange{25, "m299", 1}));
  EXPECT_EQ(dump.changes[variables.size() + 2], (test::VcdChange{25, "t0", 0xFFFF}));
  EXPECT_EQ(dump.changes[variables.size() + 3], (test::VcdChange{75, "m94", 1}));
  EXPECT_EQ(dump.changes[variables.size() + 4], (test::VcdChange{75, "t0", 2}));
  // End at step 5 closes the file at 5 × 25 = 125.
  EXPECT_EQ(dump.endTime, 125u);
  const std::string text = test::ReadBytes(folder / "a.vcd");
  // Sample 2 would be stamped at time 50, but it changed nothing, so no such stamp appears.
  EXPECT_EQ(text.find("#50"), std::string::npos);
}

TEST(VcdWriterTest, AFileThatCannotBeCreatedIsNamed) {
  test::TempFolder folder;
  VcdWriter writer;
  std::string message;
  // The folder "no" does not exist, so the file cannot be created, and the message must name the
  // full path.
  EXPECT_FALSE(writer.Open(folder / "no" / "a.vcd", "plc", {{"x0", 1}}, TimescaleOfStep(10), "v", "c", message));
  EXPECT_NE(message.find((folder / "no" / "a.vcd").string()), std::string::npos) << message;
}

}  // namespace
}  // namespace quillon::tools
