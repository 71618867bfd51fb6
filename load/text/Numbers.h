#pragma once
// The number readers of the load's file formats, one per rule. They share their digits; the rules
// differ on purpose and each stays as its format has it.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quillon {

// The value of each byte as a hexadecimal digit (0-9, a-f, A-F), -1 for any other byte.
inline constexpr std::array<signed char, 256> kHexDigitValues = [] {
  std::array<signed char, 256> values{};
  for (int byte = 0; byte < 256; ++byte) {
    values[static_cast<std::size_t>(byte)] = static_cast<signed char>(
        byte >= '0' && byte <= '9'   ? byte - '0'
        : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
        : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                                     : -1);
  }
  return values;
}();

// The value of a hexadecimal digit (0-9, a-f, A-F) if it is below `base`, else -1. Every digit
// of every file goes through it.
inline int DigitValue(char c, unsigned base = 16) {
  const int digit = kHexDigitValues[static_cast<unsigned char>(c)];
  return digit >= 0 && static_cast<unsigned>(digit) < base ? digit : -1;
}

// MELSEC listing and device map: an unsigned number read the way the runtime's unsigned
// conversion with automatic base does it for a 32-bit unsigned long: optional blanks and sign,
// then "0x"/"0X" and hexadecimal digits, or a leading "0" and octal digits, or decimal digits.
// Reading stops at the first character that does not belong to the number; no digits read as 0; a
// number that does not fit in 32 bits reads as 4294967295; a minus sign negates modulo 2^32.
std::uint32_t ReadUnsigned(std::string_view text);

// VMAsm source: the number part of a register operand with the base taken from its form:
// "0x"/"0X" and hexadecimal digits, a leading "0" and octal digits, else decimal digits. Stops at
// the first character that does not belong to the number; nothing readable gives 0; a number
// above 32 bits gives 4294967295.
std::uint32_t ReadOperandNumber(std::string_view digits);

// VMC code file: the low 8 bits of the hexadecimal number a piece begins with, after an optional
// "0x"/"0X"; reading stops at the first non-hexadecimal character, and nothing readable gives 0.
std::uint8_t ReadHexByte(std::string_view piece);

// The writers of the numbers the load's files carry, appending to `text` as printf would, but
// without a format string and a buffer per number: every line of every file has one or more.
// "%0*d": the value in decimal, zero-padded to `digits` digits (a minus sign counts as one).
void AppendDecimal(std::string& text, long long value, int digits = 1);

// The writers into room the caller has made: each writes at `out` and returns the end of what it
// wrote, for the lines that are built whole in a buffer. A decimal takes at most kMaxDecimal
// characters (padding stops at 40 digits).
inline constexpr std::size_t kMaxDecimal = 41;
char* PutDecimal(char* out, long long value, int digits = 1);
// Copies a text known to fit.
inline char* PutText(char* out, std::string_view text) {
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}
// A count that goes up and is written with every step, as "%0*d" would write it: the running
// numbers of the log lines and of the code's bytes, kept as text, so that a step costs no
// division.
class DecimalCounter {
 public:
  // Starts at 0, zero-padded to `digits` (1 to 20).
  explicit DecimalCounter(int digits);
  // Adds `step` (a small number: it is carried digit by digit).
  void Advance(unsigned step = 1) {
    // The last eight digits are read and written as one word, as Put reads them: a byte written
    // alone and then read in a word waits until it has reached the cache, and a log writes a
    // number and steps it for every line.
    std::uint64_t tail;
    std::memcpy(&tail, digits_ + kTail, 8);
    const auto last = static_cast<unsigned>(tail >> 56);  // the last digit, the word's top byte
    if (step <= '9' - last) {
      tail += static_cast<std::uint64_t>(step) << 56;  // most steps change the last digit only
      std::memcpy(digits_ + kTail, &tail, 8);
    } else {
      Carry(step);
    }
  }
  std::string_view Text() const { return std::string_view(digits_ + first_, kRoom - first_); }
  // Writes the text at `out`, which has room for kRoom bytes, and returns its end; the bytes of
  // that room after the end may be overwritten. A count of up to eight digits (nearly every
  // count) is moved as one word, not through a copy of its length.
  char* Put(char* out) const {
    if (first_ < kTail) return PutText(out, Text());
    std::uint64_t tail;
    std::memcpy(&tail, digits_ + kTail, 8);
    tail >>= 8 * (first_ - kTail);  // the digits in front of the count's go
    std::memcpy(out, &tail, 8);
    return out + (kRoom - first_);
  }

  // The longest text a counter has.
  static constexpr std::size_t kRoom = 24;

 private:
  void Carry(unsigned step);

  // Where the last eight digits begin.
  static constexpr std::size_t kTail = kRoom - 8;
  static_assert(std::endian::native == std::endian::little, "the last digit is the highest byte of the tail's word");

  char digits_[kRoom] = {};
  std::size_t first_;
};

}  // namespace quillon
