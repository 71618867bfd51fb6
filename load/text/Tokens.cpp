#include "Tokens.h"

namespace quillon {

std::string_view CutComment(std::string_view line, std::string_view mark) {
  if (mark.empty()) return line;
  // Lines are short and most hold no comment: a plain look for the mark's first character
  // beats a call into the library per line.
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == mark[0] && line.substr(i, mark.size()) == mark) return line.substr(0, i);
  }
  return line;
}

std::vector<std::string> SplitTokens(std::string_view line, std::string_view separators) {
  std::vector<std::string> tokens;
  ForEachToken(line, ByteSet(separators), [&](std::string_view token) { tokens.emplace_back(token); });
  return tokens;
}

void AppendTokens(std::string_view line, const TokenRule& rule, std::vector<std::string>& tokens) {
  ForEachToken(line, rule, [&](std::string_view token) { tokens.emplace_back(token); });
}

}  // namespace quillon
