#include "MelsecText.h"

#include <array>

#include "Cp1251.h"

namespace quillon {
namespace {

// What the rules on characters say of each byte of the code page, worked out once.
struct ByteRules {
  std::array<char, 256> lower{};
  std::array<bool, 256> letter{};

  ByteRules() {
    for (int byte = 0; byte < 256; ++byte) {
      const wchar_t c = DecodeCp1251(static_cast<unsigned char>(byte));
      // Every lowered letter of the code page is in it too; the unassigned byte stays itself.
      lower[static_cast<std::size_t>(byte)] = LowerCase(c) == c ? static_cast<char>(byte) : EncodeCp1251(LowerCase(c));
      letter[static_cast<std::size_t>(byte)] = IsLetter(c);
    }
  }
};

const ByteRules& Rules() {
  static const ByteRules rules;
  return rules;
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

char LowerCase(char c) { return Rules().lower[static_cast<unsigned char>(c)]; }

std::string LowerCase(std::string_view text) {
  std::string lowered(text);
  LowerCaseInPlace(lowered);
  return lowered;
}

void LowerCaseInPlace(std::string& text) {
  const ByteRules& rules = Rules();
  for (char& c : text) c = rules.lower[static_cast<unsigned char>(c)];
}

bool IsLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491;
}

bool IsLetter(char c) { return Rules().letter[static_cast<unsigned char>(c)]; }

std::uint32_t ReadAddress(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && IsLetter(token[i])) ++i;
  return ReadUnsigned(token.substr(i));
}

std::string StripListingLine(std::string_view line) {
  return std::string(CutComment(TrimLine(line, kListingRule.trimmed), kListingRule.comment));
}

}  // namespace quillon
