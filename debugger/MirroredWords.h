#pragma once
// A block of image words that a list shows: `current` is what the library reads and writes
// through the controller record, `shown` the copy the list draws from, so that a list never
// reads words that an exchange is changing.
#include <cstdint>
#include <memory>

namespace quillon {

struct MirroredWords {
  std::unique_ptr<std::uint16_t[]> current;
  std::unique_ptr<std::uint16_t[]> shown;
  std::uint32_t count = 0;
  bool changed = false;  // `shown` changed: the list must be redrawn

  // Two fresh zeroed arrays of `words` words; `changed` is set so the list is redrawn.
  void Allocate(std::uint32_t words);
  // Copies `current` into `shown`, setting `changed` when a word differed.
  void Mirror();
};

}  // namespace quillon
