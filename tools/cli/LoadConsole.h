#pragma once
// A load as a command-line tool shows it: a line per finished stage, the outcome, and on failure
// the failing stage's part of the log, cut short so that a bad file cannot flood the terminal.
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "LoadPipeline.h"

namespace quillon::tools {

// Prints each finished stage and the outcome.
class ConsoleReporter : public LoadReporter {
 public:
  // `progress`: where the stage lines and the success go; null for a quiet load.
  ConsoleReporter(const std::filesystem::path& dropped, const LoadTarget& target, std::ostream* progress,
                  std::ostream& errors);

  void Progress(int finishedStages) override;
  // The skipped stage's line says why instead of naming a file it wrote.
  void Skipped(int finishedStages, const std::wstring& why) override;
  void Message(const std::wstring& text, const std::wstring& caption, MessageKind kind) override;
  // The stage's text, then the failing stage's part of the log as PrintLogSection prints it.
  void Failure(const LoadFailure& failure) override;

 private:
  std::string stageResults_[kLoadStages];
  std::ostream* progress_;
  std::ostream& errors_;
};

// The longest part of a log that a failed load prints.
inline constexpr std::size_t kShownLogLines = 40;

// Prints `section`, a part of the log `log`, at most `maxLines` lines of it; when there is more,
// a last line tells how many more lines there are and where the whole log is.
void PrintLogSection(std::wstring_view section, const std::filesystem::path& log, std::ostream& out,
                     std::size_t maxLines = kShownLogLines);

// Prints the part of the log `log` written by the stage after the `finishedStages` finished
// ones, as PrintLogSection does.
void PrintFailedStage(const std::filesystem::path& log, int finishedStages, std::ostream& out,
                      std::size_t maxLines = kShownLogLines);

// Runs a whole load of `dropped`, printing it as above; true when it was loaded. An error that is
// no stage failure ends it as a failure too, printed in one line.
bool LoadOnConsole(const std::filesystem::path& dropped, const LoadTarget& target, std::ostream* progress,
                   std::ostream& errors);

}  // namespace quillon::tools
