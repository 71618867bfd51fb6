#include "NumberedLog.h"

namespace quillon {

int NumberedLog::WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy) {
  // A line end becomes two bytes in the copy. In the log a line gets a tab, its number, a colon
  // and a tab before it and CR LF after it: at most that much and the line for every byte of the
  // text, which a line of one character without its line end needs.
  constexpr std::size_t kNumber = DecimalCounter::kRoom;
  char* copied = copy.Room(2 * text.size());
  char* out = number_.Put(file_.Room(kNumber + 1 + text.size() * (kNumber + 6)));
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
      for (; in != end && *in != '\n'; ++in) *copied++ = *out++ = *in;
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
