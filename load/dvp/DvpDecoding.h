#pragma once
// Turns one framed DVP instruction into the text of one MELSEC instruction-list entry.
#include <cstddef>
#include <string>
#include <string_view>

#include "Numbers.h"

#include "DvpTranslator.h"

namespace quillon {

enum class DecodeResult {
  Done = 0,            // the entry is complete
  UnknownCommand = 1,  // the code is not one of the known instructions
  UnknownOperand = 2,  // the operand kind names no device
};

// Sets `letter` to the device letter of the instruction's operand kind and, for the S and M
// kinds, folds the kind into the number (the adjusted number replaces the instruction's).
// False for a kind that names no device.
bool DecodeOperand(DvpInstruction& instruction, std::string& letter);

// Fills `entry` (from empty) with the listing entry of the instruction, ending in "\n".
DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry);

// The longest entry, with line ends of two characters.
inline constexpr std::size_t kMaxEntry = 2 * kMaxDecimal + 16;

// The tokens of an entry as a reader of the listing cuts them (kListingRule): the mnemonic, the
// operand and a coil's preset, as the entry holds them.
struct EntryTokens {
  std::string_view token[3];
  int count = 0;
};

// The same entry written at `out` (at most kMaxEntry characters) with `lineEnd` ("\n", or the
// files' "\r\n") ending its lines; sets `result` and returns the end, which is `out` itself when
// the instruction has no entry. `tokens`, when given, gets the entry's tokens.
char* PutEntry(char* out, DvpInstruction& instruction, std::string_view lineEnd, DecodeResult& result,
               EntryTokens* tokens = nullptr);

}  // namespace quillon
