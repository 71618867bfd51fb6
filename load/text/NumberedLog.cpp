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
  return WriteLines<false, false>(text, lines, copy, none);
}

int NumberedLog::WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy, char*& tokens) {
  if (tokens == nullptr) return WriteNumberedLines(text, lines, copy);
  return WriteLines<true, false>(text, lines, copy, tokens);
}

int NumberedLog::WriteNumberedSteps(SlackText steps, DecimalCounter& lines, TextFile& copy, char*& tokens) {
  if (steps.text.empty()) return 0;
  if (tokens == nullptr) {
    char* none = nullptr;
    return WriteLines<false, true>(steps.text, lines, copy, none);
  }
  return WriteLines<true, true>(steps.text, lines, copy, tokens);
}

namespace {

// A word of text as its tokens: every tab a line feed.
inline std::uint64_t TabsToLineFeeds(std::uint64_t word) {
  return word ^ ((EveryByteEqual(word, '\t') >> 7) * ('\t' ^ '\n'));
}

}  // namespace

template <bool kTokens, bool kSteps>
int NumberedLog::WriteLines(std::string_view text, DecimalCounter& lineNumber, TextFile& copy, char*& tokenEnd) {
  // The walk works on copies of what it is handed by reference: every byte it writes could, to
  // the compiler, be one of the counters' digits or the token pointer, which it would then read
  // again after every byte.
  DecimalCounter lines = lineNumber;
  [[maybe_unused]] DecimalCounter step = number_;
  char* tokens = tokenEnd;
  // A line end becomes two bytes in the copy. In the log a line gets a tab, its number, a colon
  // and a tab before it and CR LF after it: at most that much and the line for every byte of the
  // text, which a line of one character without its line end needs; the end of a step, a number
  // and a colon. Both have sixteen bytes more, for words copied whole of which only the part up
  // to the line end counts.
  constexpr std::size_t kNumber = DecimalCounter::kRoom;
  char* copied = copy.Room(2 * text.size() + 16);
  char* out = file_.Room(kNumber + 1 + text.size() * (kNumber + 6) + 16);
  if constexpr (kSteps) {
    out = step.Put(out);
  } else {
    out = number_.Put(out);
  }
  *out++ = ':';
  int numbered = 0;
  [[maybe_unused]] bool plain = true;  // whether every line so far is tokens between single tabs
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in != end) {
    if constexpr (kSteps) {
      // A step ends: the next one's number begins its part of the log.
      if (*in == kStepEnd) {
        step.Advance();
        if (++in == end) break;
        out = step.Put(out);
        *out++ = ':';
        continue;
      }
    }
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
      bool open = true;  // whether the line's end is still to be found
      if constexpr (kSteps) {
        // Nearly every line a stage generates is shorter than two words: both are copied
        // whole, and the line's end chosen among their bytes without a branch on where it
        // lies. Every step ends with a line end, so a line never runs past its text.
        const std::uint64_t first = Load8(in);
        const std::uint64_t second = Load8(in + 8);
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &second, 8);
        std::memcpy(copied, &first, 8);
        std::memcpy(copied + 8, &second, 8);
        if constexpr (kTokens) {
          const std::uint64_t firstTokens = TabsToLineFeeds(first);
          const std::uint64_t secondTokens = TabsToLineFeeds(second);
          std::memcpy(tokens, &firstTokens, 8);
          std::memcpy(tokens + 8, &secondTokens, 8);
        }
        const std::uint64_t firstEnds = BytesEqual(first, '\n');
        const std::size_t length = static_cast<std::size_t>(
            firstEnds != 0 ? FirstMarked(firstEnds) : 8 + FirstMarked(BytesEqual(second, '\n')));  // 16: none
        in += length;
        out += length;
        copied += length;
        if constexpr (kTokens) tokens += length;
        open = length == 16;
      }
      // The rest of a longer line, eight bytes at a time, the last few of the text as a word
      // too: a look at every byte would wait at every line end. A word may hold bytes past the
      // line, or zeros past the text: they are written into the rooms' spare bytes and counted
      // by no one.
      while (open) {
        const std::size_t left = static_cast<std::size_t>(end - in);
        const std::size_t taken = left < 8 ? left : 8;
        const std::uint64_t word = LoadUpTo8(in, taken);
        std::memcpy(out, &word, 8);
        std::memcpy(copied, &word, 8);
        if constexpr (kTokens) {
          const std::uint64_t converted = TabsToLineFeeds(word);
          std::memcpy(tokens, &converted, 8);
        }
        const std::uint64_t mask = BytesEqual(word, '\n');  // a zero past the text is none
        const std::size_t step = mask != 0 ? static_cast<std::size_t>(FirstMarked(mask)) : taken;
        if constexpr (kTokens) tokens += step;
        in += step;
        out += step;
        copied += step;
        open = mask == 0 && in != end;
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
  lineNumber = lines;
  if constexpr (kSteps) number_ = step;
  tokenEnd = plain ? tokens : nullptr;
  return numbered;
}

}  // namespace quillon
