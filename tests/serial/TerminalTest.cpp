// The serial path end to end, through real pseudo-terminals: plc-sim started as a child process,
// COM3 pointed at its link, and the library, plc-load and plc-run on the other end.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ControllerImage.h"
#include "ControllerRecord.h"
#include "Protocol.h"
#include "TestFiles.h"
#include "WideText.h"
#include "plc.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const std::wstring kGone = L"Связь с контроллером на COM3 прервана: устройство отключено.";
const std::wstring kNoAnswer = L"Контроллер на COM3 не отвечает.";
// A port number above every COM port that no device was given for (the library hands out the
// numbers for devices from 0x10000 up, and no test names this many).
constexpr std::int32_t kFirstUnnamedDevicePort = 0x10000 + 4000;

// Where the tests set COM3's device, as the texts of a port that cannot be opened name it.
const wchar_t kComFromEnvironment[] = L"COM3 задан переменной окружения QUILLON_COM3.";

// push 1, pop tx0, push 1000, tmr 0 (timer 0 counts the cycles); push x0, pop y1; ret.
const Bytes kCounter{0x8C, 0x00, 0x01, 0xD8, 0x00, 0x8C, 0x03, 0xE8, 0xD9, 0x00, 0x80, 0x00, 0xD0, 0x01, 0x77};
// push x0, pop y2, ret.
const Bytes kOther{0x80, 0x00, 0xD0, 0x02, 0x77};

// The conveyor example: start it, see the motor hold itself and the lamp come on, stop it.
const char kConveyorScript[] =
    "set x0 1\nscan\nset x0 0\nscan 5\nget y0\nget y1\nscan 20\nget t0\nget y1\nset x1 1\nscan\nget y0\n";
const char kConveyorOutput[] = "y0=1\ny1=0\nt0=20\ny1=1\ny0=0\n";

struct Images : ControllerImage {
  ControllerRecord record;

  Images() : ControllerImage(256) {}
  void Attach() { ControllerImage::Attach(record); }
};

std::wstring ErrorText(plc_record& record) {
  wchar_t buffer[1024] = {};
  plc_error_text(&record, buffer, 1024);
  return buffer;
}

bool Cycle(plc_record& record) {
  return plc_exchange(&record, PLC_AREA_ALL, PLC_WRITE) != 0 && plc_scan(&record) != 0 &&
         plc_exchange(&record, PLC_AREA_ALL, PLC_READ) != 0;
}

std::int32_t Program(plc_record& record, Bytes image) {
  image.resize(record.code_size, 0);
  record.code = image.data();
  const std::int32_t result = plc_program(&record);
  record.code = nullptr;
  return result;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = folder_ / "com3";
    // The library in this process finds COM3 by the environment; a ports file of the user's
    // own is never read.
    Save("QUILLON_COM3", link_.string());
    Save("XDG_CONFIG_HOME", (folder_ / "config").string());
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // Starts plc-sim with its link at COM3's path; null when it did not come up within 10 s.
  std::unique_ptr<test::ChildProcess> StartSim(std::vector<std::string> options, bool link = true) {
    test::ChildOptions child;
    if (link) child.arguments = {"--link", link_.string()};
    child.arguments.insert(child.arguments.end(), options.begin(), options.end());
    child.errors = folder_ / ("plc-sim-" + std::to_string(++sims_) + ".err");
    auto sim = std::make_unique<test::ChildProcess>(QUILLON_PLC_SIM, child);
    const std::optional<std::string> device = sim->ReadLine(10s);
    if (!device || device->rfind("/dev/", 0) != 0) {
      ADD_FAILURE() << "plc-sim did not start: " << test::ReadBytes(child.errors);
      return nullptr;
    }
    if (link) {
      EXPECT_EQ(std::filesystem::read_symlink(link_), *device);
    }
    device_ = *device;
    return sim;
  }

  struct Run {
    int status = -1;
    std::string output;
    std::string errors;
  };

  // Runs a tool in the test's folder with `input` on its standard input; at most 60 s.
  Run RunTool(const std::filesystem::path& program, std::vector<std::string> arguments, const std::string& input = "") {
    const int number = ++tools_;
    test::ChildOptions child;
    child.arguments = std::move(arguments);
    child.directory = folder_.Path();
    child.environment = {{"QUILLON_COM3", link_.string()},
                         {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                         {"XDG_RUNTIME_DIR", folder_.Path().string()},
                         {"XDG_STATE_HOME", folder_.Path().string()},
                         {"QUILLON_EMULATOR_STATE", (folder_ / "emulator.bin").string()}};
    child.input = folder_ / ("tool-" + std::to_string(number) + ".in");
    child.output = folder_ / ("tool-" + std::to_string(number) + ".out");
    child.errors = folder_ / ("tool-" + std::to_string(number) + ".err");
    test::WriteBytes(child.input, input);
    Run run;
    {
      test::ChildProcess tool(program, child);
      const std::optional<int> status = tool.Wait(60s);
      EXPECT_TRUE(status.has_value()) << program << " did not end within 60 s";
      run.status = status.value_or(-1);
    }
    run.output = test::ReadBytes(child.output);
    run.errors = test::ReadBytes(child.errors);
    return run;
  }

  test::TempFolder folder_;
  std::filesystem::path link_;
  std::filesystem::path device_;  // the terminal of the last plc-sim started
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int sims_ = 0;
  int tools_ = 0;
};

TEST_F(TerminalTest, PlcLoadAndPlcRunDriveTheVirtualController) {
  const auto sim = StartSim({"--program", (folder_ / "flash.bin").string()});
  ASSERT_NE(sim, nullptr);
  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");

  const Run load = RunTool(QUILLON_PLC_LOAD, {"--port", "3", "conveyor.dvp"});
  ASSERT_EQ(load.status, 0) << load.output << load.errors;
  EXPECT_NE(load.output.find("Проект успешно загружен в контроллер."), std::string::npos) << load.output;
  const std::string log = test::ReadBytes(folder_ / "conveyor.log");
  EXPECT_NE(log.find(test::Cp1251CrLf("Дата сборки программы:\t20.11.25\n"
                                      "Размер кода, байт:\t8192\n"
                                      "Колличество входов:\t120\n"
                                      "Колличество выходов:\t120\n"
                                      "Колличество таймеров:\t32\n")),
            std::string::npos);
  EXPECT_NE(log.find(test::Cp1251CrLf("Контроллер запущен.\n")), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "flash.bin"), 8192u);

#ifdef QUILLON_PLC_RUN
  const Run run = RunTool(QUILLON_PLC_RUN, {"--port", "3"}, kConveyorScript);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, kConveyorOutput);

  // The emulator inside the library gives the same run.
  const Run emulatorLoad = RunTool(QUILLON_PLC_LOAD, {"--emulator", "conveyor.dvp"});
  ASSERT_EQ(emulatorLoad.status, 0) << emulatorLoad.errors;
  const Run emulatorRun = RunTool(QUILLON_PLC_RUN, {}, kConveyorScript);
  EXPECT_EQ(emulatorRun.output, run.output);
#else
  // Without plc-run, the same cycles through the library.
  Images images;
  ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
  images.Attach();
  ASSERT_EQ(plc_reset(&images.record), 1);
  images.inputs[0] = 1;
  ASSERT_TRUE(Cycle(images.record));
  images.inputs[0] = 0;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Cycle(images.record));
  EXPECT_EQ(images.outputs[0] & 1, 1);
  EXPECT_EQ(plc_close(&images.record), 1);
#endif
}

TEST_F(TerminalTest, TheOptionsDescribeTheController) {
  const auto sim =
      StartSim({"--date", "05.03.12", "--inputs", "16", "--outputs", "8", "--timers", "0", "--code-size", "1024"});
  ASSERT_NE(sim, nullptr);
  Images images;
  ASSERT_EQ(plc_connect(&images.record, 1, 3, 115200), 1) << ToUtf8(ErrorText(images.record));
  EXPECT_EQ(images.record.date[0], 5);
  EXPECT_EQ(images.record.date[1], 3);
  EXPECT_EQ(images.record.date[2], 12);
  EXPECT_EQ(images.record.inputs, 16);
  EXPECT_EQ(images.record.outputs, 8);
  EXPECT_EQ(images.record.timers, 0);
  EXPECT_EQ(images.record.code_size, 1024);
  images.Attach();
  images.timers[0] = 0xBEEF;
  EXPECT_EQ(plc_exchange(&images.record, PLC_AREA_ALL, PLC_READ), 1) << ToUtf8(ErrorText(images.record));
  EXPECT_EQ(images.timers[0], 0xBEEF);  // no timers: nothing of the timer image is touched
  EXPECT_EQ(plc_release(&images.record), 1);
}

TEST_F(TerminalTest, LostDamagedAndNoisyAnswersAreRecovered) {
  struct Case {
    std::vector<std::string> faults;
    std::int32_t rate;
  };
  const Case cases[] = {
      {{"--drop-every", "3"}, 250000},
      {{"--corrupt-every", "2"}, 250000},
      {{"--noise-every", "1"}, 115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults[0]);
    std::vector<std::string> options{"--code-size", "600", "--timers", "4"};
    options.insert(options.end(), c.faults.begin(), c.faults.end());
    const auto sim = StartSim(options);
    ASSERT_NE(sim, nullptr);
    Images images;
    ASSERT_EQ(plc_connect(&images.record, 1, 3, c.rate), 1) << ToUtf8(ErrorText(images.record));
    ASSERT_EQ(Program(images.record, kCounter), 1) << ToUtf8(ErrorText(images.record));
    images.Attach();
    ASSERT_EQ(plc_reset(&images.record), 1) << ToUtf8(ErrorText(images.record));
    images.inputs[0] = 1;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(Cycle(images.record)) << ToUtf8(ErrorText(images.record));
    EXPECT_EQ(images.timers[0], 4);  // no scan ran twice
    EXPECT_EQ(images.outputs[0], 0x0002);
    EXPECT_EQ(plc_close(&images.record), 1) << ToUtf8(ErrorText(images.record));
  }
}

TEST_F(TerminalTest, AControllerThatNeverAnswersWellGivesItsText) {
  const std::pair<const char*, std::wstring> cases[] = {
      {"--drop-every", kNoAnswer},
      {"--corrupt-every", L"Ответы контроллера на COM3 искажены: проверьте скорость."},
  };
  for (const auto& [fault, text] : cases) {
    SCOPED_TRACE(fault);
    const auto sim = StartSim({fault, "1"});
    ASSERT_NE(sim, nullptr);
    Images images;
    EXPECT_EQ(plc_connect(&images.record, 1, 3, 250000), 0);
    EXPECT_EQ(ErrorText(images.record), text);
  }
}

TEST_F(TerminalTest, AControllerKilledInTheMiddleOfAnExchange) {
  // plc-sim takes the connect (with the forms) and the reset, and stops answering at the fourth
  // request; the test kills it while the library waits for that answer.
  const auto sim = StartSim({"--stall-at", "4"});
  ASSERT_NE(sim, nullptr);
  Images images;
  ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
  images.Attach();
  ASSERT_EQ(plc_reset(&images.record), 1);
  auto exchange = std::async(std::launch::async, [&] { return plc_exchange(&images.record, PLC_AREA_ALL, PLC_READ); });
  const std::optional<std::string> stalled = sim->ReadLine(10s);
  EXPECT_EQ(stalled, "stalled");
  sim->Signal(SIGKILL);
  EXPECT_EQ(sim->Wait(10s), 128 + SIGKILL);
  ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready) << "the exchange hangs";
  EXPECT_EQ(exchange.get(), 0);
  const std::wstring text = ErrorText(images.record);
  EXPECT_TRUE(text == kGone || text == kNoAnswer) << ToUtf8(text);
  // The next operation learns it at once.
  EXPECT_EQ(plc_scan(&images.record), 0);
  EXPECT_EQ(ErrorText(images.record), kGone);
  EXPECT_EQ(plc_release(&images.record), 1);
}

TEST_F(TerminalTest, APortThatCannotBeOpenedIsNamed) {
  const std::wstring missing = Format(L"Порт COM3 (%ls) не найден: No such file or directory. %ls",
                                      FromUtf8(link_.string()).c_str(), kComFromEnvironment);
  Images images;
  EXPECT_EQ(plc_connect(&images.record, 1, 3, 250000), 0);
  EXPECT_EQ(ErrorText(images.record), missing);

  // Paths that name something other than a terminal.
  test::WriteBytes(folder_ / "file", "not a port");
  std::filesystem::create_directory(folder_ / "folder");
  ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
  for (const char* name : {"file", "folder", "fifo"}) {
    const std::string path = (folder_ / name).string();
    ::setenv("QUILLON_COM3", path.c_str(), 1);
    EXPECT_EQ(plc_connect(&images.record, 1, 3, 250000), 0);
    EXPECT_EQ(ErrorText(images.record), Format(L"COM3 (%ls) не является последовательным портом: %ls. %ls",
                                               FromUtf8(path).c_str(),
                                               std::string(name) == "folder" ? L"Is a directory"
                                                                             : L"Inappropriate ioctl for device",
                                               kComFromEnvironment));
  }
  ::setenv("QUILLON_COM3", link_.c_str(), 1);

  // The link of a virtual controller that was killed points at nothing.
  const auto sim = StartSim({});
  ASSERT_NE(sim, nullptr);
  sim->Signal(SIGKILL);
  ASSERT_EQ(sim->Wait(10s), 128 + SIGKILL);
  EXPECT_EQ(plc_connect(&images.record, 1, 3, 250000), 0);
  EXPECT_EQ(ErrorText(images.record), missing);
}

// An adapter that no COM port leads to is reached by its path, by the library, plc-load and
// plc-run alike: the pseudo-terminal itself, or a link to it.
TEST_F(TerminalTest, ADeviceGivenByItsPathNeedsNoComPort) {
  ::unsetenv("QUILLON_COM3");
  const auto sim = StartSim({"--program", (folder_ / "flash.bin").string()});
  ASSERT_NE(sim, nullptr);
  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");

  const Run load = RunTool(QUILLON_PLC_LOAD, {"--port", device_.string(), "conveyor.dvp"});
  ASSERT_EQ(load.status, 0) << load.output << load.errors;
  EXPECT_NE(load.output.find("Проект успешно загружен в контроллер."), std::string::npos) << load.output;
  EXPECT_EQ(std::filesystem::file_size(folder_ / "flash.bin"), 8192u);
#ifdef QUILLON_PLC_RUN
  const Run run = RunTool(QUILLON_PLC_RUN, {"--port", link_.string()}, kConveyorScript);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, kConveyorOutput);
#endif

  // The same path is the same port; another path another one, above every COM port.
  const std::wstring device = FromUtf8(device_.string());
  const std::int32_t port = plc_device_port(device.c_str());
  EXPECT_GT(port, 255);
  EXPECT_EQ(plc_device_port(device.c_str()), port);
  EXPECT_NE(plc_device_port(FromUtf8(link_.string()).c_str()), port);
  EXPECT_EQ(plc_device_port(nullptr), 0);
  EXPECT_EQ(plc_device_port(L""), 0);
  Images images;
  ASSERT_EQ(plc_connect(&images.record, 1, port, 250000), 1) << ToUtf8(ErrorText(images.record));
  EXPECT_EQ(images.record.inputs, 120);
  sim->Signal(SIGKILL);
  ASSERT_EQ(sim->Wait(10s), 128 + SIGKILL);
  EXPECT_EQ(plc_scan(&images.record), 0);
  EXPECT_EQ(ErrorText(images.record), L"Связь с контроллером на " + device + L" прервана: устройство отключено.");
  EXPECT_EQ(plc_release(&images.record), 1);
}

// What a user reads about a port that cannot be opened: the COM port, the device it leads to,
// the system's reason and where that device is set (here: a line of ports.conf, or the default);
// a device given by its path is named alone. plc-load prints the text whole.
TEST_F(TerminalTest, APortsTextNamesTheDeviceTheReasonAndWhereItIsSet) {
  ::unsetenv("QUILLON_COM3");
  const std::filesystem::path ports = folder_ / "config" / "Quillon" / "ports.conf";
  const std::filesystem::path missing = folder_ / "ttyUSB9";
  const std::filesystem::path file = folder_ / "notes.txt";
  std::filesystem::create_directories(ports.parent_path());
  test::WriteBytes(file, "not a port\n");
  test::WriteBytes(ports, "COM5=" + missing.string() + "\nCOM6=" + file.string() + "\n");
  const std::wstring where = FromUtf8(ports.string());
  const std::wstring m = FromUtf8(missing.string());
  const std::wstring f = FromUtf8(file.string());
  const struct Case {
    std::int32_t port;
    std::wstring text;
  } cases[] = {
      {5, L"Порт COM5 (" + m + L") не найден: No such file or directory. COM5 задан в строке 1 файла " + where + L"."},
      {6, L"COM6 (" + f + L") не является последовательным портом: Inappropriate ioctl for device. COM6 задан в строке 2 "
          L"файла " + where + L"."},
      {plc_device_port(m.c_str()), L"Порт " + m + L" не найден: No such file or directory."},
      {plc_device_port(f.c_str()), f + L" не является последовательным портом: Inappropriate ioctl for device."},
  };
  Images images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(plc_connect(&images.record, 1, c.port, 250000), 0);
    EXPECT_EQ(ErrorText(images.record), c.text);
  }
  if (!std::filesystem::exists("/dev/ttyS199")) {
    EXPECT_EQ(plc_connect(&images.record, 1, 200, 250000), 0);
    EXPECT_EQ(ErrorText(images.record), L"Порт COM200 (/dev/ttyS199) не найден: No such file or directory. Это "
                                        L"устройство COM200 по умолчанию; другое задается строкой COM200=ПУТЬ в файле " +
                                            where + L".");
  }
  EXPECT_EQ(plc_connect(&images.record, 1, kFirstUnnamedDevicePort, 250000), 0);
  EXPECT_EQ(ErrorText(images.record), Format(L"Неверный номер порта: %d.", kFirstUnnamedDevicePort));

  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");
  const Run load = RunTool(QUILLON_PLC_LOAD, {"--port", "COM5", "conveyor.dvp"});
  EXPECT_EQ(load.status, 1);
  EXPECT_NE(load.errors.find("Не удается подключиться к контроллеру: " + ToUtf8(cases[0].text) + "\n"), std::string::npos)
      << load.errors;
  const Run byPath = RunTool(QUILLON_PLC_LOAD, {"--port", missing.string(), "conveyor.dvp"});
  EXPECT_EQ(byPath.status, 1);
  EXPECT_NE(byPath.errors.find("Не удается подключиться к контроллеру: " + ToUtf8(cases[2].text) + "\n"),
            std::string::npos)
      << byPath.errors;
}

// A device the user may not open: the text says so with the system's words. Root opens it all
// the same, so the case is skipped there (OpenFailureTest checks the group's name as nobody).
TEST_F(TerminalTest, APortThatRefusesTheUserSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a device whatever its permissions";
  const std::filesystem::path locked = folder_ / "ttyUSB0";
  test::WriteBytes(locked, "");
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  ::setenv("QUILLON_COM3", locked.c_str(), 1);
  Images images;
  EXPECT_EQ(plc_connect(&images.record, 1, 3, 250000), 0);
  EXPECT_EQ(ErrorText(images.record),
            Format(L"Нет прав на доступ к порту COM3 (%ls): Permission denied. %ls", FromUtf8(locked.string()).c_str(),
                   kComFromEnvironment));
  EXPECT_EQ(plc_connect(&images.record, 1, plc_device_port(FromUtf8(locked.string()).c_str()), 250000), 0);
  EXPECT_EQ(ErrorText(images.record),
            Format(L"Нет прав на доступ к порту %ls: Permission denied.", FromUtf8(locked.string()).c_str()));
}

TEST_F(TerminalTest, APortInUseIsBusyForEveryoneElse) {
  const auto sim = StartSim({});
  ASSERT_NE(sim, nullptr);
  Images holder;
  ASSERT_EQ(plc_connect(&holder.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(holder.record));

  Images second;
  EXPECT_EQ(plc_connect(&second.record, 1, 3, 250000), 0);
  const std::string busy = "Порт COM3 (" + link_.string() + ") занят";
  EXPECT_EQ(ToUtf8(ErrorText(second.record)), busy + ": его может держать отладчик или другая программа.");

  // The load's text may be cut short; the port, its device and "busy" come first.
  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");
  const Run load = RunTool(QUILLON_PLC_LOAD, {"--port", "3", "conveyor.dvp"});
  EXPECT_EQ(load.status, 1);
  EXPECT_NE(load.errors.find(busy), std::string::npos) << load.errors;

  EXPECT_EQ(plc_release(&holder.record), 1);
  EXPECT_EQ(plc_connect(&second.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(second.record));
  EXPECT_EQ(plc_release(&second.record), 1);
}

TEST_F(TerminalTest, ABrokenTransferLeavesTheOldProgram) {
  const std::string flash = (folder_ / "flash.bin").string();
  const std::vector<std::string> memory{"--program", flash, "--code-size", "600", "--timers", "4"};
  Bytes kept = kCounter;
  kept.resize(600, 0);
  {
    const auto sim = StartSim(memory);
    ASSERT_NE(sim, nullptr);
    Images images;
    ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
    ASSERT_EQ(Program(images.record, kCounter), 1) << ToUtf8(ErrorText(images.record));
    ASSERT_EQ(plc_close(&images.record), 1);
    sim->Signal(SIGTERM);
    ASSERT_EQ(sim->Wait(10s), 0);
  }
  ASSERT_EQ(test::ReadBytes(flash), std::string(kept.begin(), kept.end()));
  {
    // The line breaks before the commit: connect and forms, begin, the one chunk, and then silence.
    std::vector<std::string> options = memory;
    options.insert(options.end(), {"--stall-at", "5"});
    const auto sim = StartSim(options);
    ASSERT_NE(sim, nullptr);
    Images images;
    ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
    EXPECT_EQ(Program(images.record, kOther), 0);
    EXPECT_EQ(ErrorText(images.record), kNoAnswer);
    EXPECT_EQ(plc_release(&images.record), 1);
    sim->Signal(SIGTERM);
    ASSERT_EQ(sim->Wait(10s), 0);
  }
  EXPECT_EQ(test::ReadBytes(flash), std::string(kept.begin(), kept.end()));
  {
    const auto sim = StartSim(memory);
    ASSERT_NE(sim, nullptr);
    Images images;
    ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
    images.Attach();
    ASSERT_EQ(plc_reset(&images.record), 1);
    images.inputs[0] = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Cycle(images.record)) << ToUtf8(ErrorText(images.record));
    EXPECT_EQ(images.timers[0], 3);        // the old program counts
    EXPECT_EQ(images.outputs[0], 0x0002);  // and copies x0 to y1, not to y2
    EXPECT_EQ(plc_release(&images.record), 1);
  }
}

TEST_F(TerminalTest, PlcSimEndsCleanlyAndRemovesItsLinkOnStopSignals) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const auto sim = StartSim({});
    ASSERT_NE(sim, nullptr);
    sim->Signal(signal);
    EXPECT_EQ(sim->Wait(10s), 0);
    std::error_code code;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link_, code)));
  }
}

// After SIGKILL the link stays and names a pseudo-terminal that the system may give to someone
// else; the next plc-sim on the same link puts its own device in its place.
TEST_F(TerminalTest, PlcSimReplacesTheStaleLinkOfAKilledOne) {
  const auto killed = StartSim({});
  ASSERT_NE(killed, nullptr);
  const std::filesystem::path stale = std::filesystem::read_symlink(link_);
  killed->Signal(SIGKILL);
  ASSERT_EQ(killed->Wait(10s), 128 + SIGKILL);
  EXPECT_EQ(std::filesystem::read_symlink(link_), stale) << "nothing can remove it after SIGKILL";

  const auto next = StartSim({});  // checks that the link names the new device
  ASSERT_NE(next, nullptr);
  Images images;
  ASSERT_EQ(plc_connect(&images.record, 1, 3, 250000), 1) << ToUtf8(ErrorText(images.record));
  EXPECT_EQ(plc_release(&images.record), 1);
}

// The stale link names a pseudo-terminal that now is someone's shell: the load finds no
// controller there, and the shell's terminal is left as it was, not raw.
TEST_F(TerminalTest, AStaleLinkToAShellsTerminalLeavesItAsItWas) {
  struct Shell {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int device = -1;
    ~Shell() {
      if (device >= 0) ::close(device);
      if (master >= 0) ::close(master);
    }
  } shell;
  ASSERT_GE(shell.master, 0);
  ASSERT_EQ(::grantpt(shell.master), 0);
  ASSERT_EQ(::unlockpt(shell.master), 0);
  char name[256];
  ASSERT_EQ(::ptsname_r(shell.master, name, sizeof name), 0);
  shell.device = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(shell.device, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(shell.device, &before), 0);
  before.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(::tcsetattr(shell.device, TCSANOW, &before), 0);
  ASSERT_EQ(::tcgetattr(shell.device, &before), 0);
  std::filesystem::create_symlink(name, link_);

  std::filesystem::copy_file(QUILLON_CONVEYOR, folder_ / "conveyor.dvp");
  const Run load = RunTool(QUILLON_PLC_LOAD, {"--port", "3", "conveyor.dvp"});
  EXPECT_EQ(load.status, 1);
  EXPECT_NE(load.errors.find(ToUtf8(kNoAnswer)), std::string::npos) << load.errors;

  termios after{};
  ASSERT_EQ(::tcgetattr(shell.device, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

// A name that is no link is never replaced.
TEST_F(TerminalTest, PlcSimLeavesAFileAtTheLinksNameAlone) {
  test::WriteBytes(link_, "mine\n");
  test::ChildOptions child;
  child.arguments = {"--link", link_.string()};
  child.errors = folder_ / "plc-sim.err";
  test::ChildProcess sim(QUILLON_PLC_SIM, child);
  EXPECT_EQ(sim.Wait(10s), 1);
  EXPECT_EQ(test::ReadBytes(link_), "mine\n");
  EXPECT_NE(test::ReadBytes(child.errors).find("not a symbolic link"), std::string::npos);
}

TEST_F(TerminalTest, PlcSimServesAGivenTerminalUntilItHangsUp) {
  // The test holds the other end of a pseudo-terminal, as a host on a null-modem cable would.
  struct Master {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ~Master() {
      if (fd >= 0) ::close(fd);
    }
  } held;
  const int master = held.fd;
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[256];
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  const auto sim = StartSim({"--tty", name, "--rate", "115200"}, false);
  ASSERT_NE(sim, nullptr);

  const std::vector<std::uint8_t> hello{'Q', 'P', 'L', 'C', 1};
  const std::vector<std::uint8_t> request = protocol::EncodeFrame(protocol::kConnect, 9, hello);
  protocol::FrameReader reader;
  protocol::Frame answer;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto nextRequest = std::chrono::steady_clock::now();
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    // plc-sim may not have opened and set up its end yet (until then the master reads EIO and
    // what was written may be flushed): ask again now and then, as a host does.
    if (std::chrono::steady_clock::now() >= nextRequest) {
      ASSERT_EQ(::write(master, request.data(), request.size()), static_cast<ssize_t>(request.size()));
      nextRequest = std::chrono::steady_clock::now() + 300ms;
    }
    pollfd entry{master, POLLIN, 0};
    if (::poll(&entry, 1, 50) <= 0) continue;
    std::uint8_t buffer[256];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
      ASSERT_EQ(errno, EIO);  // no slave end open yet
      std::this_thread::sleep_for(20ms);
      continue;
    }
    reader.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(got)));
    answered = reader.Next(answer);
  }
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.command, protocol::kConnect | protocol::kAnswerBit);
  EXPECT_EQ(answer.sequence, 9);
  ASSERT_EQ(answer.payload.size(), protocol::kConnectAnswerBytes);
  EXPECT_EQ(answer.payload[0], protocol::kDone);

  ::close(held.fd);  // the line hangs up: plc-sim ends with a failure
  held.fd = -1;
  EXPECT_EQ(sim->Wait(10s), 1);
}

}  // namespace
}  // namespace quillon
