// Loads of one program at once, as a double drop, a script beside the window or two terminals
// make them: real processes, in bounded loops. No load may report success for a program other
// than the one it assembled, and plc-run never runs a code file caught half written.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kLoad = PLC_LOAD;
const std::string kRun = PLC_RUN;

// Rungs LD X1, OUT Y1 and, last, LD X0, OUT Y0: large enough that writing its files takes a
// while, and y0 follows x0 only when the program arrived whole.
std::vector<std::uint16_t> LongProgram() {
  std::vector<std::uint16_t> words;
  for (int rung = 0; rung < 1200; ++rung) words.insert(words.end(), {0x2401, 0xC501});
  words.insert(words.end(), {0x2400, 0xC500, 0x000F});
  return words;
}

constexpr int kRounds = 60;

// How long the second process of a round starts after the first: spread over the rounds, so that
// it meets the first at every point of a load, from its start to its programming.
std::chrono::microseconds Stagger(int round) { return std::chrono::microseconds((round * 397) % 10000); }

class ConcurrentLoadTest : public ::testing::Test {
 protected:
  std::unique_ptr<test::ChildProcess> Start(const std::string& program, std::vector<std::string> arguments,
                                            const std::string& name, const fs::path& input = {}) {
    test::ChildOptions options;
    options.arguments = std::move(arguments);
    options.directory = folder_.Path();
    options.environment = {{"QUILLON_EMULATOR_STATE", (folder_ / "emulator.state").string()},
                           {"XDG_RUNTIME_DIR", folder_.Path().string()},
                           {"XDG_STATE_HOME", folder_.Path().string()}};
    options.input = input;
    options.output = folder_ / (name + ".out");
    options.errors = folder_ / (name + ".err");
    return std::make_unique<test::ChildProcess>(program, options);
  }

  int Finish(test::ChildProcess& child) {
    const std::optional<int> status = child.Wait(60s);
    EXPECT_TRUE(status.has_value()) << "still running after a minute";
    return status.value_or(-1);
  }

  std::string Out(const std::string& name) { return test::ReadBytes(folder_ / (name + ".out")); }
  std::string Err(const std::string& name) { return test::ReadBytes(folder_ / (name + ".err")); }

  test::TempFolder folder_;
};

// Each of two loads at once either loads the whole program or is refused, saying why; what the
// emulator holds afterwards is the program, never an empty or a cut one.
TEST_F(ConcurrentLoadTest, TwoLoadsOfOneProgramNeverReportAFalseSuccess) {
  test::WriteDvp(folder_ / "P.dvp", LongProgram());
  auto single = Start(kLoad, {"--emulator", "P.dvp"}, "single");
  ASSERT_EQ(Finish(*single), 0) << Err("single");
  const std::string program = test::ReadBytes(folder_ / "emulator.state");
  ASSERT_FALSE(program.empty());

  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(folder_ / "emulator.state");
    auto first = Start(kLoad, {"--emulator", "P.dvp"}, "first");
    std::this_thread::sleep_for(Stagger(round));
    auto second = Start(kLoad, {"--emulator", "P.dvp"}, "second");
    int loaded = 0;
    for (auto [child, name] : {std::pair{first.get(), "first"}, std::pair{second.get(), "second"}}) {
      const int status = Finish(*child);
      if (status == 0) {
        ++loaded;
        EXPECT_NE(Out(name).find("Проект успешно загружен в эмулятор."), std::string::npos) << Out(name);
      } else {
        ++refused;
        EXPECT_EQ(status, 1) << Err(name);
        EXPECT_NE(Err(name).find("уже загружается"), std::string::npos) << "round " << round << ": " << Err(name);
      }
    }
    ASSERT_GE(loaded, 1) << "round " << round;
    ASSERT_EQ(test::ReadBytes(folder_ / "emulator.state"), program) << "round " << round;
  }
  // Not asserted, as the two may never overlap on a quiet machine; printed to show the loop bit.
  std::cout << refused << " of " << 2 * kRounds << " loads found the program busy\n";
}

// plc-run runs the code file while loads of its program rewrite it again and again: it always
// gets the whole program, so y0 follows x0 every time.
TEST_F(ConcurrentLoadTest, PlcRunNeverRunsACodeFileCaughtHalfWritten) {
  test::WriteDvp(folder_ / "P.dvp", LongProgram());
  auto first = Start(kLoad, {"--emulator", "P.dvp"}, "load");
  ASSERT_EQ(Finish(*first), 0) << Err("load");
  test::WriteBytes(folder_ / "script", "set x0 1\nscan\nexpect y0 1\nset x0 0\nscan\nexpect y0 0\n");

  for (int round = 0; round < kRounds; ++round) {
    auto load = Start(kLoad, {"--emulator", "P.dvp"}, "load");
    std::this_thread::sleep_for(Stagger(round));
    auto run = Start(kRun, {"--script", "script", "P.vmc"}, "run");
    const int ran = Finish(*run);
    EXPECT_EQ(Finish(*load), 0) << Err("load");
    ASSERT_EQ(ran, 0) << "round " << round << ": " << Out("run") << Err("run");
    ASSERT_NE(Out("run").find("2 passed, 0 failed"), std::string::npos) << Out("run");
  }
}

}  // namespace
}  // namespace quillon
