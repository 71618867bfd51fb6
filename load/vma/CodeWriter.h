#pragma once
// What an assembled instruction leaves behind: its code in the code image, its code's text as a
// line of the code file, and its line in the listing of the log ("0012:\t0034:\t0x80 0x01 "):
// its number, the address of its first byte and the same text. Every instruction of a program
// leaves all three, so the lines are built in room taken from both files for many instructions
// at once: taking room a line at a time was a good part of the work.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "CodeText.h"
#include "Numbers.h"
#include "TextFile.h"

namespace quillon {

class CodeWriter {
 public:
  // Writes into `image` from its start, which has room for kMaxInstructionLength bytes for every
  // instruction to be written: the code of each is copied whole, and its length tells how many
  // of the bytes count. The instructions are numbered from 0, their addresses begin at 0, both
  // written as "%04d".
  CodeWriter(TextFile& code, TextFile& log, std::vector<std::uint8_t>& image);
  // Leaves in the files what was written.
  ~CodeWriter() { Close(); }
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  // The next instructions, each encoded into the code line at its place in `codeLines`.
  void Write(std::span<const std::uint32_t> places, std::span<const CodeLine> codeLines);
  // The next instruction, which encoded into `line`.
  void Write(const CodeLine& line);
  // The next instruction, which failed to encode: its number and a message that names its
  // mnemonic; it takes no address.
  void WriteFailed(std::string_view mnemonic);
  // Leaves in the files what was written, and takes no more room in them until the next write;
  // the image ends after the last code written.
  void Close();

  // The bytes of code written.
  int Bytes() const { return static_cast<int>(imaged_ - image_.data()); }

 private:
  // Room for this many instructions taken at once from each file.
  static constexpr std::size_t kBlock = 256;
  // What the instruction's lines take at most in their room, with the bytes a code line's text
  // moves past its end (CodeLine::kRoom in all): the code file's line, and the listing's line
  // with its two numbers.
  static constexpr std::size_t kCodeRoom = CodeLine::kRoom + 2;
  static constexpr std::size_t kListingRoom = 2 * (DecimalCounter::kRoom + 2) + CodeLine::kRoom;
  void TakeRoom();

  TextFile& code_;
  TextFile& log_;
  std::vector<std::uint8_t>& image_;
  std::uint8_t* imaged_;     // the end of the code written into the image
  char* codeOut_ = nullptr;  // where the room in each file begins, null while none is taken
  char* logOut_ = nullptr;
  std::size_t left_ = 0;  // instructions the room still holds
  DecimalCounter number_{4};
  DecimalCounter address_{4};
};

}  // namespace quillon
