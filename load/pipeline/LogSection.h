#pragma once
// The part of a load's log that tells why the load failed: the window offers it beside the
// stage's text, plc-load prints it.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace quillon
