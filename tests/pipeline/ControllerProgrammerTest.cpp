/*
 * Tests the stage that reads a code file into a byte image and programs a controller through the
 * library interface. A fake library records each call and its arguments and can be made to fail at
 * connect, program or close with a text of its own. The fixture's Run writes the code text, hands
 * the code and log files to the programmer, sets the target, reads the code and programs, then
 * closes the files so the log can be read back. The tests check the order of calls, what the
 * record held before connect, padding to the reported code size, the log text, and refusal of code
 * files that differ from what the assembler wrote.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "ControllerProgrammer.h"
#include "LoadFiles.h"
#include "TestFiles.h"

namespace quillon {
namespace {

using test::Cp1251CrLf;
using test::ReadBytes;

// Stands in for the controller access library and records what the programmer asked of it.
class FakeLibrary : public ControllerLibrary {
 public:
  // Keeps mode, port, rate and the record's counts as they were before the call, so a test can
  // tell whether the programmer preset them. On success it writes the date 05.12.24 that the log
  // report shows.
  std::int32_t Connect(ControllerRecord& record, std::int32_t mode, std::int32_t port, std::int32_t rate) override {
    calls += "connect ";
    seenMode = mode;
    seenPort = port;
    seenRate = rate;
    presetInputs = record.inputs;
    presetOutputs = record.outputs;
    presetTimers = record.timers;
    presetCodeSize = record.code_size;
    if (!connectOk) return Fail(L"порт занят");
    record.date[0] = 5;
    record.date[1] = 12;
    record.date[2] = 24;
    // With codeSize at -1 the preset stays, for example the emulator's 8192.
    if (codeSize >= 0) record.code_size = static_cast<std::uint16_t>(codeSize);
    return 1;
  }
  std::int32_t Program(ControllerRecord& record) override {
    calls += "program ";
    // Copies exactly code_size bytes, so the length of `written` shows how far the image was
    // padded.
    written.assign(record.code, record.code + record.code_size);
    return programOk ? 1 : Fail(L"нет ответа");
  }
  std::int32_t Close(ControllerRecord&) override {
    calls += "close ";
    return closeOk ? 1 : Fail(L"устройство пропало");
  }
  // Release never fails; the expected call strings show it after any failure that follows a
  // successful connect, and not after a failed connect.
  std::int32_t Release(ControllerRecord&) override {
    calls += "release ";
    return 1;
  }
  // The copy stops one short of capacity and relies on the zeroed buffer for the terminator.
  std::int32_t ErrorText(ControllerRecord&, wchar_t* buffer, std::int32_t capacity) override {
    EXPECT_EQ(capacity, ControllerLibrary::kWholeErrorText);
    EXPECT_EQ(buffer[0], L'\0');  // handed over zeroed
    std::wcsncpy(buffer, error.c_str(), static_cast<std::size_t>(capacity) - 1);
    return 1;
  }

  // Keeps the text for ErrorText and returns 0, the failure value every step of the fake uses.
  std::int32_t Fail(const std::wstring& text) {
    error = text;
    return 0;
  }

  bool connectOk = true, programOk = true, closeOk = true;
  int codeSize = -1;  // the code size the target reports; -1 keeps the preset
  std::string calls;
  std::int32_t seenMode = 0, seenPort = -1, seenRate = -1;
  int presetInputs = 0, presetOutputs = 0, presetTimers = 0, presetCodeSize = 0;
  std::vector<std::uint8_t> written;
  std::wstring error;
};

// The log's opening after a successful connect; its date line comes from the fake's Connect.
const char kConnectedReport[] =
    "Контроллер остановлен.\n\n"
    "Параметры контроллера:\n"
    "Дата сборки программы:\t05.12.24\n";

class ControllerProgrammerTest : public ::testing::Test {
 protected:
  // Loads a code file of `code` text and runs the stage against `target`.
  bool Run(const std::string& code, int port = 0, int rate = 0) {
    codeFile_ = files_.Create(folder_ / "P.vmc");
    log_ = files_.Create(folder_ / "P.log");
    // Widens each byte to a wide character, which holds only for the ASCII code text these tests
    // pass.
    codeFile_->Write(std::wstring(code.begin(), code.end()));
    programmer_.TakeInput(codeFile_, log_);
    programmer_.SetTarget(port, rate);
    EXPECT_TRUE(programmer_.ReadCode());
    const bool programmed = programmer_.Program();
    // Closing the files before returning lets Log read the whole log.
    files_.CloseAll();
    return programmed;
  }
  std::string Log() { return ReadBytes(folder_ / "P.log"); }

  test::TempFolder folder_;
  LoadFiles files_;
  TextFile* codeFile_ = nullptr;
  TextFile* log_ = nullptr;
  ControllerRecord record_;
  FakeLibrary library_;
  // Declared after record_ and library_, so both are built before the programmer takes them.
  ControllerProgrammer programmer_{record_, library_};
};

TEST_F(ControllerProgrammerTest, EmulatorIsPresetAndProgrammedWithFullCodeMemory) {
  ASSERT_TRUE(Run("0x8C 0x00 0x05\n0x77\n"));
  EXPECT_EQ(library_.calls, "connect program close ");
  EXPECT_EQ(library_.seenMode, 1);
  EXPECT_EQ(library_.seenPort, 0);
  EXPECT_EQ(library_.seenRate, 0);
  EXPECT_EQ(library_.presetInputs, 120);
  EXPECT_EQ(library_.presetOutputs, 120);
  EXPECT_EQ(library_.presetTimers, 32);
  EXPECT_EQ(library_.presetCodeSize, 8192);
  ASSERT_EQ(library_.written.size(), 8192u);
  // The file gives 4 bytes, 0x8C 0x00 0x05 from the first line and 0x77 from the second. A closing
  // 0x77 follows, and zeros pad the image to 8192.
  EXPECT_EQ(std::vector<std::uint8_t>(library_.written.begin(), library_.written.begin() + 6),
            (std::vector<std::uint8_t>{0x8C, 0x00, 0x05, 0x77, 0x77, 0x00}));
  EXPECT_EQ(Log(), Cp1251CrLf(std::string(kConnectedReport) +
                              "Размер кода, байт:\t8192\n"
                              "Колличество входов:\t120\nКолличество выходов:\t120\n"
                              "Колличество таймеров:\t32\n\n"
                              "Контроллер запущен.\n\n"));
}

TEST_F(ControllerProgrammerTest, ControllerTargetIsNotPresetAndImageIsPaddedToItsCodeSize) {
  library_.codeSize = 8;
  ASSERT_TRUE(Run("0x8C 0x00 0x05\n0x77\n", 3, 250000));
  EXPECT_EQ(library_.seenPort, 3);
  EXPECT_EQ(library_.seenRate, 250000);
  EXPECT_EQ(library_.presetCodeSize, 0);
  // With a code size of 8: 4 program bytes, the closing 0x77, then 3 zero bytes.
  EXPECT_EQ(library_.written, (std::vector<std::uint8_t>{0x8C, 0x00, 0x05, 0x77, 0x77, 0x00, 0x00, 0x00}));
}

TEST_F(ControllerProgrammerTest, ProgramFillingTheWholeMemoryLosesOnlyTheClosingReturn) {
  library_.codeSize = 4;
  ASSERT_TRUE(Run("0x8C 0x00 0x05\n0x77\n"));
  // The 4 program bytes fill the memory exactly, so no room is left for the closing return, and
  // the program is still written.
  EXPECT_EQ(library_.written, (std::vector<std::uint8_t>{0x8C, 0x00, 0x05, 0x77}));
}

TEST_F(ControllerProgrammerTest, ProgramLargerThanTheCodeMemoryIsRefusedNotCut) {
  library_.codeSize = 3;
  // 4 program bytes do not fit in 3 bytes of memory. The programmer connects, logs the sizes and
  // releases without programming.
  EXPECT_FALSE(Run("0x8C 0x00 0x05\n0x77\n"));
  EXPECT_EQ(library_.calls, "connect release ");
  EXPECT_TRUE(Log().ends_with(Cp1251CrLf("Колличество таймеров:\t32\n\n"
                                         "Размер программы (4 байт) больше памяти контроллера (3 байт).\n")));
}

// One failing step: which library calls succeed, the call string expected and the log's last line.
struct FailureCase {
  const char* name;
  bool connectOk, programOk, closeOk;
  const char* calls;
  const char* lastLine;
};

class ControllerProgrammerFailureTest : public ControllerProgrammerTest,
                                       public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ControllerProgrammerFailureTest, LogsTheLibraryTextAndFreesThePort) {
  const FailureCase& c = GetParam();
  library_.connectOk = c.connectOk;
  library_.programOk = c.programOk;
  library_.closeOk = c.closeOk;
  library_.codeSize = 16;
  EXPECT_FALSE(Run("0x77\n", 2, 250000));
  EXPECT_EQ(library_.calls, c.calls);
  EXPECT_TRUE(Log().ends_with(Cp1251CrLf(c.lastLine))) << Log();
  // After a successful connect the log starts with the connected report; a failed connect leaves
  // the failure line as the whole log.
  if (c.connectOk) {
    EXPECT_TRUE(Log().starts_with(Cp1251CrLf(kConnectedReport)));
  } else {
    EXPECT_EQ(Log(), Cp1251CrLf(c.lastLine));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ControllerProgrammerFailureTest,
    ::testing::Values(
        FailureCase{"Connect", false, true, true, "connect ", "Не удается подключиться к контроллеру: порт занят\n"},
        FailureCase{"Program", true, false, true, "connect program release ",
                    "Не удается запрограммировать контроллер: нет ответа\n"},
        FailureCase{"Close", true, true, false, "connect program close release ",
                    "Не удается запустить контроллер:устройство пропало\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A blank line inside the code fails the read, and so does a missing code file; neither reaches
// the library.
TEST_F(ControllerProgrammerTest, ReadingFailsOnBlankLineOrWithoutFile) {
  codeFile_ = files_.Create(folder_ / "P.vmc");
  codeFile_->Write(L"0x77\n\n0x77\n");
  programmer_.TakeInput(codeFile_, nullptr);
  EXPECT_FALSE(programmer_.ReadCode());
  programmer_.TakeInput(nullptr, nullptr);
  EXPECT_FALSE(programmer_.ReadCode());
  EXPECT_EQ(library_.calls, "");
}

TEST_F(ControllerProgrammerTest, EmptyCodeFileGivesTheClosingReturnOnly) {
  codeFile_ = files_.Create(folder_ / "P.vmc");
  programmer_.TakeInput(codeFile_, nullptr);
  ASSERT_TRUE(programmer_.ReadCode());
  EXPECT_EQ(programmer_.CodeImage(), std::vector<std::uint8_t>{0x77});
}

// The code read back is checked against what the assembler wrote in this load: a code file
// emptied or rewritten by another writer in the meantime never reaches the target.
struct ExpectedCodeCase {
  const char* name;
  const char* code;
  // Counts the bytes in the file itself, without the closing return the programmer adds.
  int expectedBytes;  // -1: not told
  // Whether ReadCode should succeed.
  bool reads;
};

class ExpectedCodeTest : public ControllerProgrammerTest, public ::testing::WithParamInterface<ExpectedCodeCase> {};

TEST_P(ExpectedCodeTest, ReadsOnlyTheCodeTheAssemblerWrote) {
  const ExpectedCodeCase& c = GetParam();
  codeFile_ = files_.Create(folder_ / "P.vmc");
  log_ = files_.Create(folder_ / "P.log");
  codeFile_->Write(std::string_view(c.code));
  programmer_.TakeInput(codeFile_, log_);
  if (c.expectedBytes >= 0) programmer_.ExpectCodeBytes(c.expectedBytes);
  EXPECT_EQ(programmer_.ReadCode(), c.reads);
  files_.CloseAll();
  // A refused read must log the changed-file line and leave the code image empty; an accepted one
  // must not log it.
  const bool logged = Log().find(Cp1251CrLf("файл изменён во время загрузки.\n")) != std::string::npos;
  EXPECT_EQ(logged, !c.reads) << Log();
  if (!c.reads) {
    EXPECT_TRUE(programmer_.CodeImage().empty());
  }
}

// CutFile gives 3 bytes and LongerFile gives 5 against the 4 expected, so both are refused. An
// empty file expected to hold 0 bytes reads.
INSTANTIATE_TEST_SUITE_P(
    Files, ExpectedCodeTest,
    ::testing::Values(ExpectedCodeCase{"AsWritten", "0x8C 0x00 0x05\n0x77\n", 4, true},
                      ExpectedCodeCase{"NotToldAnyCodeReads", "0x8C 0x00 0x05\n", -1, true},
                      ExpectedCodeCase{"EmptiedFile", "", 4, false},
                      ExpectedCodeCase{"CutFile", "0x8C 0x00 0x05\n", 4, false},
                      ExpectedCodeCase{"LongerFile", "0x8C 0x00 0x05\n0x77\n0x77\n", 4, false},
                      ExpectedCodeCase{"ProgramWithoutInstructions", "", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon
