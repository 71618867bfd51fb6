#include "NumberedLog.h"

#include "ByteWords.h"

namespace quillon {

namespace {

using namespace byte_words;

inline constexpr std::uint64_t kHigh = kOnes << 7;

// The high bit of every byte of `word` that is `byte`, exactly.
inline std::uint64_t EveryByteEqual(std::uint64_t word, unsigned char byte) {
  const std::uint64_t v = word ^ (kOnes * byte);
  return ~(((v & ~kHigh) + ~kHigh) | v) & kHigh;
}

}  // namespace

int NumberedLog::WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy) {
  char* none = nullptr;
  return WriteLines<false>(text, lines, copy, none);
}

int NumberedLog::WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy, char*& tokens) {
  if (tokens == nullptr) return WriteNumberedLines(text, lines, copy);
  return WriteLines<true>(text, lines, copy, tokens);
}

template <bool kTokens>
int NumberedLog::WriteLines(std::string_view text, DecimalCounter& lines, TextFile& copy, char*& tokens) {
  // A line end becomes two bytes in the copy. In the log a line gets a tab, its number, a colon
  // and a tab before it and CR LF after it: at most that much and the line for every byte of the
  // text, which a line of one character without its line end needs. Both have eight bytes more,
  // for a word copied whole of which only the part up to the line end counts.
  constexpr std::size_t kNumber = DecimalCounter::kRoom;
  char* copied = copy.Room(2 * text.size() + 8);
  char* out = number_.Put(file_.Room(kNumber + 1 + text.size() * (kNumber + 6) + 8));
  *out++ = ':';
  int numbered = 0;
  [[maybe_unused]] bool plain = true;  // whether every line so far is tokens between single tabs
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in != end) {
    if (*in != '\n') {
      *out++ = '\t';
      out = lines.Put(out);
      *out++ = ':';
      *out++ = '\t';
      [[maybe_unused]] const char* const line = in;
      // The tokens: a tab before the first is no token's end, one tab between two is.
      if constexpr (kTokens) {
        if (*in == '\t') {
          *copied++ = *out++ = '\t';
          ++in;
        }
      }
      // The line, eight bytes at a time while eight are left: lines are short, and a look at
      // every byte would wait at every line end.
      for (;;) {
        if (end - in < 8) {
          for (; in != end && *in != '\n'; ++in) {
            *copied++ = *out++ = *in;
            if constexpr (kTokens) *tokens++ = *in == '\t' ? '\n' : *in;
          }
          break;
        }
        const std::uint64_t word = Load8(in);
        std::memcpy(out, &word, 8);
        std::memcpy(copied, &word, 8);
        const std::uint64_t mask = BytesEqual(word, '\n');
        if constexpr (kTokens) {
          const std::uint64_t tabs = EveryByteEqual(word, '\t');
          const std::uint64_t converted = word ^ ((tabs >> 7) * ('\t' ^ '\n'));
          std::memcpy(tokens, &converted, 8);
        }
        if (mask != 0) {
          const int at = FirstMarked(mask);
          if constexpr (kTokens) tokens += at;
          in += at;
          out += at;
          copied += at;
          break;
        }
        if constexpr (kTokens) tokens += 8;
        in += 8;
        out += 8;
        copied += 8;
      }
      if constexpr (kTokens) {
        // A line the reader cuts into pieces, or one left unfinished, is read differently. The
        // tokens go on being written, within their room, to no use.
        if (in == end || static_cast<std::size_t>(in - line) >= TextFile::kMaxPiece) plain = false;
        *tokens++ = '\n';
      }
      *out++ = '\r';
      *out++ = '\n';
      lines.Advance();
      ++numbered;
      if (in == end) break;
    }
    *copied++ = '\r';
    *copied++ = '\n';
    ++in;
  }
  copy.Commit(copied);
  file_.Commit(out);
  if (!plain) tokens = nullptr;
  return numbered;
}

}  // namespace quillon
