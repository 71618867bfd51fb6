/*
 * Builds the lookup from instruction-list mnemonics to command objects. The table holds one
 * prototype per mnemonic, each carrying the shared DeviceMap and TranslationState pointers and a
 * flag telling whether the command consumes the current result. That flag is what NextUsesResult
 * reads on the following command, so a command knows to emit a dup first. Lookup lowers the token,
 * finds its position through index_ and returns a clone, so each listed instruction gets its own
 * object while all of them share one map and one state.
 */
#include "MelsecCommandTable.h"

#include <algorithm>
#include <iterator>

#include "MelsecText.h"

namespace quillon {
namespace {

// Orders names by their bytes, as the table is searched (string_view compares them unsigned).
bool NameLess(std::string_view a, std::string_view b) { return a < b; }

template <class Command>
std::unique_ptr<MelsecCommand> Prototype(const char* name, bool usesResult, DeviceMap* map,
                                         TranslationState* state) {
  return std::make_unique<Command>(name, usesResult, map, state);
}

}  // namespace

MelsecCommandTable::MelsecCommandTable(DeviceMap* map, TranslationState* state) {
  // The second argument is true for commands that combine with or store the result left by the one
  // before (and, or, block, stack push, outputs, mc). It is false for those that start a new
  // result or only push one (ld, mrd, mpp, mcr, end).
  prototypes_.push_back(Prototype<MelsecCommandLD>("ld", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDI>("ldi", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDP>("ldp", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDF>("ldf", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandAND>("and", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANI>("ani", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANDP>("andp", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANDF>("andf", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANB>("anb", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandOR>("or", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORI>("ori", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORP>("orp", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORF>("orf", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORB>("orb", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMPS>("mps", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMRD>("mrd", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMPP>("mpp", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMC>("mc", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMCR>("mcr", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandINV>("inv", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandEND>("end", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandOUT>("out", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandSET>("set", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandRST>("rst", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandPLS>("pls", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandPLF>("plf", true, map, state));
  // The sort must come before the index is filled, because index_ stores positions in the sorted
  // vector.
  std::sort(prototypes_.begin(), prototypes_.end(),
            [](const auto& a, const auto& b) { return NameLess(a->Name(), b->Name()); });
  // Names are unique here, so each name maps to exactly one index.
  for (std::size_t i = 0; i < prototypes_.size(); ++i) index_.Add(prototypes_[i]->Name(), static_cast<int>(i));
}

std::unique_ptr<MelsecCommand> MelsecCommandTable::Lookup(std::string_view token) const {
  const int index = FindIndex(token);
  // An unknown token gives nullptr. Each hit is a fresh clone, so operands bound to it never reach
  // the prototype.
  return index < 0 ? nullptr : prototypes_[static_cast<std::size_t>(index)]->Clone();
}

int MelsecCommandTable::FindIndex(std::string_view token) const {
  // Every token of a listing that stands where a mnemonic may is looked up: lowered into a small
  // buffer, not a new string, and found by its packed name.
  char lowered[kMaxPackedName];
  // A token longer than the buffer is rejected before anything is copied, so it never reaches the
  // index.
  if (token.size() > std::size(lowered)) return -1;
  // Lowering lets "LD", "Ld" and "ld" all find the "ld" row.
  for (std::size_t i = 0; i < token.size(); ++i) lowered[i] = LowerCase(token[i]);
  return index_.Find(std::string_view(lowered, token.size()));
}

}  // namespace quillon
