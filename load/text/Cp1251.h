#pragma once
// Conversion between wide text and the 8-bit Windows-1251 code page used by every text file
// of a load (log, listing, VMAsm source, VMC code file).
#include <array>
#include <string>
#include <string_view>

namespace quillon {

namespace cp1251 {
// Unicode code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
inline constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};
}  // namespace cp1251

// Encodes one character; a character outside the code page becomes '?'.
constexpr char EncodeCp1251(wchar_t c) {
  const auto code = static_cast<unsigned long>(c);
  if (code < 0x80) return static_cast<char>(code);
  if (code >= 0x0410 && code <= 0x044F) return static_cast<char>(0xC0 + (code - 0x0410));
  for (std::size_t i = 0; i < cp1251::kHighHalf.size(); ++i) {
    if (cp1251::kHighHalf[i] == code && code != 0xFFFD) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Decodes one byte; the one unassigned byte (0x98) becomes U+FFFD.
constexpr wchar_t DecodeCp1251(unsigned char byte) {
  if (byte < 0x80) return static_cast<wchar_t>(byte);
  if (byte >= 0xC0) return static_cast<wchar_t>(0x0410 + (byte - 0xC0));
  return static_cast<wchar_t>(cp1251::kHighHalf[byte - 0x80]);
}

std::string EncodeCp1251(std::wstring_view text);
std::wstring DecodeCp1251(std::string_view bytes);

}  // namespace quillon
