#pragma once
// The one tokenizer of the load's text formats (MELSEC listing, device map, VMAsm source, VMC code
// file, the assembler's listing): a line is trimmed, cut at its comment mark and split into
// tokens. Each format names its own characters in a TokenRule; the rules stay as the formats
// have them. Lines are bytes of the files' code page.
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct TokenRule {
  std::string_view trimmed;     // removed at both ends of the line first
  std::string_view comment;     // where the comment begins (its first occurrence); empty: none
  std::string_view separators;  // a run of them separates like one; no token is empty
};

// The line without the characters of `trimmed` at either end.
std::string_view TrimLine(std::string_view line, std::string_view trimmed);

// The line up to the first occurrence of `mark` (the whole line when there is none or `mark` is
// empty).
std::string_view CutComment(std::string_view line, std::string_view mark);

// Whether `c` is one of the few characters of `set`. The sets of the formats are short, so a
// plain loop beats the library's search, which looks the set up once per character.
inline bool IsOneOf(char c, std::string_view set) {
  for (char s : set) {
    if (c == s) return true;
  }
  return false;
}

// Hands every token of the line to `take`, as SplitTokens cuts them, without copying any.
template <class Take>
void ForEachToken(std::string_view line, std::string_view separators, Take&& take) {
  const std::size_t size = line.size();
  std::size_t i = 0;
  for (;;) {
    while (i < size && IsOneOf(line[i], separators)) ++i;
    if (i == size) return;
    const std::size_t start = i;
    while (i < size && !IsOneOf(line[i], separators)) ++i;
    take(line.substr(start, i - start));
  }
}

// The tokens of the line, trimmed and cut at its comment mark, handed to `take`.
template <class Take>
void ForEachToken(std::string_view line, const TokenRule& rule, Take&& take) {
  ForEachToken(CutComment(TrimLine(line, rule.trimmed), rule.comment), rule.separators, take);
}

// Splits a line into tokens at every character of `separators`; a run of separators separates
// like one, and no token is empty.
std::vector<std::string> SplitTokens(std::string_view line, std::string_view separators);

// Trims the line, cuts it at the comment mark and appends its tokens to `tokens`.
void AppendTokens(std::string_view line, const TokenRule& rule, std::vector<std::string>& tokens);

}  // namespace quillon
