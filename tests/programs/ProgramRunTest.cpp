#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ControllerLibrary.h"
#include "LoadPipeline.h"
#include "QuietLoadReporter.h"
#include "RunScript.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

namespace quillon {
namespace {

struct ProgramCase {
  const char* name;
  std::vector<std::uint16_t> words;  // the DVP program
  const char* script;                // commands for the running program
  const char* expected;              // what the script prints
};

class ProgramRunTest : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override { test::SetEnvironment("QUILLON_EMULATOR_STATE", folder_ / "emulator.state"); }

  test::TempFolder folder_;
};

// Each program is loaded as the loader loads it, then run in a later connection, as the
// debugger or plc-run would find it in the emulator.
TEST_P(ProgramRunTest, RunsAsTheLadderSays) {
  const ProgramCase& c = GetParam();
  test::WriteDvp(folder_ / "P.dvp", c.words);
  test::QuietLoadReporter reporter;
  ASSERT_TRUE(RunLoad(folder_ / "P.dvp", ChooseTarget(true, -1), reporter)) << test::ReadBytes(folder_ / "P.log");

  ControllerLibrary library;
  ControllerRecord record;
  record.inputs = 120;
  record.outputs = 120;
  record.timers = 32;
  record.code_size = 8192;
  ASSERT_NE(library.Connect(record, 1, 0, 0), 0);
  ASSERT_NE(library.Reset(record), 0);
  RunScript script(library, record);
  std::istringstream commands(c.script);
  std::ostringstream out;
  EXPECT_EQ(script.Run(commands, out), RunScript::Outcome::Done) << script.Message();
  EXPECT_EQ(out.str(), c.expected);
  EXPECT_NE(library.Release(record), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ladders, ProgramRunTest,
    ::testing::Values(
        // LD X0, OR Y0, ANI X1, OUT Y0
        ProgramCase{"SelfHolding", {0x2400, 0x6500, 0x5401, 0xC500, 0x000F},
                    "scan\nget y0\nset x0 1\nscan\nset x0 0\nscan 3\nget y0\nset x1 1\nscan\nget y0\n"
                    "set x1 0\nscan\nget y0\nflags\n",
                    "y0=0\ny0=1\ny0=0\ny0=0\nflags=0\n"},
        // LD X0, OUT T0 K3, LD T0, OUT Y0: one unit is one scan
        ProgramCase{"Timer", {0x2400, 0x0003, 0x0000, 0x0003, 0x0000, 0x2600, 0xC500, 0x000F},
                    "set x0 1\nscan 2\nget t0\nget y0\nscan\nget t0\nget y0\nscan 5\nget t0\nset x0 0\nscan\n"
                    "get t0\nget y0\n",
                    "t0=2\ny0=0\nt0=3\ny0=1\nt0=3\nt0=0\ny0=0\n"},
        // LD X0, OUT C0 K2, LD C0, OUT Y0, LD X1, RST C0: counts rising edges of x0
        ProgramCase{"Counter",
                    {0x2400, 0x0005, 0x0000, 0x0002, 0x0000, 0x2E00, 0xC500, 0x2401, 0x0007, 0x0000, 0x000E, 0x000F},
                    "set x0 1\nscan 3\nget y0\nset x0 0\nscan\nset x0 1\nscan\nget y0\nset x0 0\nscan\nget y0\n"
                    // the reset comes after the output in the ladder: y0 drops one scan later
                    "set x1 1\nscan\nget y0\nscan\nget y0\n",
                    "y0=0\ny0=1\ny0=1\ny0=1\ny0=0\n"},
        // LD X0, PLS M0, LD M0, OUT Y0: y0 follows the one-scan pulse
        ProgramCase{"Pulse", {0x2400, 0x0107, 0x0000, 0x0008, 0x2800, 0xC500, 0x000F},
                    "set x0 1\nscan\nget m0\nget y0\nscan\nget m0\nget y0\nset x0 0\nscan\nset x0 1\nscan\nget y0\n",
                    "m0=1\ny0=1\nm0=0\ny0=0\ny0=1\n"},
        // LD X0, MC N0, LD X1, OUT Y0, MCR N0, LD X2, OUT Y1: the block runs only while x0 is on
        ProgramCase{"MasterControl",
                    {0x2400, 0x000A, 0x0000, 0x0004, 0x2401, 0xC500, 0x000B, 0x0000, 0x0004, 0x2402, 0xC501, 0x000F},
                    "set x1 1\nset x2 1\nscan\nget y0\nget y1\nset x0 1\nscan\nget y0\nget y1\n",
                    "y0=0\ny1=1\ny0=1\ny1=1\n"},
        // LD X0, MPS, AND X1, OUT Y0, MRD, AND X2, OUT Y1, MPP, AND X3, OUT Y2
        ProgramCase{"Branches",
                    {0x2400, 0xFFFA, 0x4401, 0xC500, 0xFFFB, 0x4402, 0xC501, 0xFFFC, 0x4403, 0xC502, 0x000F},
                    "set x0 1\nset x1 1\nset x3 1\nscan\nget y0\nget y1\nget y2\nset x0 0\nscan\nget y0\nget y2\n"
                    "flags\n",
                    "y0=1\ny1=0\ny2=1\ny0=0\ny2=0\nflags=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
