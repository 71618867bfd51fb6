#pragma once
// Lines a stage writes itself, built in place at the end of a text file, and the log of a load,
// where every stage numbers what it did: "0012:\t..." for its twelfth step, the number written as
// "%04d" would write it. A stage names the pieces of a line; the writer keeps the running number
// and makes the room for them. Every instruction of a program leaves a line or more in the files,
// so a piece takes no copy and no format of its own.
#include <string_view>

#include "Numbers.h"
#include "TextFile.h"

namespace quillon {

class LineWriter {
 public:
  explicit LineWriter(TextFile& file) : file_(file) {}

  // Writes the pieces one after the other: text as the file holds it (code-page bytes, line ends
  // CR LF), or a running number of the stage's (a line's, an address).
  template <class... Pieces>
  void Write(const Pieces&... pieces) {
    char* out = file_.Room((Room(pieces) + ...));
    ((out = Put(out, pieces)), ...);
    file_.Commit(out);
  }
  // A message: wide text, encoded, its "\n" written as CR LF.
  void WriteMessage(std::wstring_view message) { file_.Write(message); }

 protected:
  TextFile& file_;

 private:
  static std::size_t Room(std::string_view text) { return text.size(); }
  static std::size_t Room(const DecimalCounter&) { return DecimalCounter::kRoom; }
  static char* Put(char* out, std::string_view text) { return PutText(out, text); }
  static char* Put(char* out, const DecimalCounter& number) { return number.Put(out); }
};

class NumberedLog : public LineWriter {
 public:
  // The number starts at 0, zero-padded to `digits`.
  explicit NumberedLog(TextFile& log, int digits = 4) : LineWriter(log), number_(digits) {}

  // The running number, then the pieces; and the step to the next number.
  template <class... Pieces>
  void WriteNumbered(const Pieces&... pieces) {
    Write(number_, pieces...);
  }
  void Next() { number_.Advance(); }

  // A step whose text has lines ("\n" line ends): the running number and ":", then every line
  // of the text that is not empty as "\t", its own number (`lines`, stepped per line), ":\t" and
  // the line. The same text goes into `copy` with CR LF line ends: one walk over the text builds
  // both in place. Returns how many lines were numbered.
  int WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy);

 private:
  DecimalCounter number_;
};

}  // namespace quillon
