#include "LogSection.h"

#include "TextFile.h"

namespace quillon {
namespace {

// The line that opens every stage's summary.
constexpr std::wstring_view kSummary = L"___________________________";

}  // namespace

bool FailedStageLines::Take(std::wstring_view line) {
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

namespace {

// Hands every line from where `log` stands to its end to `take`, without its line end. The file
// comes in pieces that may end inside a line: a line is handed on once it is whole, at its line
// end or the file's.
void ForEachLine(TextFile& log, const std::function<void(std::wstring_view)>& take) {
  std::wstring line, piece;
  for (bool ended = false; !ended;) {
    ended = !log.ReadLine(piece);
    if (!ended) {
      line += piece;
      if (line.back() != L'\n') continue;
      line.pop_back();
    } else if (line.empty()) {
      break;
    }
    take(line);
    line.clear();
  }
}

// Whether the closing of a summary ends right at `offset` in `log`, as FailedStageLines knows it:
// a line ending in underscores, one more line and an empty line, the last ending at `offset`.
// The start of the log closes no summary and needs none.
bool SummaryClosesAt(TextFile& log, std::uintmax_t offset) {
  if (offset == 0) return true;
  // Further back than the three lines of a summary reach.
  constexpr std::uintmax_t kReach = 160;
  log.SeekTo(offset > kReach ? offset - kReach : 0);
  if (log.Size() < offset) return false;
  std::wstring last[3];  // the last three whole lines read, the latest last
  std::wstring line, piece;
  while (log.Position() < offset && log.ReadLine(piece)) {
    line += piece;
    if (line.back() != L'\n') continue;
    line.pop_back();
    last[0].swap(last[1]);
    last[1].swap(last[2]);
    last[2].swap(line);
    line.clear();
  }
  return log.Position() == offset && line.empty() && last[0].ends_with(kSummary) && last[2].empty();
}

}  // namespace

void ForEachFailedStageLine(TextFile& log, int finishedStages, const std::function<void(std::wstring_view)>& take) {
  log.Rewind();
  FailedStageLines section(finishedStages);
  ForEachLine(log, [&section, &take](std::wstring_view line) {
    if (section.Take(line)) take(line);
  });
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

void LogParts::StageFinished(const TextFile& log, int finishedStages) {
  if (finishedStages < 1) return;
  // A stage whose end went unnoted has a start no log reaches: its part is found by the summaries.
  starts_.resize(static_cast<std::size_t>(finishedStages) + 1, UINTMAX_MAX);
  starts_[static_cast<std::size_t>(finishedStages)] = log.Position();
}

std::wstring LogParts::ReadFailedSection(TextFile& log, int finishedStages) const {
  const auto stage = static_cast<std::size_t>(finishedStages);
  if (finishedStages < 0 || stage >= starts_.size() || !SummaryClosesAt(log, starts_[stage])) {
    return ReadFailedStageSection(log, finishedStages);
  }
  log.SeekTo(starts_[stage]);
  std::wstring section;
  ForEachLine(log, [&section](std::wstring_view line) {
    section += line;
    section += L'\n';
  });
  return section;
}

}  // namespace quillon
