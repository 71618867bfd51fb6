#pragma once
// Short names (the mnemonics of the instruction tables, the operands of a program) as one number
// each: every instruction of a file is looked up, so a table is searched by hashing one number
// (PackedNameMemo.h), not by comparing texts.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "ByteWords.h"

namespace quillon {

// The longest name that packs.
inline constexpr std::size_t kMaxPackedName = 7;

// The bytes of `name` from the highest byte down, zero-padded, and its length in the lowest
// byte; 0 for an empty name or one longer than kMaxPackedName. No two names share a number.
// Every token of a load is packed: at run time the name is taken as one word, not byte by byte.
constexpr std::uint64_t PackedName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackedName) return 0;
  if (!std::is_constant_evaluated()) {
    return byte_words::ReversedBytes(byte_words::LoadUpTo8(name.data(), name.size())) | name.size();
  }
  std::uint64_t packed = 0;
  for (char c : name) packed = packed << 8 | static_cast<unsigned char>(c);
  packed <<= 8 * (kMaxPackedName - name.size());
  return packed << 8 | name.size();
}

}  // namespace quillon
