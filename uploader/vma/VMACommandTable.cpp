/*
 * Builds one prototype instruction per mnemonic and hands out fresh copies of them by name. The
 * constructor creates the 24 prototypes, sorts them by mnemonic and then fills index_ with each
 * one's position. Lookup goes through Find and FindIndex to index_, so prototypes_ and index_ must
 * always agree. Each prototype keeps a reference to the label table, so that table must outlive
 * this one.
 */
#include "VMACommandTable.h"

#include <algorithm>

namespace quillon {
namespace {

template <class Command>
void AddPrototype(std::vector<std::unique_ptr<VMACommand>>& prototypes, const char* mnemonic,
                  const VMALabelTable& labels) {
  // The new prototype stores `labels` by reference, and every clone keeps the same reference.
  prototypes.push_back(std::make_unique<Command>(mnemonic, labels));
}

}  // namespace

VMACommandTable::VMACommandTable(const VMALabelTable& labels) {
  AddPrototype<VMACommandPUSH>(prototypes_, "push", labels);
  AddPrototype<VMACommandPUSHR>(prototypes_, "pushr", labels);
  AddPrototype<VMACommandPUSHF>(prototypes_, "pushf", labels);
  AddPrototype<VMACommandPOP>(prototypes_, "pop", labels);
  AddPrototype<VMACommandDEL>(prototypes_, "del", labels);
  AddPrototype<VMACommandDUP>(prototypes_, "dup", labels);
  AddPrototype<VMACommandSET>(prototypes_, "set", labels);
  AddPrototype<VMACommandRST>(prototypes_, "rst", labels);
  AddPrototype<VMACommandCLR>(prototypes_, "clr", labels);
  AddPrototype<VMACommandJMP>(prototypes_, "jmp", labels);
  AddPrototype<VMACommandJZ>(prototypes_, "jz", labels);
  AddPrototype<VMACommandJNZ>(prototypes_, "jnz", labels);
  AddPrototype<VMACommandCALL>(prototypes_, "call", labels);
  AddPrototype<VMACommandRET>(prototypes_, "ret", labels);
  AddPrototype<VMACommandDJNZ>(prototypes_, "djnz", labels);
  AddPrototype<VMACommandNOP>(prototypes_, "nop", labels);
  AddPrototype<VMACommandNOT>(prototypes_, "not", labels);
  AddPrototype<VMACommandAND>(prototypes_, "and", labels);
  AddPrototype<VMACommandOR>(prototypes_, "or", labels);
  AddPrototype<VMACommandXOR>(prototypes_, "xor", labels);
  AddPrototype<VMACommandSHR>(prototypes_, "shr", labels);
  AddPrototype<VMACommandSHL>(prototypes_, "shl", labels);
  AddPrototype<VMACommandTMR>(prototypes_, "tmr", labels);
  AddPrototype<VMACommandCNT>(prototypes_, "cnt", labels);
  // Sorting must come before index_ is filled. Positions recorded earlier would point at the wrong
  // prototypes once the vector was reordered.
  std::sort(prototypes_.begin(), prototypes_.end(), [](const auto& a, const auto& b) {
    return a->name < b->name;
  });
  // Each position is the prototype's place after the sort. For example, "and" goes in at 0,
  // because no mnemonic sorts before it.
  for (std::size_t i = 0; i < prototypes_.size(); ++i) index_.Add(prototypes_[i]->name, static_cast<int>(i));
}

std::unique_ptr<VMACommand> VMACommandTable::Lookup(const std::string& token) const {
  const VMACommand* prototype = Find(token);
  // The prototype is never handed out for changes. Each caller gets a clone in fresh state, with
  // no operand and length 0.
  return prototype == nullptr ? nullptr : prototype->Clone();
}

const VMACommand* VMACommandTable::Find(std::string_view token) const {
  const int index = FindIndex(token);
  // A negative index means the mnemonic is unknown, and yields null.
  return index < 0 ? nullptr : prototypes_[static_cast<std::size_t>(index)].get();
}

int VMACommandTable::FindIndex(std::string_view token) const {
  // Every mnemonic of a source is looked up: by its packed name, not as a text.
  return index_.Find(token);
}

}  // namespace quillon
