#include "MelsecText.h"

namespace quillon {
namespace {

constexpr std::wstring_view kLineBlanks = L" \t\r\n";

int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

wchar_t LowerCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
  // Cyrillic capitals: А to Я lie 0x20 below а to я, Ѐ to Џ (Ё, Ђ, Є ...) 0x50 below ѐ to џ.
  if (c >= 0x0410 && c <= 0x042F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<wchar_t>(c + 0x50);
  if (c == 0x0490) return static_cast<wchar_t>(0x0491);  // Ґ
  return c;
}

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lowered(text);
  LowerCaseInPlace(lowered);
  return lowered;
}

void LowerCaseInPlace(std::wstring& text) {
  for (wchar_t& c : text) c = LowerCase(c);
}

bool IsLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491;
}

std::uint32_t ReadUnsigned(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == L'0') {
    base = 8;
    if (i + 2 < text.size() && (text[i + 1] == L'x' || text[i + 1] == L'X') && DigitValue(text[i + 2]) >= 0) {
      base = 16;
      i += 2;
    }
  }
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit < 0 || digit >= base) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  if (overflow) return 0xFFFFFFFFu;
  const auto result = static_cast<std::uint32_t>(value);
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::uint32_t ReadAddress(std::wstring_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsLetter(token[i])) ++i;
  return ReadUnsigned(token.substr(i));
}

std::vector<std::wstring> SplitTokens(std::wstring_view line, std::wstring_view separators) {
  std::vector<std::wstring> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(separators, i);
    if (start == std::wstring_view::npos) break;
    std::size_t end = line.find_first_of(separators, start);
    if (end == std::wstring_view::npos) end = line.size();
    tokens.emplace_back(line.substr(start, end - start));
    i = end;
  }
  return tokens;
}

std::wstring StripListingLine(std::wstring_view line) {
  const std::size_t last = line.find_last_not_of(kLineBlanks);
  if (last == std::wstring_view::npos) return {};
  line = line.substr(0, last + 1);
  line = line.substr(line.find_first_not_of(kLineBlanks));
  const std::size_t comment = line.find(L"(*");
  if (comment != std::wstring_view::npos) line = line.substr(0, comment);
  return std::wstring(line);
}

}  // namespace quillon
