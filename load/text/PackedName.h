#pragma once
// Short names (the mnemonics of the instruction tables, the operands of a program) as one number
// each: every instruction of a file is looked up, so a table is searched by hashing one number
// (PackedNameMemo.h), not by comparing texts.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillon {

// The longest name that packs.
inline constexpr std::size_t kMaxPackedName = 7;

// The bytes of `name` from the highest byte down, zero-padded, and its length in the lowest
// byte; 0 for an empty name or one longer than kMaxPackedName. No two names share a number.
constexpr std::uint64_t PackedName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackedName) return 0;
  std::uint64_t packed = 0;
  for (char c : name) packed = packed << 8 | static_cast<unsigned char>(c);
  packed <<= 8 * (kMaxPackedName - name.size());
  return packed << 8 | name.size();
}

}  // namespace quillon
