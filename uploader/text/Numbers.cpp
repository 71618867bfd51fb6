#include "Numbers.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace quillon {
namespace {

bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

// Whether `text` holds "0x" or "0X" and a hexadecimal digit at `at`.
bool HasHexPrefix(std::wstring_view text, std::size_t at) {
  return at + 2 < text.size() && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X') &&
         DigitValue(text[at + 2]) >= 0;
}

}  // namespace

int DigitValue(wchar_t c, unsigned base) {
  int digit = -1;
  if (c >= L'0' && c <= L'9') digit = c - L'0';
  else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
  else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
  return digit >= 0 && static_cast<unsigned>(digit) < base ? digit : -1;
}

std::uint32_t ReadUnsigned(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  unsigned base = 10;
  if (i < text.size() && text[i] == L'0') {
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

std::uint32_t ReadOperandNumber(std::wstring_view digits) {
  unsigned base = 10;
  std::size_t i = 0;
  if (HasHexPrefix(digits, 0)) {
    base = 16;
    i = 2;
  } else if (!digits.empty() && digits[0] == L'0') {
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

// The digits of `value`, written backwards from the end of a buffer, appended at once.
void AppendDigits(std::wstring& text, unsigned long long value, int digits) {
  wchar_t buffer[48];
  wchar_t* const end = buffer + std::size(buffer);
  wchar_t* first = end;
  do {
    *--first = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  const int padding = std::min(digits, 40) - static_cast<int>(end - first);
  for (int i = 0; i < padding; ++i) *--first = L'0';
  text.append(first, end);
}

}  // namespace

void AppendDecimal(std::wstring& text, long long value, int digits) {
  if (value < 0) {
    // printf pads after the sign: -5 with "%04d" is "-005".
    text.push_back(L'-');
    AppendDigits(text, static_cast<unsigned long long>(-(value + 1)) + 1, digits - 1);
  } else {
    AppendDigits(text, static_cast<unsigned long long>(value), digits);
  }
}

void AppendUnsigned(std::wstring& text, unsigned long long value) { AppendDigits(text, value, 1); }

void AppendHexByte(std::wstring& text, std::uint8_t value) {
  constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  text.push_back(kDigits[value >> 4]);
  text.push_back(kDigits[value & 0x0F]);
}

std::uint8_t ReadHexByte(std::wstring_view piece) {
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
