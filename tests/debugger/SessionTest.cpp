// The debugger's core with the real library: programs loaded into the emulator through the
// loader's pipeline and debugged, and a debugger on plc-sim's serial line that lets go of the
// port when plc-load asks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "ControlIds.h"
#include "DebuggerCore.h"
#include "DisconnectListener.h"
#include "FakeWindows.h"
#include "LoadPipeline.h"
#include "QuietLoadReporter.h"
#include "TestFiles.h"
#include "ViewTexts.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Sets environment variables for the test and puts the old values back after it.
class Environment {
 public:
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.Set("QUILLON_EMULATOR_STATE", (folder_ / "emulator.bin").string());
    environment_.Set("XDG_RUNTIME_DIR", folder_.Path().string());
    environment_.Set("XDG_STATE_HOME", folder_.Path().string());
    environment_.Set("XDG_CONFIG_HOME", (folder_ / "config").string());
    windows_.selection[kPortList] = 0;
    windows_.selection[kRateList] = 1;
    windows_.texts[kRateList] = L"250000";
    windows_.onUpdateLamps = [this] {
      for (const auto& [bit, value] : manual_) SetImageBit(core_.m_inputs.data(), bit, value);
    };
  }

  // Loads a DVP program into the emulator as the loader does.
  void LoadIntoEmulator(const std::filesystem::path& program) {
    test::QuietLoadReporter reporter;
    ASSERT_TRUE(RunLoad(program, ChooseTarget(true, -1), reporter)) << test::ReadBytes(folder_ / "P.log");
  }

  void ConnectEmulator() {
    windows_.checked[kEmulationCheck] = true;
    core_.OnEmulationClicked();
    windows_.texts[kInputsEdit] = L"16";
    windows_.texts[kOutputsEdit] = L"8";
    windows_.texts[kTimersEdit] = L"4";
    core_.ToggleConnection();
    ASSERT_TRUE(core_.m_bConnected) << (windows_.log.empty() ? "" : windows_.log.back());
  }

  void Tick() {
    const int before = windows_.lampUpdates;
    core_.OnPollTimer();
    ASSERT_TRUE(windows_.PumpUntil([&] { return windows_.lampUpdates > before; }));
  }

  void Start(bool once) {
    windows_.checked[kOnceCheck] = once;
    core_.OnStart();
  }

  // An input switched to manual and lit or put out by a click on its lamp: the click sets the
  // bit under the image lock, and every refresh sets it again over what the target reported.
  void ForceInput(unsigned bit, bool value) {
    manual_[bit] = value;
    std::lock_guard<ImageLock> lock(core_.m_lock);
    SetImageBit(core_.m_inputs.data(), bit, value);
  }

  bool Output(unsigned bit) const { return GetImageBit(core_.m_outputs.data(), bit); }

  test::TempFolder folder_;
  Environment environment_;
  std::map<unsigned, bool> manual_;
  ControllerLibrary library_;
  test::FakeWindows windows_;
  DebuggerCore core_{library_, windows_};
};

TEST_F(SessionTest, ConveyorRunsStepsAndStopsInTheEmulator) {
  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "P.dvp");
  LoadIntoEmulator(folder_ / "P.dvp");
  ConnectEmulator();
  EXPECT_EQ(core_.m_nInputs, 16);
  EXPECT_EQ(core_.m_nTimers, 4);

  ForceInput(0, true);  // start button x0
  Tick();               // stopped: nothing runs
  EXPECT_FALSE(Output(0));
  Start(true);
  Tick();
  EXPECT_TRUE(Output(0)) << "the motor y0 comes on after one cycle";
  ForceInput(0, false);

  Start(false);
  for (int tick = 0; tick < 25; ++tick) Tick();
  EXPECT_TRUE(Output(0)) << "the motor holds itself";
  EXPECT_TRUE(Output(1)) << "the lamp y1 comes on after its timer";
  EXPECT_EQ(core_.m_timers.shown[0], 20);
  EXPECT_EQ(TimerCellText(core_.m_timers, 0, 2), L"20");

  ForceInput(1, true);  // stop button x1
  Tick();
  EXPECT_FALSE(Output(0));
  core_.OnStop();

  // Reset clears the program's state.
  EXPECT_TRUE(core_.ResetController());
  Tick();
  EXPECT_EQ(core_.m_timers.shown[0], 0);
  core_.ToggleConnection();
  EXPECT_FALSE(core_.m_bConnected);
}

TEST_F(SessionTest, InvertedMarkerReachesTheProgram) {
  test::WriteDvp(folder_ / "P.dvp", {0x2825, 0xC505, 0x000F});  // LD M37, OUT Y5
  LoadIntoEmulator(folder_ / "P.dvp");
  ConnectEmulator();
  Start(false);
  Tick();
  EXPECT_FALSE(Output(5));
  core_.OnMarkerClick(3, 9);  // row 30, column "7": marker 37
  Tick();
  EXPECT_TRUE(Output(5));
  EXPECT_EQ(MarkerCellText(core_.m_markers, 3, 9), L"1");
  core_.OnMarkerClick(3, 9);
  Tick();
  EXPECT_FALSE(Output(5));
}

TEST_F(SessionTest, LoaderRequestFreesThePortOfADebuggerOnPlcSim) {
  const std::filesystem::path link = folder_ / "com3";
  environment_.Set("QUILLON_COM3", link.string());
  test::ChildOptions simOptions;
  simOptions.arguments = {"--link", link.string(), "--program", (folder_ / "flash.bin").string()};
  simOptions.errors = folder_ / "plc-sim.err";
  test::ChildProcess sim(QUILLON_PLC_SIM, simOptions);
  ASSERT_TRUE(sim.ReadLine(10s).has_value()) << test::ReadBytes(folder_ / "plc-sim.err");

  // The debugger on COM3, running the program.
  windows_.selection[kPortList] = 2;
  core_.ToggleConnection();
  ASSERT_TRUE(core_.m_bConnected) << (windows_.log.empty() ? "" : windows_.log.back());
  Start(false);
  Tick();

  // The dialog thread serves the request between its other work, as the window's event loop does.
  bool closedBeforeAnswer = false;
  DisconnectListener listener([&] {
    core_.OnDisconnectRequest();
    closedBeforeAnswer = !core_.m_bConnected;
  });
  ASSERT_TRUE(listener.IsOpen()) << listener.Error();

  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");
  test::ChildOptions loadOptions;
  loadOptions.arguments = {"--port", "3", "conveyor.dvp"};
  loadOptions.directory = folder_.Path();
  loadOptions.output = folder_ / "plc-load.out";
  loadOptions.errors = folder_ / "plc-load.err";
  test::ChildProcess load(QUILLON_PLC_LOAD, loadOptions);
  std::optional<int> status;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!status && std::chrono::steady_clock::now() < deadline) {
    listener.Poll();
    core_.OnPollTimer();
    windows_.PumpUntil([] { return false; }, 10ms);
    status = load.Wait(10ms);
  }
  ASSERT_TRUE(status.has_value()) << "plc-load did not end";
  EXPECT_EQ(*status, 0) << test::ReadBytes(folder_ / "plc-load.out") << test::ReadBytes(folder_ / "plc-load.err");
  EXPECT_TRUE(closedBeforeAnswer);
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(windows_.texts[kConnectButton], L"Подключиться");
}

}  // namespace
}  // namespace quillon
