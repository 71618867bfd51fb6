/*
 * Picks out the log lines written by the failing stage: FailedStageLines judges one line at a time
 * and drops lines until its count of summaries is spent, while the two readers feed it lines from
 * a string or from the log file.
 */
#include "LogSection.h"

#include "TextFile.h"

namespace quillon {

bool FailedStageLines::Take(std::wstring_view line) {
  static constexpr std::wstring_view kSummary = L"___________________________";
  // The counts line and the empty line after a summary are dropped before the check below, so the
  // line after the last summary is the first one kept.
  if (closingLinesLeft_ > 0) {
    --closingLinesLeft_;
    return false;
  }
  if (summariesLeft_ == 0) return true;
  if (line.ends_with(kSummary)) {
    --summariesLeft_;
    closingLinesLeft_ = 2;
  }
  return false;
}

std::wstring FailedStageSection(const std::wstring& log, int finishedStages) {
  FailedStageLines lines(finishedStages);
  std::wstring section;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find(L'\n', start);
    const std::size_t next = end == std::wstring::npos ? log.size() : end + 1;
    // The view leaves out the line end for the summary test, but the kept text includes it.
    const std::wstring_view line(log.data() + start, (end == std::wstring::npos ? log.size() : end) - start);
    if (lines.Take(line)) section.append(log, start, next - start);
    start = next;
  }
  return section;
}

std::wstring ReadFailedStageSection(const std::filesystem::path& name, int finishedStages) {
  std::wstring section, line, piece;
  const auto file = TextFile::Open(name, TextFile::Mode::Read);
  if (!file) return section;
  FailedStageLines lines(finishedStages);
  // The file comes in pieces that may end inside a line: a line is judged once it is whole, and
  // only the failing stage's lines are kept.
  auto judge = [&] {
    std::wstring_view body(line);
    if (body.ends_with(L'\n')) body.remove_suffix(1);
    if (lines.Take(body)) section += line;
    line.clear();
  };
  while (file->ReadLine(piece)) {
    line += piece;
    if (line.ends_with(L'\n')) judge();
  }
  // A last line without a line end is judged too.
  if (!line.empty()) judge();
  return section;
}

}  // namespace quillon
