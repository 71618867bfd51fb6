#pragma once
// Character rules shared by the MELSEC listing and the device map: case folding, letters,
// device addresses and the splitting of a line into tokens.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The tokens of a MELSEC listing in reading order; line ends mean nothing in it.
using TokenList = std::vector<std::wstring>;

// Lower case of one character: the Latin and the Cyrillic letters of the Windows-1251 code
// page; every other character is returned unchanged.
wchar_t LowerCase(wchar_t c);
// The text with every character lowered by LowerCase.
std::wstring LowerCase(std::wstring_view text);
// Lowers the text in place.
void LowerCaseInPlace(std::wstring& text);

// True for a Latin or Cyrillic letter.
bool IsLetter(wchar_t c);

// Reads an unsigned number the way the runtime's unsigned conversion with automatic base does
// it for a 32-bit unsigned long: optional blanks and sign, then "0x"/"0X" and hexadecimal
// digits, or a leading "0" and octal digits, or decimal digits. Reading stops at the first
// character that does not belong to the number; no digits read as 0; a number that does not
// fit in 32 bits reads as 4294967295; a minus sign negates modulo 2^32.
std::uint32_t ReadUnsigned(std::wstring_view text);

// The address of a device operand: the leading letters of the token are skipped and the rest
// is read with ReadUnsigned ("X010" is address 8, "x0x1F" address 31, "M" address 0).
std::uint32_t ReadAddress(std::wstring_view token);

// Splits a line into tokens at every character of `separators`; a run of separators separates
// like one, and no token is empty.
std::vector<std::wstring> SplitTokens(std::wstring_view line, std::wstring_view separators);

// One line (or piece of a line) of a MELSEC listing made ready for splitting: blanks, tabs and
// line ends trimmed at both ends, then everything from the first "(*" on removed.
std::wstring StripListingLine(std::wstring_view line);

}  // namespace quillon
