#include "MelsecText.h"

namespace quillon {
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

std::uint32_t ReadAddress(std::wstring_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsLetter(token[i])) ++i;
  return ReadUnsigned(token.substr(i));
}

std::wstring StripListingLine(std::wstring_view line) {
  return std::wstring(CutComment(TrimLine(line, kListingRule.trimmed), kListingRule.comment));
}

}  // namespace quillon
