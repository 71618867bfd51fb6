// The C interface of the controller access library with the emulator behind it.
#include <gtest/gtest.h>

#include <span>

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "EmulatorFixture.h"
#include "WideText.h"

// These functions are compiled as C in HeaderCheck.c; linking against them lets the C++ side
// compare its own view of the header with C's.
extern "C" std::size_t plc_header_record_size_in_c(void);
extern "C" std::size_t plc_header_error_flags_offset_in_c(void);
extern "C" std::int32_t (*plc_header_device_port_in_c(void))(const wchar_t*);

namespace quillon {
namespace {

TEST(RecordLayoutTest, CAndCxxSeeTheSameRecord) {
  EXPECT_EQ(plc_header_record_size_in_c(), sizeof(plc_record));
  EXPECT_EQ(plc_header_error_flags_offset_in_c(), offsetof(plc_record, error_flags));
  // The record's size is pinned per pointer width, so any change to its layout fails here as well
  // as in the C comparison above.
  EXPECT_EQ(sizeof(plc_record), sizeof(void*) == 4 ? 36u : 56u);
}

// A library text with the system's reason in it: the reason's words are the system's (and differ
// from system to system), so `expected` stands for them with "<reason>"; the rest must match.
::testing::AssertionResult TextAroundReason(const std::wstring& actual, const std::wstring& expected) {
  // Without the marker the texts must be equal. With it, the actual text must start with the part
  // before the marker, end with the part after it, and be strictly longer than both together, so
  // that the system's reason is never empty.
  const std::wstring marker = L"<reason>";
  const std::size_t at = expected.find(marker);
  const std::wstring before = expected.substr(0, at);
  const std::wstring after = at == std::wstring::npos ? std::wstring() : expected.substr(at + marker.size());
  // Example: for "Порт X не найден: <reason>." the text must begin with "Порт X не найден: ", end
  // with ".", and have at least one character between them.
  const bool matches = at == std::wstring::npos
                           ? actual == expected
                           : actual.size() > before.size() + after.size() && actual.starts_with(before) &&
                                 actual.ends_with(after);
  if (matches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the text\n  " << ToUtf8(actual) << "\nis not\n  " << ToUtf8(expected);
}

// Devices named by path from many threads at once: one number a path, never one for two paths,
// every number above the COM ports and one that plc_connect takes.
TEST(DevicePortTest, EachPathGetsOneNumberFromEveryThread) {
  // The pointer taken in C must be the very function C++ calls, so a later operation keeps one C
  // signature for both languages.
  EXPECT_EQ(plc_header_device_port_in_c(), &plc_device_port);
  constexpr int kThreads = 4;
  constexpr int kPaths = 50;
  std::vector<std::vector<std::int32_t>> numbers(kThreads, std::vector<std::int32_t>(kPaths));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &numbers] {
      for (int i = 0; i < kPaths; ++i) {
        // Thread 1 starts at path 7 and wraps round through the modulo, so the threads ask for the
        // same paths in different orders and race for each first assignment.
        const int path = (i + t * 7) % kPaths;  // each thread in another order
        numbers[t][path] = plc_device_port(Format(L"/dev/test-device-%d", path).c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::int32_t> distinct;
  for (int i = 0; i < kPaths; ++i) {
    SCOPED_TRACE(i);
    // Each number must exceed 255, and every thread must have been given the same number for the
    // same path.
    EXPECT_GT(numbers[0][i], 255);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(numbers[t][i], numbers[0][i]);
    distinct.insert(numbers[0][i]);
  }
  // As many distinct numbers as paths: no two paths share a number.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kPaths));

  // A number is the device's: its failure names the path.
  plc_record record{};
  // Path 3's number reaches the device by its path: the connect fails because no such device
  // exists, and the text names the path with the system's reason.
  EXPECT_EQ(plc_connect(&record, 1, numbers[0][3], 250000), 0);
  wchar_t text[200] = {};
  plc_error_text(&record, text, 200);
  EXPECT_TRUE(TextAroundReason(text, L"Порт /dev/test-device-3 не найден: <reason>."));
  // One above the largest number handed out belongs to no path, so it is refused as an invalid
  // port number rather than as a missing device.
  EXPECT_EQ(plc_connect(&record, 1, *distinct.rbegin() + 1, 250000), 0);
  plc_error_text(&record, text, 200);
  EXPECT_EQ(std::wstring(text), Format(L"Неверный номер порта: %d.", *distinct.rbegin() + 1));
}

TEST(RecordLayoutTest, ANewRecordIsZero) {
  ControllerRecord record;
  const ControllerRecord* address = &record;
  const auto* bytes = reinterpret_cast<const unsigned char*>(address);
  // A default-constructed record must be zero in every byte, padding included.
  for (std::size_t i = 0; i < sizeof(record); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(EmulatorTest, ConnectReportsTheDateAndKeepsThePresetCounts) {
  // The flags are preset to all ones so that the check below shows the connect clears them.
  record_.error_flags = 0xFFFF;
  ASSERT_EQ(ConnectEmulator(record_), 1) << ToUtf8(ErrorText(record_));
  // The emulator fills in these fixed date fields on every connect.
  EXPECT_EQ(record_.date[0], 1);
  EXPECT_EQ(record_.date[1], 9);
  EXPECT_EQ(record_.date[2], 25);
  // The counts set by Preset must come back unchanged.
  EXPECT_EQ(record_.inputs, 16);
  EXPECT_EQ(record_.outputs, 8);
  EXPECT_EQ(record_.timers, 4);
  EXPECT_EQ(record_.code_size, 64);
  EXPECT_EQ(record_.error_flags, 0);
}

struct ConnectRefusal {
  std::int32_t port;
  std::int32_t rate;
  std::uint16_t codeSize;
  const wchar_t* text;
};

TEST_F(EmulatorTest, ConnectRefusesWithAClearText) {
  // The cases are: an emulator with no code memory, port 3 at rate 0, port 0 with a rate set, and
  // a negative port.
  const ConnectRefusal cases[] = {
      {0, 0, 0, L"Не задан размер памяти программ эмулятора (0 байт)."},
      {3, 0, 8192, L"Неверная скорость обмена: 0."},
      {0, 9600, 8192, L"Эмулятор выбирается портом 0 и скоростью 0 (задана скорость 9600)."},
      {-2, 0, 8192, L"Неверный номер порта: -2."},
  };
  // A COM port whose device is missing: its name is mapped to a file that does not exist.
  const std::filesystem::path missing = folder_ / "no-such-device";
  // QUILLON_COM3 maps COM3 to a path in the test's folder that does not exist, so the connect
  // fails with the system's reason and names the variable.
  SetEnvironment("QUILLON_COM3", missing.string());
  const std::wstring missingText = L"Порт COM3 (" + missing.wstring() +
                                  L") не найден: <reason>. COM3 задан переменной окружения QUILLON_COM3.";
  const ConnectRefusal serial[] = {{3, 250000, 8192, missingText.c_str()}};
  // Two spans let one loop cover both arrays; the serial case lives apart because its text is
  // built at run time.
  for (const auto& list : {std::span<const ConnectRefusal>(cases), std::span<const ConnectRefusal>(serial)})
  for (const ConnectRefusal& c : list) {
    SCOPED_TRACE(c.port);
    // The counts are set again for each case, with the code size the case asks for.
    Preset(record_, c.codeSize);
    EXPECT_EQ(plc_connect(&record_, 1, c.port, c.rate), 0);
    EXPECT_TRUE(TextAroundReason(ErrorText(record_, 1000), c.text));
    // A refused connect leaves the record unconnected: a scan fails and replaces the text with the
    // no-connection text.
    EXPECT_EQ(plc_scan(&record_), 0);
    EXPECT_EQ(ErrorText(record_), L"Нет подключения к контроллеру.");
  }
  // The variable is unset here because TearDown restores only the variables in kVariables, and
  // QUILLON_COM3 is not one of them.
  SetEnvironment("QUILLON_COM3", std::nullopt);
}

TEST_F(EmulatorTest, OperationsWithoutAConnectionFail) {
  // Each operation takes only the record; the lambda adapts plc_exchange to that shape.
  const std::function<std::int32_t(plc_record*)> operations[] = {
      plc_close,
      plc_program,
      plc_reset,
      plc_scan,
      [](plc_record* record) { return plc_exchange(record, PLC_AREA_ALL, PLC_READ); },
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(operation(&record_), 0);
    EXPECT_EQ(ErrorText(record_), L"Нет подключения к контроллеру.");
    // A null record fails too; no text is checked, since there is no record to hold one.
    EXPECT_EQ(operation(nullptr), 0);
  }
  wchar_t buffer[40] = {};
  // Even without a record, the error text call writes a text and succeeds.
  EXPECT_EQ(plc_error_text(nullptr, buffer, 40), 1);
  EXPECT_STREQ(buffer, L"Не задана запись контроллера.");
  EXPECT_EQ(plc_connect(nullptr, 1, 0, 0), 0);
  EXPECT_EQ(plc_release(nullptr), 0);
  // Releasing a record that was never connected still returns 1.
  EXPECT_EQ(plc_release(&record_), 1);  // nothing to end
}

TEST_F(EmulatorTest, ErrorTextIsCutToTheCapacityAndZeroTerminated) {
  ASSERT_EQ(plc_scan(&record_), 0);
  wchar_t buffer[8];
  std::wmemset(buffer, L'#', 8);
  // A capacity of 5 gives 4 characters ("Нет ") plus the terminator, and buffer[5] keeps its '#':
  // nothing is written past the capacity.
  EXPECT_EQ(plc_error_text(&record_, buffer, 5), 1);
  EXPECT_STREQ(buffer, L"Нет ");
  EXPECT_EQ(buffer[5], L'#');

  // A capacity of 1 leaves room only for the terminator.
  EXPECT_EQ(plc_error_text(&record_, buffer, 1), 1);
  EXPECT_EQ(buffer[0], L'\0');

  std::wmemset(buffer, L'#', 8);
  // A capacity of zero or below, or a null buffer, returns 0 and writes nothing; buffer[0] still
  // holds '#' after all three calls.
  EXPECT_EQ(plc_error_text(&record_, buffer, 0), 0);
  EXPECT_EQ(plc_error_text(&record_, buffer, -1), 0);
  EXPECT_EQ(plc_error_text(&record_, nullptr, 8), 0);
  EXPECT_EQ(buffer[0], L'#');
}

TEST_F(EmulatorTest, ScanRunsTheProgramOnTheImages) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  Images images(4, 0);
  images.Attach(record_);
  // In this test's steps bit 0 of the word drives x0 and bit 1 drives x1. Traced: 00 gives 0, 01
  // sets y0, 00 holds it, 10 clears it, 00 keeps it clear, and 11 stays clear because not x1 wins.
  const struct {
    std::uint16_t inputs;
    std::uint16_t output;
  } steps[] = {{0b00, 0}, {0b01, 1}, {0b00, 1}, {0b10, 0}, {0b00, 0}, {0b11, 0}};
  for (const auto& step : steps) {
    images.inputs[0] = step.inputs;
    ASSERT_TRUE(Cycle(record_));
    EXPECT_EQ(images.outputs[0], step.output) << "inputs " << step.inputs;
  }
  // No fault is flagged during any of the cycles.
  EXPECT_EQ(record_.error_flags, 0);
}

// For every mask: writing moves exactly the masked areas into the emulator, and reading fills
// exactly the masked areas of the images.
TEST_F(EmulatorTest, ExchangeMovesTheAreasOfItsMask) {
  // Masks 0 and 16 must move nothing; the last case combines two areas.
  const struct {
    std::int32_t mask;
    bool inputs, outputs, markers, timers;
  } cases[] = {
      {PLC_AREA_INPUTS, true, false, false, false},  {PLC_AREA_OUTPUTS, false, true, false, false},
      {PLC_AREA_MARKERS, false, false, true, false}, {PLC_AREA_TIMERS, false, false, false, true},
      {PLC_AREA_ALL, true, true, true, true},        {0, false, false, false, false},
      {16, false, false, false, false},              {PLC_AREA_INPUTS | PLC_AREA_TIMERS, true, false, false, true},
  };
  // Each word gets a value of its own per area and index, for example inputs[3] = 0x1103, so a
  // word landing in the wrong area or slot shows up.
  Images pattern(4, 0);
  for (std::size_t i = 0; i < 16; ++i) {
    pattern.inputs[i] = static_cast<std::uint16_t>(0x1100 + i);
    pattern.outputs[i] = static_cast<std::uint16_t>(0x2200 + i);
  }
  for (std::size_t i = 0; i < 64; ++i) pattern.markers[i] = static_cast<std::uint16_t>(0x3300 + i);
  // The pattern has 5 timer words, so the extra one, beyond the connection's 4, holds 0x4404.
  for (std::size_t i = 0; i < pattern.timers.size(); ++i) pattern.timers[i] = static_cast<std::uint16_t>(0x4400 + i);
  const auto expect = [](const Images& images, const Images& wanted, const auto& c, std::uint16_t other) {
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(images.inputs[i], c.inputs ? wanted.inputs[i] : other);
      EXPECT_EQ(images.outputs[i], c.outputs ? wanted.outputs[i] : other);
    }
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(images.markers[i], c.markers ? wanted.markers[i] : other);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(images.timers[i], c.timers ? wanted.timers[i] : other);
    // The extra timer word must keep its fill value whichever way the data moves.
    EXPECT_EQ(images.timers[4], other);  // beyond the connection's timers
  };

  // Each case connects again to start from a fresh emulator, so areas the mask did not write read
  // back as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // Write with the mask, read everything.
    ASSERT_EQ(ConnectEmulator(record_), 1);
    pattern.Attach(record_);
    ASSERT_EQ(plc_exchange(&record_, c.mask, PLC_WRITE), 1);
    Images read(4, 0);
    read.Attach(record_);
    ASSERT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_READ), 1);
    expect(read, pattern, c, 0);

    // Write everything, read with the mask.
    pattern.Attach(record_);
    ASSERT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_WRITE), 1);
    // The fill 0xA5A5 makes any area the masked read leaves alone visible, as distinct from the
    // zeros of an untouched emulator.
    Images masked(4, 0xA5A5);
    masked.Attach(record_);
    ASSERT_EQ(plc_exchange(&record_, c.mask, PLC_READ), 1);
    expect(masked, pattern, c, 0xA5A5);
  }
}

TEST_F(EmulatorTest, ExchangeSkipsAnImageWithANullAddress) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  Images images(4, 0x0F0F);
  images.Attach(record_);
  // With the input and timer addresses null, both directions skip those areas and still succeed.
  record_.input_image = nullptr;
  record_.timer_values = nullptr;
  EXPECT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_WRITE), 1);
  EXPECT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_READ), 1);

  record_.input_image = images.inputs.data();
  record_.timer_values = images.timers.data();
  Images read(4, 0xFFFF);
  read.Attach(record_);
  ASSERT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_READ), 1);
  // Inputs and timers were never written, so they read 0, while outputs and markers carry the
  // 0x0F0F that was written.
  EXPECT_EQ(read.inputs[0], 0);
  EXPECT_EQ(read.timers[0], 0);
  EXPECT_EQ(read.outputs[0], 0x0F0F);
  EXPECT_EQ(read.markers[63], 0x0F0F);

  // With every address null, a read moves nothing and still succeeds.
  record_.input_image = record_.output_image = record_.marker_image = nullptr;
  record_.timer_values = nullptr;
  EXPECT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_READ), 1);
}

TEST_F(EmulatorTest, ExchangeRefusesAnUnknownDirection) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  // A direction other than read or write is refused with a text naming the value.
  EXPECT_EQ(plc_exchange(&record_, PLC_AREA_ALL, 2), 0);
  EXPECT_EQ(ErrorText(record_), L"Неверное направление обмена: 2.");
  // The refusal does not drop the connection.
  EXPECT_EQ(plc_scan(&record_), 1);  // still connected
}

TEST_F(EmulatorTest, AFaultIsReportedInTheFlagsNotAsAFailure) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, {0x09, 0x77}), 1);  // del of an empty stack
  // The stack fault does not make the scan fail; it is reported only through error_flags.
  EXPECT_EQ(plc_scan(&record_), 1);
  EXPECT_EQ(record_.error_flags, PLC_FAULT_STACK_UNDERFLOW);

  record_.error_flags = 0;
  Images images(4, 0);
  images.Attach(record_);
  // Flags cleared by the caller come back after the next operation, because the fault stays in the
  // emulator until a reset.
  EXPECT_EQ(plc_exchange(&record_, PLC_AREA_INPUTS, PLC_READ), 1);
  EXPECT_EQ(record_.error_flags, PLC_FAULT_STACK_UNDERFLOW);  // every operation reports the flags

  EXPECT_EQ(plc_reset(&record_), 1);
  EXPECT_EQ(record_.error_flags, 0);
}

TEST_F(EmulatorTest, ResetClearsTheStateButKeepsTheInputs) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  Images images(4, 0);
  images.Attach(record_);
  images.inputs[0] = 1;
  // A marker and a timer are given values, which Cycle writes into the emulator.
  images.markers[10] = 0x1234;
  images.timers[2] = 77;
  ASSERT_TRUE(Cycle(record_));
  ASSERT_EQ(images.outputs[0], 1);

  ASSERT_EQ(plc_reset(&record_), 1);
  Images read(4, 0xFFFF);
  read.Attach(record_);
  ASSERT_EQ(plc_exchange(&record_, PLC_AREA_ALL, PLC_READ), 1);
  // Read into a 0xFFFF fill, the inputs keep their value while outputs, markers and timers are
  // zero.
  EXPECT_EQ(read.inputs[0], 1);
  EXPECT_EQ(read.outputs[0], 0);
  EXPECT_EQ(read.markers[10], 0);
  EXPECT_EQ(read.timers[2], 0);

  // The program is still there: the held input sets y0 again.
  ASSERT_EQ(plc_scan(&record_), 1);
  ASSERT_EQ(plc_exchange(&record_, PLC_AREA_OUTPUTS, PLC_READ), 1);
  EXPECT_EQ(read.outputs[0], 1);
}

TEST_F(EmulatorTest, ProgramRefusesAnImageItCannotTake) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  record_.code = nullptr;
  EXPECT_EQ(plc_program(&record_), 0);
  EXPECT_EQ(ErrorText(record_), L"Не задан адрес образа программы.");

  std::vector<std::uint8_t> image(65, 0x77);
  record_.code = image.data();
  // 65 bytes exceed the emulator's 64 bytes of code memory, as the text states.
  record_.code_size = 65;
  EXPECT_EQ(plc_program(&record_), 0);
  EXPECT_EQ(ErrorText(record_), L"Образ программы (65 байт) больше памяти программ контроллера (64 байт).");

  record_.code_size = 0;
  EXPECT_EQ(plc_program(&record_), 0);
  EXPECT_EQ(ErrorText(record_), L"Не задан размер образа программы (0 байт).");
  // None of the refused attempts has written the state file.
  EXPECT_FALSE(std::filesystem::exists(state_));

  // The image may be shorter than the memory: the rest is zero.
  record_.code_size = 12;
  // The image is 65 bytes of 0x77; only its first 12 bytes are overwritten and used.
  std::copy(kSelfHolding.begin(), kSelfHolding.end(), image.begin());
  EXPECT_EQ(plc_program(&record_), 1);
  EXPECT_EQ(FileBytes(state_), kSelfHolding);
}

TEST_F(EmulatorTest, TheProgramSurvivesToTheNextConnection) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  ASSERT_EQ(plc_close(&record_), 1);

  // The Program helper padded the code to the record's 64 bytes, so the file holds 64 bytes.
  std::vector<std::uint8_t> stored = kSelfHolding;
  stored.resize(64, 0);
  EXPECT_EQ(FileBytes(state_), stored);
  // Written aside and renamed: nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);

  ControllerRecord other;
  Preset(other);
  ASSERT_EQ(ConnectEmulator(other), 1);
  Images images(4, 0);
  images.Attach(other);
  // x0 is set and then dropped; y0 stays 1 only if the connect loaded the stored program.
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(other));
  images.inputs[0] = 0;
  ASSERT_TRUE(Cycle(other));
  EXPECT_EQ(images.outputs[0], 1);  // held by the program
  EXPECT_EQ(plc_close(&other), 1);
}

// Run by TheProgramSurvivesIntoAnotherProcess in a process of its own, with the environment of
// that test: the self-holding circuit must be there without programming it.
TEST(EmulatorProcessTest, DISABLED_RunsTheStoredSelfHoldingCircuit) {
  ControllerRecord record;
  record.timers = 4;
  record.code_size = 64;
  ASSERT_EQ(plc_connect(&record, 1, 0, 0), 1);
  Images images(4, 0);
  images.Attach(record);
  images.inputs[0] = 1;
  // The three calls joined by && give a bool, which compares equal to 1 only if all of them
  // succeeded.
  ASSERT_EQ(plc_exchange(&record, PLC_AREA_ALL, PLC_WRITE) && plc_scan(&record) &&
                plc_exchange(&record, PLC_AREA_ALL, PLC_READ),
            1);
  images.inputs[0] = 0;
  ASSERT_EQ(plc_exchange(&record, PLC_AREA_ALL, PLC_WRITE) && plc_scan(&record) &&
                plc_exchange(&record, PLC_AREA_ALL, PLC_READ),
            1);
  EXPECT_EQ(images.outputs[0], 1);
  EXPECT_EQ(plc_close(&record), 1);
}

TEST_F(EmulatorTest, TheProgramSurvivesIntoAnotherProcess) {
#ifdef __linux__
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  ASSERT_EQ(plc_close(&record_), 1);
  // /proc/self/exe names the running test program; this exists only on Linux.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // The child inherits this process's environment, including the QUILLON_EMULATOR_STATE set by
  // SetUp, so it reads the same state file; its output goes to child.log in the test's folder.
  const std::string command = "'" + self.string() +
                              "' --gtest_also_run_disabled_tests"
                              " --gtest_filter=EmulatorProcessTest.DISABLED_RunsTheStoredSelfHoldingCircuit"
                              " > '" + (folder_ / "child.log").string() + "' 2>&1";
  // std::system returns 0 here only if the child's single test passed.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
  GTEST_SKIP() << "needs the path of the running test program";
#endif
}

TEST_F(EmulatorTest, AProgramStoredByAnotherProcessRunsAtConnect) {
  // The file as another process left it: longer than the memory, but only by zeros.
  std::vector<std::uint8_t> stored = kSelfHolding;
  // The file is 8192 bytes, but everything after the first 12 is zero, so a memory of 12 bytes
  // accepts it.
  stored.resize(8192, 0);
  WriteFile(state_, stored);
  Preset(record_, 12);
  ASSERT_EQ(ConnectEmulator(record_), 1) << ToUtf8(ErrorText(record_));
  Images images(4, 0);
  images.Attach(record_);
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(record_));
  EXPECT_EQ(images.outputs[0], 1);
  EXPECT_EQ(record_.error_flags, 0);
}

TEST_F(EmulatorTest, AStoredProgramThatDoesNotFitTheMemoryIsRefused) {
  std::vector<std::uint8_t> stored(64, 0);
  // The last nonzero byte is at index 40, so the program counts as 41 bytes: a memory of 40 is
  // refused and 41 is accepted.
  stored[40] = 0x77;
  WriteFile(state_, stored);
  Preset(record_, 40);
  EXPECT_EQ(ConnectEmulator(record_), 0);
  EXPECT_EQ(ErrorText(record_), L"Программа эмулятора (41 байт) больше памяти программ (40 байт).");
  Preset(record_, 41);
  EXPECT_EQ(ConnectEmulator(record_), 1);
}

TEST_F(EmulatorTest, WithoutAStoredProgramTheMemoryHoldsARet) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  Images images(4, 0);
  images.Attach(record_);
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(record_));
  // The default memory just returns, so the output stays 0 with no fault.
  EXPECT_EQ(images.outputs[0], 0);
  EXPECT_EQ(record_.error_flags, 0);
  EXPECT_EQ(plc_close(&record_), 1);
  // Connecting and closing without programming creates no state file.
  EXPECT_FALSE(std::filesystem::exists(state_));
}

TEST_F(EmulatorTest, ProgrammingAgainReplacesTheWholeStoredProgram) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  ASSERT_EQ(FileBytes(state_).size(), 64u);
  Preset(record_, 16);
  ASSERT_EQ(ConnectEmulator(record_), 1);
  // Programming again with a 16-byte code size leaves a file of exactly 16 bytes, with nothing
  // kept from the earlier 64.
  ASSERT_EQ(Program(record_, {0x00, 0x77}), 1);
  std::vector<std::uint8_t> expected(16, 0);
  expected[1] = 0x77;
  EXPECT_EQ(FileBytes(state_), expected);
}

TEST_F(EmulatorTest, AProgramThatCannotBeStoredIsNotTaken) {
  // The state file would lie inside a regular file.
  WriteFile(folder_ / "file", {1});
  SetEnvironment("QUILLON_EMULATOR_STATE", (folder_ / "file" / "emulator.bin").string());
  ASSERT_EQ(ConnectEmulator(record_), 1);
  EXPECT_EQ(Program(record_, kSelfHolding), 0);
  // The system's reason (in the system's words) comes before the path, which may be long.
  const std::wstring text = ErrorText(record_, 1000);
  const std::wstring tail = L") в файл " + (folder_ / "file" / "emulator.bin").wstring() + L".";
#ifdef _WIN32
  const std::wstring head = L"Не удается сохранить программу эмулятора (";
  EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail) && text.size() > head.size() + tail.size())
      << ToUtf8(text);
#else
  // Elsewhere the system's reason is known exactly; on Windows only the text around it is checked.
  EXPECT_EQ(text, L"Не удается сохранить программу эмулятора (Not a directory" + tail);
#endif

  // Still connected, still with the former program (a single ret).
  Images images(4, 0);
  images.Attach(record_);
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(record_));
  // y0 stays 0: the failed programming did not replace the program in memory, which is still the
  // default ret.
  EXPECT_EQ(images.outputs[0], 0);
  // Only the regular file is left in the folder, so no temporary file remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

TEST_F(EmulatorTest, AStoredProgramThatCannotBeReadFailsTheConnect) {
  // A folder at the state path makes reading the stored program fail, so the connect fails.
  std::filesystem::create_directories(state_);  // a folder where the file should be
  EXPECT_EQ(ConnectEmulator(record_), 0);
  EXPECT_EQ(ErrorText(record_, 1000), L"Не удается прочитать программу эмулятора из файла " + state_.wstring() + L".");
}

TEST_F(EmulatorTest, TheProgramIsStoredUnderTheUsersStateFolderByDefault) {
#ifdef _WIN32
  // The per-user local application data folder.
  const struct {
    const char* name;
    std::optional<std::filesystem::path> localAppData;
    std::filesystem::path expected;
  } cases[] = {
      {"local application data", folder_ / "Локальные", folder_ / "Локальные" / "Quillon" / "emulator-program.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The override is removed so that the default location is used.
    SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt);
    SetEnvironment("LOCALAPPDATA", c.localAppData);
    Preset(record_);
    ASSERT_EQ(ConnectEmulator(record_), 1);
    ASSERT_EQ(Program(record_, kSelfHolding), 1) << ToUtf8(ErrorText(record_));
    EXPECT_TRUE(std::filesystem::is_regular_file(c.expected));
  }
#else
  const struct {
    const char* name;
    std::optional<std::string> stateHome;
    std::filesystem::path expected;
  } cases[] = {
      {"state home", (folder_ / "state").string(), folder_ / "state" / "Quillon" / "emulator-program.bin"},
      {"relative state home", std::string("relative"),
       folder_ / "home" / ".local" / "state" / "Quillon" / "emulator-program.bin"},
      {"home", std::nullopt, folder_ / "home" / ".local" / "state" / "Quillon" / "emulator-program.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are removed between cases, so each check can see only the file its own case
    // wrote.
    std::filesystem::remove_all(folder_ / "state");
    std::filesystem::remove_all(folder_ / "home");
    SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt);
    SetEnvironment("XDG_STATE_HOME", c.stateHome);
    SetEnvironment("HOME", (folder_ / "home").string());
    Preset(record_);
    ASSERT_EQ(ConnectEmulator(record_), 1);
    ASSERT_EQ(Program(record_, kSelfHolding), 1) << ToUtf8(ErrorText(record_));
    EXPECT_TRUE(std::filesystem::is_regular_file(c.expected));
  }
#endif
}

TEST_F(EmulatorTest, ConnectingAConnectedRecordStartsAFreshConnection) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  Images images(4, 0);
  images.Attach(record_);
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(record_));
  ASSERT_EQ(images.outputs[0], 1);

  // Connecting a record that is already connected drops the earlier run's state: y0, set a moment
  // before, reads 0.
  ASSERT_EQ(ConnectEmulator(record_), 1);
  // The 0xFFFF fill shows that the read really wrote the zero.
  images.outputs[0] = 0xFFFF;
  ASSERT_EQ(plc_exchange(&record_, PLC_AREA_OUTPUTS, PLC_READ), 1);
  EXPECT_EQ(images.outputs[0], 0);
}

TEST_F(EmulatorTest, CloseAndReleaseEndTheConnection) {
  // Both calls end a connection. After either, close fails because nothing is connected, while
  // release still returns 1.
  const std::function<std::int32_t(plc_record*)> ends[] = {plc_close, plc_release};
  for (const auto& end : ends) {
    ASSERT_EQ(ConnectEmulator(record_), 1);
    EXPECT_EQ(end(&record_), 1);
    EXPECT_EQ(plc_scan(&record_), 0);
    EXPECT_EQ(ErrorText(record_), L"Нет подключения к контроллеру.");
    EXPECT_EQ(plc_close(&record_), 0);
    EXPECT_EQ(plc_release(&record_), 1);
  }
}

// The program is stored and the connection closed first, so each thread's own connect loads it
// from the file.
TEST_F(EmulatorTest, DifferentRecordsWorkFromDifferentThreads) {
  ASSERT_EQ(ConnectEmulator(record_), 1);
  ASSERT_EQ(Program(record_, kSelfHolding), 1);
  ASSERT_EQ(plc_close(&record_), 1);

  std::atomic<int> wrong{0};
  const auto work = [&wrong]() {
    ControllerRecord record;
    Preset(record);
    if (ConnectEmulator(record) != 1) {
      ++wrong;
      return;
    }
    Images images(4, 0);
    images.Attach(record);
    for (int i = 0; i < 300; ++i) {
      // set with x0, clear with x1, hold in between
      const int phase = i % 3;
      // Phase 0 sets y0 with x0, phase 1 holds it with no input, and phase 2 clears it with x1
      // (value 2); the next phase 0 sets it again.
      images.inputs[0] = phase == 0 ? 1 : phase == 1 ? 0 : 2;
      const std::uint16_t expected = phase == 2 ? 0 : 1;
      if (!Cycle(record) || images.outputs[0] != expected) ++wrong;
    }
    if (plc_close(&record) != 1) ++wrong;
  };
  std::thread first(work);
  std::thread second(work);
  std::thread third(work);
  first.join();
  second.join();
  third.join();
  // The counter is atomic because all three threads increment it at once.
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace quillon
