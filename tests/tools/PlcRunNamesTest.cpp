// plc-run in the program's own names: the devices of the listing through the device map, beside
// the cells of the virtual machine, checked on the emulator with programs loaded as a load loads
// them.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ControllerLibrary.h"
#include "DeviceMap.h"
#include "LoadPipeline.h"
#include "ProgramNames.h"
#include "ProgramTrace.h"
#include "QuietLoadReporter.h"
#include "RunScript.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "VcdReader.h"

namespace quillon {
namespace {

using tools::ImageDevice;
using tools::ProgramNames;

const std::string kExamples = EXAMPLES_DIR;
const std::string kShippedMap = kExamples + "/dummy.map";

std::string Cell(const ImageDevice& cell) { return cell.letter + std::to_string(cell.number); }

// What a name reads under the shipped map: the cell, or "refused: " and the reason.
std::string Read(const ProgramNames& names, const std::string& name) {
  ImageDevice cell;
  std::string why;
  return names.CellOf(name, cell, why) ? Cell(cell) : "refused: " + why;
}

TEST(ProgramNamesTest, TheListingsNamesInAnyCaseAndTheCellsInLowerCase) {
  ProgramNames names;
  names.ReadMap(kShippedMap);
  ASSERT_TRUE(names.HasMap());
  const std::pair<const char*, const char*> cases[] = {
      // devices of the listing, through the map
      {"X0", "x0"}, {"Y255", "y255"}, {"M5", "m5"}, {"S1", "m513"}, {"s1", "m513"}, {"T0", "t0"},
      {"C0", "t128"}, {"c2", "t130"}, {"C126", "t254"},
      // cells, as plc-run has always read them, also those the map gives no device
      {"x0", "x0"}, {"m205", "m205"}, {"m1000", "m1000"}, {"t128", "t128"}, {"t255", "t255"},
  };
  for (const auto& [name, cell] : cases) EXPECT_EQ(Read(names, name), cell) << name;

  const std::string refused = "refused: ";
  const std::string inMap = " is not in the device map " + kShippedMap;
  EXPECT_EQ(Read(names, "M600"), refused + "M600" + inMap);  // m600 is S88, not M600
  EXPECT_EQ(Read(names, "T128"), refused + "T128" + inMap);
  EXPECT_EQ(Read(names, "C127"), refused + "C127" + inMap);  // no controller has a timer for it
  EXPECT_EQ(Read(names, "C128"), refused + "C128" + inMap);
  EXPECT_EQ(Read(names, "D0"), refused + "D0" + inMap);
  EXPECT_EQ(Read(names, "x256"), refused + "x256 is no cell (x0-x255) and" + inMap);
  EXPECT_EQ(Read(names, "K5"),
            refused + "K5 is 5 in the device map " + kShippedMap + ", which is no input, output, marker or timer");
  for (const char* malformed : {"X", "Xa", "X-1", "5", "x1.0", "X99999999999"}) {
    EXPECT_EQ(Read(names, malformed), refused + "no such input, output, marker or timer") << malformed;
  }
}

// A cell name keeps its meaning under a map that moves the devices, so that a script written in
// cells reads the same cells under any map; the listing's name goes where the map says.
TEST(ProgramNamesTest, CellNamesStayCellsUnderAMapThatMovesTheDevices) {
  test::TempFolder folder;
  test::WriteBytes(folder / "moved.map", "X0-X9 = X100 109\nT0-T9 = T200 209\nT0-T9 = T0 9\n");
  ProgramNames names;
  names.ReadMap(folder / "moved.map");
  EXPECT_EQ(Read(names, "X0"), "x100");
  EXPECT_EQ(Read(names, "x0"), "x0");
  EXPECT_EQ(Read(names, "T3"), "t203");  // the first line of a letter, as the translator takes it
  EXPECT_EQ(names.NameOf({'x', 105}), "X5");
  EXPECT_EQ(names.NameOf({'x', 5}), "x5");
  EXPECT_EQ(names.NameOf({'t', 3}), "t3");
  EXPECT_EQ(names.TimersOfMap(), 210u);
}

TEST(ProgramNamesTest, WithoutAMapTheDevicesAreRefusedNamingTheMapAndTheCellsRemain) {
  ProgramNames names;
  names.ReadMap("dummy.map");  // where a load looks when it finds the map nowhere
  EXPECT_FALSE(names.HasMap());
  EXPECT_EQ(Read(names, "x3"), "x3");
  const std::string refused = Read(names, "X3");
  EXPECT_TRUE(refused.starts_with("refused: X3 is no cell, and the device map dummy.map cannot be read")) << refused;
  EXPECT_EQ(names.NameOf({'x', 3}), "x3");
  EXPECT_EQ(names.TimersOfMap(), 0u);
}

// Every cell the trace may show gets a name that reads that cell again, and the shipped map
// names all but the translator's own cells.
TEST(ProgramNamesTest, EveryNameATraceShowsReadsItsCell) {
  ProgramNames names;
  names.ReadMap(kShippedMap);
  int unnamed = 0;
  for (const char letter : {'x', 'y', 'm', 't'}) {
    for (unsigned number = 0; number < tools::CellCount(letter); ++number) {
      const std::string name = names.NameOf({letter, number});
      if (name == Cell({letter, number})) ++unnamed;
      EXPECT_EQ(Read(names, name), Cell({letter, number})) << name;
    }
  }
  // m768-m1023, the pulse and stack cells, and t255, which no controller has
  EXPECT_EQ(unnamed, 1024 - 768 + 1);
  EXPECT_EQ(names.NameOf({'m', 600}), "S88");
  EXPECT_EQ(names.NameOf({'t', 130}), "C2");
  EXPECT_EQ(names.NameOf({'t', 254}), "C126");
  // The shipped map's counters reach a controller's last timer.
  EXPECT_EQ(names.TimersOfMap(), 255u);
  EXPECT_EQ(DeviceMap::Locate().filename(), "dummy.map");
}

// The emulator, its program memory in a folder of the test's own.
class PlcRunEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      saved_.push_back(test::GetEnvironment(name));
      test::SetEnvironment(name, name == kVariables[0] ? folder_ / "emulator.state" : folder_.Path());
    }
    names_.ReadMap(kShippedMap);
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      test::SetEnvironment(kVariables[i],
                           saved_[i] ? std::optional<std::filesystem::path>(*saved_[i]) : std::nullopt);
    }
  }

  void Load(const std::filesystem::path& program) {
    const std::filesystem::path copy = folder_.Path() / program.filename();
    test::WriteBytes(copy, test::ReadBytes(program));
    test::QuietLoadReporter reporter;
    ASSERT_TRUE(RunLoad(copy, ChooseTarget(true, -1), reporter)) << copy;
  }

  // Runs `script` on the loaded program in a new connection with 255 timers; its output.
  std::string Run(const std::string& script, std::vector<std::uint8_t> code = {}, tools::ProgramTrace* trace = nullptr) {
    ControllerLibrary library;
    ControllerRecord record;
    record.inputs = 120;
    record.outputs = 120;
    record.timers = tools::kMostTimers;
    record.code_size = 8192;
    EXPECT_NE(library.Connect(record, 1, 0, 0), 0);
    EXPECT_NE(library.Reset(record), 0);
    RunScript run(library, record);
    run.SetNames(&names_);
    if (!code.empty()) run.SetProgram(code, "p.vmc");
    run.SetTrace(trace);
    std::istringstream in(script);
    std::ostringstream out;
    EXPECT_EQ(run.Run(in, out), RunScript::Outcome::Done) << run.Message();
    EXPECT_EQ(run.Failed(), 0) << out.str();
    EXPECT_NE(library.Release(record), 0);
    return out.str();
  }

  static constexpr const char* kVariables[] = {"QUILLON_EMULATOR_STATE", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"};
  test::TempFolder folder_;
  std::vector<std::optional<std::string>> saved_;
  ProgramNames names_;
};

// The values a script printed, without the names they were asked by.
std::vector<std::string> Values(const std::string& printed) {
  std::vector<std::string> values;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) values.push_back(line.substr(line.find('=') + 1));
  return values;
}

struct SameAnswersCase {
  const char* name;
  const char* program;  // an example program, or "steps" (below)
  const char* inNames;
  const char* inCells;
};

// LD X0, OUT S1, LD S1, OUT M5, LD M5, OUT Y0, LD M10, OUT Y1: a step relay and markers.
const std::vector<std::uint16_t> kSteps{0x2400, 0xC001, 0x2001, 0xC805, 0x2805, 0xC500, 0x280A, 0xC501, 0x000F};

class SameAnswersTest : public PlcRunEmulatorTest, public ::testing::WithParamInterface<SameAnswersCase> {};

TEST_P(SameAnswersTest, AScriptInTheListingsNamesAnswersAsOneInCells) {
  const SameAnswersCase& c = GetParam();
  if (std::string(c.program) == "steps") {
    test::WriteDvp(folder_ / "steps.dvp", kSteps);
    test::QuietLoadReporter reporter;
    ASSERT_TRUE(RunLoad(folder_ / "steps.dvp", ChooseTarget(true, -1), reporter));
  } else {
    Load(kExamples + "/" + c.program);
  }
  const std::string inNames = Run(c.inNames);
  const std::string inCells = Run(c.inCells);
  EXPECT_EQ(Values(inNames), Values(inCells)) << inNames << "---\n" << inCells;
  // Each answer in the name it was asked by.
  std::istringstream asked(c.inNames);
  std::string printed = inNames;
  for (std::string word; asked >> word;) {
    if (word != "get") continue;
    asked >> word;
    EXPECT_TRUE(printed.starts_with(word + "=")) << word << " in " << inNames;
    printed = printed.substr(std::min(printed.size(), printed.find('\n') + 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SameAnswersTest,
    ::testing::Values(
        SameAnswersCase{"Counter", "counter.dvp",
                        "set X0 1\nscan\nset x0 0\nscan\nset X0 1\nscan\nget C0\nget c0\nget Y0\nexpect C0 2\n"
                        "set X0 0\nscan\nset X0 1\nscan\nget C0\nget Y0\nexpect Y0 1\nset X1 1\nscan\nget C0\n",
                        "set x0 1\nscan\nset x0 0\nscan\nset x0 1\nscan\nget t128\nget t128\nget y0\nexpect t128 2\n"
                        "set x0 0\nscan\nset x0 1\nscan\nget t128\nget y0\nexpect y0 1\nset x1 1\nscan\nget t128\n"},
        SameAnswersCase{"Conveyor", "conveyor.dvp",
                        "set X0 1\nscan\nset X0 0\nscan 19\nget T0\nget Y1\nscan\nget T0\nget Y1\nget y0\n"
                        "set X2 1\nscan\nget C0\nset X1 1\nscan\nget Y0\nget T0\nexpect Y0 0\n",
                        "set x0 1\nscan\nset x0 0\nscan 19\nget t0\nget y1\nscan\nget t0\nget y1\nget y0\n"
                        "set x2 1\nscan\nget t128\nset x1 1\nscan\nget y0\nget t0\nexpect y0 0\n"},
        SameAnswersCase{"StepsAndMarkers", "steps",
                        "set X0 1\nset M10 1\nscan\nget S1\nget s1\nget M5\nget Y0\nget Y1\nexpect S1 1\n"
                        "set X0 0\nset m10 0\nscan\nget S1\nget Y1\n",
                        "set x0 1\nset m10 1\nscan\nget m513\nget m513\nget m5\nget y0\nget y1\nexpect m513 1\n"
                        "set x0 0\nset m10 0\nscan\nget m513\nget y1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The trace names what the program names: X0, Y0, T0, C0 through the map; a cell the map gives
// no device keeps its cell name.
TEST_F(PlcRunEmulatorTest, TheTraceNamesTheSignalsAsTheProgramDoes) {
  // push x0, pop y2, push m1000, pop tx3 (T3), push 5, cnt 130 (C2), push m600 (S88), ret
  const std::vector<std::uint8_t> code{0x80, 0x00, 0xD0, 0x02, 0x93, 0xE8, 0xD8, 0x03,
                                       0x8C, 0x00, 0x05, 0xDA, 0x82, 0x92, 0x58, 0x77};
  tools::ProgramTrace trace(folder_ / "run.vcd", 10);
  Run("scan\n", code, &trace);
  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder_ / "run.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.widths, (std::map<std::string, unsigned>{
                             {"X0", 1}, {"Y2", 1}, {"S88", 1}, {"m1000", 1}, {"T3", 16}, {"C2", 16}}));
}

// `reset` clears the program's state; the inputs keep their contents, those set for the next
// scan too.
TEST_F(PlcRunEmulatorTest, ResetKeepsTheInputsSetForTheNextScan) {
  Load(kExamples + "/timer.dvp");
  EXPECT_EQ(Run("set X0 1\nscan 10\nget Y0\nset X0 0\nscan\nget Y0\nset X0 1\nreset\nget X0\nget T0\n"
                "scan 9\nget Y0\nscan\nget Y0\n"),
            "Y0=1\nY0=0\nX0=1\nT0=0\nY0=0\nY0=1\n");
}

}  // namespace
}  // namespace quillon
