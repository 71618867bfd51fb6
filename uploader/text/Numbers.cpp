/*
 * Reads and writes the numbers of the load's files. Three readers each have their own base rule,
 * stop at the first non-digit and clamp overflow. The writers build decimal digits backwards in a
 * stack buffer and append them at once.
 */
#include "Numbers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace quillon {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `text` holds "0x" or "0X" and a hexadecimal digit at `at`.
bool HasHexPrefix(std::string_view text, std::size_t at) {
  // A hex digit must follow the prefix: "0x" alone is read by ReadUnsigned as octal "0", which
  // stops at the "x" and gives 0.
  return at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
         DigitValue(text[at + 2]) >= 0;
}

}  // namespace

std::uint32_t ReadUnsigned(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned base = 10;
  // A leading zero means octal, so "010" reads 8; the hex prefix is skipped, so "0x1F" reads 31.
  if (i < text.size() && text[i] == '0') {
    base = 8;
    if (HasHexPrefix(text, i)) {
      base = 16;
      i += 2;
    }
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) break;
    value = value * base + static_cast<std::uint64_t>(digit);
    // Clamping at every step keeps the next multiply inside 64 bits while the remaining digits are
    // consumed.
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const auto result = static_cast<std::uint32_t>(value);
  // Negation wraps modulo 2^32: "-1" reads 4294967295 and "-0x10" reads 4294967280.
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::uint32_t ReadOperandNumber(std::string_view digits) {
  unsigned base = 10;
  std::size_t i = 0;
  if (HasHexPrefix(digits, 0)) {
    base = 16;
    i = 2;
  } else if (!digits.empty() && digits[0] == '0') {
    base = 8;
  }
  std::uint64_t number = 0;
  bool overflow = false;
  for (; i < digits.size(); ++i) {
    const int digit = DigitValue(digits[i], base);
    if (digit < 0) break;
    if (overflow) continue;  // the rest of the digits still belong to the number
    number = number * base + static_cast<unsigned>(digit);
    // A number just past 32 bits still fits in 64, and after that it stops growing.
    if (number > 0xFFFFFFFFu) overflow = true;
  }
  return overflow ? 4294967295u : static_cast<std::uint32_t>(number);
}

namespace {

// The digits of `value`, written backwards from the end of a buffer two at a time, appended at
// once: every line of the log has one or more.
void AppendDigits(std::string& text, unsigned long long value, int digits) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char buffer[48];
  char* const end = buffer + std::size(buffer);
  char* first = end;
  // Two digits per division come from the pair table: 1234 writes "34" here and "12" below.
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  // The width is capped at 40 so that padding plus at most 20 digits fits in the 48-byte buffer.
  const int padding = std::min(digits, 40) - static_cast<int>(end - first);
  for (int i = 0; i < padding; ++i) *--first = '0';
  text.append(first, end);
}

}  // namespace

void AppendDecimal(std::string& text, long long value, int digits) {
  if (value < 0) {
    // printf pads after the sign: -5 with "%04d" is "-005".
    text.push_back('-');
    // Adding one after negating avoids overflow on the most negative value; -5 with width 4 gives
    // "-005".
    AppendDigits(text, static_cast<unsigned long long>(-(value + 1)) + 1, digits - 1);
  } else {
    AppendDigits(text, static_cast<unsigned long long>(value), digits);
  }
}

void AppendUnsigned(std::string& text, unsigned long long value) { AppendDigits(text, value, 1); }

void AppendHexByte(std::string& text, std::uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  text.push_back(kDigits[value >> 4]);
  text.push_back(kDigits[value & 0x0F]);
}

std::uint8_t ReadHexByte(std::string_view piece) {
  std::size_t i = HasHexPrefix(piece, 0) ? 2 : 0;
  unsigned number = 0;
  for (; i < piece.size(); ++i) {
    const int digit = DigitValue(piece[i]);
    if (digit < 0) break;
    // The mask keeps the low 8 bits as digits arrive: "1FF" gives 0xFF and "0x123" gives 0x23.
    number = ((number << 4) | static_cast<unsigned>(digit)) & 0xFFu;
  }
  return static_cast<std::uint8_t>(number);
}

}  // namespace quillon
