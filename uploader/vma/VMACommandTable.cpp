#include "VMACommandTable.h"

#include <algorithm>

namespace quillon {
namespace {

// The text as UTF-16 code units; where wchar_t holds whole code points, a character above
// U+FFFF becomes its surrogate pair.
std::u16string Utf16Units(std::wstring_view text) {
  std::u16string units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    const unsigned long code = static_cast<unsigned long>(c);
    if (code > 0xFFFF && code <= 0x10FFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
  }
  return units;
}

template <class Command>
void AddPrototype(std::vector<std::unique_ptr<VMACommand>>& prototypes, const wchar_t* mnemonic,
                  const VMALabelTable& labels) {
  prototypes.push_back(std::make_unique<Command>(mnemonic, labels));
}

}  // namespace

int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  return Utf16Units(a).compare(Utf16Units(b));
}

VMACommandTable::VMACommandTable(const VMALabelTable& labels) {
  AddPrototype<VMACommandPUSH>(prototypes_, L"push", labels);
  AddPrototype<VMACommandPUSHR>(prototypes_, L"pushr", labels);
  AddPrototype<VMACommandPUSHF>(prototypes_, L"pushf", labels);
  AddPrototype<VMACommandPOP>(prototypes_, L"pop", labels);
  AddPrototype<VMACommandDEL>(prototypes_, L"del", labels);
  AddPrototype<VMACommandDUP>(prototypes_, L"dup", labels);
  AddPrototype<VMACommandSET>(prototypes_, L"set", labels);
  AddPrototype<VMACommandRST>(prototypes_, L"rst", labels);
  AddPrototype<VMACommandCLR>(prototypes_, L"clr", labels);
  AddPrototype<VMACommandJMP>(prototypes_, L"jmp", labels);
  AddPrototype<VMACommandJZ>(prototypes_, L"jz", labels);
  AddPrototype<VMACommandJNZ>(prototypes_, L"jnz", labels);
  AddPrototype<VMACommandCALL>(prototypes_, L"call", labels);
  AddPrototype<VMACommandRET>(prototypes_, L"ret", labels);
  AddPrototype<VMACommandDJNZ>(prototypes_, L"djnz", labels);
  AddPrototype<VMACommandNOP>(prototypes_, L"nop", labels);
  AddPrototype<VMACommandNOT>(prototypes_, L"not", labels);
  AddPrototype<VMACommandAND>(prototypes_, L"and", labels);
  AddPrototype<VMACommandOR>(prototypes_, L"or", labels);
  AddPrototype<VMACommandXOR>(prototypes_, L"xor", labels);
  AddPrototype<VMACommandSHR>(prototypes_, L"shr", labels);
  AddPrototype<VMACommandSHL>(prototypes_, L"shl", labels);
  AddPrototype<VMACommandTMR>(prototypes_, L"tmr", labels);
  AddPrototype<VMACommandCNT>(prototypes_, L"cnt", labels);
  std::sort(prototypes_.begin(), prototypes_.end(), [](const auto& a, const auto& b) {
    return CompareUtf16(a->name, b->name) < 0;
  });
}

std::unique_ptr<VMACommand> VMACommandTable::Lookup(const std::wstring& token) const {
  const auto it = std::lower_bound(
      prototypes_.begin(), prototypes_.end(), token,
      [](const std::unique_ptr<VMACommand>& prototype, const std::wstring& key) {
        return CompareUtf16(prototype->name, key) < 0;
      });
  if (it == prototypes_.end() || (*it)->name != token) return nullptr;
  return (*it)->Clone();
}

}  // namespace quillon
