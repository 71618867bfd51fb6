#include "NumberedLog.h"

#include "ByteWords.h"

namespace quillon {

int NumberedLog::WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy) {
  using namespace byte_words;
  // A line end becomes two bytes in the copy. In the log a line gets a tab, its number, a colon
  // and a tab before it and CR LF after it: at most that much and the line for every byte of the
  // text, which a line of one character without its line end needs. Both have eight bytes more,
  // for a word copied whole of which only the part up to the line end counts.
  constexpr std::size_t kNumber = DecimalCounter::kRoom;
  char* copied = copy.Room(2 * text.size() + 8);
  char* out = number_.Put(file_.Room(kNumber + 1 + text.size() * (kNumber + 6) + 8));
  *out++ = ':';
  int numbered = 0;
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in != end) {
    if (*in != '\n') {
      *out++ = '\t';
      out = lines.Put(out);
      *out++ = ':';
      *out++ = '\t';
      // The line, eight bytes at a time while eight are left: lines are short, and a look at
      // every byte would wait at every line end.
      for (;;) {
        if (end - in < 8) {
          for (; in != end && *in != '\n'; ++in) *copied++ = *out++ = *in;
          break;
        }
        const std::uint64_t word = Load8(in);
        std::memcpy(out, &word, 8);
        std::memcpy(copied, &word, 8);
        const std::uint64_t mask = BytesEqual(word, '\n');
        if (mask != 0) {
          const int at = FirstMarked(mask);
          in += at;
          out += at;
          copied += at;
          break;
        }
        in += 8;
        out += 8;
        copied += 8;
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
  return numbered;
}

}  // namespace quillon
