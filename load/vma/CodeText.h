#pragma once
// The text of code bytes as the VMC code file holds them: a line per instruction, each byte as
// "0x" and two upper-case hexadecimal digits, one blank between two ("0x8C 0x00 0x05"). The
// assembler writes it, an instruction gives its bytes in it, and the code file's reader takes
// these lines back here; what else a code file may hold is the general rule's (VmcCodeFile.h).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Opcodes.h"

namespace quillon {

// The characters of one byte: "0xHH" and the blank or the line end after it.
inline constexpr std::size_t kCodeByteText = 5;
// The longest text of one instruction.
inline constexpr std::size_t kMaxCodeText = kCodeByteText * kMaxInstructionLength - 1;

// Writes the text of `size` bytes at `out` (kCodeByteText * size - 1 characters, none for no
// byte) and returns its end.
char* PutCodeText(char* out, const std::uint8_t* bytes, std::size_t size);

// An instruction's code with the text that both files show of it, made once for all the
// instructions of a program that encode alike: a program repeats the same few hundred
// instructions over and over, and each goes into the code image, the code file and the listing.
struct CodeLine {
  // How the listing ends an instruction's line: a blank after the text, then CR LF. The code
  // file's line ends in CR LF right after the text.
  static constexpr std::string_view kListingEnd = " \r\n";
  static constexpr std::size_t kRoom = 32;
  static_assert(kMaxCodeText + kListingEnd.size() <= kRoom);

  // The text of the code, then kListingEnd, then zero bytes up to kRoom: room a writer may move
  // whole, as the code of every instruction is (kMaxInstructionLength bytes, of which `length`
  // count).
  char text[kRoom];
  std::uint8_t textSize;  // of the code's text alone
  std::uint8_t length;
  std::uint8_t code[kMaxInstructionLength];

  std::string_view Text() const { return std::string_view(text, textSize); }
  std::string_view Listed() const { return std::string_view(text, textSize + kListingEnd.size()); }
};

// The line of `size` bytes of code (1 to kMaxInstructionLength).
CodeLine MakeCodeLine(const std::uint8_t* bytes, std::size_t size);

// Appends the bytes of a line as PutCodeText writes it, with one LF at its end (the digits in
// either case), to `image`. False, with `image` as it was, for any other line: nearly every line
// of a code file is such a line, and only the others need the general rule.
bool ReadCodeText(std::string_view line, std::vector<std::uint8_t>& image);

}  // namespace quillon
