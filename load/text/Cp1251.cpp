/*
 * Converts whole strings to and from Windows-1251 one character at a time, so each output is as
 * long as its input.
 */
#include "Cp1251.h"

namespace quillon {

std::string EncodeCp1251(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (wchar_t c : text) bytes.push_back(EncodeCp1251(c));
  return bytes;
}

std::wstring DecodeCp1251(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (char b : bytes) text.push_back(DecodeCp1251(static_cast<unsigned char>(b)));
  return text;
}

}  // namespace quillon
