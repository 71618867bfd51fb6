// The debugger's core against a recording library and recorded windows: what it asks of the
// library, in which order and from which thread, and what it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "ControlIds.h"
#include "DebuggerCore.h"
#include "FakeWindows.h"
#include "RecordingLibrary.h"
#include "ViewTexts.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// The exact log line FakeWindows writes for the error box shown when the link fails after a
// connection. The text after the caption is the recording library's error text, which the
// failed-connect test also shows under a different caption. Tests look for this line with Logged
// to tell whether the box appeared at all.
const std::string kLinkErrorBox = "message Ошибка связи (error): Контроллер на COM3 не отвечает.";

// Each test gets a fresh recording library, fresh fake windows and a core bound to both, so
// nothing carries over between tests. Only the loops inside a single test clear calls and logs by
// hand.
class DebuggerCoreTest : public ::testing::Test {
 protected:
  // Selects port index 0 and rate index 1 with the rate text 250000. Emulation connects still
  // expect port 0 and rate 0 in their connect call.
  void SetUp() override {
    windows_.selection[kPortList] = 0;
    windows_.selection[kRateList] = 1;
    windows_.texts[kRateList] = L"250000";
    // the enabled controls of a new dialog among those the core changes
    windows_.enabled[kOnceCheck] = true;
    // The emulation box starts enabled. Connecting disables it and a failed connection step
    // enables it again.
    windows_.enabled[kEmulationCheck] = true;
  }

  // Changes the box the way a click would leave it, then delivers the click to the core.
  void SetEmulation(bool on) {
    windows_.checked[kEmulationCheck] = on;
    core_.OnEmulationClicked();
  }

  // Connects in emulation mode with the counts typed as given.
  void ConnectEmulator(const wchar_t* inputs = L"16", const wchar_t* outputs = L"8", const wchar_t* timers = L"4") {
    // Emulation goes on before the counts are typed. With the defaults the core reads 16, 8 and 4
    // when ToggleConnection connects.
    SetEmulation(true);
    windows_.texts[kInputsEdit] = inputs;
    windows_.texts[kOutputsEdit] = outputs;
    windows_.texts[kTimersEdit] = timers;
    // ToggleConnection connects when disconnected and disconnects when connected. Several tests
    // call it a second time to disconnect.
    core_.ToggleConnection();
  }

  // One tick of the poll timer: returns when the worker's update has been handled.
  void Tick() {
    // OnPollTimer hands the work to the worker thread, and its update comes back through the
    // dialog queue. Counting lamp updates before the tick lets PumpUntil run queued tasks on this
    // thread until the count grows. As a gtest ASSERT inside a void helper, a failure here ends
    // only Tick, not the calling test.
    const int before = windows_.lampUpdates;
    core_.OnPollTimer();
    ASSERT_TRUE(windows_.PumpUntil([&] { return windows_.lampUpdates > before; })) << "no update after a tick";
  }

  // The library calls of one tick.
  std::string TickCalls() {
    // CallsFrom joins the calls recorded from this index on, giving strings such as "read 1" or
    // "write 255, scan, read 255".
    const std::size_t from = library_.Calls().size();
    Tick();
    return library_.CallsFrom(from);
  }

  // Per the tests below, once=true runs a single cycle at the next tick. With false, every tick
  // runs a cycle until OnStop.
  void Start(bool once) {
    windows_.checked[kOnceCheck] = once;
    core_.OnStart();
  }

  // The enabled state of the run controls: Старт, Стоп, Сброс, Однократно.
  std::string RunButtons() {
    // Builds one character per control, so "1011" means Старт, Сброс and Однократно are enabled
    // and Стоп is not. "0100" is the state while running continuously.
    std::string states;
    for (int id : {kStartButton, kStopButton, kResetButton, kOnceCheck}) {
      // A control missing from the map counts as disabled. Checking count first keeps this read
      // from inserting entries, which matters because some tests compare the whole enabled map.
      states += windows_.enabled.count(id) != 0 && windows_.enabled[id] ? '1' : '0';
    }
    return states;
  }

  test::RecordingLibrary library_;
  test::FakeWindows windows_;
  // Members are built in declaration order, so library_ and windows_ exist before core_ takes
  // them, and they are destroyed after it.
  DebuggerCore core_{library_, windows_};
};

TEST_F(DebuggerCoreTest, ConnectsToTheEmulatorWithTheTypedCountsAndShowsTheLibrarys) {
  // The library reports 20, 10 and 5 while 16, 8 and 4 are typed. The typed counts become the
  // presets, and the boxes then show the library's counts.
  library_.inputs = 20;
  library_.outputs = 10;
  library_.timers = 5;
  ConnectEmulator(L"16", L"8", L"4");

  ASSERT_TRUE(core_.m_bConnected);
  // In emulation the connect carries port 0 and rate 0. It is followed by a reset and a read of
  // the whole image.
  EXPECT_EQ(library_.CallsFrom(0), "connect 1 0 0, reset, read 255");
  EXPECT_EQ(library_.presetInputs, 16);
  EXPECT_EQ(library_.presetOutputs, 8);
  EXPECT_EQ(library_.presetTimers, 4);
  EXPECT_EQ(library_.presetCodeSize, 8192);
  EXPECT_EQ(windows_.texts[kInputsEdit], L"20");
  EXPECT_EQ(windows_.texts[kOutputsEdit], L"10");
  EXPECT_EQ(windows_.texts[kTimersEdit], L"5");
  EXPECT_EQ(windows_.texts[kDateText], L"05.03.12");
  EXPECT_EQ(windows_.texts[kConnectButton], L"Отключиться");
  EXPECT_TRUE(windows_.enabled[kMarkersList] && windows_.enabled[kTimersList]);
  EXPECT_FALSE(windows_.enabled[kEmulationCheck]);
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) EXPECT_TRUE(windows_.readOnly[id]) << id;
  // After connecting, Старт, Сброс and Однократно are enabled and Стоп is not.
  EXPECT_EQ(RunButtons(), "1011");
  EXPECT_TRUE(windows_.Logged("input lamps 20 manual"));
  EXPECT_TRUE(windows_.Logged("output lamps 10"));
  // Bringing the window to the top is the last logged step of a successful connect.
  EXPECT_EQ(windows_.log.back(), "top");
  EXPECT_TRUE(windows_.timerRunning);

  // The library reaches the image through the record.
  EXPECT_EQ(core_.m_record.marker_image, core_.m_markers.current.get());
  EXPECT_EQ(core_.m_record.timer_values, core_.m_timers.current.get());
  EXPECT_EQ(core_.m_record.input_image, core_.m_inputs.data());
  EXPECT_EQ(core_.m_record.output_image, core_.m_outputs.data());

  // The first refresh gives the lists their rows.
  Tick();
  // There are 103 rows, as MarkerRows(64) gives below: 64 words of 16 markers make 1024 markers,
  // ten to a row.
  EXPECT_EQ(windows_.rows[kMarkersList], 103);
  // There are five timer rows, following the library's count rather than the typed 4.
  EXPECT_EQ(windows_.rows[kTimersList], 5);
}

TEST_F(DebuggerCoreTest, ConnectsToTheSelectedPortAtTheSelectedRate) {
  // Port index 2 becomes port 3 in the connect call. The rate is taken from the list's text
  // 115200, not from its index.
  windows_.selection[kPortList] = 2;
  windows_.selection[kRateList] = 0;
  windows_.texts[kRateList] = L"115200";
  core_.ToggleConnection();
  EXPECT_EQ(library_.Calls().front(), "connect 1 3 115200");
  EXPECT_EQ(library_.presetCodeSize, 0);  // a controller is not preset
  EXPECT_TRUE(windows_.Logged("input lamps 0"));  // inputs follow the controller, not manual
}

TEST_F(DebuggerCoreTest, NothingSelectedConnectsToPortZeroAtRateZero) {
  // Selection now returns -1 for both lists. The call still carries port 0 and rate 0, although
  // the rate list's text is still 250000.
  windows_.selection.clear();
  core_.ToggleConnection();
  EXPECT_EQ(library_.Calls().front(), "connect 1 0 0");
}

TEST_F(DebuggerCoreTest, ControllerWithoutTimersHasAnEmptyTimersList) {
  // With no timers the mirror's count is zero, the record's timer pointer stays null, and the list
  // gets zero rows.
  library_.timers = 0;
  ConnectEmulator();
  EXPECT_EQ(core_.m_timers.count, 0u);
  EXPECT_EQ(core_.m_record.timer_values, nullptr);  // no block was ever allocated
  Tick();
  EXPECT_EQ(windows_.rows[kTimersList], 0);
  EXPECT_EQ(windows_.rows[kMarkersList], 103);
}

TEST_F(DebuggerCoreTest, FailedConnectShowsTheLibrarysTextAndChangesNothing) {
  library_.FailOn("connect");
  SetEmulation(true);
  // The snapshot is taken after emulation is on. The whole-map comparisons therefore cover only
  // the connect attempt, including ConnectEmulator's second SetEmulation(true).
  const auto enabled = windows_.enabled;
  const auto readOnly = windows_.readOnly;
  ConnectEmulator();
  EXPECT_FALSE(core_.m_bConnected);
  // Right after the failing connect the core asks the library for its error text and makes no
  // further call.
  EXPECT_EQ(library_.CallsFrom(0), "connect 1 0 0, error text 1024");
  EXPECT_TRUE(windows_.Logged("message Ошибка подключения (error): Контроллер на COM3 не отвечает."));
  EXPECT_FALSE(windows_.timerRunning);
  EXPECT_EQ(windows_.enabled, enabled);
  EXPECT_EQ(windows_.readOnly, readOnly);
  // The connect button's text was never set, and count is used so the check adds no entry.
  EXPECT_EQ(windows_.texts.count(kConnectButton), 0u);
  EXPECT_EQ(core_.m_record.marker_image, nullptr);
}

TEST_F(DebuggerCoreTest, FailedConnectShowsALongTextWhole) {
  // A port's failure names the port, the device, the system's reason and where the port is set.
  library_.error =
      L"Не удалось открыть порт COM1 (/dev/ttyUSB0): Permission denied. Соответствие портов задаётся в "
      L"/home/engineer/.config/Quillon/ports.conf; добавьте пользователя в группу dialout.";
  // The message must carry the library's whole text, uncut.
  library_.FailOn("connect");
  SetEmulation(true);
  ConnectEmulator();
  EXPECT_TRUE(windows_.Logged("message Ошибка подключения (error): Не удалось открыть порт COM1 (/dev/ttyUSB0): "
                              "Permission denied. Соответствие портов задаётся в "
                              "/home/engineer/.config/Quillon/ports.conf; добавьте пользователя в группу dialout."));
}

TEST_F(DebuggerCoreTest, FailedResetWhileConnectingReportsAndDisconnects) {
  // Runs once with the reset failing and once with the first full read failing. The core ends
  // disconnected after each, so clearing calls and the log is enough for the second round.
  for (const char* failing : {"reset", "read 255"}) {
    SCOPED_TRACE(failing);
    library_.ClearCalls();
    windows_.log.clear();
    library_.FailOn(failing);
    ConnectEmulator();
    EXPECT_FALSE(core_.m_bConnected);
    // Either way the failing call is followed by the error text read and then the close.
    EXPECT_TRUE(library_.CallsFrom(0).ends_with(failing + std::string(", error text 1024, close")))
        << library_.CallsFrom(0);
    EXPECT_TRUE(windows_.Logged(kLinkErrorBox));
    // The poll timer must not have been started.
    EXPECT_FALSE(windows_.Logged("timer start"));
    EXPECT_EQ(windows_.inputLamps, 0);
    EXPECT_EQ(windows_.texts[kDateText], L"нет");
    EXPECT_EQ(windows_.texts[kConnectButton], L"Подключиться");
    EXPECT_TRUE(windows_.enabled[kEmulationCheck]);
    // Once disconnected, only Однократно stays enabled.
    EXPECT_EQ(RunButtons(), "0001");
  }
}

// One row of the table. focus is the control expected to receive focus last.
struct Refusal {
  const char* name;
  const wchar_t *inputs, *outputs, *timers;
  const char* message;  // empty: accepted
  int focus;
};

class CountRefusalTest : public DebuggerCoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CountRefusalTest, CountsAreCheckedBeforeConnecting) {
  const Refusal& c = GetParam();
  ConnectEmulator(c.inputs, c.outputs, c.timers);
  // Every message in the table is a literal, so the conversion never sees a null pointer.
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(core_.m_bConnected);
    return;
  }
  EXPECT_FALSE(core_.m_bConnected);
  // A refused count reaches no library call at all. The warning box comes first and the focus on
  // the offending box is the last log entry.
  EXPECT_TRUE(library_.Calls().empty());
  EXPECT_TRUE(windows_.Logged(std::string("message Check (warning): ") + c.message));
  EXPECT_EQ(windows_.log.back(), "focus " + std::to_string(c.focus));
}

// "abc", empty, "256" and "-1" get the plain integer message, while 241 gets the range message.
// Anything above a byte counts as no integer. Inputs and outputs must lie in 1..240 and timers in
// 1..64. Spaces around " 240 " are accepted. Negative focuses the outputs box because the inputs
// box holds a valid 16. The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Emulation, CountRefusalTest,
    ::testing::Values(Refusal{"Letters", L"abc", L"8", L"4", "Введите целое число.", kInputsEdit},
                      Refusal{"Empty", L"", L"8", L"4", "Введите целое число.", kInputsEdit},
                      Refusal{"AboveAByte", L"256", L"8", L"4", "Введите целое число.", kInputsEdit},
                      Refusal{"Negative", L"16", L"-1", L"4", "Введите целое число.", kOutputsEdit},
                      Refusal{"TooManyInputs", L"241", L"8", L"4", "Введите целое число от 1 до 240.", kInputsEdit},
                      Refusal{"NoOutputs", L"16", L"0", L"4", "Введите целое число от 1 до 240.", kOutputsEdit},
                      Refusal{"TooManyTimers", L"16", L"8", L"65", "Введите целое число от 1 до 64.", kTimersEdit},
                      Refusal{"Limits", L"240", L" 240 ", L"64", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Connecting accepts 16, and disconnecting keeps it. The typed 99 is then replaced by 16 when
// emulation is turned off, and the boxes become read-only.
TEST_F(DebuggerCoreTest, EmulationBoxMakesTheCountsEditableAndKeepsTheLastAccepted) {
  SetEmulation(true);
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) EXPECT_FALSE(windows_.readOnly[id]);
  ConnectEmulator(L"16", L"8", L"4");
  core_.ToggleConnection();
  windows_.texts[kInputsEdit] = L"99";  // typed, never accepted
  SetEmulation(false);
  for (int id : {kInputsEdit, kOutputsEdit, kTimersEdit}) EXPECT_TRUE(windows_.readOnly[id]);
  EXPECT_EQ(windows_.texts[kInputsEdit], L"16");
  EXPECT_FALSE(core_.m_bEmulation);
}

TEST_F(DebuggerCoreTest, StoppedTicksReadTheInputsOnly) {
  ConnectEmulator();
  // While stopped, every tick makes only the single input read.
  EXPECT_EQ(TickCalls(), "read 1");
  EXPECT_EQ(TickCalls(), "read 1");
}

TEST_F(DebuggerCoreTest, OnceRunsExactlyOneCycleAndLeavesTheButtons) {
  ConnectEmulator();
  Start(true);
  // Two starts before one tick still produce one write, scan and read cycle. In once mode the run
  // buttons never change.
  Start(true);  // twice within one tick is still one cycle
  EXPECT_EQ(RunButtons(), "1011");
  EXPECT_EQ(TickCalls(), "write 255, scan, read 255");
  EXPECT_EQ(TickCalls(), "read 1");
  Start(true);
  EXPECT_EQ(TickCalls(), "write 255, scan, read 255");
  EXPECT_EQ(RunButtons(), "1011");
}

TEST_F(DebuggerCoreTest, ContinuousRunIsOneCyclePerTickUntilStop) {
  ConnectEmulator();
  Start(false);
  // During a continuous run only Стоп is enabled.
  EXPECT_EQ(RunButtons(), "0100");
  EXPECT_EQ(TickCalls(), "write 255, scan, read 255");
  EXPECT_EQ(TickCalls(), "write 255, scan, read 255");
  core_.OnStop();
  EXPECT_EQ(RunButtons(), "1011");
  EXPECT_EQ(TickCalls(), "read 1");
}

TEST_F(DebuggerCoreTest, ResetButtonResetsAndReadsTheWholeImage) {
  ConnectEmulator();
  library_.ClearCalls();
  // The reset button makes the same calls that end a connect: a reset, then a full read.
  EXPECT_TRUE(core_.ResetController());
  EXPECT_EQ(library_.CallsFrom(0), "reset, read 255");
  EXPECT_TRUE(core_.m_bConnected);
}

TEST_F(DebuggerCoreTest, FailedResetButtonDisconnectsWhileTheWorkerRuns) {
  ConnectEmulator();
  // One completed tick first, so the worker is running when the reset fails.
  Tick();
  library_.FailOn("reset");
  EXPECT_FALSE(core_.ResetController());  // holds the lock while it waits for the worker's end
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_TRUE(windows_.Logged(kLinkErrorBox));
  // The port's close is the last call made.
  EXPECT_EQ(library_.Calls().back(), "close");
}

TEST_F(DebuggerCoreTest, FailedWriteSkipsScanAndReadAndDisconnects) {
  ConnectEmulator();
  Start(false);
  library_.FailOn("write 255");
  const std::size_t from = library_.Calls().size();
  core_.OnPollTimer();
  // The disconnect reaches this thread through the queue, so the test pumps until the flag drops
  // rather than for a lamp update.
  ASSERT_TRUE(windows_.PumpUntil([&] { return !core_.m_bConnected; }));
  EXPECT_EQ(library_.CallsFrom(from), "write 255, error text 1024, close");
  EXPECT_TRUE(windows_.Logged(kLinkErrorBox));
  EXPECT_FALSE(windows_.timerRunning);
  // With the poll timer stopped, a stray tick must add no call. PumpQueued runs anything it might
  // post.
  core_.OnPollTimer();  // a tick after the end makes no call
  windows_.PumpQueued();
  EXPECT_EQ(library_.CallsFrom(from), "write 255, error text 1024, close");
}

TEST_F(DebuggerCoreTest, StatusLineNamesTheStackErrors) {
  // Flags 3 after a scan name both stack errors, matching StatusText(3) below.
  library_.flagsAfterScan = 3;
  ConnectEmulator();
  Start(true);
  Tick();
  EXPECT_EQ(windows_.texts[kStatusLine], L"Ошибка: Переполнение стека. Опустошение стека. ");
  core_.ToggleConnection();  // the line keeps its text after disconnecting
  EXPECT_EQ(windows_.texts[kStatusLine], L"Ошибка: Переполнение стека. Опустошение стека. ");
}

TEST_F(DebuggerCoreTest, DisconnectLetsAnExchangeInProgressFinishFirst) {
  ConnectEmulator();
  // The library blocks the worker inside its next call, and WaitForHeldExchange returns once the
  // worker is in it.
  library_.HoldExchanges(true);
  core_.OnPollTimer();
  library_.WaitForHeldExchange();
  // ToggleConnection on this thread must wait for the held exchange. The helper thread releases it
  // after 50 ms.
  std::thread opener([this] {
    std::this_thread::sleep_for(50ms);
    library_.HoldExchanges(false);
  });
  core_.ToggleConnection();
  opener.join();
  EXPECT_FALSE(core_.m_bConnected);
  const auto calls = library_.Calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.back(), "close");
  const auto held = std::find(calls.begin(), calls.end(), "read 1 held");
  ASSERT_NE(held, calls.end());
  // the held exchange finished before the close, and at most one more tick followed it
  EXPECT_EQ(*(held + 1), "read 1");
  // At most four entries run from the held one to the end: the held read, its completion, possibly
  // one more tick's call, and the close.
  EXPECT_LE(calls.end() - held, 4);
  windows_.PumpQueued();  // the worker's last update, posted
  // The late update must not give the marker list rows. The map also reads 0 for a list never set.
  EXPECT_EQ(windows_.rows[kMarkersList], 0);
}

TEST_F(DebuggerCoreTest, DisconnectWhileTheWorkerWaitsForItsRefresh) {
  ConnectEmulator();
  const std::size_t before = library_.Calls().size();
  core_.OnPollTimer();
  library_.WaitForCalls(before + 1);  // the worker now hands its update over and waits
  core_.ToggleConnection();           // returns: the worker gives up its wait
  EXPECT_FALSE(core_.m_bConnected);
  windows_.PumpQueued();  // the abandoned update runs late and harmlessly
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.Calls().back(), "close");
}

TEST_F(DebuggerCoreTest, LinkErrorHandledAfterTheUserDisconnectedDoesNotConnectAgain) {
  ConnectEmulator();
  // The worker's input read fails and the worker ends by itself. The user's disconnect comes
  // before the posted link error is handled.
  library_.FailOn("read 1");
  const std::size_t before = library_.Calls().size();
  core_.OnPollTimer();
  library_.WaitForCalls(before + 1);
  core_.ToggleConnection();  // the worker has ended on its own: no wait
  windows_.PumpQueued();     // then the worker's link error arrives
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.CallsFrom(before), "read 1, close");
  // Once the user has disconnected, the late link error shows no box and reads no error text.
  EXPECT_FALSE(windows_.Logged(kLinkErrorBox));
}

TEST_F(DebuggerCoreTest, RequestWhileTheLinkErrorIsShownDisconnectsOnce) {
  ConnectEmulator();
  library_.FailOn("read 1");
  windows_.onMessage = [this] { core_.OnDisconnectRequest(); };  // a loader asks meanwhile
  const std::size_t before = library_.Calls().size();
  core_.OnPollTimer();
  // Runs the queue until the link error box has been logged, with the disconnect request made
  // while it is open. PumpQueued then runs anything the request posted.
  ASSERT_TRUE(windows_.PumpUntil([this] { return windows_.Logged(kLinkErrorBox); }));
  windows_.PumpQueued();
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.CallsFrom(before), "read 1, error text 1024, close");  // no second connect
}

TEST_F(DebuggerCoreTest, DisconnectRequestDisconnectsOnlyAConnectedDebugger) {
  // Disconnected: the request makes no library call.
  core_.OnDisconnectRequest();
  EXPECT_TRUE(library_.Calls().empty());
  ConnectEmulator();
  core_.OnDisconnectRequest();
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.Calls().back(), "close");
  // A request disconnects without asking the user.
  EXPECT_FALSE(windows_.Logged("question"));
}

TEST_F(DebuggerCoreTest, MarkerClickInvertsTheMarkerOfTheCell) {
  core_.OnMarkerClick(3, 9);  // disconnected: nothing
  ConnectEmulator();
  Tick();
  struct Click {
    int row, column;
    int marker;  // -1: no marker
  };
  // Columns 2 to 11 hold markers row*10 + column - 2, so (3,9) is 37 and (102,5) is 1023. Columns
  // 0 and 1, row 102 from column 6 on, and row 103 hit no marker.
  for (const Click& click : {Click{3, 9, 37}, Click{0, 2, 0}, Click{102, 5, 1023}, Click{3, 1, -1},
                             Click{3, 0, -1}, Click{102, 6, -1}, Click{103, 2, -1}}) {
    // The trace shows row*100 + column, for example 309 for the first click.
    SCOPED_TRACE(click.row * 100 + click.column);
    std::array<std::uint16_t, 64> before;
    std::copy_n(core_.m_markers.current.get(), 64, before.begin());
    core_.OnMarkerClick(click.row, click.column);
    // Checks all 1024 bits, so only the clicked marker may be inverted.
    for (unsigned m = 0; m < 1024; ++m) {
      const bool was = GetImageBit(before.data(), m);
      EXPECT_EQ(GetImageBit(core_.m_markers.current.get(), m), static_cast<int>(m) == click.marker ? !was : was);
    }
    // The shown block equals the pre-click copy exactly when the click hit no marker.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), core_.m_markers.shown.get()) == (click.marker < 0));
  }
  // the shown cell follows after the refresh
  EXPECT_EQ(MarkerCellText(core_.m_markers, 3, 9), L"1");
  core_.OnMarkerClick(3, 9);
  Tick();
  EXPECT_EQ(MarkerCellText(core_.m_markers, 3, 9), L"0");
}

TEST_F(DebuggerCoreTest, ExitAsksWhileConnectedAndNoKeepsTheConnection) {
  // While disconnected, exit is allowed and no question is asked.
  EXPECT_TRUE(core_.ConfirmExit());  // disconnected: nothing asked
  EXPECT_FALSE(windows_.Logged("question Check: Идет отладка контроллера, вы действительно хотите выйти из отладчика?"));
  ConnectEmulator();
  windows_.answerYes = false;
  // Answering no keeps the connection. Answering yes returns true, disconnects and closes the
  // port.
  EXPECT_FALSE(core_.ConfirmExit());
  EXPECT_TRUE(windows_.Logged("question Check: Идет отладка контроллера, вы действительно хотите выйти из отладчика?"));
  EXPECT_TRUE(core_.m_bConnected);
  windows_.answerYes = true;
  EXPECT_TRUE(core_.ConfirmExit());
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.Calls().back(), "close");
}

TEST_F(DebuggerCoreTest, ExitAfterTheLinkFailedDuringTheQuestionDoesNotConnectAgain) {
  ConnectEmulator();
  library_.FailOn("read 1");
  // While the question is open, a tick fails and the link drops. Answering yes afterwards must not
  // connect again.
  windows_.onQuestion = [this] {
    core_.OnPollTimer();
    ASSERT_TRUE(windows_.PumpUntil([this] { return !core_.m_bConnected; }));
  };
  EXPECT_TRUE(core_.ConfirmExit());
  EXPECT_FALSE(core_.m_bConnected);
  EXPECT_EQ(library_.Calls().back(), "close");
}

// Connects, runs, stops and disconnects in random order, with the worker at any point of its
// tick; every round must end disconnected with the worker gone and the port closed last.
TEST_F(DebuggerCoreTest, RandomSequencesNeverDeadlockOrCallAfterTheClose) {
  // A fixed seed makes any failing round repeatable: 150 rounds of six random steps.
  std::mt19937 random(20261214);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    library_.ClearCalls();
    ConnectEmulator();
    ASSERT_TRUE(core_.m_bConnected);
    for (int step = 0; step < 6; ++step) {
      switch (random() % 6) {
        case 0: Start(random() % 2 == 0); break;
        case 1: core_.OnStop(); break;
        case 2: Tick(); break;
        case 3: core_.OnPollTimer(); break;  // the worker is left mid-tick
        // Rows 0 to 102 and columns 2 to 11 are marker cells. Row 102 from column 6 on hits no
        // marker.
        case 4: core_.OnMarkerClick(static_cast<int>(random() % 103), 2 + static_cast<int>(random() % 10)); break;
        case 5: windows_.PumpQueued(); break;
      }
    }
    // Half the rounds leave a worker tick in flight when the disconnect comes.
    if (random() % 2 == 0) core_.OnPollTimer();
    core_.ToggleConnection();
    ASSERT_FALSE(core_.m_bConnected);
    // Late updates run after the disconnect. They must not call the library after the close or
    // connect again.
    windows_.PumpQueued();
    EXPECT_EQ(library_.Calls().back(), "close");
    EXPECT_FALSE(core_.m_bConnected);
  }
}

// Each byte is written with at least two digits and the three are joined by dots. The result is
// cut to nine characters, so 255.255.255 becomes 255.255.2.
TEST(ViewTextsTest, DateIsThreeTwoDigitNumbersCutToNineCharacters) {
  const std::uint8_t date[][3] = {{5, 3, 12}, {255, 255, 255}, {0, 0, 0}};
  EXPECT_EQ(DateText(date[0]), L"05.03.12");
  EXPECT_EQ(DateText(date[1]), L"255.255.2");
  EXPECT_EQ(DateText(date[2]), L"00.00.00");
}

// Flag 1 and flag 2 each add their own sentence after the prefix. Zero gives an empty line, and
// flag 4 alone gives only the prefix.
TEST(ViewTextsTest, StatusLineFromTheErrorFlags) {
  EXPECT_EQ(StatusText(0), L"");
  EXPECT_EQ(StatusText(1), L"Ошибка: Переполнение стека. ");
  EXPECT_EQ(StatusText(2), L"Ошибка: Опустошение стека. ");
  EXPECT_EQ(StatusText(3), L"Ошибка: Переполнение стека. Опустошение стека. ");
  EXPECT_EQ(StatusText(4), L"Ошибка: ");
}

TEST(ViewTextsTest, CellTextsOfBothLists) {
  MirroredWords markers;
  markers.Allocate(64);
  // Word 2, bit 5 is marker 2*16+5 = 37, and bit 15 of word 63 is marker 1023.
  markers.shown[2] = 1u << 5;      // marker 37
  markers.shown[63] = 0x8000;      // marker 1023
  EXPECT_EQ(MarkerRows(64), 103);
  // Column 1 shows the number of the row's first marker, and column 0 stays empty.
  EXPECT_EQ(MarkerCellText(markers, 0, 1), L"0");
  EXPECT_EQ(MarkerCellText(markers, 102, 1), L"1020");
  EXPECT_EQ(MarkerCellText(markers, 3, 0), L"");
  // Row 3, column 9 is marker 37, which is set. Column 8 is marker 36, which is clear.
  EXPECT_EQ(MarkerCellText(markers, 3, 9), L"1");
  EXPECT_EQ(MarkerCellText(markers, 3, 8), L"0");
  EXPECT_EQ(MarkerCellText(markers, 102, 5), L"1");
  for (int column = 6; column < kMarkerColumns; ++column) EXPECT_EQ(MarkerCellText(markers, 102, column), L"");

  MirroredWords timers;
  timers.Allocate(4);
  timers.shown[3] = 65535;
  // Timer rows show the index in column 1 and the value in column 2. Column 0 and rows past the
  // count are empty.
  EXPECT_EQ(TimerCellText(timers, 3, 1), L"3");
  EXPECT_EQ(TimerCellText(timers, 3, 2), L"65535");
  EXPECT_EQ(TimerCellText(timers, 3, 0), L"");
  EXPECT_EQ(TimerCellText(timers, 4, 2), L"");
}

}  // namespace
}  // namespace quillon
