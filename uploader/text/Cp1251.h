#pragma once
// Conversion between wide text and the 8-bit Windows-1251 code page used by every text file
// of a load (log, listing, VMAsm source, VMC code file).
#include <string>
#include <string_view>

namespace quillon {

// Encodes one character; a character outside the code page becomes '?'.
char EncodeCp1251(wchar_t c);
// Decodes one byte; the one unassigned byte (0x98) becomes U+FFFD.
wchar_t DecodeCp1251(unsigned char byte);

std::string EncodeCp1251(std::wstring_view text);
std::wstring DecodeCp1251(std::string_view bytes);

}  // namespace quillon
