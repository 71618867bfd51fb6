#pragma once
// The VMAsm text of a command remembered by its mnemonic, its operand token and whether the next
// command works on the current result. A listing names the same few hundred devices over and
// over, and most of its instructions are contacts and outputs whose text depends on nothing
// else: "LD X1" becomes "\tpush\tx1\n" wherever it stands. Such a text is generated once, by the
// command, and taken from here for every later occurrence: the operand is neither bound, nor
// lowered, nor mapped again, and no string is built.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "PackedName.h"
#include "PackedNameMemo.h"

namespace quillon {

class GeneratedTextMemo {
 public:
  // The longest text remembered, a contact's or an output's with room to spare; a longer one
  // is generated every time.
  static constexpr std::size_t kRoom = 27;

  // `operand` is the operand token as PackedName packs it, taken before the command lowers it
  // in place; one too long to pack (0) is never remembered.
  //
  // The text remembered for the command, or an empty view. The view lasts until the next
  // Remember; kRoom bytes may be read from where it begins.
  std::string_view Find(std::uint64_t operand, int mnemonic, bool nextUsesResult) const {
    const Text* text = texts_.Find(operand, Tag(mnemonic, nextUsesResult));
    return text == nullptr ? std::string_view() : std::string_view(text->bytes, text->length);
  }
  // Fetches ahead where Find will look for that command: the streams of a load push the table
  // out of the cache between two uses of an entry.
  [[gnu::always_inline]] void Prefetch(std::uint64_t operand, int mnemonic, bool nextUsesResult) const {
    texts_.Prefetch(operand, Tag(mnemonic, nextUsesResult));
  }
  // Remembers the text a command generated; the caller knows that it depends on nothing but
  // these three.
  void Remember(std::uint64_t operand, int mnemonic, bool nextUsesResult, std::string_view text) {
    if (text.empty() || text.size() > kRoom) return;
    Text remembered;
    remembered.length = static_cast<std::uint8_t>(text.size());
    std::memcpy(remembered.bytes, text.data(), text.size());
    texts_.Remember(operand, Tag(mnemonic, nextUsesResult), remembered);
  }

 private:
  // A text kept in its entry, read in the same fetch as the key.
  struct Text {
    std::uint8_t length = 0;
    char bytes[kRoom] = {};
  };
  static std::int32_t Tag(int mnemonic, bool nextUsesResult) { return 2 * mnemonic + (nextUsesResult ? 1 : 0); }

  // A large listing pairs some ten thousand devices with mnemonics.
  PackedNameMemo<Text, 32768> texts_;
};

}  // namespace quillon
