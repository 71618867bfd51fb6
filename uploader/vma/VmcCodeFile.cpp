#include "VmcCodeFile.h"

#include <string>

#include "Numbers.h"
#include "Tokens.h"

namespace quillon {

bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image) {
  if (codeFile == nullptr) return false;
  codeFile->Rewind();
  image.clear();
  std::wstring line;
  while (codeFile->ReadLine(line)) {
    bool any = false;
    ForEachToken(TrimLine(line, L" \n"), L" ", [&](std::wstring_view piece) {
      image.push_back(ReadHexByte(piece));
      any = true;
    });
    if (!any) return false;
  }
  image.push_back(kCodeImageEnd);
  return true;
}

}  // namespace quillon
