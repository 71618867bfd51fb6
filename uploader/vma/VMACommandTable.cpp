#include "VMACommandTable.h"

#include <algorithm>

namespace quillon {
namespace {

// The UTF-16 code units of the character at `text[i]`: itself, or where wchar_t holds whole code
// points, the surrogate pair of a character above U+FFFF. `second` is 0 for a single unit.
void Utf16Units(wchar_t c, char16_t& first, char16_t& second) {
  const auto code = static_cast<unsigned long>(c);
  if (code > 0xFFFF && code <= 0x10FFFF) {
    first = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    second = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  } else {
    first = static_cast<char16_t>(code);
    second = 0;
  }
}

template <class Command>
void AddPrototype(std::vector<std::unique_ptr<VMACommand>>& prototypes, const wchar_t* mnemonic,
                  const VMALabelTable& labels) {
  prototypes.push_back(std::make_unique<Command>(mnemonic, labels));
}

}  // namespace

// Compared unit by unit in place: every mnemonic of a source is looked up with it.
int CompareUtf16(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  char16_t pendingA = 0;  // the second unit of a pair, still to compare
  char16_t pendingB = 0;
  for (;;) {
    const bool endA = pendingA == 0 && i == a.size();
    const bool endB = pendingB == 0 && j == b.size();
    if (endA || endB) return endA && endB ? 0 : endA ? -1 : 1;
    char16_t unitA = pendingA;
    char16_t unitB = pendingB;
    if (pendingA != 0) {
      pendingA = 0;
    } else {
      Utf16Units(a[i++], unitA, pendingA);
    }
    if (pendingB != 0) {
      pendingB = 0;
    } else {
      Utf16Units(b[j++], unitB, pendingB);
    }
    if (unitA != unitB) return unitA < unitB ? -1 : 1;
  }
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
  const VMACommand* prototype = Find(token);
  return prototype == nullptr ? nullptr : prototype->Clone();
}

const VMACommand* VMACommandTable::Find(std::wstring_view token) const {
  const int index = FindIndex(token);
  return index < 0 ? nullptr : prototypes_[static_cast<std::size_t>(index)].get();
}

int VMACommandTable::FindIndex(std::wstring_view token) const {
  const auto it = std::lower_bound(
      prototypes_.begin(), prototypes_.end(), token,
      [](const std::unique_ptr<VMACommand>& prototype, std::wstring_view key) {
        return CompareUtf16(prototype->name, key) < 0;
      });
  if (it == prototypes_.end() || (*it)->name != token) return -1;
  return static_cast<int>(it - prototypes_.begin());
}

}  // namespace quillon
