#pragma once
// Short names (the mnemonics of the instruction tables) as one number each, so that a table is
// searched by comparing numbers rather than texts: every instruction of a file is looked up.
#include <cstdint>
#include <string_view>

namespace quillon {

// The longest name that packs.
inline constexpr std::size_t kMaxPackedName = 7;

// The bytes of `name` from the highest byte down, zero-padded, and its length in the lowest
// byte; 0 for an empty name or one longer than kMaxPackedName. Names without zero bytes are
// ordered by their numbers as by their bytes, and no two names share a number.
constexpr std::uint64_t PackedName(std::string_view name) {
  if (name.empty() || name.size() > kMaxPackedName) return 0;
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < kMaxPackedName; ++i) {
    packed = packed << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  }
  return packed << 8 | name.size();
}

}  // namespace quillon
