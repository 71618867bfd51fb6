// The command-line tools run as a user runs them: through the shell, in a folder of their own,
// with the emulator's program memory in that folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TestFiles.h"
#include "VcdReader.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Holds what one tool run left behind. exit stays -1 unless the shell ended by a normal exit (see
// RunTool), so a crash never reads as a status 0, 1 or 2. out and err are the whole contents of
// the files the run's standard output and error were sent to.
struct Result {
  int exit = -1;
  std::string out, err;
};

// Runs a tool through the shell with `input` on its standard input, in `folder`, in the language
// of `locale` (the tools' own English unless given).
Result RunTool(const test::TempFolder& folder, const std::string& arguments, const std::string& input = "",
               const std::string& locale = "C") {
  // The input always goes through a file, even when it is empty. The tool then reads exactly
  // `input` and gets end of input right after it, instead of reading the test process's own
  // standard input.
  test::WriteBytes(folder / "stdin", input);
  // The command first changes into the folder, so names such as conveyor.dvp and the stdout and
  // stderr files resolve there. LANGUAGE is emptied and LC_ALL is set, so `locale` alone picks the
  // language. The emulator state and the XDG folders are pointed into the folder, so each test
  // starts with an empty emulator. `arguments` is pasted in last and unquoted, so a caller may put
  // its own VAR='…' assignments in front of a tool's path.
  const std::string command = "cd '" + folder.Path().string() + "' && LANGUAGE= LC_ALL=" + locale +
                              " QUILLON_EMULATOR_STATE='" + (folder / "emulator.state").string() +
                              "' XDG_RUNTIME_DIR='" + folder.Path().string() + "' XDG_STATE_HOME='" +
                              folder.Path().string() + "' " + arguments + " <stdin >stdout 2>stderr";
  // std::system returns the shell's wait status, and the shell exits with the status of its last
  // command, the tool. WEXITSTATUS is read only when WIFEXITED holds. For example, exit(2) in the
  // tool gives result.exit == 2.
  const int status = std::system(command.c_str());
  Result result;
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = test::ReadBytes(folder / "stdout");
  result.err = test::ReadBytes(folder / "stderr");
  return result;
}

// These paths come from preprocessor definitions. They must still name the tools and examples
// after RunTool has changed into a temporary folder.
const std::string kLoad = PLC_LOAD;
const std::string kRun = PLC_RUN;
const std::string kSim = PLC_SIM;
const std::string kDvp = PLC_DVP;
const std::string kExamples = EXAMPLES_DIR;

// LD X0, OUT T0 K3, LD T0, OUT Y0: y0 comes on in the third scan with x0 on.
const std::vector<std::uint16_t> kTimerProgram{0x2400, 0x0003, 0x0000, 0x0003, 0x0000, 0x2600, 0xC500, 0x000F};

// Splits text at '\n' and keeps no '\n' in the pieces. A last line without its newline is still
// kept, a final newline adds no empty line, and empty text gives no lines. For example, "a\n\nb"
// gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // When no newline is left, start jumps to the end. Without this, end + 1 would wrap npos
    // around to 0 and the loop would never stop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Runs the whole load of the example through plc-load, then runs plc-run in separate processes.
// Those processes can only see the program through the emulator state file that RunTool placed in
// the folder.
TEST(PlcLoadTest, LoadsTheExampleAndPlcRunRunsIt) {
  test::TempFolder folder;
  test::WriteBytes(folder / "conveyor.dvp", test::ReadBytes(kExamples + "/conveyor.dvp"));
  const Result load = RunTool(folder, kLoad + " conveyor.dvp");
  ASSERT_EQ(load.exit, 0) << load.err;
  // The stage lines stay in Russian even though RunTool runs under LC_ALL=C.
  // TheToolsSpeakTheUsersLanguage checks that these texts are the same in both locales.
  EXPECT_EQ(load.out,
            "[1/4] трансляция DVP: conveyor.melsec\n"
            "[2/4] трансляция MELSEC: conveyor.vma\n"
            "[3/4] ассемблирование: conveyor.vmc\n"
            "[4/4] программирование: эмулятор\n"
            "Проект успешно загружен в эмулятор.\n");
  // Each stage leaves its output beside the source, together with the load's log. An empty file
  // here means a stage wrote nothing.
  for (const char* name : {"conveyor.log", "conveyor.melsec", "conveyor.vma", "conveyor.vmc"}) {
    EXPECT_FALSE(test::ReadBytes(folder / name).empty()) << name;
  }

  // The program stays in the emulator for the next process.
  const Result run = RunTool(folder, kRun, "set x0 1\nscan\nset x0 0\nscan 20\nget y0\nget y1\nget t0\n");
  // Exit 0 with these values shows the stored program survived the end of the loading process.
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "y0=1\ny1=1\nt0=20\n");

  // Loading the code file directly gives the same program.
  const Result direct = RunTool(folder, kRun + " --timers 4 conveyor.vmc", "set x0 1\nscan 3\nget t0\n");
  // A .vmc argument skips the translation stages and loads the code file as it is, with the option
  // given before it.
  ASSERT_EQ(direct.exit, 0) << direct.err;
  EXPECT_EQ(direct.out, "t0=3\n");  // y0 comes on in the first scan and starts the timer in it
}

// A failing stage gives exit 1 and prints nothing on standard output. Standard error holds the
// stage's heading, its log section, a rule line and the error and line counts, ending in a blank
// line.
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

// Puts 300 failing words after one good word, so the stage's log runs past forty lines and
// standard error has to cut it short.
TEST(PlcLoadTest, ALongFailingStageShowsFortyLinesThenHowManyMoreAndTheLog) {
  test::TempFolder folder;
  std::vector<std::uint16_t> words{0x2400};
  words.insert(words.end(), 300, 0x8405);
  words.push_back(0x000F);
  test::WriteDvp(folder / "flood.dvp", words);
  const Result load = RunTool(folder, kLoad + " flood.dvp");
  EXPECT_EQ(load.exit, 1);
  const std::vector<std::string> lines = Lines(load.err);
  // One heading, forty log lines, and one closing line that counts the rest: 42 in all.
  ASSERT_EQ(lines.size(), 1u + 40u + 1u) << load.err;
  EXPECT_EQ(lines[0], "Возникли ошибки при трансляции dvp-файла");
  EXPECT_EQ(lines[1], "0000:\tLD\tX0");
  EXPECT_EQ(lines[40], "0039:\tНеизвестная команда (0x8000).");
  const std::string log = test::ReadBytes(folder / "flood.log");
  // The closing line counts the log's lines beyond the forty shown. A log of N newline-ended lines
  // gives "ещё строк: N-40".
  const auto logLines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  EXPECT_EQ(lines[41], "... ещё строк: " + std::to_string(logLines - 40) + "; весь журнал: flood.log");
}

// Every tool answers --version and --help with exit 0. A bare --port is a one-line mistake with
// exit 2 for all of them: plc-load and plc-run lack its value, and the other two do not know the
// option.
TEST(ToolsTest, VersionHelpAndMistakes) {
  test::TempFolder folder;
  for (const std::string& tool : {kLoad, kRun, kSim, kDvp}) {
    // The name is the executable's file name, which the tools print as their own name.
    const std::string name = std::filesystem::path(tool).filename().string();
    const Result version = RunTool(folder, tool + " --version");
    EXPECT_EQ(version.exit, 0) << name;
    EXPECT_EQ(version.out, name + " " + QUILLON_VERSION + "\n");
    const Result help = RunTool(folder, tool + " --help");
    EXPECT_EQ(help.exit, 0) << name;
    EXPECT_TRUE(help.out.starts_with("usage: " + name)) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
    const Result wrong = RunTool(folder, tool + " --port");
    EXPECT_EQ(wrong.exit, 2) << name;
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(Lines(wrong.err).size(), 1u) << wrong.err;
    EXPECT_NE(wrong.err.find("try '" + name + " --help'"), std::string::npos) << wrong.err;
  }
}

// Every option a tool takes has a line of its own in the help, with its text, and the values it
// takes when not given; the help ends with what the exit statuses mean.
TEST(ToolsTest, TheHelpDescribesEveryOption) {
  // Each option's help line must start with two spaces, then the option's text, then its
  // description on the same line. Each default must end a line of the help.
  test::TempFolder folder;
  struct Tool {
    std::string path;
    std::vector<std::string> options;  // the start of each option's line, up to its text
    std::vector<std::string> defaults;
  };
  const Tool tools[] = {
      {kLoad, {"-h, --help  ", "--version  ", "--emulator  ", "--port PORT  ", "--list-ports  "}, {}},
      {kRun,
       {"--port PORT  ", "--rate R  ", "--inputs N  ", "--outputs N  ", "--timers N  ", "--code-size N  ",
        "--script FILE  ", "--trace FILE.vcd  ", "--scan-period MS  "},
       {"(default 250000)", "(default 120)", "(default 8192)", "(default 10)", "(default standard input)"}},
      {kSim,
       {"--link PATH  ", "--tty PATH  ", "--program FILE  ", "--rate R  ", "--date DD.MM.YY  ", "--inputs N  ",
        "--outputs N  ", "--timers N  ", "--code-size N  ", "--cycle MS  ", "--start  ", "--modbus [HOST:]PORT  ",
        "--drop-every K  ", "--corrupt-every K  ", "--noise-every K  ", "--stall-at N  "},
       {"(default 250000)", "(default 20.11.25)", "(default 32)", "(default 100)"}},
      {kDvp, {"-o OUT.dvp  "}, {"(default LISTING with the extension .dvp)"}},
  };
  for (const Tool& tool : tools) {
    const Result help = RunTool(folder, tool.path + " --help");
    ASSERT_EQ(help.exit, 0) << tool.path;
    const std::vector<std::string> lines = Lines(help.out);
    for (const std::string& option : tool.options) {
      const auto line = std::find_if(lines.begin(), lines.end(),
                                     [&option](const std::string& l) { return l.starts_with("  " + option); });
      ASSERT_NE(line, lines.end()) << option << " in\n" << help.out;
      // After the two-space indent and the option's text, some non-space character must come
      // before the line ends. For "--port PORT  ", a line holding nothing further gives npos,
      // which fails the check.
      EXPECT_LT(line->find_first_not_of(' ', 2 + option.size()), line->size()) << *line;
    }
    for (const std::string& byDefault : tool.defaults) {
      // The trailing "\n" makes each default close its line, not just appear somewhere in the
      // text.
      EXPECT_NE(help.out.find(byDefault + "\n"), std::string::npos) << byDefault << " in\n" << help.out;
    }
    // The exit statuses start a paragraph of their own, after a blank line.
    EXPECT_NE(help.out.find("\n\nExit status: 0 "), std::string::npos) << help.out;
    // Searching from two characters past the paragraph's leading blank line finds no further blank
    // line. So the exit-status paragraph is the last one in the help.
    EXPECT_EQ(help.out.substr(help.out.find("\n\nExit status: 0 ")).find("\n\n", 2), std::string::npos) << help.out;
  }
}

// The forms of a command line the tools take and refuse, through the tools themselves.
TEST(ToolsTest, OptionFormsAndMistakes) {
  // An exit-0 case expects "", which every stderr contains, so for those cases only the exit
  // status is checked.
  test::TempFolder folder;
  test::WriteBytes(folder / "pass.test", "set x0 1\nscan 3\nexpect y0 0\n");
  struct Case {
    std::string arguments;
    int exit;
    const char* err;  // a part of standard error; for a mistake, the line without the pointer to --help
  };
  // Both "--opt=value" and "--opt value" are accepted. "--" ends the options, so "-x.vmc" is then
  // taken as a file. -h wins over an unknown option that follows it.
  const Case cases[] = {
      {kRun + " --timers=4 --script=pass.test", 0, ""},
      {kRun + " --timers 4 --script pass.test", 0, ""},
      {kRun + " --script pass.test -- -x.vmc", 1, "-x.vmc: No such file or directory"},
      {kLoad + " -- -x.dvp", 1, "-x.dvp"},
      {kRun + " -h --bogus", 0, ""},
      {kRun + " --timers=300", 2, "plc-run: --timers needs a number from 0 to 255, not '300'"},
      {kRun + " --scan-period", 2, "plc-run: --scan-period needs milliseconds from 1 to 60000"},
      {kRun + " --bogus", 2, "plc-run: unknown option --bogus"},
      {kRun + " -x.vmc", 2, "plc-run: unknown option -x.vmc"},
      {kSim + " --inputs=256", 2, "plc-sim: --inputs needs a number from 0 to 255, not '256'"},
      {kSim + " --start=yes", 2, "plc-sim: --start takes no value"},
      {kSim + " --date 1.2", 2, "plc-sim: --date needs DD.MM.YY, three numbers from 0 to 255, not '1.2'"},
      {kSim + " now", 2, "plc-sim: unexpected argument 'now'"},
      {kDvp, 2, "plc-dvp: no listing given"},
      {kDvp + " -o", 2, "plc-dvp: -o needs a file name"},
      {kDvp + " a.melsec b.melsec", 2, "plc-dvp: one listing at a time, not 'a.melsec' and 'b.melsec'"},
  };
  for (const Case& c : cases) {
    const Result result = RunTool(folder, c.arguments);
    EXPECT_EQ(result.exit, c.exit) << c.arguments << "\n" << result.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << c.arguments << "\n" << result.err;
    // A mistake must be the whole of standard error: the expected line, then the pointer to the
    // tool's help. The tool's name is the message up to its first ':'. For example, "plc-run:
    // unknown option --bogus" must be followed exactly by "; try 'plc-run --help'\n".
    if (c.exit == 2) {
      const std::string name = c.err;
      EXPECT_EQ(result.err, c.err + std::string("; try '") + name.substr(0, name.find(':')) + " --help'\n");
    }
  }
}

// Under a Russian locale the tools' own texts are Russian, under C English; the system's fixed
// texts (a stage's result, the library's and the load's texts) are Russian in both.
TEST(ToolsTest, TheToolsSpeakTheUsersLanguage) {
  // Switching this process's locale only tests whether ru_RU.UTF-8 exists. The next line sets it
  // back to C, so the rest of the test runs as before.
  if (std::setlocale(LC_ALL, "ru_RU.UTF-8") == nullptr) {
    GTEST_SKIP() << "the locale ru_RU.UTF-8 is not installed (Debian: locales, with ru_RU.UTF-8 generated)";
  }
  std::setlocale(LC_ALL, "C");
  test::TempFolder folder;
  // For each tool, the Russian help and the English help each have their own heading, options
  // title and exit-status paragraph. A Russian mistake line uses its own form of the pointer to
  // --help.
  for (const std::string& tool : {kLoad, kRun, kSim, kDvp}) {
    const std::string name = std::filesystem::path(tool).filename().string();
    const Result russian = RunTool(folder, tool + " --help", "", "ru_RU.UTF-8");
    EXPECT_EQ(russian.exit, 0) << name;
    EXPECT_TRUE(russian.out.starts_with("использование: " + name)) << russian.out;
    for (const char* part :
         {"\nПараметры:\n", "  -h, --help           выводит эту справку\n", "\nКод завершения: 0 "}) {
      EXPECT_NE(russian.out.find(part), std::string::npos) << part << " in\n" << russian.out;
    }
    const Result english = RunTool(folder, tool + " --help");
    EXPECT_TRUE(english.out.starts_with("usage: " + name)) << english.out;
    EXPECT_NE(english.out.find("\nOptions:\n"), std::string::npos) << english.out;
    EXPECT_NE(english.out.find("\nExit status: 0 "), std::string::npos) << english.out;

    const Result wrong = RunTool(folder, tool + " --bogus", "", "ru_RU.UTF-8");
    EXPECT_EQ(wrong.exit, 2);
    EXPECT_EQ(wrong.err, name + ": неизвестный параметр --bogus; справка: «" + name + " --help»\n");
  }
  // With no program file, plc-load's mistake line is also in Russian.
  const Result missing = RunTool(folder, kLoad, "", "ru_RU.UTF-8");
  EXPECT_EQ(missing.err, "plc-load: не указан файл программы; справка: «plc-load --help»\n");
  // A value outside its range is named in the Russian message with «» quotes.
  const Result range = RunTool(folder, kRun + " --port 3 --rate=0", "", "ru_RU.UTF-8");
  EXPECT_EQ(range.err, "plc-run: для --rate нужно указать скорость в бодах от 1 до 4000000, а не «0»; справка: "
                       "«plc-run --help»\n");
  // Only the start is checked. What follows is the reason the script could not be read.
  const Result script = RunTool(folder, kRun + " --script none.test", "", "ru_RU.UTF-8");
  EXPECT_TRUE(script.err.starts_with("plc-run: не удаётся прочитать сценарий: ")) << script.err;

  // The stages and the load's own texts stay as they are, in either language.
  test::WriteBytes(folder / "conveyor.dvp", test::ReadBytes(kExamples + "/conveyor.dvp"));
  test::WriteDvp(folder / "bad.dvp", {0x2400, 0x8405, 0x000F});
  // The stage texts and the load's closing line are the same under C and Russian, for a good load
  // and for a failing one.
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    const Result load = RunTool(folder, kLoad + " conveyor.dvp", "", locale);
    EXPECT_EQ(load.exit, 0) << locale << load.err;
    EXPECT_TRUE(load.out.starts_with("[1/4] трансляция DVP: conveyor.melsec\n")) << locale << load.out;
    EXPECT_TRUE(load.out.ends_with("Проект успешно загружен в эмулятор.\n")) << locale << load.out;
    const Result bad = RunTool(folder, kLoad + " bad.dvp", "", locale);
    EXPECT_TRUE(bad.err.starts_with("Возникли ошибки при трансляции dvp-файла\n")) << locale << bad.err;
  }
}

// Each wrong command line gives exit 2 and exactly one line on standard error: "plc-load: ", the
// reason, and the pointer to the help.
TEST(PlcLoadTest, WrongUsageExitsWithTwo) {
  test::TempFolder folder;
  const std::pair<const char*, const char*> cases[] = {
      {"", "no program file given"},
      {" --port", "--port needs a COM port number from 1 to 255 (or COMn) or the path of a serial device"},
      {" --port 0 a.dvp",
       "--port needs a COM port number from 1 to 255 (or COMn) or the path of a serial device, not '0'"},
      {" --port x a.dvp",
       "--port needs a COM port number from 1 to 255 (or COMn) or the path of a serial device, not 'x'"},
      // A device's name without its folder could be a file here as well.
      {" --port ttyUSB0 a.dvp",
       "--port needs a COM port number from 1 to 255 (or COMn) or the path of a serial device, not 'ttyUSB0'"},
      {" --list-ports a.dvp", "--list-ports goes alone"},
      {" --port 3 --list-ports", "--list-ports goes alone"},
      {" --fast a.dvp", "unknown option --fast"},
      {" a.dvp b.dvp", "one program file at a time, not 'a.dvp' and 'b.dvp'"},
  };
  for (const auto& [arguments, why] : cases) {
    const Result load = RunTool(folder, kLoad + arguments);
    EXPECT_EQ(load.exit, 2) << arguments;
    EXPECT_EQ(load.err, std::string("plc-load: ") + why + "; try 'plc-load --help'\n");
  }
}

// plc-load --list-ports names the COM ports that the environment and ports.conf set, with where
// each is set; the machine's own devices vary and are checked with made-up ones (PortListTest).
TEST(PlcLoadTest, ListPortsShowsTheComPortsInEffect) {
  // One port is set by ports.conf under XDG_CONFIG_HOME/Quillon, and another by a QUILLON_COM9
  // variable naming a path that does not exist. The list must show where each one is set.
  test::TempFolder folder;
  std::filesystem::create_directories(folder / "config" / "Quillon");
  test::WriteBytes(folder / "config" / "Quillon" / "ports.conf", "COM7=/dev/ttyUSB0\nCOM9=/dev/ttyACM0\n");
  // The assignments go in front of the tool's path. RunTool pastes the arguments after its own
  // variables, so these reach the tool.
  const Result list = RunTool(folder, "XDG_CONFIG_HOME='" + (folder / "config").string() + "' QUILLON_COM9='" +
                                          (folder / "sim").string() + "' " + kLoad + " --list-ports");
  EXPECT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_NE(list.out.find("COMn=PATH of " + (folder / "config" / "Quillon" / "ports.conf").string()), std::string::npos)
      << list.out;
  // The ports.conf entry is traced to its line in the file.
  EXPECT_NE(list.out.find("  COM7 = /dev/ttyUSB0  (ports.conf line 1"), std::string::npos) << list.out;
  // The variable's entry names the variable and says the path is no device.
  EXPECT_NE(list.out.find("  COM9 = " + (folder / "sim").string() + "  (QUILLON_COM9; no such device)\n"),
            std::string::npos)
      << list.out;
  EXPECT_NE(list.out.find("Serial devices on this machine:\n"), std::string::npos) << list.out;
}

TEST(PlcRunTest, BadScriptLineAndBadOptionsExitWithTwo) {
  test::TempFolder folder;
  const Result line = RunTool(folder, kRun, "scan\nfly away\nget y0\n");
  EXPECT_EQ(line.exit, 2);
  EXPECT_EQ(line.out, "");
  EXPECT_EQ(line.err, "-:2: unknown command: fly away\n");
  // Each of these command lines is a usage mistake. Each gives exit 2 and exactly one line of
  // explanation.
  for (const char* arguments : {" --rate 9600", " --timers 300", " --bogus", " a.vmc b.vmc", " --scan-period 10",
                                " --trace", " --script"}) {
    const Result options = RunTool(folder, kRun + arguments);
    EXPECT_EQ(options.exit, 2) << arguments;
    EXPECT_EQ(Lines(options.err).size(), 1u) << options.err;
  }
}

// The command line is well formed, but COM7 names a path that does not exist. The library's
// failure text, after the tool's prefix, gives exit 1, not the usage status 2.
TEST(PlcRunTest, LibraryFailurePrintsItsTextAndExitsWithOne) {
  test::TempFolder folder;
  const Result missing = RunTool(folder, "QUILLON_COM7='" + (folder / "nothing").string() + "' " + kRun + " --port 7");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_TRUE(missing.err.starts_with("plc-run: ")) << missing.err;
  // "plc-run: " is nine characters, so more than twelve means some reason follows the prefix.
  EXPECT_GT(missing.err.size(), 12u);
  const Result unreadable = RunTool(folder, kRun + " missing.vmc");
  EXPECT_EQ(unreadable.exit, 1);
}

// Whatever is not a program is refused with its reason before anything reaches the emulator.
TEST(PlcRunTest, WhatIsNoProgramIsRefusedAndTheStoredProgramStays) {
  // A good program is stored first and its state file's bytes are kept. Every refused file must
  // then leave those bytes exactly as they were.
  test::TempFolder folder;
  test::WriteBytes(folder / "conveyor.dvp", test::ReadBytes(kExamples + "/conveyor.dvp"));
  ASSERT_EQ(RunTool(folder, kLoad + " conveyor.dvp").exit, 0);
  const std::string stored = test::ReadBytes(folder / "emulator.state");
  ASSERT_FALSE(stored.empty());

  test::WriteBytes(folder / "empty.vmc", "");
  test::WriteBytes(folder / "blank.vmc", "0x80 0x00\r\n\r\n0x77\r\n");
  // The length 12 keeps the bytes after the embedded zero bytes. Splitting "\x7F" from "ELF" stops
  // the escape from swallowing the hex digit E.
  test::WriteBytes(folder / "binary.bin", std::string("\x7F" "ELF\x02\x01\x01\x00\x00\n\xFF\xFE", 12));
  test::WriteBytes(folder / "dvp-as-code.vmc", test::ReadBytes(folder / "conveyor.dvp"));
  test::WriteBytes(folder / "words.vmc", "push x0\n");
  test::WriteBytes(folder / "long.vmc", "0x80 0x00 0x00 0x00\n");
  test::WriteDvp(folder / "bad.dvp", {0x2400, 0x8405, 0x000F});
  std::filesystem::create_directory(folder / "folder.vmc");
  const std::pair<const char*, const char*> cases[] = {
      {"empty.vmc", "empty.vmc holds no instruction"},
      {"blank.vmc", "blank.vmc is not a VMC code file: line 2: it is empty"},
      {"binary.bin", "binary.bin is not a VMC code file: line 1: '\?ELF\?\?\?\?\?' is not a byte in hexadecimal"},
      {"dvp-as-code.vmc", "dvp-as-code.vmc is not a VMC code file: line 1:"},
      {"words.vmc", "words.vmc is not a VMC code file: line 1: 'push' is not a byte in hexadecimal"},
      {"long.vmc", "long.vmc is not a VMC code file: line 1: it holds 4 bytes, where an instruction has 1 to 3"},
      {"folder.vmc", "folder.vmc is a folder, not a file"},
      {"missing.vmc", "missing.vmc: No such file or directory"},
      {"bad.dvp", "Возникли ошибки при трансляции dvp-файла"},
  };
  // Each refusal exits 1 and prints nothing on standard output, so "get y0" never ran. The reason
  // appears on standard error, and the stored program is untouched.
  for (const auto& [file, reason] : cases) {
    const Result run = RunTool(folder, kRun + " " + file, "get y0\n");
    EXPECT_EQ(run.exit, 1) << file;
    EXPECT_EQ(run.out, "") << file;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadBytes(folder / "emulator.state"), stored) << file;
  }

  // The failed load of a DVP program keeps its files and log where the message says.
  const Result bad = RunTool(folder, kRun + " bad.dvp");
  // The message names the folder the failed load kept, up to the end of its line.
  const std::string kept = "its files and log are kept in ";
  const std::size_t at = bad.err.find(kept);
  ASSERT_NE(at, std::string::npos) << bad.err;
  // The folder's name runs from just after the marker to the next newline, so its length is the
  // newline's position minus the marker's start and length.
  const std::filesystem::path loadFolder = bad.err.substr(at + kept.size(), bad.err.find('\n', at) - at - kept.size());
  EXPECT_NE(test::ReadBytes(loadFolder / "bad.log").find("0001:\t"), std::string::npos) << loadFolder;
  // The kept folder is removed so it does not outlive the test.
  std::filesystem::remove_all(loadFolder);
}

// A port whose path names something that is no terminal: the library's text, and nothing of the
// file or of the emulator's program changes.
TEST(ToolsTest, APortPathThatIsNoTerminalIsRefusedAndChangesNothing) {
  // A regular file and /dev/null both open but are not terminals. The refusal carries the system's
  // error text and says which variable set COM3.
  test::TempFolder folder;
  test::WriteBytes(folder / "conveyor.dvp", test::ReadBytes(kExamples + "/conveyor.dvp"));
  test::WriteBytes(folder / "port.txt", "a file, not a port\n");
  for (const std::string& path : {(folder / "port.txt").string(), std::string("/dev/null")}) {
    const std::string text = "COM3 (" + path +
                             ") не является последовательным портом: Inappropriate ioctl for device. COM3 задан "
                             "переменной окружения QUILLON_COM3.";
    const std::string com3 = "QUILLON_COM3='" + path + "' ";
    const Result load = RunTool(folder, com3 + kLoad + " --port 3 conveyor.dvp");
    EXPECT_EQ(load.exit, 1);
    // plc-load puts its own connection text in front of the library's text.
    EXPECT_NE(load.err.find("Не удается подключиться к контроллеру: " + text), std::string::npos) << load.err;
    const Result run = RunTool(folder, com3 + kRun + " --port 3", "scan\n");
    EXPECT_EQ(run.exit, 1);
    // plc-run prints the library's text alone after its prefix, as the whole of standard error.
    EXPECT_EQ(run.err, "plc-run: " + text + "\n");
    // The file stays byte for byte as it was, so nothing was written to it as a port.
    EXPECT_EQ(test::ReadBytes(folder / "port.txt"), "a file, not a port\n");
    // With a port given, no emulator state file is created at all.
    EXPECT_FALSE(std::filesystem::exists(folder / "emulator.state"));
  }
}

// "load timer.dvp" resolves next to the script in case/, not in the folder the tool runs in. The
// script's line numbers count its comment and blank lines.
TEST(PlcRunTest, AScriptChecksExpectationsAndCountsThem) {
  test::TempFolder folder;
  std::filesystem::create_directory(folder / "case");
  test::WriteDvp(folder / "case" / "timer.dvp", kTimerProgram);
  test::WriteBytes(folder / "case" / "t.test",
                   "# y0 after three scans\n"
                   "load timer.dvp\n"
                   "set x0 1\n"
                   "scan 2\n"
                   "expect y0 0\n"
                   "expect t0 3\n"
                   "\n"
                   "scan\n"
                   "expect y0 1\n"
                   "expect y0 != 1\n");
  const Result run = RunTool(folder, kRun + " --script case/t.test");
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_EQ(run.out,
            "case/t.test:6: t0 expected 3, actual 2\n"
            "case/t.test:10: y0 expected not 1, actual 1\n"
            "2 passed, 2 failed\n");
  EXPECT_EQ(run.err, "");
  // The load ran in a folder of its own: nothing was written beside the program.
  std::vector<std::string> files;
  // Only the two files the test wrote are in case/, so the load's translations and log went to a
  // folder of their own.
  for (const auto& entry : std::filesystem::directory_iterator(folder / "case")) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"t.test", "timer.dvp"}));

  // A script whose every expectation holds ends with exit 0 and only the count line.
  test::WriteBytes(folder / "pass.test", "set x0 1\nscan 3\nexpect y0 1\n");
  const Result pass = RunTool(folder, kRun + " --script pass.test");
  EXPECT_EQ(pass.exit, 0) << pass.err;
  EXPECT_EQ(pass.out, "1 passed, 0 failed\n");

  // A script that cannot be read gives exit 1, not 2, and names the file.
  const Result noScript = RunTool(folder, kRun + " --script none.test");
  EXPECT_EQ(noScript.exit, 1);
  EXPECT_NE(noScript.err.find("none.test"), std::string::npos) << noScript.err;
}

// One typed command after another on a terminal: a prompt, a hint for a mistyped one.
TEST(PlcRunTest, OnATerminalAMistypedCommandGetsAHintAndTheRunGoesOn) {
  test::TempFolder folder;
  // Opens a pseudo-terminal, so plc-run's standard input is a terminal and it takes its
  // interactive form.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);  // input stays until the child reads it
  ASSERT_GE(held, 0);
  const std::string typed = "set x0 1\nscan\nfly away\nget y0\nhelp\nquit\n";
  // All the typed lines are written to the master before the child starts. One short write would
  // fail here.
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

  // Standard input is the terminal's slave. Output and errors go to files, and the environment
  // matches what RunTool sets for the other tests.
  test::ChildOptions options;
  options.directory = folder.Path();
  options.input = terminal;
  options.output = folder / "out";
  options.errors = folder / "err";
  options.environment = {{"QUILLON_EMULATOR_STATE", (folder / "emulator.state").string()},
                         {"XDG_RUNTIME_DIR", folder.Path().string()},
                         {"XDG_STATE_HOME", folder.Path().string()}};
  test::WriteDvp(folder / "timer.dvp", kTimerProgram);
  options.arguments = {"timer.dvp"};
  int status = -1;
  {
    test::ChildProcess run(kRun, options);
    status = run.Wait(30s).value_or(-1);
  }
  ::close(held);
  ::close(master);
  EXPECT_EQ(status, 0);
  const std::string out = test::ReadBytes(folder / "out");
  // After one scan, y0 is still 0, as kTimerProgram says, and the help text follows it.
  EXPECT_TRUE(out.starts_with("y0=0\ncommands:\n")) << out;
  EXPECT_NE(out.find("    expect NAME VALUE"), std::string::npos) << out;
  // The prompt goes to standard error before each read command: three before the mistyped one and
  // three after it, and none after quit. On a terminal the mistake adds a hint and the run goes on
  // with exit 0, unlike a piped script.
  EXPECT_EQ(test::ReadBytes(folder / "err"),
            "plc-run> plc-run> plc-run> -:3: unknown command: fly away (help lists the commands)\n"
            "plc-run> plc-run> plc-run> ");
}

// The timer example recorded, read back by our reader and by GTKWave's converters.
TEST(PlcRunTest, TheTraceOfTheTimerExampleShowsItsChanges) {
  // Twelve scans with x0 on, then one with x0 off. Times in the trace count scans, so the last
  // scan is at 13.
  test::TempFolder folder;
  const Result run =
      RunTool(folder, kRun + " --trace timer.vcd " + kExamples + "/timer.dvp", "set x0 1\nscan 12\nset x0 0\nscan\n");
  ASSERT_EQ(run.exit, 0) << run.err;
  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder / "timer.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.timescale, "10ms");
  // Under the listing's names, through the shipped map beside plc-run.
  EXPECT_EQ(dump.widths, (std::map<std::string, unsigned>{{"X0", 1}, {"Y0", 1}, {"T0", 16}}));
  // T0 counts the scans with X0 on up to its preset of 10, when Y0 comes on; X0 off clears both.
  std::vector<test::VcdChange> expected{{0, "X0", 0}, {0, "Y0", 0}, {0, "T0", 0}, {1, "X0", 1}};
  // T0 takes the scan's number through scan 10. At scan 10, Y0's change is listed before T0's, and
  // EXPECT_EQ compares in order. Scans 11 and 12 change nothing.
  for (std::uint32_t scan = 1; scan <= 10; ++scan) {
    if (scan == 10) expected.push_back({scan, "Y0", 1});
    expected.push_back({scan, "T0", scan});
  }
  // Turning x0 off in scan 13 clears all three signals at once.
  expected.insert(expected.end(), {{13, "X0", 0}, {13, "Y0", 0}, {13, "T0", 0}});
  EXPECT_EQ(dump.changes, expected);

#ifdef VCD2FST
  // The converters of Debian's gtkwave package take it, and give the same changes back.
  const Result convert = RunTool(folder, std::string(VCD2FST) + " timer.vcd timer.fst");
  ASSERT_EQ(convert.exit, 0) << convert.out << convert.err;
  const Result back = RunTool(folder, std::string(FST2VCD) + " timer.fst");
  ASSERT_EQ(back.exit, 0) << back.err;
  test::VcdDump converted;
  ASSERT_TRUE(test::ReadVcd(back.out, converted, error)) << error << back.out;
  EXPECT_EQ(converted.timescale, "10ms");
  EXPECT_EQ(converted.widths, dump.widths);
  // The converter may order the changes of one time differently.
  auto ordered = [](std::vector<test::VcdChange> changes) {
    std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) {
      return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    return changes;
  };
  EXPECT_EQ(ordered(converted.changes), ordered(dump.changes));
#else
  // Without the converter paths defined at build time, the round trip is skipped.
  GTEST_SKIP() << "vcd2fst and fst2vcd (Debian package gtkwave) were not found when the build was configured";
#endif
}

}  // namespace
}  // namespace quillon
