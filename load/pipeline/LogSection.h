#pragma once
// The part of a load's log that tells why the load failed: the window offers it beside the
// stage's text, plc-load prints it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TextFile.h"

namespace quillon {

// The part of a load's log that the failing stage wrote: everything after the summaries of the
// `finishedStages` stages before it. Each translating stage closes its part with a summary
// (a line of underscores, the counts and an empty line).
std::wstring FailedStageSection(const std::wstring& log, int finishedStages);

// The same rule for a log read line by line, so that a log of any length is never held whole:
// Take is given every line in turn and tells whether it belongs to the failing stage's part.
class FailedStageLines {
 public:
  explicit FailedStageLines(int finishedStages) : summariesLeft_(finishedStages) {}

  // `line` without its line end.
  bool Take(std::wstring_view line);

 private:
  int summariesLeft_;
  int closingLinesLeft_ = 0;  // of the summary just seen: its counts line and its empty line
};

// Hands each line of the failing stage's part of the log to `take`, without its line end,
// reading the log line by line from its start. A load reads its own log through the file it
// wrote, never by its name, where another load or a planted link may have put another file.
void ForEachFailedStageLine(TextFile& log, int finishedStages, const std::function<void(std::wstring_view)>& take);
// The same for the log `name`; nothing when it cannot be read.
void ForEachFailedStageLine(const std::filesystem::path& name, int finishedStages,
                            const std::function<void(std::wstring_view)>& take);

// The failing stage's part of the log, read line by line.
std::wstring ReadFailedStageSection(TextFile& log, int finishedStages);
// The same for the log `name`; empty when it cannot be read.
std::wstring ReadFailedStageSection(const std::filesystem::path& name, int finishedStages);

// Where each stage's part of a load's log begins, noted while the load writes it, so that a
// failed load reads only the failing stage's part: a large program's log runs to tens of
// megabytes, and finding the part by its summaries read and decoded all of it.
class LogParts {
 public:
  // `finishedStages` stages have finished, the last having closed its part of `log` with its
  // summary: what the log holds from here on is the next stage's.
  void StageFinished(const TextFile& log, int finishedStages);

  // What ReadFailedStageSection gives for `log`, read from where the failing stage's part
  // begins. The log is a file others can write too (a load of the listing beside the program
  // creates the same log): when the closing of a summary no longer stands right before that
  // place, the part is found by the summaries as ReadFailedStageSection finds it.
  std::wstring ReadFailedSection(TextFile& log, int finishedStages) const;

 private:
  // Of the stages' parts, in stage order; the first stage's begins the log, which a load
  // creates empty.
  std::vector<std::uintmax_t> starts_{0};
};

}  // namespace quillon
