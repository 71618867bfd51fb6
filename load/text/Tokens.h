#pragma once
// The one tokenizer of the load's text formats (MELSEC listing, device map, VMAsm source, VMC code
// file): a line is trimmed, cut at its comment mark and split into tokens. Each format names its
// own characters in a TokenRule; the rules stay as the formats have them. Lines are bytes of the
// files' code page; every byte of every file is looked at here, so the sets of characters are
// tables looked up in one step.
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// A set of bytes: a table with a flag for every byte, so that a look is one load.
class ByteSet {
 public:
  constexpr ByteSet() = default;
  constexpr explicit ByteSet(std::string_view bytes, std::string_view more = {}) {
    for (char c : bytes) in_[static_cast<unsigned char>(c)] = true;
    for (char c : more) in_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool Has(char c) const { return in_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> in_{};
};

struct TokenRule {
  constexpr TokenRule(std::string_view trimmedBytes, std::string_view commentMark, std::string_view separatorBytes)
      : trimmed(trimmedBytes),
        comment(commentMark),
        separators(separatorBytes),
        commentStart(commentMark.substr(0, 1)),
        tokenEnds(separatorBytes, commentMark.substr(0, 1)) {}

  ByteSet trimmed;           // removed at both ends of the line first
  std::string_view comment;  // where the comment begins (its first occurrence); empty: none
  ByteSet separators;        // a run of them separates like one; no token is empty
  ByteSet commentStart;      // the first byte of the comment mark
  ByteSet tokenEnds;         // where a token may end: a separator or the comment mark
};

// The line without the bytes of `trimmed` at either end.
inline std::string_view TrimLine(std::string_view line, const ByteSet& trimmed) {
  std::size_t end = line.size();
  while (end > 0 && trimmed.Has(line[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && trimmed.Has(line[start])) ++start;
  return line.substr(start, end - start);
}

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

// Whether the comment mark of `rule` begins at `at`, where its first byte stands (`end` ends the
// line). A mark of one byte begins wherever that byte stands.
inline bool CommentBegins(const TokenRule& rule, const char* at, const char* end) {
  const std::size_t size = rule.comment.size();
  return size <= 1 || (static_cast<std::size_t>(end - at) >= size && std::memcmp(at, rule.comment.data(), size) == 0);
}

// The tokens of the line, trimmed and cut at its comment mark, handed to `take`. One pass over
// the trimmed line cuts the tokens and stops at the mark.
template <class Take>
void ForEachToken(std::string_view line, const TokenRule& rule, Take&& take) {
  const std::string_view trimmed = TrimLine(line, rule.trimmed);
  const char* p = trimmed.data();
  const char* const end = p + trimmed.size();
  for (;;) {
    for (; p != end && rule.separators.Has(*p); ++p) {
      if (rule.commentStart.Has(*p) && CommentBegins(rule, p, end)) return;
    }
    if (p == end || (rule.commentStart.Has(*p) && CommentBegins(rule, p, end))) return;
    const char* const start = p;
    for (++p;; ++p) {
      while (p != end && !rule.tokenEnds.Has(*p)) ++p;
      if (p == end || !rule.commentStart.Has(*p) || rule.separators.Has(*p) || CommentBegins(rule, p, end)) break;
    }
    take(std::string_view(start, static_cast<std::size_t>(p - start)));
    if (p != end && rule.commentStart.Has(*p) && CommentBegins(rule, p, end)) return;
  }
}

// The tokens of the line as ForEachToken cuts them, written at `out` one after the other, each
// followed by `tokenEnd`; returns the end of what was written, at most the line's size and one
// byte. One walk over the line looks at each byte once and copies it.
inline char* PutTokens(char* out, std::string_view line, const TokenRule& rule, char tokenEnd) {
  const std::string_view trimmed = TrimLine(line, rule.trimmed);
  const char* const end = trimmed.data() + trimmed.size();
  bool open = false;  // whether a token is being written
  for (const char* p = trimmed.data(); p != end; ++p) {
    const char c = *p;
    if (rule.tokenEnds.Has(c)) {
      if (rule.commentStart.Has(c) && CommentBegins(rule, p, end)) break;
      if (rule.separators.Has(c)) {
        if (open) *out++ = tokenEnd;
        open = false;
        continue;
      }
      // The first byte of the mark where no comment begins: part of a token.
    }
    *out++ = c;
    open = true;
  }
  if (open) *out++ = tokenEnd;
  return out;
}

// How a MELSEC listing is cut into tokens: blanks, tabs and line ends trimmed at both ends of a
// line, everything from the first "(*" on a comment, blanks and tabs separating.
inline constexpr TokenRule kListingRule{" \t\r\n", "(*", " \t"};

// How a VMAsm source is cut into tokens: blanks, tabs and line feeds trimmed, ";" begins a
// comment, blanks and tabs separate.
inline constexpr TokenRule kSourceRule{" \t\n", ";", " \t"};

// Splits a line into tokens at every character of `separators`; a run of separators separates
// like one, and no token is empty.
std::vector<std::string> SplitTokens(std::string_view line, std::string_view separators);

// Trims the line, cuts it at the comment mark and appends its tokens to `tokens`.
void AppendTokens(std::string_view line, const TokenRule& rule, std::vector<std::string>& tokens);

}  // namespace quillon
