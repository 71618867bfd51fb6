#include "VmcCodeFile.h"

#include <string>

#include "Numbers.h"
#include "Tokens.h"

namespace quillon {

bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image) {
  if (codeFile == nullptr) return false;
  codeFile->Rewind();
  image.clear();
  std::string_view line;
  std::string room;
  while (codeFile->ReadLine(line, room)) {
    bool any = false;
    ForEachToken(TrimLine(line, " \n"), " ", [&](std::string_view piece) {
      image.push_back(ReadHexByte(piece));
      any = true;
    });
    if (!any) return false;
  }
  image.push_back(kCodeImageEnd);
  return true;
}

}  // namespace quillon
