/*
 * Out-of-line wrappers around the inline entry writers, for callers outside the translation's
 * loop.
 */
#include "DvpDecoding.h"

#include "DvpEntryText.h"

namespace quillon {

bool DecodeOperand(DvpInstruction& instruction, std::string& letter) {
  const char device = dvp_entry::DeviceLetter(instruction);
  if (device == 0) return false;
  letter.assign(1, device);
  return true;
}

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry) {
  char text[kMaxEntry];
  DecodeResult result;
  // PutEntry returns the start for an unknown instruction, leaving `entry` empty.
  entry.assign(text, PutEntry(text, instruction, "\n", result));
  return result;
}

}  // namespace quillon
