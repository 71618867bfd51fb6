#pragma once
// Short names (the mnemonics of the instruction tables) as one number each, and an index from
// those numbers to places: every instruction of a file is looked up, so a table is searched by
// hashing one number, not by comparing texts.
#include <array>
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

// Places of up to 32 names, found by their packed numbers (open addressing in a table of twice
// that many slots, so that a search ends after a slot or two).
class PackedNameIndex {
 public:
  static constexpr std::size_t kMaxNames = 32;

  // Adds `name` at `place`; false when it does not pack, is there already or the index is full.
  bool Add(std::string_view name, int place) {
    const std::uint64_t key = PackedName(name);
    if (key == 0 || count_ == kMaxNames || Find(key) >= 0) return false;
    std::size_t slot = Slot(key);
    while (keys_[slot] != 0) slot = (slot + 1) % kSlots;
    keys_[slot] = key;
    places_[slot] = place;
    ++count_;
    return true;
  }

  // The place of the name packed as `key`, or -1.
  int Find(std::uint64_t key) const {
    if (key == 0) return -1;
    for (std::size_t slot = Slot(key);; slot = (slot + 1) % kSlots) {
      if (keys_[slot] == key) return places_[slot];
      if (keys_[slot] == 0) return -1;
    }
  }
  int Find(std::string_view name) const { return Find(PackedName(name)); }

 private:
  static constexpr std::size_t kSlots = 2 * kMaxNames;
  static std::size_t Slot(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 58); }

  std::array<std::uint64_t, kSlots> keys_{};  // 0 marks a free slot
  std::array<int, kSlots> places_{};
  std::size_t count_ = 0;
};

}  // namespace quillon
