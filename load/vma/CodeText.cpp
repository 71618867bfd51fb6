#include "CodeText.h"

#include "Numbers.h"

namespace quillon {

char* PutCodeText(char* out, const std::uint8_t* bytes, std::size_t size) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (std::size_t k = 0; k < size; ++k) {
    if (k > 0) *out++ = ' ';
    *out++ = '0';
    *out++ = 'x';
    *out++ = kDigits[bytes[k] >> 4];
    *out++ = kDigits[bytes[k] & 0x0F];
  }
  return out;
}

bool ReadCodeText(std::string_view line, std::vector<std::uint8_t>& image) {
  if (line.empty() || line.size() % kCodeByteText != 0) return false;
  const std::size_t kept = image.size();
  for (std::size_t at = 0; at < line.size(); at += kCodeByteText) {
    const int high = DigitValue(line[at + 2]);
    const int low = DigitValue(line[at + 3]);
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
