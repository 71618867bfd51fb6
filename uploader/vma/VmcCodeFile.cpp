#include "VmcCodeFile.h"

#include <string>

#include "Numbers.h"
#include "Tokens.h"

namespace quillon {
namespace {

// A line of bytes: blanks and the line end trimmed, blanks separating.
constexpr ByteSet kLineEnd(" \n");
constexpr ByteSet kBlank(" ");

// The bytes of a line as the assembler writes it ("0xHH", one blank between two, the line end
// last) appended to `image`; false, with `image` as it was, for any other line, which the
// general rule then reads. Nearly every line is such a line.
bool ReadOwnLine(std::string_view line, std::vector<std::uint8_t>& image) {
  constexpr std::size_t kByteText = 5;  // "0xHH" and the blank or line end after it
  if (line.empty() || line.size() % kByteText != 0 || line.size() > TextFile::kMaxPiece) return false;
  const std::size_t kept = image.size();
  for (std::size_t at = 0; at < line.size(); at += kByteText) {
    const int high = DigitValue(line[at + 2]);
    const int low = DigitValue(line[at + 3]);
    const char after = at + kByteText == line.size() ? '\n' : ' ';
    if (line[at] != '0' || line[at + 1] != 'x' || high < 0 || low < 0 || line[at + 4] != after) {
      image.resize(kept);
      return false;
    }
    image.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace

bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image) {
  if (codeFile == nullptr) return false;
  codeFile->Rewind();
  image.clear();
  // A byte takes five characters of the file at least ("0xHH" and a blank or a line end).
  image.reserve(static_cast<std::size_t>(codeFile->Size() / 5 + 1));
  std::string_view line;
  std::string room;
  while (codeFile->ReadLine(line, room)) {
    if (ReadOwnLine(line, image)) continue;
    bool any = false;
    ForEachToken(TrimLine(line, kLineEnd), kBlank, [&](std::string_view piece) {
      image.push_back(ReadHexByte(piece));
      any = true;
    });
    if (!any) return false;
  }
  image.push_back(kCodeImageEnd);
  return true;
}

}  // namespace quillon
