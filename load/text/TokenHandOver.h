#pragma once
// A file a stage writes, handed to the next stage of the same load in memory as well: as the
// tokens that stage's reader would cut the file into (Tokens.h), so that the next stage neither
// reads the file back nor cuts it again. A load writes its listing and its source and at once
// reads each back whole; reading and cutting megabytes of text again cost nearly as much as the
// translation that wrote them. The file is still written byte for byte and stays the record of
// the load; a load that starts from a file (a listing written by hand) reads the file.
//
// The writer hands over every line it writes into the file. A line the reader would not take
// whole and plain gives the hand-over up, and the next stage reads the file as if there were
// none: a line too long for one piece (TextFile::kMaxPiece), a CR that ends no line (the reader
// keeps it), an unassigned byte (TextFile::Write turns it into '?').
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Numbers.h"
#include "TextFile.h"
#include "TokenList.h"
#include "Tokens.h"

namespace quillon {

// `Tokens` is what the next stage reads the file into: a TokenList (the MELSEC stage), or a
// token text, every token followed by a line feed, which no token holds (the assembler).
template <class Tokens>
class TokenHandOver {
 public:
  // `rule` is the reader's; it outlives the hand-over (the rules are constants).
  explicit TokenHandOver(const TokenRule& rule) : rule_(rule) {
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      Byte kind = Byte::Token;
      if (rule.separators.Has(c)) {
        kind = Byte::Separator;
      } else if (rule.trimmed.Has(c) || rule.commentStart.Has(c) || kLineStops.Has(c)) {
        kind = Byte::Other;
      }
      bytes_[static_cast<std::size_t>(byte)] = kind;
    }
  }

  // The writer begins the file: what was handed over before is let go. `expected` is about how
  // many bytes the tokens will take: room made for them at once, never touched unless used, so
  // that the tokens are not moved while they grow. More or fewer only cost time.
  void Start(std::size_t expected = 0) {
    GiveUp();
    state_ = State::Filling;
    text_.reserve(expected);
    if constexpr (std::is_same_v<Tokens, TokenList>) ends_.reserve(expected / kExpectedTokenBytes);
  }

  // Lines as the file gets them: code-page bytes, each line ending in "\n" or "\r\n", which the
  // file holds as CR LF either way. Text that ends inside a line gives the hand-over up: the
  // next write would go on with that line.
  void TakeLines(std::string_view text) {
    if (state_ != State::Filling) return;
    // The tokens of a text with their ends take no more room than the text and one byte.
    char* out = Room(text.size() + 1);
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
      const char* const line = p;
      char* const lineOut = out;
      const std::size_t lineEnds = endsUsed_;
      // Nearly every line a stage writes is tokens between blanks or tabs: cut in one walk.
      // A line with anything else (a comment mark, a trimmed byte inside it) is cut again by
      // the reader's rule itself.
      bool open = false;
      for (; p != end; ++p) {
        const Byte kind = bytes_[static_cast<unsigned char>(*p)];
        if (kind == Byte::Token) {
          *out++ = *p;
          open = true;
        } else if (kind == Byte::Separator) {
          if (open) out = EndToken(out);
          open = false;
        } else {
          break;
        }
      }
      const char* const lineEnd = p;
      if (p != end && *p == '\r') ++p;  // one CR right before the LF belongs to the line end
      if (p == end || *p != '\n' || static_cast<std::size_t>(lineEnd - line) >= TextFile::kMaxPiece) {
        // Not the end of the line: a byte the walk does not take, or the text ends here.
        endsUsed_ = lineEnds;
        const Cut cut = CutByRule(line, end, lineOut);
        if (cut.out == nullptr) {
          GiveUp();
          return;
        }
        p = cut.next;
        out = cut.out;
        continue;
      }
      ++p;
      if (open) out = EndToken(out);
    }
    used_ = static_cast<std::size_t>(out - text_.data());
  }

  // Where a writer that builds its lines from tokens puts those tokens itself, in the walk that
  // writes the lines, as the reader of a listing would cut them: each followed by the token end,
  // its end's place counted from `base`.
  struct ListRoom {
    char* text = nullptr;  // null when nothing is being handed over
    std::uint32_t* ends = nullptr;
    const char* base = nullptr;
  };
  // Room for `bytes` more bytes of token text (each token with its end) and `tokens` ends.
  ListRoom TokenListRoom(std::size_t bytes, std::size_t tokens)
    requires std::is_same_v<Tokens, TokenList>
  {
    if (state_ != State::Filling) return {};
    char* const text = Room(bytes, tokens);
    return {text, ends_.data() + endsUsed_, text_.data()};
  }
  // The tokens that writer put into the room end where `written` now points.
  void TokenListTo(const ListRoom& written)
    requires std::is_same_v<Tokens, TokenList>
  {
    if (state_ != State::Filling || written.text == nullptr) return;
    used_ = static_cast<std::size_t>(written.text - text_.data());
    endsUsed_ = static_cast<std::size_t>(written.ends - ends_.data());
  }

  // Room for `bytes` more bytes of token text, for a writer that cuts the lines it writes
  // itself (NumberedLog::WriteNumberedLines) in the walk that writes them; null when nothing is
  // being handed over.
  char* TokenRoom(std::size_t bytes)
    requires std::is_same_v<Tokens, std::string>
  {
    return state_ == State::Filling ? Room(bytes) : nullptr;
  }
  // The tokens that writer put into the room end at `end`; a null `end` (lines it could not
  // cut as the reader would) gives the hand-over up.
  void TokensTo(const char* end)
    requires std::is_same_v<Tokens, std::string>
  {
    if (state_ != State::Filling) return;
    if (end == nullptr) {
      GiveUp();
      return;
    }
    used_ = static_cast<std::size_t>(end - text_.data());
  }

  // The file holds something the tokens do not tell: the next stage must read it.
  void GiveUp() {
    std::string().swap(text_);
    std::vector<std::uint32_t>().swap(ends_);
    used_ = endsUsed_ = 0;
    state_ = State::None;
  }

  // The file is whole and in place: the tokens may be taken. A file left unfinished, by a
  // failure or an early return, is handed over as none.
  void Finish() {
    if (state_ == State::Filling) state_ = State::Whole;
  }

  // The tokens of every line of the finished file, or none; either way none are left.
  std::optional<Tokens> Take() {
    std::optional<Tokens> taken;
    if (state_ == State::Whole) {
      // The buffers themselves go: cut to what they hold, never copied.
      text_.resize(used_);
      if constexpr (std::is_same_v<Tokens, TokenList>) {
        ends_.resize(endsUsed_);
        taken.emplace(std::move(text_), std::move(ends_));
      } else {
        taken.emplace(std::move(text_));
      }
    }
    GiveUp();
    return taken;
  }

 private:
  enum class State { None, Filling, Whole };
  enum class Byte : std::uint8_t { Token, Separator, Other };
  static_assert(TokenList::kTokenEnd == '\n');

  // Where a line ends, or stops being plain: LF, CR, and the unassigned byte.
  static constexpr ByteSet kLineStops{"\n\r\x98"};

  // Room for `bytes` more bytes of token text, and for the end of every token they can hold
  // (a token and its end take two bytes at least). The buffers are the ones Take hands on, so
  // they grow a block at a time within the room Start made: a block is written once ahead (a
  // string's room cannot be written before it is sized), a page costs its fault once, and
  // nothing is copied unless the room runs out.
  char* Room(std::size_t bytes) { return Room(bytes, bytes / 2 + 1); }
  // The same where the tokens are known to be fewer: `ends` of them.
  char* Room(std::size_t bytes, std::size_t ends) {
    if (text_.size() - used_ < bytes) text_.resize(used_ + std::max(bytes, Ahead(text_, used_)));
    if constexpr (std::is_same_v<Tokens, TokenList>) {
      if (ends_.size() - endsUsed_ < ends) ends_.resize(endsUsed_ + std::max(ends, Ahead(ends_, endsUsed_)));
    }
    return text_.data() + used_;
  }
  // How far ahead of what a buffer holds it is sized: a block, within the room Start made (the
  // tokens of a small file take no block of their own).
  template <class Buffer>
  static std::size_t Ahead(const Buffer& buffer, std::size_t used) {
    const std::size_t block = kBlock / sizeof(typename Buffer::value_type);
    return buffer.capacity() > used ? std::min(block, buffer.capacity() - used) : block;
  }

  // The end of the token that ends at `out`, and where the next begins. The pointers of the
  // walks are passed by value: one whose address is taken is kept in memory, and every byte
  // written would wait for it.
  char* EndToken(char* out) {
    if constexpr (std::is_same_v<Tokens, TokenList>) {
      ends_[endsUsed_++] = static_cast<std::uint32_t>(out - text_.data());
    }
    *out = TokenList::kTokenEnd;
    return out + 1;
  }

  // The line that begins at `line`, cut by the reader's rule, its tokens written at `out`:
  // where the next line and the next token begin, or a null `out` when the reader would not
  // take the line whole and plain.
  struct Cut {
    const char* next;
    char* out;
  };
  Cut CutByRule(const char* line, const char* end, char* out) {
    const char* p = line;
    while (p != end && !kLineStops.Has(*p)) ++p;
    const char* const lineEnd = p;
    if (p != end && *p == '\r') ++p;
    if (p == end || *p != '\n' || static_cast<std::size_t>(lineEnd - line) >= TextFile::kMaxPiece) return {p, nullptr};
    ForEachToken(std::string_view(line, static_cast<std::size_t>(lineEnd - line)), rule_,
                 [&](std::string_view token) { out = EndToken(PutText(out, token)); });
    return {p + 1, out};
  }

  static constexpr std::size_t kBlock = 1 << 16;
  // What a token of a listing takes with its end, about: the room made for their ends.
  static constexpr std::size_t kExpectedTokenBytes = 4;

  const TokenRule& rule_;
  std::array<Byte, 256> bytes_{};  // what each byte is to the walk over a plain line
  // The buffers are sized a block ahead of what they hold: a file's tokens take megabytes, and
  // every page written for nothing costs the system a fault.
  std::string text_;  // the tokens, each followed by a line feed: the first `used_` bytes
  std::size_t used_ = 0;
  std::vector<std::uint32_t> ends_;  // where each token ends, for a TokenList: the first `endsUsed_`
  std::size_t endsUsed_ = 0;
  State state_ = State::None;
};

}  // namespace quillon
