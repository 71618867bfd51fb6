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
  ForEachToken(line, separators, [&](std::wstring_view token) { tokens.emplace_back(token); });
  return tokens;
}

void AppendTokens(std::wstring_view line, const TokenRule& rule, std::vector<std::wstring>& tokens) {
  ForEachToken(CutComment(TrimLine(line, rule.trimmed), rule.comment), rule.separators,
               [&](std::wstring_view token) { tokens.emplace_back(token); });
}

}  // namespace quillon
