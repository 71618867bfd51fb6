#pragma once
// The tokens of a MELSEC listing in reading order; line ends mean nothing in it. A listing may
// have millions of tokens of a few bytes each: they are kept one after the other in one text,
// with where each of them ends, not as a string each.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

class TokenList {
 public:
  // What follows every token in the text: a line feed, which no token holds.
  static constexpr char kTokenEnd = '\n';

  TokenList() = default;
  TokenList(std::initializer_list<std::string_view> tokens) {
    for (std::string_view token : tokens) push_back(token);
  }
  // The tokens of a token text as TokenHandOver builds it: every token followed by kTokenEnd,
  // `ends` the place of each of those ends.
  TokenList(std::string text, std::vector<std::uint32_t> ends) : text_(std::move(text)), ends_(std::move(ends)) {}

  void push_back(std::string_view token) {
    text_.append(token);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_ += kTokenEnd;
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }
  // Room for the tokens of a text of `bytes` bytes: every token takes at least one byte and is
  // followed by at least one more, a separator or a line end, whose place its end takes.
  void ReserveFor(std::size_t bytes) {
    text_.reserve(bytes);
    ends_.reserve(bytes / 2 + 1);
  }

  std::size_t size() const { return ends_.size(); }
  // The bytes the tokens take with their ends.
  std::size_t TextSize() const { return text_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const { return std::string_view(text_.data() + Start(i), Length(i)); }
  // The bytes of token `i`, to change in place (lowering keeps their number).
  std::span<char> Bytes(std::size_t i) { return std::span<char>(text_.data() + Start(i), Length(i)); }

  bool operator==(const TokenList& other) const = default;

 private:
  std::size_t Start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1] + 1; }
  std::size_t Length(std::size_t i) const { return ends_[i] - Start(i); }

  std::string text_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace quillon
