#pragma once
// Drives a connected target from a script of commands, one a line (CommandsHelp lists them);
// checks expectations on the way and can record the run as a waveform trace.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ControllerImage.h"
#include "ControllerLibrary.h"
#include "ProgramNames.h"
#include "ScanProgress.h"

namespace quillon {

namespace tools {
class ProgramTrace;
}

// Makes a program file the target's program for the script's `load`.
class ProgramLoader {
 public:
  virtual ~ProgramLoader() = default;
  // On success the target runs `file`'s program, connected again where the load needed the
  // connection, reset and with the record's image blocks as before; `code` holds its code image.
  // False with the reason; the run cannot go on then.
  virtual bool Load(const std::filesystem::path& file, std::vector<std::uint8_t>& code, std::string& message) = 0;
};

class RunScript {
 public:
  enum class Outcome {
    Done,          // every line was carried out (failed expectations included)
    BadLine,       // a line could not be read; the message names it
    LibraryError,  // an operation failed; the message is the library's text
    Failed,        // a load or the trace failed; the message says why
    Stopped,       // the user stopped the run; the message says what ran
  };

  // The most cycles one scan command runs: a program that loops through its instruction limit
  // takes several milliseconds a cycle, and a run should end within minutes. Beyond the 65535
  // cycles that the longest timer needs.
  static constexpr unsigned kMaxScanCycles = 100000;

  // The commands, as `help` prints them and plc-run's usage shows them.
  static const std::string& CommandsHelp();

  // `record` is connected; the script gives it its image blocks.
  RunScript(ControllerLibrary& library, ControllerRecord& record);

  // Where the script comes from: its name in the messages that name a line ("x.test:3: ...",
  // "-" for standard input) and the folder that relative names of `load` start from.
  void SetSource(std::string name, std::filesystem::path folder);
  // The program's own names (X0, C0) beside the cells; without them only cell names are read.
  // They must outlive the run.
  void SetNames(const tools::ProgramNames* names) { names_ = names != nullptr ? names : &noNames_; }
  // The timers are the controller's own: --timers, which sizes the emulator's, cannot add any.
  void SetTimersFixed(bool fixed) { timersFixed_ = fixed; }
  // Where prompts, the hints on mistyped lines and notes go (not the script's output).
  void SetMessages(std::ostream& messages) { messages_ = &messages; }
  // A person types the script: a prompt before every line, and a line that cannot be read is
  // named with a hint while the run goes on. When the script is standard input and the messages
  // go to a terminal too, the lines are edited there (LineEditor.h).
  void SetInteractive(bool interactive) { interactive_ = interactive; }
  void SetLoader(ProgramLoader* loader) { loader_ = loader; }
  // The code image of the target's program, when it is known, and the program's name.
  void SetProgram(std::vector<std::uint8_t> code, std::string name);
  // Records every scan into `trace`, which starts as soon as the program is known.
  void SetTrace(tools::ProgramTrace* trace) { trace_ = trace; }
  // Set (by a signal handler, say on Ctrl-C) when the run is to stop: before the next cycle of a
  // scan and before the next line.
  void SetStopRequest(const volatile std::sig_atomic_t* stop) { stop_ = stop; }
  // Shows how far a long scan command has come. Without one, a run whose messages go to a
  // terminal shows it there.
  void SetProgress(tools::ScanProgress* progress) { progress_ = progress; }

  // Reads the target's images once; then runs the script.
  Outcome Run(std::istream& script, std::ostream& out);
  const std::string& Message() const { return message_; }
  // The message names the script's line where it failed ("x.test:3: ..."), and so needs no
  // other prefix.
  bool MessageNamesLine() const { return messageNamesLine_; }

  int Passed() const { return passed_; }
  int Failed() const { return failed_; }

 private:
  using Words = std::vector<std::string>;
  // A row of the command table (RunScript.cpp), from which both the parser and `help` are made.
  struct Command;
  static std::span<const Command> Commands();
  // "expected NAME OPERANDS", for a line that does not give a command the operands it takes.
  static std::string Usage(const Command& command);

  Outcome Line(const std::string& line, std::ostream& out);
  // Sets the message for a line that cannot be read; Line adds the line to it.
  Outcome Unreadable(std::string why);

  // The commands' handlers: `args` are the words after the command.
  Outcome OnSet(const Command& command, const Words& args, std::ostream& out);
  Outcome OnScan(const Command& command, const Words& args, std::ostream& out);
  Outcome OnGet(const Command& command, const Words& args, std::ostream& out);
  Outcome OnExpect(const Command& command, const Words& args, std::ostream& out);
  Outcome OnFlags(const Command& command, const Words& args, std::ostream& out);
  Outcome OnReset(const Command& command, const Words& args, std::ostream& out);
  Outcome OnLoad(const Command& command, const Words& args, std::ostream& out);
  Outcome OnHelp(const Command& command, const Words& args, std::ostream& out);
  Outcome OnQuit(const Command& command, const Words& args, std::ostream& out);

  Outcome Scan(unsigned cycles);
  Outcome StartTrace();
  // The value `name` reads; false with the reason in `why`.
  bool ReadValue(const std::string& name, unsigned& value, std::string& why) const;
  bool Call(std::int32_t result);
  bool Read(std::int32_t areas = kAreaAll);
  bool StopRequested() const { return stop_ != nullptr && *stop_ != 0; }
  // `stopped` says where and how many scans ran.
  Outcome Stop(const std::string& stopped);

  ControllerLibrary& library_;
  ControllerRecord& record_;
  ControllerImage image_;
  std::string message_;
  bool messageNamesLine_ = false;

  std::string name_ = "-";
  tools::ProgramNames noNames_;
  const tools::ProgramNames* names_ = &noNames_;
  bool timersFixed_ = false;
  std::filesystem::path folder_;
  std::ostream* messages_ = nullptr;
  bool interactive_ = false;
  ProgramLoader* loader_ = nullptr;
  std::vector<std::uint8_t> code_;
  std::string programName_;
  tools::ProgramTrace* trace_ = nullptr;
  const volatile std::sig_atomic_t* stop_ = nullptr;
  tools::ScanProgress* progress_ = nullptr;
  std::unique_ptr<tools::ScanProgress> ownProgress_;  // on the terminal of the messages

  int lineNumber_ = 0;
  std::uint64_t scans_ = 0;
  int passed_ = 0, failed_ = 0;
  bool quit_ = false;
};

}  // namespace quillon
