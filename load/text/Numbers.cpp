#include "Numbers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "ByteWords.h"

namespace quillon {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether `text` holds "0x" or "0X" and a hexadecimal digit at `at`.
bool HasHexPrefix(std::string_view text, std::size_t at) {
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
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const auto result = static_cast<std::uint32_t>(value);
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
    if (number > 0xFFFFFFFFu) overflow = true;
  }
  return overflow ? 4294967295u : static_cast<std::uint32_t>(number);
}

namespace {

// The number of decimal digits of `value`.
int DecimalLength(unsigned long long value) {
  int length = 1;
  for (unsigned long long power = 10; length < 20 && value >= power; power *= 10) ++length;
  return length;
}

// The `length` digits of `value`, which has that many, written two at a time from the last one
// back. `Number` is the narrowest type that holds the value: the numbers of the files are small,
// and a division of 32 bits costs less.
template <class Number>
char* PutExactDigits(char* out, Number value, int length) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* const end = out + length;
  char* at = end;
  while (value >= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * value, 2);
  } else {
    *--at = static_cast<char>('0' + value);
  }
  return end;
}

// The digits of `value`, zero-padded to `digits` (at most 40).
char* PutDigits(char* out, unsigned long long value, int digits) {
  const int length = DecimalLength(value);
  for (int i = length; i < std::min(digits, 40); ++i) *out++ = '0';
  if (value <= 0xFFFFFFFFu) return PutExactDigits(out, static_cast<std::uint32_t>(value), length);
  return PutExactDigits(out, value, length);
}

}  // namespace

char* PutDecimal(char* out, long long value, int digits) {
  if (value >= 0) return PutDigits(out, static_cast<unsigned long long>(value), digits);
  // printf pads after the sign: -5 with "%04d" is "-005".
  *out++ = '-';
  return PutDigits(out, static_cast<unsigned long long>(-(value + 1)) + 1, digits - 1);
}

void AppendDecimal(std::string& text, long long value, int digits) {
  char buffer[kMaxDecimal];
  text.append(buffer, PutDecimal(buffer, value, digits));
}

DecimalCounter::DecimalCounter(int digits) {
  const std::size_t width = static_cast<std::size_t>(std::clamp(digits, 1, 20));
  first_ = kRoom - width;
  std::memset(digits_, '0', kRoom);
}

void DecimalCounter::Carry(unsigned step) {
  // A step of one digit whose carry stays within the last eight digits (nearly every carry):
  // the eight are stepped as one word. Each digit is biased so that a 9 fills its byte; the
  // step then carries through the nines as an addition carries, every byte that overflowed
  // holds its new digit, and the others give their bias back.
  if (step <= 9) {
    using namespace byte_words;
    std::uint64_t tail;
    std::memcpy(&tail, digits_ + kTail, 8);
    const std::uint64_t biased = ReversedBytes(tail - kOnes * '0') + kOnes * (0x100 - 10);  // last digit lowest
    const std::uint64_t sum = biased + step;
    if (sum > biased) {  // no carry out of the eight
      const std::uint64_t unwrapped = (sum & kOnes << 7) >> 7;
      const std::uint64_t digits = sum - unwrapped * (0x100 - 10);
      tail = ReversedBytes(digits) + kOnes * '0';
      std::memcpy(digits_ + kTail, &tail, 8);
      // The count grows to the front when its first digit other than zero lies before it.
      const std::size_t first = kRoom - 1 - static_cast<std::size_t>((63 - std::countl_zero(digits)) / 8);
      if (first < first_) first_ = first;
      return;
    }
  }
  // Digit by digit from the last, with the carry; the digits in front of the count are zeros
  // already, and the count grows to the front when a digit other than zero lands there. A
  // count past its room keeps its last digits.
  std::uint64_t carry = step;
  for (std::size_t at = kRoom; carry != 0 && at != 0;) {
    --at;
    const std::uint64_t digit = static_cast<std::uint64_t>(digits_[at] - '0') + carry;
    if (digit < 10) {
      digits_[at] = static_cast<char>('0' + digit);
      if (at < first_) first_ = at;
      return;
    }
    digits_[at] = static_cast<char>('0' + digit % 10);
    carry = digit / 10;
    if (at < first_) first_ = at;
  }
}

std::uint8_t ReadHexByte(std::string_view piece) {
  std::size_t i = HasHexPrefix(piece, 0) ? 2 : 0;
  unsigned number = 0;
  for (; i < piece.size(); ++i) {
    const int digit = DigitValue(piece[i]);
    if (digit < 0) break;
    number = ((number << 4) | static_cast<unsigned>(digit)) & 0xFFu;
  }
  return static_cast<std::uint8_t>(number);
}

}  // namespace quillon
