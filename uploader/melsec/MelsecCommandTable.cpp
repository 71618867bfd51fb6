#include "MelsecCommandTable.h"

#include <algorithm>
#include <iterator>

#include "MelsecText.h"

namespace quillon {
namespace {

// Orders names by their 16-bit code units, as the table is searched.
bool NameLess(std::wstring_view a, std::wstring_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return static_cast<char16_t>(x) < static_cast<char16_t>(y);
  });
}

template <class Command>
std::unique_ptr<MelsecCommand> Prototype(const wchar_t* name, bool usesResult, DeviceMap* map,
                                         TranslationState* state) {
  return std::make_unique<Command>(name, usesResult, map, state);
}

}  // namespace

MelsecCommandTable::MelsecCommandTable(DeviceMap* map, TranslationState* state) {
  prototypes_.push_back(Prototype<MelsecCommandLD>(L"ld", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDI>(L"ldi", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDP>(L"ldp", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandLDF>(L"ldf", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandAND>(L"and", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANI>(L"ani", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANDP>(L"andp", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANDF>(L"andf", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandANB>(L"anb", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandOR>(L"or", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORI>(L"ori", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORP>(L"orp", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORF>(L"orf", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandORB>(L"orb", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMPS>(L"mps", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMRD>(L"mrd", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMPP>(L"mpp", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMC>(L"mc", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandMCR>(L"mcr", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandINV>(L"inv", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandEND>(L"end", false, map, state));
  prototypes_.push_back(Prototype<MelsecCommandOUT>(L"out", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandSET>(L"set", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandRST>(L"rst", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandPLS>(L"pls", true, map, state));
  prototypes_.push_back(Prototype<MelsecCommandPLF>(L"plf", true, map, state));
  std::sort(prototypes_.begin(), prototypes_.end(),
            [](const auto& a, const auto& b) { return NameLess(a->Name(), b->Name()); });
}

std::unique_ptr<MelsecCommand> MelsecCommandTable::Lookup(std::wstring_view token) const {
  // Every token of a listing that stands where a mnemonic may is looked up: lowered into a small
  // buffer, not a new string. No mnemonic is longer than the buffer.
  wchar_t lowered[8];
  if (token.size() > std::size(lowered)) return nullptr;
  for (std::size_t i = 0; i < token.size(); ++i) lowered[i] = LowerCase(token[i]);
  const std::wstring_view key(lowered, token.size());
  const auto found = std::lower_bound(prototypes_.begin(), prototypes_.end(), key,
                                      [](const auto& prototype, std::wstring_view k) {
                                        return NameLess(prototype->Name(), k);
                                      });
  if (found == prototypes_.end() || (*found)->Name() != key) return nullptr;
  return (*found)->Clone();
}

}  // namespace quillon
