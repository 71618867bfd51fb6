#pragma once
// The code image as it is written into a target: exactly the target's code size long.
#include <cstdint>
#include <vector>

namespace quillon {

// Fits a code image read from a VMC code file (the program's bytes, then the closing return
// instruction) to `codeSize`: fills it up with zero bytes. A program whose own bytes do not fit
// is refused (false, image unchanged) rather than cut, since a cut program runs corrupted; only
// the closing return instruction may fall off the end, where execution stops anyway.
bool FitCodeImage(std::vector<std::uint8_t>& image, int codeSize);

// The number of the program's own bytes in an image read from a VMC code file.
std::size_t ProgramBytes(const std::vector<std::uint8_t>& image);

}  // namespace quillon
