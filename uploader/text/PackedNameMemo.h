#pragma once
// Results remembered by a packed name (PackedName.h) and a small number that goes with it: work
// that a load repeats for every occurrence of the same short token ("x1", "m1022") is done once
// per token. A fixed table with open addressing; once it is three quarters full nothing more is
// remembered, and what is not found is worked out as it would be without the memo.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

template <class Value, std::size_t kSlots>
class PackedNameMemo {
  static_assert((kSlots & (kSlots - 1)) == 0, "the number of slots is a power of two");

 public:
  // What was remembered for `name` with `tag`, or null (always for a name of 0).
  const Value* Find(std::uint64_t name, std::int32_t tag) const {
    if (name == 0 || slots_.empty()) return nullptr;
    for (std::size_t slot = Slot(name, tag);; slot = (slot + 1) & (kSlots - 1)) {
      const Entry& entry = slots_[slot];
      if (entry.name == name && entry.tag == tag) return &entry.value;
      if (entry.name == 0) return nullptr;
    }
  }

  // Remembers `value` for `name` with `tag`; a name of 0 (one that does not pack) is not kept,
  // nor anything once the table is three quarters full. The table is made when first needed.
  void Remember(std::uint64_t name, std::int32_t tag, const Value& value) {
    if (name == 0 || used_ >= kSlots / 4 * 3) return;
    if (slots_.empty()) slots_.resize(kSlots);
    std::size_t slot = Slot(name, tag);
    for (; slots_[slot].name != 0; slot = (slot + 1) & (kSlots - 1)) {
      if (slots_[slot].name == name && slots_[slot].tag == tag) return;
    }
    slots_[slot] = Entry{name, tag, value};
    ++used_;
  }

  void Clear() {
    std::vector<Entry>().swap(slots_);
    used_ = 0;
  }

 private:
  struct Entry {
    std::uint64_t name = 0;  // 0 marks a free slot
    std::int32_t tag = 0;
    Value value{};
  };

  static std::size_t Slot(std::uint64_t name, std::int32_t tag) {
    constexpr int kBits = std::countr_zero(kSlots);
    return static_cast<std::size_t>(((name + static_cast<std::uint64_t>(tag)) * 0x9E3779B97F4A7C15ull) >> (64 - kBits));
  }

  std::vector<Entry> slots_;
  std::size_t used_ = 0;
};

}  // namespace quillon
