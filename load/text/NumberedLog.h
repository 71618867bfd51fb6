#pragma once
// Lines a stage writes itself, built in place at the end of a text file, and the log of a load,
// where every stage numbers what it did: "0012:\t..." for its twelfth step, the number written as
// "%04d" would write it. A stage names the pieces of a line; the writer keeps the running number
// and makes the room for them. Every instruction of a program leaves a line or more in the files,
// so a piece takes no copy and no format of its own.
#include <cstring>
#include <string_view>

#include "Numbers.h"
#include "TextFile.h"

namespace quillon {

// A piece of a line whose buffer holds kRoom bytes whatever its length: moved as one block of
// that size, not through a copy of its length. The text of an instruction's code is such.
struct PaddedText {
  static constexpr std::size_t kRoom = 32;
  std::string_view text;  // text.data() begins kRoom bytes that may be read
};

// A text in a buffer that may be read kSlack bytes past its end (the values of those bytes do
// not matter): the generated lines of commands, gathered in a buffer with room to spare, which
// the walk that numbers them reads two words at a time.
struct SlackText {
  static constexpr std::size_t kSlack = 16;
  std::string_view text;
};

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
  static std::size_t Room(const PaddedText&) { return PaddedText::kRoom; }
  static char* Put(char* out, const PaddedText& piece) {
    std::memcpy(out, piece.text.data(), PaddedText::kRoom);
    return out + piece.text.size();
  }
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
  // The same, and the tokens of the text as the reader of the copy cuts them, written at
  // `tokens` as a token text, every token followed by a line feed, for a writer that hands the
  // copy over (TokenHandOver.h): the walk that copies the lines cuts them as well. The text must
  // be what a stage generates, every line tokens between single tabs, the first perhaps after a
  // tab, no blank, ";", CR or unassigned byte in it: the walk looks at the tabs and the line
  // ends only. `tokens` has room for the text's size and nine bytes; it is left at the end of
  // the tokens, or null when the reader would read the copy differently all the same (a line
  // too long for one piece, a text that ends inside a line). A null `tokens` takes none.
  int WriteNumberedLines(std::string_view text, DecimalCounter& lines, TextFile& copy, char*& tokens);
  // Steps one after the other, each as WriteNumberedLines writes it followed by Next: `steps`
  // holds the texts of the steps, each ending with a line end and followed by kStepEnd, which
  // no text holds. One walk writes them all, for a stage whose steps are a line or two each.
  // `tokens` may be null (none are cut); else it has room for the size of `steps` and
  // kSlack + 1 bytes. Returns how many lines were numbered.
  static constexpr char kStepEnd = '\0';
  int WriteNumberedSteps(SlackText steps, DecimalCounter& lines, TextFile& copy, char*& tokens);

 private:
  // The walk of both: of one text, or of steps in a text that may be read past its end.
  template <bool kTokens, bool kSteps>
  int WriteLines(std::string_view text, DecimalCounter& lines, TextFile& copy, char*& tokens);

  DecimalCounter number_;
};

}  // namespace quillon
