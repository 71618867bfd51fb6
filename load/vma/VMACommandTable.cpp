#include "VMACommandTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// A prototype of every instruction the opcode table has, by its mnemonic: every Op after kInvalid.
static_assert(static_cast<std::size_t>(Op::kInvalid) == 0);
template <std::size_t... kOps>
std::vector<std::unique_ptr<VMACommand>> MakePrototypes(const VMALabelTable& labels, std::index_sequence<kOps...>) {
  std::vector<std::unique_ptr<VMACommand>> prototypes;
  (prototypes.push_back(std::make_unique<VMAOpCommand<static_cast<Op>(kOps + 1)>>(
       std::string(MnemonicOf(static_cast<Op>(kOps + 1))), labels)),
   ...);
  return prototypes;
}

}  // namespace

VMACommandTable::VMACommandTable(const VMALabelTable& labels)
    : CommandTable(MakePrototypes(labels, std::make_index_sequence<kOpCount - 1>())) {}

}  // namespace quillon
