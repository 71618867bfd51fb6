#pragma once
// The one tokenizer of the load's text formats (MELSEC listing, device map, VMAsm source, VMC code
// file, the assembler's listing): a line is trimmed, cut at its comment mark and split into
// tokens. Each format names its own characters in a TokenRule; the rules stay as the formats
// have them.
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct TokenRule {
  std::wstring_view trimmed;     // removed at both ends of the line first
  std::wstring_view comment;     // where the comment begins (its first occurrence); empty: none
  std::wstring_view separators;  // a run of them separates like one; no token is empty
};

// The line without the characters of `trimmed` at either end.
std::wstring_view TrimLine(std::wstring_view line, std::wstring_view trimmed);

// The line up to the first occurrence of `mark` (the whole line when there is none or `mark` is
// empty).
std::wstring_view CutComment(std::wstring_view line, std::wstring_view mark);

// Hands every token of the line to `take`, as SplitTokens cuts them, without copying any.
template <class Take>
void ForEachToken(std::wstring_view line, std::wstring_view separators, Take&& take) {
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(separators, i);
    if (start == std::wstring_view::npos) break;
    std::size_t end = line.find_first_of(separators, start);
    if (end == std::wstring_view::npos) end = line.size();
    take(line.substr(start, end - start));
    i = end;
  }
}

// Splits a line into tokens at every character of `separators`; a run of separators separates
// like one, and no token is empty.
std::vector<std::wstring> SplitTokens(std::wstring_view line, std::wstring_view separators);

// Trims the line, cuts it at the comment mark and appends its tokens to `tokens`.
void AppendTokens(std::wstring_view line, const TokenRule& rule, std::vector<std::wstring>& tokens);

}  // namespace quillon
