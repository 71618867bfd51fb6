/*
 * Pads a VMC code image with zeros to the target's code size, and refuses a program whose bytes,
 * not counting the final return byte, exceed that size.
 */
#include "CodeImage.h"

namespace quillon {

std::size_t ProgramBytes(const std::vector<std::uint8_t>& image) { return image.empty() ? 0 : image.size() - 1; }

bool FitCodeImage(std::vector<std::uint8_t>& image, int codeSize) {
  if (codeSize < 0 || ProgramBytes(image) > static_cast<std::size_t>(codeSize)) return false;
  image.resize(static_cast<std::size_t>(codeSize), 0);
  return true;
}

}  // namespace quillon
