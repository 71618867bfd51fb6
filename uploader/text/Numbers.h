#pragma once
// The number readers of the load's file formats, one per rule. They share their digits; the rules
// differ on purpose and each stays as its format has it.
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The value of a hexadecimal digit (0-9, a-f, A-F) if it is below `base`, else -1.
int DigitValue(wchar_t c, unsigned base = 16);

// MELSEC listing and device map: an unsigned number read the way the runtime's unsigned
// conversion with automatic base does it for a 32-bit unsigned long: optional blanks and sign,
// then "0x"/"0X" and hexadecimal digits, or a leading "0" and octal digits, or decimal digits.
// Reading stops at the first character that does not belong to the number; no digits read as 0; a
// number that does not fit in 32 bits reads as 4294967295; a minus sign negates modulo 2^32.
std::uint32_t ReadUnsigned(std::wstring_view text);

// VMAsm source: the number part of a register operand with the base taken from its form:
// "0x"/"0X" and hexadecimal digits, a leading "0" and octal digits, else decimal digits. Stops at
// the first character that does not belong to the number; nothing readable gives 0; a number
// above 32 bits gives 4294967295.
std::uint32_t ReadOperandNumber(std::wstring_view digits);

// VMC code file: the low 8 bits of the hexadecimal number a piece begins with, after an optional
// "0x"/"0X"; reading stops at the first non-hexadecimal character, and nothing readable gives 0.
std::uint8_t ReadHexByte(std::wstring_view piece);

// The writers of the numbers the load's files carry, appending to `text` as printf would, but
// without a format string and a buffer per number: every line of every file has one or more.
// "%0*d": the value in decimal, zero-padded to `digits` digits (a minus sign counts as one).
void AppendDecimal(std::wstring& text, long long value, int digits = 1);
// "%u" and "0x%02X": unsigned decimal; two upper-case hexadecimal digits.
void AppendUnsigned(std::wstring& text, unsigned long long value);
void AppendHexByte(std::wstring& text, std::uint8_t value);

}  // namespace quillon
