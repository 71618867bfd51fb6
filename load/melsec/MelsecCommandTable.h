#pragma once
// The keyword table of the MELSEC listing: one prototype command per mnemonic, from which every
// command of a listing is cloned. Mnemonics are found without regard to case.
#include "CommandTable.h"
#include "DeviceMap.h"
#include "MelsecCommand.h"
#include "MelsecText.h"

namespace quillon {

// A listing's mnemonics as the table writes them: lower case (MelsecText.h).
struct MelsecCase {
  char operator()(char c) const { return LowerCase(c); }
  // A packed token (PackedName.h) lowered as a whole: false, leaving it to the byte-wise fold,
  // for one with a byte of the upper half (a Cyrillic letter).
  static bool FoldPacked(std::uint64_t& packed) {
    if ((packed & 0x8080808080808080ull) != 0) return false;
    packed = LowerCaseLatin(packed);
    return true;
  }
};

class MelsecCommandTable : public CommandTable<MelsecCommand, MelsecCase> {
 public:
  // Builds the prototypes of the listing's mnemonics, all sharing `map` and `state`.
  MelsecCommandTable(DeviceMap* map, TranslationState* state);
};

}  // namespace quillon
