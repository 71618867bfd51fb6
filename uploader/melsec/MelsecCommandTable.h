#pragma once
// The keyword table of the MELSEC listing: one prototype command per mnemonic, sorted by name,
// from which every command of a listing is cloned.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceMap.h"
#include "MelsecCommand.h"
#include "PackedName.h"

namespace quillon {

class MelsecCommandTable {
 public:
  // Builds the prototypes of the 26 mnemonics, all sharing `map` and `state`, and sorts them by
  // name (ascending bytes).
  MelsecCommandTable(DeviceMap* map, TranslationState* state);
  MelsecCommandTable(const MelsecCommandTable&) = delete;
  MelsecCommandTable& operator=(const MelsecCommandTable&) = delete;

  // A new command for the mnemonic `token`, found without regard to case, or
  // null for an unknown mnemonic. The token itself is not changed.
  std::unique_ptr<MelsecCommand> Lookup(std::string_view token) const;
  // The place of that prototype in Prototypes(), or -1.
  int FindIndex(std::string_view token) const;

  // The prototypes in search order.
  const std::vector<std::unique_ptr<MelsecCommand>>& Prototypes() const { return prototypes_; }

 private:
  std::vector<std::unique_ptr<MelsecCommand>> prototypes_;
  PackedNameIndex index_;  // the place of each prototype by its name
};

}  // namespace quillon
