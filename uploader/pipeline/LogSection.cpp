#include "LogSection.h"

#include "TextFile.h"

namespace quillon {

std::wstring FailedStageSection(const std::wstring& log, int finishedStages) {
  static const std::wstring kSummary = L"___________________________\n";
  std::size_t start = 0;
  for (int stage = 0; stage < finishedStages; ++stage) {
    const std::size_t summary = log.find(kSummary, start);
    if (summary == std::wstring::npos) return {};
    // The counts line and the empty line that close the summary.
    std::size_t end = log.find(L'\n', summary + kSummary.size());
    if (end != std::wstring::npos) end = log.find(L'\n', end + 1);
    start = end == std::wstring::npos ? log.size() : end + 1;
  }
  return log.substr(start);
}

std::wstring ReadLog(const std::filesystem::path& name) {
  std::wstring text, piece;
  const auto file = TextFile::Open(name, TextFile::Mode::Read);
  if (!file) return text;
  while (file->ReadLine(piece)) text += piece;
  return text;
}

}  // namespace quillon
