#pragma once
// The bytes an instruction encoded into, remembered by its mnemonic and operand token. A program
// names the same few hundred devices over and over ("push x1", "pop m1022"), and what an
// instruction encodes into depends on nothing else: its mnemonic, the token it took and, for a
// jump, the label table, whose entries never change once defined. So the first pass of the
// assembler encodes each pair once and copies the bytes for every later occurrence.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "PackedName.h"

namespace quillon {

class VMAEncodingMemo {
 public:
  // The longest code an entry keeps.
  static constexpr std::size_t kMaxLength = 3;

  struct Entry {
    std::uint64_t operand = 0;  // PackedName of the token taken, 0 when none was
    std::int32_t mnemonic = -1;  // -1 marks a free slot
    std::uint8_t length = 0;
    std::array<std::uint8_t, kMaxLength> code{};
  };

  // The key of an operand token: its packed name. An instruction that takes no token is
  // remembered under 0; so a token that does not pack (0 as well) must not be remembered.
  static std::uint64_t OperandKey(std::string_view token) { return PackedName(token); }

  VMAEncodingMemo() : slots_(kSlots) {}

  // The entry of `mnemonic` with the operand keyed `operand`, or null.
  const Entry* Find(std::int32_t mnemonic, std::uint64_t operand) const {
    for (std::size_t slot = Slot(mnemonic, operand);; slot = (slot + 1) & (kSlots - 1)) {
      const Entry& entry = slots_[slot];
      if (entry.mnemonic == mnemonic && entry.operand == operand) return &entry;
      if (entry.mnemonic < 0) return nullptr;
    }
  }

  // Remembers the code of `mnemonic` with the operand keyed `operand`. Nothing is remembered once
  // the table is three quarters full: the rest of a program with that many different pairs is
  // encoded one by one, as without the memo.
  void Remember(std::int32_t mnemonic, std::uint64_t operand, const std::uint8_t* code, std::size_t length) {
    if (length == 0 || length > kMaxLength || used_ >= kSlots / 4 * 3) return;
    std::size_t slot = Slot(mnemonic, operand);
    while (slots_[slot].mnemonic >= 0) {
      if (slots_[slot].mnemonic == mnemonic && slots_[slot].operand == operand) return;
      slot = (slot + 1) & (kSlots - 1);
    }
    Entry& entry = slots_[slot];
    entry.mnemonic = mnemonic;
    entry.operand = operand;
    entry.length = static_cast<std::uint8_t>(length);
    for (std::size_t k = 0; k < length; ++k) entry.code[k] = code[k];
    ++used_;
  }

 private:
  static constexpr std::size_t kSlots = 1 << 13;
  static std::size_t Slot(std::int32_t mnemonic, std::uint64_t operand) {
    return static_cast<std::size_t>(((operand + static_cast<std::uint64_t>(mnemonic)) * 0x9E3779B97F4A7C15ull) >> 51);
  }

  std::vector<Entry> slots_;
  std::size_t used_ = 0;
};

}  // namespace quillon
