/*
 * Wide-character versions of the line helpers: trimming both ends, cutting at a comment mark and
 * splitting into tokens through ForEachToken, which AppendTokens chains in that order.
 */
#include "Tokens.h"

namespace quillon {

std::wstring_view TrimLine(std::wstring_view line, std::wstring_view trimmed) {
  // The end is trimmed first, so the start loop stops at it; a line of trimmed characters only
  // ends with start and end both 0 and gives an empty view.
  std::size_t end = line.size();
  while (end > 0 && IsOneOf(line[end - 1], trimmed)) --end;
  std::size_t start = 0;
  while (start < end && IsOneOf(line[start], trimmed)) ++start;
  return line.substr(start, end - start);
}

std::wstring_view CutComment(std::wstring_view line, std::wstring_view mark) {
  if (mark.empty()) return line;
  // Most lines hold no comment: look for the mark's first character before anything else.
  if (line.find(mark[0]) == std::wstring_view::npos) return line;
  const std::size_t comment = line.find(mark);
  return comment == std::wstring_view::npos ? line : line.substr(0, comment);
}

std::vector<std::wstring> SplitTokens(std::wstring_view line, std::wstring_view separators) {
  std::vector<std::wstring> tokens;
  // Each token is copied into a string of its own, since the views point into the caller's line.
  ForEachToken(line, separators, [&](std::wstring_view token) { tokens.emplace_back(token); });
  return tokens;
}

void AppendTokens(std::wstring_view line, const TokenRule& rule, std::vector<std::wstring>& tokens) {
  // The comment is looked for only in the trimmed line, and tokens are cut only from what precedes
  // it.
  ForEachToken(CutComment(TrimLine(line, rule.trimmed), rule.comment), rule.separators,
               [&](std::wstring_view token) { tokens.emplace_back(token); });
}

}  // namespace quillon
