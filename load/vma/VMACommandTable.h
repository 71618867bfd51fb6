#pragma once
// The table of VMA instructions: one prototype per mnemonic of the opcode table, from which the
// assembler clones a new instruction for every mnemonic of the source. Mnemonics are found as they
// are written (lower case).
#include "CommandTable.h"
#include "VMACommand.h"
#include "VMALink.h"

namespace quillon {

class VMACommandTable : public CommandTable<VMACommand> {
 public:
  // Creates a prototype of every instruction of the opcode table, each with its mnemonic and
  // `labels`.
  explicit VMACommandTable(const VMALabelTable& labels);
};

}  // namespace quillon
