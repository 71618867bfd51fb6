#pragma once
// Values remembered by a packed name (PackedName.h) and a small number that goes with it: work
// that a load repeats for every occurrence of the same short token ("x1", "m1022") is done once
// per token, and an instruction table finds the place of a mnemonic. A table with open addressing
// that grows with what it holds, up to kMaxSlots slots; once that is three quarters full nothing
// more is remembered, and what is not found is worked out as it would be without the memo.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon {

template <class Value, std::size_t kMaxSlots>
class PackedNameMemo {
 public:
  static constexpr std::size_t kFirstSlots = 64;
  static_assert(std::has_single_bit(kMaxSlots) && kMaxSlots >= kFirstSlots, "slots come in powers of two");

  // What was remembered for `name` with `tag`, or null (always for a name of 0).
  const Value* Find(std::uint64_t name, std::int32_t tag) const {
    if (name == 0 || slots_.empty()) return nullptr;
    for (std::size_t slot = Slot(name, tag);; slot = (slot + 1) & mask_) {
      const Entry& entry = slots_[slot];
      if (entry.name == name && entry.tag == tag) return &entry.value;
      if (entry.name == 0) return nullptr;
    }
  }

  // Asks the processor to fetch the slot where `name` with `tag` is looked for first, for a
  // caller that knows its next key while it still has work to do for this one: a table that
  // the streams of a load push out of the cache costs a wait from memory at every look. Always
  // inlined: a function that only prefetches counts as doing nothing to the compiler, and a
  // call of it is dropped.
  [[gnu::always_inline]] void Prefetch(std::uint64_t name, std::int32_t tag) const {
#if defined(__GNUC__)
    if (slots_.empty()) return;
    const Entry& entry = slots_[Slot(name, tag)];
    __builtin_prefetch(&entry);
    __builtin_prefetch(reinterpret_cast<const char*>(&entry) + sizeof(Entry) - 1);  // it may straddle two lines
#else
    (void)name;
    (void)tag;
#endif
  }

  // Remembers `value` for `name` with `tag`; a name of 0 (one that does not pack) is not kept,
  // nor anything once the largest table is three quarters full.
  void Remember(std::uint64_t name, std::int32_t tag, const Value& value) {
    if (name == 0 || Find(name, tag) != nullptr) return;
    if (used_ >= slots_.size() / 4 * 3) {
      if (slots_.size() == kMaxSlots) return;
      Grow();
    }
    Place(Entry{name, tag, value});
    ++used_;
  }

  void Clear() {
    std::vector<Entry>().swap(slots_);
    used_ = 0;
    mask_ = 0;
    shift_ = 64;
  }

 private:
  struct Entry {
    std::uint64_t name = 0;  // 0 marks a free slot
    std::int32_t tag = 0;
    Value value{};
  };

  std::size_t Slot(std::uint64_t name, std::int32_t tag) const {
    return static_cast<std::size_t>(((name + static_cast<std::uint64_t>(tag)) * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // Puts an entry that is not in the table into its first free slot.
  void Place(const Entry& entry) {
    std::size_t slot = Slot(entry.name, entry.tag);
    while (slots_[slot].name != 0) slot = (slot + 1) & mask_;
    slots_[slot] = entry;
  }

  // Makes the first table, or one twice as large with every entry placed anew.
  void Grow() {
    std::vector<Entry> old(slots_.empty() ? kFirstSlots : 2 * slots_.size());
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    shift_ = 64 - std::countr_zero(slots_.size());
    for (const Entry& entry : old) {
      if (entry.name != 0) Place(entry);
    }
  }

  std::vector<Entry> slots_;
  std::size_t used_ = 0;
  std::size_t mask_ = 0;  // of a slot's place, and the bits of a hash that choose it
  int shift_ = 64;
};

}  // namespace quillon
