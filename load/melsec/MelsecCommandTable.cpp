/*
 * Builds the MELSEC keyword table: a prototype of each command class under its lower-case
 * mnemonic, all holding the same device map and translation state pointers, handed as one list to
 * the CommandTable base. The usesResult flag given here is what a command's WriteDup reads from
 * the command after it, through NextUsesResult.
 */
#include "MelsecCommandTable.h"

#include <memory>
#include <vector>

namespace quillon {
namespace {

// Clones copy these pointers unchanged, so map and state must outlive the table and every command
// cloned from it.
template <class Command>
std::unique_ptr<MelsecCommand> Prototype(const char* name, bool usesResult, DeviceMap* map,
                                         TranslationState* state) {
  return std::make_unique<Command>(name, usesResult, map, state);
}

std::vector<std::unique_ptr<MelsecCommand>> MakePrototypes(DeviceMap* map, TranslationState* state) {
  std::vector<std::unique_ptr<MelsecCommand>> prototypes;
  // False only for commands that begin a new result (the loads, mrd and mpp, mcr, end), so an
  // output before an ld stores its result without a dup.
  prototypes.push_back(Prototype<MelsecCommandLD>("ld", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandLDI>("ldi", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandLDP>("ldp", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandLDF>("ldf", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandAND>("and", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandANI>("ani", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandANDP>("andp", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandANDF>("andf", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandANB>("anb", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandOR>("or", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandORI>("ori", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandORP>("orp", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandORF>("orf", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandORB>("orb", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandMPS>("mps", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandMRD>("mrd", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandMPP>("mpp", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandMC>("mc", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandMCR>("mcr", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandINV>("inv", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandEND>("end", false, map, state));
  prototypes.push_back(Prototype<MelsecCommandOUT>("out", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandSET>("set", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandRST>("rst", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandPLS>("pls", true, map, state));
  prototypes.push_back(Prototype<MelsecCommandPLF>("plf", true, map, state));
  return prototypes;
}

}  // namespace

// The prototypes are built once per table, so the counters of `state` run across every command of
// a translation.
MelsecCommandTable::MelsecCommandTable(DeviceMap* map, TranslationState* state)
    : CommandTable(MakePrototypes(map, state)) {}

}  // namespace quillon
