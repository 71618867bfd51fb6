#include "VmcCodeFile.h"

#include <string>

namespace quillon {
namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The low 8 bits of the hexadecimal number a piece begins with.
std::uint8_t ReadByte(std::wstring_view piece) {
  std::size_t i = 0;
  if (piece.size() > 2 && piece[0] == L'0' && (piece[1] == L'x' || piece[1] == L'X') &&
      HexDigit(piece[2]) >= 0) {
    i = 2;
  }
  unsigned number = 0;
  for (; i < piece.size(); ++i) {
    const int digit = HexDigit(piece[i]);
    if (digit < 0) break;
    number = ((number << 4) | static_cast<unsigned>(digit)) & 0xFFu;
  }
  return static_cast<std::uint8_t>(number);
}

}  // namespace

bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image) {
  if (codeFile == nullptr) return false;
  codeFile->Rewind();
  image.clear();
  std::wstring line;
  while (codeFile->ReadLine(line)) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == L' ' || line[end - 1] == L'\n')) --end;
    std::size_t start = 0;
    while (start < end && (line[start] == L' ' || line[start] == L'\n')) ++start;
    if (start == end) return false;
    std::size_t i = start;
    while (i < end) {
      while (i < end && line[i] == L' ') ++i;
      const std::size_t pieceStart = i;
      while (i < end && line[i] != L' ') ++i;
      if (i > pieceStart) {
        image.push_back(ReadByte(std::wstring_view(line).substr(pieceStart, i - pieceStart)));
      }
    }
  }
  image.push_back(kCodeImageEnd);
  return true;
}

}  // namespace quillon
