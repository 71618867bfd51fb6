#pragma once
// Character rules shared by the MELSEC listing and the device map: case folding, letters and
// device addresses, on text in the files' code page (Windows-1251, a byte a character). The
// number reader (ReadUnsigned) and the tokenizer are the text layer's.
#include <array>
#include <span>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Cp1251.h"
#include "Numbers.h"
#include "TokenList.h"
#include "Tokens.h"

namespace quillon {


// Lower case of one character: the Latin and the Cyrillic letters of the Windows-1251 code
// page; every other character is returned unchanged.
constexpr wchar_t LowerCase(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + (L'a' - L'A'));
  // Cyrillic capitals: А to Я lie 0x20 below а to я, Ѐ to Џ (Ё, Ђ, Є ...) 0x50 below ѐ to џ.
  if (c >= 0x0410 && c <= 0x042F) return static_cast<wchar_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<wchar_t>(c + 0x50);
  if (c == 0x0490) return static_cast<wchar_t>(0x0491);  // Ґ
  return c;
}

// True for a Latin or Cyrillic letter.
constexpr bool IsLetter(wchar_t c) {
  if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  return (c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491;
}

namespace melsec_text {
// What the two rules above say of each byte of the code page, worked out when compiling: every
// character of a listing goes through them.
struct ByteRules {
  std::array<char, 256> lower{};
  std::array<bool, 256> letter{};
};
inline constexpr ByteRules kByteRules = [] {
  ByteRules rules;
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t c = DecodeCp1251(static_cast<unsigned char>(byte));
    // Every lowered letter of the code page is in it too; the unassigned byte stays itself.
    rules.lower[static_cast<std::size_t>(byte)] =
        LowerCase(c) == c ? static_cast<char>(byte) : EncodeCp1251(LowerCase(c));
    rules.letter[static_cast<std::size_t>(byte)] = IsLetter(c);
  }
  return rules;
}();
}  // namespace melsec_text

// The same for a byte of the code page.
inline char LowerCase(char c) { return melsec_text::kByteRules.lower[static_cast<unsigned char>(c)]; }
inline bool IsLetter(char c) { return melsec_text::kByteRules.letter[static_cast<unsigned char>(c)]; }

// LowerCase of eight characters at once, for a word whose bytes all lie below 0x80 (Latin
// letters, digits and signs): every capital gets 0x20 added, nothing else changes. A listing's
// mnemonics and devices are such words.
constexpr std::uint64_t LowerCaseLatin(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  // A byte below 0x80 plus these stays below 0x100: the high bit of the sum tells whether the
  // byte is at least 'A', and at least one past 'Z'.
  const std::uint64_t fromA = word + kOnes * (0x80 - 'A');
  const std::uint64_t pastZ = word + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t capitals = fromA & ~pastZ & kOnes * 0x80;
  return word + (capitals >> 2);
}

// The text with every character lowered by LowerCase.
std::string LowerCase(std::string_view text);
// Lowers the text in place: a device or a mnemonic, a few characters.
inline void LowerCaseInPlace(std::span<char> text) {
  for (char& c : text) c = LowerCase(c);
}

// The address of a device operand: the leading letters of the token are skipped and the rest
// is read with ReadUnsigned ("X010" is address 8, "x0x1F" address 31, "M" address 0).
std::uint32_t ReadAddress(std::string_view token);

// One line (or piece of a line) of a MELSEC listing made ready for splitting: blanks, tabs and
// line ends trimmed at both ends, then everything from the first "(*" on removed.
std::string StripListingLine(std::string_view line);

}  // namespace quillon
