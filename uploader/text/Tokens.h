#pragma once
// The one tokenizer of the load's text formats (MELSEC listing, device map, VMAsm source, VMC code
// file): a line is trimmed, cut at its comment mark and split into tokens. Each format names its
// own characters in a TokenRule; the rules stay as the formats have them. Lines are bytes of the
// files' code page; every byte of every file is looked at here, so the sets of characters are
// tables looked up in one step.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// A set of bytes.
class ByteSet {
 public:
  constexpr ByteSet() = default;
  constexpr explicit ByteSet(std::string_view bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
  }
  constexpr bool Has(char c) const {
    const auto b = static_cast<unsigned char>(c);
    return (bits_[b >> 6] >> (b & 63)) & 1;
  }

 private:
  std::uint64_t bits_[4] = {};
};

struct TokenRule {
  constexpr TokenRule(std::string_view trimmedBytes, std::string_view commentMark, std::string_view separatorBytes)
      : trimmed(trimmedBytes), comment(commentMark), separators(separatorBytes) {}

  ByteSet trimmed;           // removed at both ends of the line first
  std::string_view comment;  // where the comment begins (its first occurrence); empty: none
  ByteSet separators;        // a run of them separates like one; no token is empty
};

// The line without the bytes of `trimmed` at either end.
std::string_view TrimLine(std::string_view line, const ByteSet& trimmed);

// The line up to the first occurrence of `mark` (the whole line when there is none or `mark` is
// empty).
std::string_view CutComment(std::string_view line, std::string_view mark);

// Hands every token of the line to `take`, as SplitTokens cuts them, without copying any.
template <class Take>
void ForEachToken(std::string_view line, const ByteSet& separators, Take&& take) {
  const std::size_t size = line.size();
  std::size_t i = 0;
  for (;;) {
    while (i < size && separators.Has(line[i])) ++i;
    if (i == size) return;
    const std::size_t start = i;
    while (i < size && !separators.Has(line[i])) ++i;
    take(line.substr(start, i - start));
  }
}

// The tokens of the line, trimmed and cut at its comment mark, handed to `take`. One pass over
// the trimmed line cuts the tokens and stops at the mark.
template <class Take>
void ForEachToken(std::string_view line, const TokenRule& rule, Take&& take) {
  const std::string_view trimmed = TrimLine(line, rule.trimmed);
  const std::string_view mark = rule.comment;
  const std::size_t size = trimmed.size();
  // Whether a comment begins at `i`.
  auto marked = [&](std::size_t i) {
    return !mark.empty() && trimmed[i] == mark[0] && trimmed.substr(i, mark.size()) == mark;
  };
  std::size_t i = 0;
  for (;;) {
    while (i < size && !marked(i) && rule.separators.Has(trimmed[i])) ++i;
    if (i == size || marked(i)) return;
    const std::size_t start = i;
    while (i < size && !rule.separators.Has(trimmed[i]) && !marked(i)) ++i;
    take(trimmed.substr(start, i - start));
    if (i < size && marked(i)) return;
  }
}

// Splits a line into tokens at every character of `separators`; a run of separators separates
// like one, and no token is empty.
std::vector<std::string> SplitTokens(std::string_view line, std::string_view separators);

// Trims the line, cuts it at the comment mark and appends its tokens to `tokens`.
void AppendTokens(std::string_view line, const TokenRule& rule, std::vector<std::string>& tokens);

}  // namespace quillon
