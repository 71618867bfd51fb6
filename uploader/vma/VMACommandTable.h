#pragma once
// The table of VMA instructions: one prototype per mnemonic, sorted by mnemonic, from which
// the assembler clones a new instruction for every mnemonic of the source.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PackedName.h"
#include "VMACommand.h"
#include "VMALink.h"

namespace quillon {

class VMACommandTable {
 public:
  // Creates the 24 prototypes, each with its mnemonic and `labels`, and sorts them.
  explicit VMACommandTable(const VMALabelTable& labels);
  VMACommandTable(const VMACommandTable&) = delete;
  VMACommandTable& operator=(const VMACommandTable&) = delete;

  // A clone of the prototype whose mnemonic equals `token` exactly (case-sensitive); null when
  // there is none.
  std::unique_ptr<VMACommand> Lookup(const std::string& token) const;
  // The prototype itself, found the same way; null when there is none.
  const VMACommand* Find(std::string_view token) const;
  // Its place in Prototypes(), or -1.
  int FindIndex(std::string_view token) const;

  // The prototypes in table order, ascending by mnemonic.
  const std::vector<std::unique_ptr<VMACommand>>& Prototypes() const { return prototypes_; }

 private:
  std::vector<std::unique_ptr<VMACommand>> prototypes_;
  PackedNameIndex index_;  // the place of each prototype by its mnemonic
};

}  // namespace quillon
