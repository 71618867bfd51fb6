#include "Tokens.h"

namespace quillon {

std::wstring_view TrimLine(std::wstring_view line, std::wstring_view trimmed) {
  const std::size_t last = line.find_last_not_of(trimmed);
  if (last == std::wstring_view::npos) return {};
  line = line.substr(0, last + 1);
  return line.substr(line.find_first_not_of(trimmed));
}

std::wstring_view CutComment(std::wstring_view line, std::wstring_view mark) {
  if (mark.empty()) return line;
  const std::size_t comment = line.find(mark);
  return comment == std::wstring_view::npos ? line : line.substr(0, comment);
}

std::vector<std::wstring> SplitTokens(std::wstring_view line, std::wstring_view separators) {
  std::vector<std::wstring> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(separators, i);
    if (start == std::wstring_view::npos) break;
    std::size_t end = line.find_first_of(separators, start);
    if (end == std::wstring_view::npos) end = line.size();
    tokens.emplace_back(line.substr(start, end - start));
    i = end;
  }
  return tokens;
}

void AppendTokens(std::wstring_view line, const TokenRule& rule, std::vector<std::wstring>& tokens) {
  for (std::wstring& token : SplitTokens(CutComment(TrimLine(line, rule.trimmed), rule.comment), rule.separators)) {
    tokens.push_back(std::move(token));
  }
}

}  // namespace quillon
