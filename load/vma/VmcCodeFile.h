#pragma once
// The VMC code file: one line per instruction, each byte as "0x" and two hexadecimal digits,
// bytes separated by one blank. Reading it back gives the code image that is written into the
// controller.
#include <cstdint>
#include <vector>

#include "Opcodes.h"
#include "TextFile.h"

namespace quillon {

// The byte that ends every code image: the virtual machine's return instruction.
inline constexpr std::uint8_t kCodeImageEnd = OpcodeByte("ret");

// Rewinds `codeFile` and reads it into `image`: every byte of every line in file order, then
// kCodeImageEnd. Each line (at most 255 characters at a time) loses its blanks and line feeds
// at both ends and is split at blanks (tabs do not separate); every piece is read as a
// hexadecimal number with an optional "0x"/"0X", up to its first non-hexadecimal character
// (nothing readable gives 0), and its low 8 bits are appended.
// Fails when `codeFile` is null (`image` untouched) or on an empty or blank line (`image` then
// holds the bytes of the lines before it). A file without lines gives the image {kCodeImageEnd}.
bool ReadCodeImage(TextFile* codeFile, std::vector<std::uint8_t>& image);

}  // namespace quillon
