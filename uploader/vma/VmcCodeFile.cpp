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
    const std::vector<std::wstring> pieces = SplitTokens(TrimLine(line, L" \n"), L" ");
    if (pieces.empty()) return false;
    for (const std::wstring& piece : pieces) image.push_back(ReadHexByte(piece));
  }
  image.push_back(kCodeImageEnd);
  return true;
}

}  // namespace quillon
