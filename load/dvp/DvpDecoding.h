#pragma once
// Turns one framed DVP instruction into the text of one MELSEC instruction-list entry.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "DvpCodes.h"
#include "DvpEntryText.h"
#include "DvpTranslator.h"
#include "Numbers.h"
#include "TokenList.h"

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

// Where PutEntry puts the tokens of the entries it writes, as a reader of the listing cuts them
// (kListingRule): the mnemonic, the operand and a coil's preset, as the entry holds them, one
// entry's after the other's, straight into a token list's room (TokenHandOver::ListRoom): each
// token followed by TokenList::kTokenEnd, where it ends counted from `base`.
struct EntryTokens {
  static constexpr std::size_t kMost = 3;  // an entry's tokens at most

  char* text;           // room for the entry's bytes and eight more
  std::uint32_t* ends;  // room for kMost ends
  const char* base;

  // A token of the entry just written, from where its bytes came or from the entry itself. A
  // token of up to eight bytes is moved as one word: a mnemonic's word has eight bytes, and the
  // entry lies in room of kMaxEntry bytes, which has eight after any token's start. The
  // mnemonic is taken from its word, not from the entry, where the operand written after it
  // shares its word: a read of both at once would wait for the two writes.
  void Put(const char* from, std::size_t length) {
    if (length <= 8) {
      std::memcpy(text, from, 8);
    } else {
      std::memcpy(text, from, length);
    }
    text += length;
    *ends++ = static_cast<std::uint32_t>(text - base);
    *text++ = TokenList::kTokenEnd;
  }
};

// The same entry written at `out` (at most kMaxEntry characters) with `lineEnd` ("\n", or the
// files' "\r\n") ending its lines; sets `result` and returns the end, which is `out` itself when
// the instruction has no entry. `tokens`, when given, gets the tokens of the entry written.
// Always built into its caller, where the line end is known and the results stay in registers.
[[gnu::always_inline]] inline char* PutEntry(char* out, DvpInstruction& instruction, std::string_view lineEnd,
                                             DecodeResult& result, EntryTokens* tokens = nullptr) {
  using namespace dvp_entry;
  char* const start = out;
  const Form& form = FormOf(instruction.code);
  result = DecodeResult::Done;
  // The mnemonic and its tab as one word; the operand, if any, follows the tab.
  std::memcpy(out, form.text.data(), form.text.size());
  char* const operand = out + form.length + 1;
  switch (form.shape) {
    case Shape::Unknown:
      result = DecodeResult::UnknownCommand;
      return start;
    case Shape::UnknownDevice:
      result = DeviceLetter(instruction) == 0 ? DecodeResult::UnknownOperand : DecodeResult::UnknownCommand;
      return start;
    case Shape::Operandless:
      out += form.length;
      if (tokens != nullptr) tokens->Put(form.text.data(), form.length);
      return PutLineEnd(out, lineEnd);
    case Shape::Device:
    case Shape::Level:
      out = PutOperand(operand, instruction);
      if (out == nullptr) {
        result = DecodeResult::UnknownOperand;
        return start;
      }
      // A level is the operand's number, whatever its device.
      if (form.shape == Shape::Level) *operand = dvp::kLevelLetter;
      break;
    case Shape::Coil:
      *operand = form.letter;
      out = PutNumber(operand + 1, instruction.number);
      break;
  }
  if (tokens != nullptr) {
    tokens->Put(form.text.data(), form.length);
    tokens->Put(operand, static_cast<std::size_t>(out - operand));
  }
  if (form.shape != Shape::Coil) return PutLineEnd(out, lineEnd);
  out = PutLineEnd(out, lineEnd);
  *out++ = '\t';
  char* const preset = out;
  *out++ = dvp::kPresetLetter;
  out = PutNumber(out, instruction.constant);
  if (tokens != nullptr) tokens->Put(preset, static_cast<std::size_t>(out - preset));
  return PutLineEnd(out, lineEnd);
}

}  // namespace quillon
