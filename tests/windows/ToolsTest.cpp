// plc-load and plc-run on Windows, started as a console starts them: file names in UTF-16
// from the wide command line, and UTF-8 on their output.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "TestFiles.h"

namespace quillon {
namespace {

struct Result {
  DWORD exit = 0xFFFFFFFF;
  std::string out, err;
};

HANDLE Inheritable(const std::filesystem::path& name, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(name.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs `program` with `arguments` (a command line's rest) in `folder`, `input` on its standard
// input; its two outputs are kept in files of the folder.
Result RunProgram(const std::filesystem::path& program, const std::wstring& arguments, const test::TempFolder& folder,
           const std::string& input = "") {
  test::WriteBytes(folder / "stdin", input);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(folder / "stdin", false);
  startup.hStdOutput = Inheritable(folder / "stdout", true);
  startup.hStdError = Inheritable(folder / "stderr", true);
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  Result result;
  if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     folder.Path().c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &result.exit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) CloseHandle(handle);
  result.out = test::ReadBytes(folder / "stdout");
  result.err = test::ReadBytes(folder / "stderr");
  return result;
}

TEST(WindowsToolsTest, AProgramWithACyrillicNameIsLoadedAndRun) {
  test::TempFolder folder;
  const std::filesystem::path program = folder.Path() / L"конвейер.dvp";
  test::WriteBytes(program, test::ReadBytes(QUILLON_CONVEYOR));
  test::SetEnvironment("QUILLON_EMULATOR_STATE", folder.Path() / L"память эмулятора.bin");

  const Result load = RunProgram(QUILLON_PLC_LOAD, L"--emulator \"" + program.filename().wstring() + L"\"", folder);
  ASSERT_EQ(load.exit, 0u) << load.err;
  EXPECT_EQ(load.out,
            "[1/4] трансляция DVP: конвейер.melsec\r\n"
            "[2/4] трансляция MELSEC: конвейер.vma\r\n"
            "[3/4] ассемблирование: конвейер.vmc\r\n"
            "[4/4] программирование: эмулятор\r\n"
            "Проект успешно загружен в эмулятор.\r\n");
  for (const wchar_t* name : {L"конвейер.log", L"конвейер.melsec", L"конвейер.vma", L"конвейер.vmc"}) {
    EXPECT_FALSE(test::ReadBytes(folder.Path() / name).empty()) << (folder.Path() / name).string();
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / L"память эмулятора.bin"));

  // The program stays in the emulator for the next process.
  const Result run = RunProgram(QUILLON_PLC_RUN, L"", folder, "set x0 1\nscan\nset x0 0\nscan 20\nget y0\nget y1\nget t0\n");
  ASSERT_EQ(run.exit, 0u) << run.err;
  EXPECT_EQ(run.out, "y0=1\r\ny1=1\r\nt0=20\r\n");

  // A code file with a Cyrillic name given to plc-run.
  const Result direct =
      RunProgram(QUILLON_PLC_RUN, L"--timers 4 \"конвейер.vmc\"", folder, "set x0 1\nscan 3\nget t0\n");
  ASSERT_EQ(direct.exit, 0u) << direct.err;
  EXPECT_EQ(direct.out, "t0=3\r\n");
  test::SetEnvironment("QUILLON_EMULATOR_STATE", std::nullopt);
}

TEST(WindowsToolsTest, AMissingCodeFileIsNamedInUtf8) {
  test::TempFolder folder;
  const Result run = RunProgram(QUILLON_PLC_RUN, L"\"нет такого.vmc\"", folder);
  EXPECT_EQ(run.exit, 1u);
  // The name, then the system's reason, on one line.
  const std::string named = "plc-run: нет такого.vmc: ";
  EXPECT_EQ(run.err.substr(0, named.size()), named) << run.err;
  EXPECT_EQ(run.err.find("\r\n"), run.err.size() - 2) << run.err;
}

}  // namespace
}  // namespace quillon
