#include "LogSection.h"

#include "TextFile.h"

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

void ForEachFailedStageLine(TextFile& log, int finishedStages, const std::function<void(std::wstring_view)>& take) {
  log.Rewind();
  FailedStageLines section(finishedStages);
  std::wstring line, piece;
  // The file comes in pieces that may end inside a line: a line is judged once it is whole, at
  // its line end or the file's.
  for (bool ended = false; !ended;) {
    ended = !log.ReadLine(piece);
    if (!ended) {
      line += piece;
      if (line.back() != L'\n') continue;
      line.pop_back();
    } else if (line.empty()) {
      break;
    }
    if (section.Take(line)) take(line);
    line.clear();
  }
}

void ForEachFailedStageLine(const std::filesystem::path& name, int finishedStages,
                            const std::function<void(std::wstring_view)>& take) {
  const auto file = TextFile::Open(name, TextFile::Mode::Read);
  if (file) ForEachFailedStageLine(*file, finishedStages, take);
}

std::wstring ReadFailedStageSection(TextFile& log, int finishedStages) {
  std::wstring section;
  ForEachFailedStageLine(log, finishedStages, [&section](std::wstring_view line) {
    section += line;
    section += L'\n';
  });
  return section;
}

std::wstring ReadFailedStageSection(const std::filesystem::path& name, int finishedStages) {
  const auto file = TextFile::Open(name, TextFile::Mode::Read);
  return file ? ReadFailedStageSection(*file, finishedStages) : std::wstring();
}

}  // namespace quillon
