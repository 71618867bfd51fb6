#pragma once
// The table of VMA instructions: one prototype per mnemonic, sorted by mnemonic, from which
// the assembler clones a new instruction for every mnemonic of the source.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VMACommand.h"
#include "VMALink.h"

namespace quillon {

// Compares two texts in the order of their UTF-16 code units: <0, 0 or >0.
int CompareUtf16(std::wstring_view a, std::wstring_view b);

class VMACommandTable {
 public:
  // Creates the 24 prototypes, each with its mnemonic and `labels`, and sorts them.
  explicit VMACommandTable(const VMALabelTable& labels);
  VMACommandTable(const VMACommandTable&) = delete;
  VMACommandTable& operator=(const VMACommandTable&) = delete;

  // A clone of the prototype whose mnemonic equals `token` exactly (case-sensitive), found by
  // binary search; null when there is none.
  std::unique_ptr<VMACommand> Lookup(const std::wstring& token) const;
  // The prototype itself, found the same way; null when there is none.
  const VMACommand* Find(std::wstring_view token) const;
  // Its place in Prototypes(), or -1.
  int FindIndex(std::wstring_view token) const;

  // The prototypes in table order, ascending by mnemonic.
  const std::vector<std::unique_ptr<VMACommand>>& Prototypes() const { return prototypes_; }

 private:
  std::vector<std::unique_ptr<VMACommand>> prototypes_;
};

}  // namespace quillon
