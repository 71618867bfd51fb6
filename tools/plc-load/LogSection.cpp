/*
 * Copies each log line that FailedStageLines takes into the section, and that object must see
 * every line once and in order. A line is taken once no summaries are left and the two lines
 * closing the last summary have passed.
 */
#include "LogSection.h"

namespace quillon {

bool FailedStageLines::Take(std::wstring_view line) {
  static constexpr std::wstring_view kSummary = L"___________________________";
  if (closingLinesLeft_ > 0) {
    --closingLinesLeft_;
    return false;
  }
  if (summariesLeft_ == 0) return true;
  if (line.ends_with(kSummary)) {
    --summariesLeft_;
    // The counts line and the empty line after the underscores still belong to the finished stage.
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
    const std::wstring_view line(log.data() + start, (end == std::wstring::npos ? log.size() : end) - start);
    if (lines.Take(line)) section.append(log, start, next - start);
    start = next;
  }
  return section;
}

}  // namespace quillon
