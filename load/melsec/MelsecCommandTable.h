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
};

class MelsecCommandTable : public CommandTable<MelsecCommand, MelsecCase> {
 public:
  // Builds the prototypes of the listing's mnemonics, all sharing `map` and `state`.
  MelsecCommandTable(DeviceMap* map, TranslationState* state);
};

}  // namespace quillon
