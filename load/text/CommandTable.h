#pragma once
// The table of an instruction set: a prototype command per mnemonic, sorted by mnemonic, from
// which a translator clones the command of an instruction it reads (the MELSEC listing's and the
// VMAsm source's). Every instruction of a file is looked up: by the packed bytes of its mnemonic
// (PackedName.h), not by comparing texts.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "PackedName.h"
#include "PackedNameMemo.h"

namespace quillon {

// How a table compares mnemonics: byte for byte.
struct ExactCase {
  char operator()(char c) const { return c; }
};

// `Command` has Name() and Clone(); `Fold` maps each byte of a token before it is looked up, as
// the mnemonics are written in the table.
template <class Command, class Fold = ExactCase>
class CommandTable {
 public:
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // The place of the prototype whose mnemonic `token` is, or -1.
  int FindIndex(std::string_view token) const {
    if constexpr (std::is_same_v<Fold, ExactCase>) {
      return Place(token);
    } else {
      if (token.size() > kMaxPackedName) return -1;
      // A fold that can fold a packed token at once (FoldPacked) is given it first.
      if constexpr (requires(std::uint64_t& packed) { Fold::FoldPacked(packed); }) {
        std::uint64_t packed = PackedName(token);
        if (Fold::FoldPacked(packed)) {
          const int* place = places_.Find(packed, 0);
          return place == nullptr ? -1 : *place;
        }
      }
      char folded[kMaxPackedName];
      for (std::size_t i = 0; i < token.size(); ++i) folded[i] = Fold{}(token[i]);
      return Place(std::string_view(folded, token.size()));
    }
  }
  // The same for a token already packed (PackedName.h), by a table that takes tokens as they
  // are written (ExactCase): a reader that packs the token anyway packs it once.
  int FindPacked(std::uint64_t packed) const {
    static_assert(std::is_same_v<Fold, ExactCase>, "a folding table packs the folded token");
    const int* place = places_.Find(packed, 0);
    return place == nullptr ? -1 : *place;
  }
  // A new command of that prototype in its fresh state, or null.
  std::unique_ptr<Command> Lookup(std::string_view token) const {
    const int index = FindIndex(token);
    return index < 0 ? nullptr : prototypes_[static_cast<std::size_t>(index)]->Clone();
  }

  // The prototypes in ascending order of their mnemonics' bytes.
  const std::vector<std::unique_ptr<Command>>& Prototypes() const { return prototypes_; }

 protected:
  explicit CommandTable(std::vector<std::unique_ptr<Command>> prototypes) : prototypes_(std::move(prototypes)) {
    std::sort(prototypes_.begin(), prototypes_.end(), [](const auto& a, const auto& b) {
      return std::string_view(a->Name()) < std::string_view(b->Name());
    });
    for (std::size_t i = 0; i < prototypes_.size(); ++i) {
      const auto place = static_cast<int>(i);
      places_.Remember(PackedName(prototypes_[i]->Name()), 0, place);
      if (Place(prototypes_[i]->Name()) != place) throw std::logic_error("a mnemonic the table cannot hold");
    }
  }

 private:
  int Place(std::string_view mnemonic) const {
    const int* place = places_.Find(PackedName(mnemonic), 0);
    return place == nullptr ? -1 : *place;
  }

  std::vector<std::unique_ptr<Command>> prototypes_;
  // The place of each prototype by its mnemonic.
  PackedNameMemo<int, 64> places_;
};

}  // namespace quillon
