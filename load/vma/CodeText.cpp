/*
 * Turns code bytes into their "0xHH" text through a table built at compile time. It also builds
 * the reusable per-instruction line that holds both the code and its text, and parses such text
 * back into an image byte by byte.
 */
#include "CodeText.h"

#include <cstring>

#include "Numbers.h"

namespace quillon {

namespace {

// The text of every byte, "0xHH", made when compiling: an assembly writes it for every byte
// of its code twice over (the code file and the listing in the log).
struct ByteTexts {
  char text[256][4];
};
// Each entry holds four characters with no terminator, so it is copied with a fixed-length memcpy.
constexpr ByteTexts kByteTexts = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  ByteTexts texts{};
  for (int byte = 0; byte < 256; ++byte) {
    texts.text[byte][0] = '0';
    texts.text[byte][1] = 'x';
    texts.text[byte][2] = kDigits[byte >> 4];
    texts.text[byte][3] = kDigits[byte & 0x0F];
  }
  return texts;
}();

}  // namespace

char* PutCodeText(char* out, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t k = 0; k < size; ++k) {
    if (k > 0) *out++ = ' ';
    std::memcpy(out, kByteTexts.text[bytes[k]], 4);
    out += 4;
  }
  return out;
}

CodeLine MakeCodeLine(const std::uint8_t* bytes, std::size_t size) {
  // The line is zero-initialised, so the bytes after the listing end up to kRoom stay zero; for 3
  // bytes the text is 14 characters and Listed is 17.
  CodeLine line{};
  char* const end = PutCodeText(line.text, bytes, size);
  std::memcpy(end, CodeLine::kListingEnd.data(), CodeLine::kListingEnd.size());
  line.textSize = static_cast<std::uint8_t>(end - line.text);
  line.length = static_cast<std::uint8_t>(size);
  std::memcpy(line.code, bytes, size);
  return line;
}

bool ReadCodeText(std::string_view line, std::vector<std::uint8_t>& image) {
  if (line.empty() || line.size() % kCodeByteText != 0) return false;
  const std::size_t kept = image.size();
  for (std::size_t at = 0; at < line.size(); at += kCodeByteText) {
    const int high = DigitValue(line[at + 2]);
    const int low = DigitValue(line[at + 3]);
    // Every byte text but the last must be followed by a blank and the last by the LF, so "0x8C
    // 0x05\n" is 10 characters.
    const char after = at + kCodeByteText == line.size() ? '\n' : ' ';
    if (line[at] != '0' || line[at + 1] != 'x' || high < 0 || low < 0 || line[at + 4] != after) {
      image.resize(kept);
      return false;
    }
    image.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace quillon
