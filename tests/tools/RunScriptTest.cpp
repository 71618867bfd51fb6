#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstring>
#include <sstream>

#include "ProgramTrace.h"
#include "RunScript.h"
#include "ScanProgress.h"
#include "TestFiles.h"
#include "VcdReader.h"

// plc-run itself on a pseudo-terminal (Linux: forkpty).
#if defined(PLC_RUN) && defined(__linux__)
#define QUILLON_TYPED_SESSIONS
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

extern char** environ;
#endif

namespace quillon {
namespace {

// A target whose program copies nothing: scans succeed, reads give back the images written;
// operations can be made to fail.
class LoopbackLibrary : public ControllerLibrary {
 public:
  std::int32_t Exchange(ControllerRecord& record, std::int32_t mask, std::int32_t direction) override {
    ++exchanges;
    if (failExchange) return 0;
    if (direction == kDirectionWrite && (mask & kAreaInputs)) inputs = record.input_image[0];
    if (direction == kDirectionRead && (mask & kAreaTimers) && record.timer_values) record.timer_values[3] = 7;
    if (direction == kDirectionRead && (mask & kAreaOutputs)) record.output_image[0] = inputs;  // y follows x
    return 1;
  }
  std::int32_t Scan(ControllerRecord& record) override {
    ++scans;
    if (onScan) onScan();
    if (scans == stopAtScan) stop = 1;  // as Ctrl-C during this cycle would
    record.error_flags = 2;
    return 1;
  }
  std::int32_t Reset(ControllerRecord&) override { return 1; }
  std::int32_t ErrorText(ControllerRecord&, wchar_t* buffer, std::int32_t) override {
    buffer[0] = L'Н';
    buffer[1] = L'\0';
    return 1;
  }

  bool failExchange = false;
  std::function<void()> onScan;
  int exchanges = 0, scans = 0;
  int stopAtScan = 0;
  volatile std::sig_atomic_t stop = 0;
  std::uint16_t inputs = 0;
};

// Stands in for plc-run's loads: remembers the files and gives a fixed code image.
class FakeLoader : public ProgramLoader {
 public:
  bool Load(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) override {
    files.push_back(file);
    code = image;
    if (!fail) return true;
    message = "no such program";
    return false;
  }
  std::vector<std::filesystem::path> files;
  std::vector<std::uint8_t> image;
  bool fail = false;
};

class RunScriptTest : public ::testing::Test {
 protected:
  RunScript::Outcome Run(const std::string& text, const std::function<void(RunScript&)>& prepare = {}) {
    record_.timers = 4;
    RunScript script(library_, record_);
    script.SetMessages(messages_);
    if (prepare) prepare(script);
    std::istringstream in(text);
    const RunScript::Outcome outcome = script.Run(in, out_);
    message_ = script.Message();
    passed_ = script.Passed();
    failed_ = script.Failed();
    return outcome;
  }

  LoopbackLibrary library_;
  ControllerRecord record_;
  std::ostringstream out_, messages_;
  std::string message_;
  int passed_ = 0, failed_ = 0;
};

TEST_F(RunScriptTest, SetsScansAndGets) {
  EXPECT_EQ(Run("# comment\n\nset x2 1\r\nget y2\nscan 3\nget y2\nget x2\nget t3\nflags\n"),
            RunScript::Outcome::Done);
  EXPECT_EQ(out_.str(), "y2=0\ny2=1\nx2=1\nt3=7\nflags=2\n");
  EXPECT_EQ(library_.scans, 3);
  EXPECT_EQ(library_.exchanges, 1 + 3 * 2);  // one read first, then write and read per scan
}

TEST_F(RunScriptTest, StopsAtTheFirstLineItCannotRead) {
  const char* const bad[] = {"set x1 2",          "set y1 1",     "set x256 1",    "get m1024",     "get t4",
                             "scan x",            "scan 1 2",     "frobnicate",    "get",           "set m1",
                             "get x-1",           "flags now",    "expect y0",     "expect y0 1 2", "expect y0 x",
                             "expect t4 0",       "expect = 1",   "expect y0 != ", "load",          "load a b",
                             "quit now"};
  for (const char* line : bad) {
    std::ostringstream().swap(out_);
    EXPECT_EQ(Run(std::string("get x0\n") + line + "\nget x0\n"), RunScript::Outcome::BadLine) << line;
    EXPECT_EQ(out_.str(), "x0=0\n") << line;
    EXPECT_TRUE(message_.starts_with("-:2: ")) << message_;
  }
}

TEST_F(RunScriptTest, LibraryFailureEndsTheRunWithItsText) {
  library_.failExchange = true;
  EXPECT_EQ(Run("scan\n"), RunScript::Outcome::LibraryError);
  EXPECT_EQ(message_, "\xD0\x9D");  // the library's text, as UTF-8
}

TEST_F(RunScriptTest, ExpectationsAreCountedAndAFailureNamesFileLineExpectedAndActual) {
  // After the scan y2 follows x2 (1) and the timer t3 reads 7.
  const RunScript::Outcome outcome = Run(
      "set x2 1\nscan\n"
      "expect y2 1\nexpect y2 0\nexpect y2 = 1\nexpect y2=0\nexpect y2 != 0\nexpect y2!=1\n"
      "expect t3 7\nexpect t3 != 7\nexpect flags 2\nexpect m5 0\n",
      [](RunScript& script) { script.SetSource("dir/p.test", "dir"); });
  EXPECT_EQ(outcome, RunScript::Outcome::Done) << message_;
  EXPECT_EQ(passed_, 6);
  EXPECT_EQ(failed_, 4);
  EXPECT_EQ(out_.str(),
            "dir/p.test:4: y2 expected 0, actual 1\n"
            "dir/p.test:6: y2 expected 0, actual 1\n"
            "dir/p.test:8: y2 expected not 1, actual 1\n"
            "dir/p.test:10: t3 expected not 7, actual 7\n");
}

// A script's mistakes are named by file and line, as its failed expectations are; a timer the
// connection does not hold says what would hold it.
TEST_F(RunScriptTest, AScriptsMistakeIsNamedByFileAndLine) {
  struct Case {
    const char* script;
    bool timersFixed;
    const char* message;
  };
  const Case cases[] = {
      {"scan\nfly\n", false, "dir/p.test:2: unknown command: fly"},
      {"get t4\n", false, "dir/p.test:1: timer t4 is beyond the 4 timers of the connection (t0-t3); "
                         "raise --timers (at most 255): get t4"},
      {"\nexpect t200 0\n", true, "dir/p.test:2: timer t200 is beyond the 4 timers of the connection (t0-t3); "
                                  "the controller has no more: expect t200 0"},
      {"get t255\n", false, "dir/p.test:1: timer t255 is held by no controller: a controller has at most 255 "
                           "timers, t0-t254: get t255"},
      {"get X0\n", false, "dir/p.test:1: X0 is no cell, and this run has no device map to find a device in: get X0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.script,
                  [&c](RunScript& script) {
                    script.SetSource("dir/p.test", "dir");
                    script.SetTimersFixed(c.timersFixed);
                  }),
              RunScript::Outcome::BadLine);
    EXPECT_EQ(message_, c.message);
  }
  // Standard input is "-", in the failed expectations too.
  EXPECT_EQ(Run("scan\nexpect y0 1\n"), RunScript::Outcome::Done);
  EXPECT_EQ(out_.str().substr(out_.str().rfind("-:")), "-:2: y0 expected 1, actual 0\n");
}

TEST_F(RunScriptTest, ATypedLineThatCannotBeReadIsNamedAndTheRunGoesOn) {
  const RunScript::Outcome outcome =
      Run("get x0\nfly away\nset x0 1\nscan\nget y0\n", [](RunScript& script) { script.SetInteractive(true); });
  EXPECT_EQ(outcome, RunScript::Outcome::Done);
  EXPECT_EQ(out_.str(), "x0=0\ny0=1\n");
  // A prompt before each of the five lines and before the end of the input.
  EXPECT_EQ(messages_.str(),
            "plc-run> plc-run> -:2: unknown command: fly away (help lists the commands)\n"
            "plc-run> plc-run> plc-run> plc-run> \n");
}

TEST_F(RunScriptTest, HelpListsTheCommandsAndQuitEndsTheScript) {
  EXPECT_EQ(Run("help\nquit\nfrobnicate\n"), RunScript::Outcome::Done);
  EXPECT_EQ(out_.str(), std::string("commands:\n") + RunScript::CommandsHelp());
  for (const char* command : {"set ", "scan ", "get ", "expect ", "flags ", "reset ", "load ", "help ", "quit "}) {
    EXPECT_NE(out_.str().find(std::string("    ") + command), std::string::npos) << command;
  }
}

TEST_F(RunScriptTest, LoadTakesNamesFromTheScriptsFolderAndReadsTheNewProgramsImages) {
  FakeLoader loader;
  const RunScript::Outcome outcome = Run("load a.vmc\nload /abs/b.dvp\n", [&loader](RunScript& script) {
    script.SetSource("tests/p.test", "tests");
    script.SetLoader(&loader);
  });
  EXPECT_EQ(outcome, RunScript::Outcome::Done) << message_;
  EXPECT_EQ(loader.files, (std::vector<std::filesystem::path>{"tests/a.vmc", "/abs/b.dvp"}));
  EXPECT_EQ(library_.exchanges, 3);  // the first read and one after each load

  loader.fail = true;
  EXPECT_EQ(Run("load c.vmc\nget x0\n", [&loader](RunScript& script) { script.SetLoader(&loader); }),
            RunScript::Outcome::Failed);
  EXPECT_EQ(message_, "-:1: no such program");
  EXPECT_EQ(out_.str(), "");

  EXPECT_EQ(Run("load c.vmc\n"), RunScript::Outcome::BadLine);  // nothing to load with
}

// push x2, pop y2, push m700, pop tx3, push 5, tmr 3, ret
const std::vector<std::uint8_t> kTracedCode{0x80, 0x02, 0xD0, 0x02, 0x92, 0xBC, 0xD8, 0x03, 0x8C, 0x00, 0x05, 0xD9, 0x03, 0x77};

TEST_F(RunScriptTest, TheTraceRecordsTheProgramsDevicesAfterEveryScan) {
  test::TempFolder folder;
  tools::ProgramTrace trace(folder / "run.vcd", 10);
  const RunScript::Outcome outcome = Run("scan\nset x2 1\nscan 2\nset x2 0\nscan\nscan 2\n", [&](RunScript& script) {
    script.SetProgram(kTracedCode, "p.vmc");
    script.SetTrace(&trace);
  });
  ASSERT_EQ(outcome, RunScript::Outcome::Done) << message_;

  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder / "run.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.timescale, "10ms");
  EXPECT_EQ(dump.widths, (std::map<std::string, unsigned>{{"x2", 1}, {"y2", 1}, {"m700", 1}, {"t3", 16}}));
  // The loopback target: y follows x once scanned, t3 reads 7 from the first read on.
  const std::vector<test::VcdChange> expected{
      {0, "x2", 0}, {0, "y2", 0}, {0, "m700", 0}, {0, "t3", 7},
      {2, "x2", 1}, {2, "y2", 1}, {4, "x2", 0}, {4, "y2", 0},
  };
  EXPECT_EQ(dump.changes, expected);
  EXPECT_EQ(dump.endTime, 6u);  // the scans after the last change are in the trace too
}

TEST_F(RunScriptTest, TheTraceNeedsTheProgramBeforeTheFirstScan) {
  test::TempFolder folder;
  tools::ProgramTrace trace(folder / "run.vcd", 10);
  EXPECT_EQ(Run("scan\n", [&](RunScript& script) { script.SetTrace(&trace); }), RunScript::Outcome::Failed);
  EXPECT_NE(message_.find("--trace"), std::string::npos) << message_;

  // A program loaded before the first scan starts it; one loaded later cannot be traced.
  FakeLoader loader;
  loader.image = kTracedCode;
  tools::ProgramTrace loaded(folder / "loaded.vcd", 10);
  EXPECT_EQ(Run("load p.vmc\nscan\nload p.vmc\n", [&](RunScript& script) {
              script.SetLoader(&loader);
              script.SetTrace(&loaded);
            }),
            RunScript::Outcome::BadLine);
  EXPECT_TRUE(message_.starts_with("-:3: with --trace")) << message_;
  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder / "loaded.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.widths.count("m700"), 1u);
}

struct ScanLimitCase {
  const char* name;
  const char* script;
  RunScript::Outcome outcome;
  int scans;
};

class ScanLimitTest : public RunScriptTest, public ::testing::WithParamInterface<ScanLimitCase> {};

// One scan command runs a bounded number of cycles, so that a script cannot keep a looping
// program scanning for hours.
TEST_P(ScanLimitTest, AcceptsCyclesUpToTheLimit) {
  const ScanLimitCase& c = GetParam();
  EXPECT_EQ(Run(c.script), c.outcome) << message_;
  EXPECT_EQ(library_.scans, c.scans);
  if (c.outcome == RunScript::Outcome::BadLine) {
    EXPECT_EQ(message_, "-:1: at most 100000 cycles in one scan: " + std::string(c.script, std::strlen(c.script) - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, ScanLimitTest,
    ::testing::Values(ScanLimitCase{"TheLimit", "scan 100000\n", RunScript::Outcome::Done, 100000},
                      ScanLimitCase{"OneMore", "scan 100001\n", RunScript::Outcome::BadLine, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuotedLineCase {
  const char* name;
  std::string line;
  std::string message;
};

class QuotedLineTest : public RunScriptTest, public ::testing::WithParamInterface<QuotedLineCase> {};

// A message quotes the line it cannot read only as far as a reader can take in, cut between
// characters, and says how much it left out.
TEST_P(QuotedLineTest, ALineThatCannotBeReadIsQuotedToAReadableLength) {
  const QuotedLineCase& c = GetParam();
  EXPECT_EQ(Run(c.line + "\n"), RunScript::Outcome::BadLine);
  // A message of megabytes would fill the test's log too.
  ASSERT_LT(message_.size(), 200u) << message_.substr(0, 200);
  EXPECT_EQ(message_, c.message);
}

const std::string kA68(68, 'a');

INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedLineTest,
    ::testing::Values(
        QuotedLineCase{"AShortOneWhole", "frobnicate now", "-:1: unknown command: frobnicate now"},
        QuotedLineCase{"EightyBytesWhole", "frobnicate z" + kA68,
                       "-:1: unknown command: frobnicate z" + kA68},
        QuotedLineCase{"EightyOneCut", "frobnicate zz" + kA68,
                       "-:1: unknown command: frobnicate zz" + kA68.substr(1) + "... (1 more byte)"},
        QuotedLineCase{"TenMegabytesCut", "get x" + std::string(10'000'000, '1'),
                       "-:1: no such input, output, marker or timer: get x" + std::string(75, '1') +
                           "... (9999925 more bytes)"},
        // The 80th byte is the second of a two-byte character, or the third of a three-byte one.
        QuotedLineCase{"BeforeATwoByteCharacter", "frobnicate " + kA68 + "\xD0\x9D\xD0\x9D",
                       "-:1: unknown command: frobnicate " + kA68 + "... (4 more bytes)"},
        QuotedLineCase{"BeforeAThreeByteCharacter", "frobnicate " + kA68.substr(1) + "\xE2\x82\xAC!",
                       "-:1: unknown command: frobnicate " + kA68.substr(1) + "... (4 more bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunScriptTest, AStopEndsTheScanBeforeTheNextCycleAndTellsWhatRan) {
  library_.stopAtScan = 5;
  const RunScript::Outcome outcome =
      Run("scan 2\nscan 1000\nget y0\n", [this](RunScript& script) { script.SetStopRequest(&library_.stop); });
  EXPECT_EQ(outcome, RunScript::Outcome::Stopped);
  EXPECT_EQ(library_.scans, 5);
  EXPECT_EQ(message_, "stopped in line 2 after 3 of 1000 cycles; 5 scans ran in all");
  EXPECT_EQ(out_.str(), "") << "no line after the stop runs";
}

TEST_F(RunScriptTest, AStopBetweenLinesEndsTheRunThere) {
  library_.stop = 1;
  EXPECT_EQ(Run("scan\n", [this](RunScript& script) { script.SetStopRequest(&library_.stop); }),
            RunScript::Outcome::Stopped);
  EXPECT_EQ(library_.scans, 0);
  EXPECT_EQ(message_, "stopped before line 1; 0 scans ran in all");
}

TEST_F(RunScriptTest, AStoppedRunEndsItsTraceWithTheScansThatRan) {
  test::TempFolder folder;
  tools::ProgramTrace trace(folder / "run.vcd", 10);
  library_.stopAtScan = 3;
  EXPECT_EQ(Run("scan 50\n",
                [&](RunScript& script) {
                  script.SetProgram({0x80, 0x02, 0xD0, 0x02, 0x77}, "p.vmc");  // push x2, pop y2
                  script.SetTrace(&trace);
                  script.SetStopRequest(&library_.stop);
                }),
            RunScript::Outcome::Stopped);
  test::VcdDump dump;
  std::string error;
  ASSERT_TRUE(test::ReadVcd(test::ReadBytes(folder / "run.vcd"), dump, error)) << error;
  EXPECT_EQ(dump.endTime, 3u);
}

// A line that cannot be read is quoted with its control characters written out, so that an
// escape sequence in it (an arrow typed without line editing) shows instead of acting on the
// terminal.
TEST_F(RunScriptTest, AQuotedLineShowsItsControlCharactersWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"fly\x1b[A", "-:1: unknown command: fly\\x1b[A"},
      {"get x0\tx1", "-:1: expected get NAME: get x0\\tx1"},
      {"fly\rnow", "-:1: unknown command: fly\\rnow"},
      {"fly\x7f\x01", "-:1: unknown command: fly\\x7f\\x01"},
      {"fly\xC2\x9B" "1m", "-:1: unknown command: fly\\u009b1m"},  // CSI, the one-character ESC [
      {"get x0\x1b", "-:1: no such input, output, marker or timer: get x0\\x1b"},
      // Letters of any language and the backslash stay as they are.
      {"лети \\x", "-:1: unknown command: лети \\x"},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_EQ(Run(line + "\n"), RunScript::Outcome::BadLine) << line;
    EXPECT_EQ(message_, message);
  }
  // Typed, the run goes on after the hint, which is written out the same way.
  EXPECT_EQ(Run("fly\x1b[A\n", [](RunScript& script) { script.SetInteractive(true); }), RunScript::Outcome::Done);
  EXPECT_EQ(messages_.str(), "plc-run> -:1: unknown command: fly\\x1b[A (help lists the commands)\nplc-run> \n");
}

// A clock that a test moves on by hand.
struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  int asked = 0;
  tools::ScanProgress::Clock Source() {
    return [this] {
      ++asked;
      return now;
    };
  }
};

using std::chrono::milliseconds;

TEST(ScanProgressTest, OnATerminalALongScanIsShownAfterASecondRedrawnInPlaceAndWipedAtTheEnd) {
  FakeClock clock;
  std::ostringstream shown;
  tools::ScanProgress progress(shown, true, clock.Source());
  progress.Start(100000);
  clock.now += milliseconds(999);
  progress.Update(7);
  EXPECT_EQ(shown.str(), "") << "a scan shorter than a second shows nothing";
  clock.now += milliseconds(1);
  progress.Update(8);
  EXPECT_EQ(shown.str(), "\rscan: 8 of 100000 cycles");
  clock.now += milliseconds(99);
  progress.Update(9);
  EXPECT_EQ(shown.str(), "\rscan: 8 of 100000 cycles") << "drawn again at most ten times a second";
  clock.now += milliseconds(1);
  progress.Update(1000);
  EXPECT_EQ(shown.str(), "\rscan: 8 of 100000 cycles\rscan: 1000 of 100000 cycles");
  progress.Finish();
  EXPECT_EQ(shown.str(), "\rscan: 8 of 100000 cycles\rscan: 1000 of 100000 cycles\r" + std::string(27, ' ') + "\r");

  // The next scan starts its second afresh; a short one leaves the terminal alone.
  std::ostringstream().swap(shown);
  progress.Start(10);
  clock.now += milliseconds(500);
  progress.Update(10);
  progress.Finish();
  EXPECT_EQ(shown.str(), "");
}

TEST(ScanProgressTest, NothingIsWrittenWhereNoTerminalIs) {
  FakeClock clock;
  std::ostringstream shown;
  tools::ScanProgress progress(shown, false, clock.Source());
  progress.Start(100000);
  for (unsigned done = 1; done <= 100; ++done) {
    clock.now += milliseconds(500);
    progress.Update(done);
  }
  progress.Finish();
  EXPECT_EQ(shown.str(), "");
  EXPECT_EQ(clock.asked, 0);
}

// The run's messages carry the line; it is gone before the run tells why it ended.
TEST_F(RunScriptTest, AScanShowsItsProgressAmongTheMessagesAndWipesItWhenItEnds) {
  FakeClock clock;
  tools::ScanProgress progress(messages_, true, clock.Source());
  library_.stopAtScan = 30;
  // Every cycle takes a tenth of a second.
  library_.onScan = [&clock] { clock.now += milliseconds(100); };
  EXPECT_EQ(Run("scan 12\nscan 1000\n",
                [&](RunScript& script) {
                  script.SetProgress(&progress);
                  script.SetStopRequest(&library_.stop);
                }),
            RunScript::Outcome::Stopped);
  std::string expected =
      "\rscan: 10 of 12 cycles\rscan: 11 of 12 cycles\rscan: 12 of 12 cycles\r" + std::string(21, ' ') + "\r";
  // The second scan, stopped after its 18th cycle.
  for (int done = 10; done <= 18; ++done) expected += "\rscan: " + std::to_string(done) + " of 1000 cycles";
  EXPECT_EQ(messages_.str(), expected + "\r" + std::string(23, ' ') + "\r");
  EXPECT_EQ(message_, "stopped in line 2 after 18 of 1000 cycles; 30 scans ran in all");

  // Without a terminal nothing is shown, however long the scan.
  std::ostringstream().swap(messages_);
  library_.stopAtScan = 0;
  EXPECT_EQ(Run("scan 100000\n"), RunScript::Outcome::Done);
  EXPECT_EQ(messages_.str(), "");
}

#ifdef QUILLON_TYPED_SESSIONS

using namespace std::chrono_literals;

// plc-run on a pseudo-terminal that is its controlling terminal, as a person runs it: the keys
// typed go in through the terminal, which turns Ctrl-C into SIGINT. Every wait is bounded.
class TypedSession {
 public:
  TypedSession(const test::TempFolder& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> settings = {"QUILLON_EMULATOR_STATE=" + (folder / "emulator.state").string(),
                                         "XDG_RUNTIME_DIR=" + folder.Path().string(),
                                         "XDG_STATE_HOME=" + (folder / "state").string(),
                                         "HOME=" + folder.Path().string(), "TERM=xterm", "LC_ALL=C.UTF-8"};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string text = *variable;
      const std::string name = text.substr(0, text.find('=') + 1);
      const auto set = [&name](const std::string& setting) { return setting.starts_with(name); };
      if (name != "EDITRC=" && std::ranges::none_of(settings, set)) settings.push_back(text);
    }
    std::vector<std::string> words = {PLC_RUN};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string folderText = folder.Path().string();
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::chdir(folderText.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~TypedSession() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  bool Started() const { return pid_ > 0 && master_ >= 0; }

  void Type(std::string_view keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Whether `text` comes on the screen after what the last wait found.
  bool WaitFor(std::string_view text) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      if (const std::size_t at = screen_.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > end || !ReadSome()) {
        ADD_FAILURE() << "never shown: " << ::testing::PrintToString(std::string(text)) << "\nscreen: "
                      << ::testing::PrintToString(screen_.substr(seen_));
        return false;
      }
    }
  }

  // The exit status, once plc-run has ended.
  std::optional<int> Exit() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!status_ && std::chrono::steady_clock::now() < end) {
      ReadSome();  // the screen takes what is written at the end
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return status_;
  }
  const std::string& Screen() const { return screen_; }

 private:
  // False once the terminal has no writer left.
  bool ReadSome() {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) return true;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> status_;
  std::string screen_;
  std::size_t seen_ = 0;
};

// On a terminal the typed lines are edited: Ctrl-C abandons the line being typed, the up
// arrow brings back the last line, Ctrl-D ends the session, and the lines typed come back
// in the next session.
TEST(PlcRunTypedTest, TypedLinesAreEditedRecalledAndKeptForTheNextSession) {
  test::TempFolder folder;
  {
    TypedSession session(folder, {});
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor("plc-run> "));
    session.Type("set x0 1\r");
    ASSERT_TRUE(session.WaitFor("plc-run> "));
    session.Type("get x0\r");
    ASSERT_TRUE(session.WaitFor("x0=1\r\nplc-run> "));
    // A line abandoned half typed is not run, and the session goes on.
    session.Type("fly away");
    ASSERT_TRUE(session.WaitFor("fly away"));
    session.Type("\x03");
    ASSERT_TRUE(session.WaitFor("^C\r\nplc-run> "));
    session.Type("\x1b[A");  // up: the last line run, not the abandoned one
    ASSERT_TRUE(session.WaitFor("get x0"));
    session.Type("\r");
    ASSERT_TRUE(session.WaitFor("x0=1\r\nplc-run> "));
    session.Type("\x04");
    EXPECT_EQ(session.Exit(), 0) << session.Screen();
    EXPECT_EQ(session.Screen().find("unknown command"), std::string::npos) << session.Screen();
    EXPECT_EQ(session.Screen().find("stopped"), std::string::npos) << session.Screen();
  }
  const std::string history = test::ReadBytes(folder / "state" / "Quillon" / "plc-run_history");
  EXPECT_NE(history.find("get"), std::string::npos) << history;
  EXPECT_EQ(history.find("fly"), std::string::npos) << history;

  TypedSession next(folder, {});
  ASSERT_TRUE(next.WaitFor("plc-run> "));
  next.Type("\x1b[A\x1b[A");
  ASSERT_TRUE(next.WaitFor("set x0 1"));
  next.Type("\r");
  ASSERT_TRUE(next.WaitFor("plc-run> "));
  next.Type("get x0\r");
  ASSERT_TRUE(next.WaitFor("x0=1\r\n"));
  next.Type("quit\r");
  EXPECT_EQ(next.Exit(), 0) << next.Screen();
}

// A history that cannot be written is told once, and the session goes on.
TEST(PlcRunTypedTest, AHistoryThatCannotBeWrittenIsANote) {
  test::TempFolder folder;
  test::WriteBytes(folder / "state", "a file where the folder would be");
  TypedSession session(folder, {});
  ASSERT_TRUE(session.WaitFor("plc-run> "));
  session.Type("get x0\r");
  ASSERT_TRUE(session.WaitFor("plc-run: the lines typed are not kept: cannot write "));
  ASSERT_TRUE(session.WaitFor("x0=0\r\nplc-run> "));
  session.Type("get y0\r");
  ASSERT_TRUE(session.WaitFor("y0=0\r\nplc-run> "));
  session.Type("\x04");
  EXPECT_EQ(session.Exit(), 0);
  const std::string& screen = session.Screen();
  EXPECT_EQ(screen.find("not kept"), screen.rfind("not kept")) << screen;
}

// Ctrl-C during a scan is plc-run's again once the line is typed: the scan stops between two
// cycles, and its progress line is gone before the stop is told.
TEST(PlcRunTypedTest, ALongScanShowsItsProgressAndCtrlCStopsIt) {
  test::TempFolder folder;
  test::WriteBytes(folder / "loop.vmc", "0xF0 0x00 0x00\n");  // jmp 0: every cycle runs to the VM's limit
  TypedSession session(folder, {"loop.vmc"});
  ASSERT_TRUE(session.WaitFor("plc-run> "));
  session.Type("scan 100000\r");
  ASSERT_TRUE(session.WaitFor("\rscan: "));
  ASSERT_TRUE(session.WaitFor(" of 100000 cycles"));
  session.Type("\x03");
  ASSERT_TRUE(session.WaitFor("\rplc-run: stopped in line 1 after "));
  EXPECT_EQ(session.Exit(), 1);
  const std::string& screen = session.Screen();
  const std::size_t stopped = screen.find("\rplc-run: stopped");
  const std::size_t wipe = screen.rfind('\r', stopped - 1);
  ASSERT_NE(wipe, std::string::npos);
  EXPECT_EQ(screen.substr(wipe + 1, stopped - wipe - 1).find_first_not_of(' '), std::string::npos) << screen;
}

#endif

}  // namespace
}  // namespace quillon
