/*
 * Keeps a block's two word arrays in step: Allocate sets both up, and Mirror copies current into
 * shown, flagging only real differences.
 */
#include "MirroredWords.h"

namespace quillon {

void MirroredWords::Allocate(std::uint32_t words) {
  current = std::make_unique<std::uint16_t[]>(words);  // value-initialised: zeros
  shown = std::make_unique<std::uint16_t[]>(words);
  count = words;
  changed = true;
}

void MirroredWords::Mirror() {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (current[i] != shown[i]) changed = true;
    shown[i] = current[i];
  }
}

}  // namespace quillon
