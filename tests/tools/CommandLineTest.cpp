#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestFiles.h"

namespace quillon {
namespace {

struct Result {
  int exit = -1;
  std::string out, err;
};

// Runs a tool through the shell with `input` on its standard input, in `folder`.
Result RunTool(const test::TempFolder& folder, const std::string& arguments, const std::string& input = "") {
  test::WriteBytes(folder / "stdin", input);
  const std::string command = "cd '" + folder.Path().string() + "' && QUILLON_EMULATOR_STATE='" +
                              (folder / "emulator.state").string() + "' " + arguments +
                              " <stdin >stdout 2>stderr";
  const int status = std::system(command.c_str());
  Result result;
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = test::ReadBytes(folder / "stdout");
  result.err = test::ReadBytes(folder / "stderr");
  return result;
}

const std::string kLoad = PLC_LOAD;
const std::string kRun = PLC_RUN;

TEST(PlcLoadTest, LoadsTheExampleAndPlcRunRunsIt) {
  test::TempFolder folder;
  test::WriteBytes(folder / "conveyor.dvp", test::ReadBytes(EXAMPLE_PROGRAM));
  const Result load = RunTool(folder, kLoad + " conveyor.dvp");
  ASSERT_EQ(load.exit, 0) << load.err;
  EXPECT_EQ(load.out,
            "[1/4] DVP -> MELSEC: conveyor.melsec\n"
            "[2/4] MELSEC -> VMAsm: conveyor.vma\n"
            "[3/4] VMAsm -> VMC: conveyor.vmc\n"
            "[4/4] программирование: эмулятор\n"
            "Проект успешно загружен в эмулятор.\n");
  for (const char* name : {"conveyor.log", "conveyor.melsec", "conveyor.vma", "conveyor.vmc"}) {
    EXPECT_FALSE(test::ReadBytes(folder / name).empty()) << name;
  }

  // The program stays in the emulator for the next process.
  const Result run = RunTool(folder, kRun, "set x0 1\nscan\nset x0 0\nscan 20\nget y0\nget y1\nget t0\n");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "y0=1\ny1=1\nt0=20\n");

  // Loading the code file directly gives the same program.
  const Result direct = RunTool(folder, kRun + " --timers 4 conveyor.vmc", "set x0 1\nscan 3\nget t0\n");
  ASSERT_EQ(direct.exit, 0) << direct.err;
  EXPECT_EQ(direct.out, "t0=3\n");  // y0 comes on in the first scan and starts the timer in it
}

TEST(PlcLoadTest, FailedLoadShowsTheStageTextAndItsLogSection) {
  test::TempFolder folder;
  test::WriteDvp(folder / "bad.dvp", {0x2400, 0x8405, 0x000F});
  const Result load = RunTool(folder, kLoad + " --emulator bad.dvp");
  EXPECT_EQ(load.exit, 1);
  EXPECT_EQ(load.out, "");
  EXPECT_EQ(load.err,
            "Возникли ошибки при трансляции dvp-файла\n"
            "0000:\tLD\tX0\n"
            "0001:\tНеизвестная команда (0x8000).\n"
            "___________________________\n"
            "Ошибок - 1\tСтрок - 2\n\n");
}

TEST(PlcLoadTest, WrongUsageExitsWithTwo) {
  test::TempFolder folder;
  for (const char* arguments : {"", " --port", " --port 0 a.dvp", " --port x a.dvp", " --fast a.dvp", " a.dvp b.dvp"}) {
    const Result load = RunTool(folder, kLoad + arguments);
    EXPECT_EQ(load.exit, 2) << arguments;
    EXPECT_NE(load.err.find("usage: plc-load"), std::string::npos) << arguments;
  }
}

TEST(PlcRunTest, BadScriptLineAndBadOptionsExitWithTwo) {
  test::TempFolder folder;
  const Result line = RunTool(folder, kRun, "scan\nfly away\nget y0\n");
  EXPECT_EQ(line.exit, 2);
  EXPECT_EQ(line.out, "");
  EXPECT_NE(line.err.find("line 2"), std::string::npos) << line.err;
  for (const char* arguments : {" --rate 9600", " --timers 300", " --bogus", " a.vmc b.vmc"}) {
    const Result options = RunTool(folder, kRun + arguments);
    EXPECT_EQ(options.exit, 2) << arguments;
  }
}

TEST(PlcRunTest, LibraryFailurePrintsItsTextAndExitsWithOne) {
  test::TempFolder folder;
  const Result missing = RunTool(folder, "QUILLON_COM7='" + (folder / "nothing").string() + "' " + kRun + " --port 7");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_TRUE(missing.err.starts_with("plc-run: ")) << missing.err;
  EXPECT_GT(missing.err.size(), 12u);
  const Result unreadable = RunTool(folder, kRun + " missing.vmc");
  EXPECT_EQ(unreadable.exit, 1);
}

}  // namespace
}  // namespace quillon
