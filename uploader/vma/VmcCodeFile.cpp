#include "VmcCodeFile.h"

#include <string>

#include "Numbers.h"
#include "Tokens.h"

namespace quillon {
namespace {

// A line of bytes: blanks and the line end trimmed, blanks separating.
constexpr ByteSet kLineEnd(" \n");
constexpr ByteSet kBlank(" ");

}  // namespace

bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image) {
  if (codeFile == nullptr) return false;
  codeFile->Rewind();
  image.clear();
  std::string_view line;
  std::string room;
  while (codeFile->ReadLine(line, room)) {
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
