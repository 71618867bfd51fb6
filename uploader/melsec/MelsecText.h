#pragma once
// Character rules shared by the MELSEC listing and the device map: case folding, letters and
// device addresses, on text in the files' code page (Windows-1251, a byte a character). The
// number reader (ReadUnsigned) and the tokenizer are the text layer's.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "Numbers.h"
#include "Tokens.h"

namespace quillon {

// The tokens of a MELSEC listing in reading order; line ends mean nothing in it. A listing has
// millions of tokens at most, each short: they are kept in blocks that never move, not in one
// array that is copied as it grows.
using TokenList = std::deque<std::string>;

// Lower case of one character: the Latin and the Cyrillic letters of the Windows-1251 code
// page; every other character is returned unchanged.
wchar_t LowerCase(wchar_t c);
// The same for a byte of the code page.
char LowerCase(char c);
// The text with every character lowered by LowerCase.
std::string LowerCase(std::string_view text);
// Lowers the text in place.
void LowerCaseInPlace(std::string& text);

// True for a Latin or Cyrillic letter.
bool IsLetter(wchar_t c);
bool IsLetter(char c);

// The address of a device operand: the leading letters of the token are skipped and the rest
// is read with ReadUnsigned ("X010" is address 8, "x0x1F" address 31, "M" address 0).
std::uint32_t ReadAddress(std::string_view token);

// How a MELSEC listing is cut into tokens: blanks, tabs and line ends trimmed at both ends of a
// line, everything from the first "(*" on a comment, blanks and tabs separating.
inline constexpr TokenRule kListingRule{" \t\r\n", "(*", " \t"};

// One line (or piece of a line) of a MELSEC listing made ready for splitting: blanks, tabs and
// line ends trimmed at both ends, then everything from the first "(*" on removed.
std::string StripListingLine(std::string_view line);

}  // namespace quillon
