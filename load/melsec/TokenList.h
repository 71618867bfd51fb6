#pragma once
// The tokens of a MELSEC listing in reading order; line ends mean nothing in it. A listing may
// have millions of tokens of a few bytes each: they are kept back to back in one text, with
// where each of them ends, not as a string each.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TokenList {
 public:
  TokenList() = default;
  TokenList(std::initializer_list<std::string_view> tokens) {
    for (std::string_view token : tokens) push_back(token);
  }

  void push_back(std::string_view token) {
    text_.append(token);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }
  // Room for the tokens of a text of `bytes` bytes: every token takes at least one byte and is
  // followed by at least one more, a separator or a line end.
  void ReserveFor(std::size_t bytes) {
    text_.reserve(bytes);
    ends_.reserve(bytes / 2 + 1);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const { return std::string_view(text_).substr(Start(i), Length(i)); }
  // The bytes of token `i`, to change in place (lowering keeps their number).
  std::span<char> Bytes(std::size_t i) { return std::span<char>(text_.data() + Start(i), Length(i)); }

  bool operator==(const TokenList& other) const = default;

 private:
  std::size_t Start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  std::size_t Length(std::size_t i) const { return ends_[i] - Start(i); }

  std::string text_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace quillon
