#include "VmcCodeFile.h"

#include <string>

#include "CodeText.h"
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
  // A byte takes five characters of the file at least ("0xHH" and a blank or a line end).
  image.reserve(static_cast<std::size_t>(codeFile->Size() / 5 + 1));
  std::string_view line;
  std::string room;
  while (codeFile->ReadLine(line, room)) {
    if (ReadCodeText(line, image)) continue;  // the assembler's own form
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
