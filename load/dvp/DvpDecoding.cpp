#include "DvpDecoding.h"

#include <span>

#include "DvpCodes.h"
#include "Numbers.h"

namespace quillon {
namespace {

const dvp::InstructionRow* FindRow(std::span<const dvp::InstructionRow> rows, int code) {
  for (const dvp::InstructionRow& row : rows) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The device letter of the operand kind, with S and M kinds folded into the number; 0 for a
// kind that names no device.
char DeviceLetter(DvpInstruction& instruction) {
  const int kind = instruction.kind;
  if (kind < 0 || kind >= dvp::kKinds) return 0;
  const dvp::KindMeaning& meaning = dvp::kKindMeanings[static_cast<std::size_t>(kind)];
  if (meaning.letter != 0) instruction.number += meaning.numberBase;
  return meaning.letter;
}

}  // namespace

bool DecodeOperand(DvpInstruction& instruction, std::string& letter) {
  const char device = DeviceLetter(instruction);
  if (device == 0) return false;
  letter.assign(1, device);
  return true;
}

char* PutEntry(char* out, DvpInstruction& instruction, std::string_view lineEnd, DecodeResult& result,
               EntryTokens* tokens) {
  char* const start = out;
  result = DecodeResult::Done;
  const int code = instruction.code;
  auto fail = [&](DecodeResult failure) {
    result = failure;
    return start;
  };
  // The entry's tokens are the runs between its tabs and line ends; `from` is where the one in
  // hand begins.
  const char* from = out;
  auto token = [&] {
    if (tokens != nullptr) tokens->token[tokens->count++] = std::string_view(from, static_cast<std::size_t>(out - from));
  };
  if (tokens != nullptr) tokens->count = 0;
  if (code > dvp::kLastOperandWord) {
    const dvp::InstructionRow* row = FindRow(dvp::kOperandless, code);
    if (row == nullptr) return fail(DecodeResult::UnknownCommand);
    out = PutText(out, row->mnemonic);
    token();
    return PutText(out, lineEnd);
  }
  std::string_view mnemonic;
  char letter = 0;
  int number = 0;
  const dvp::CoilRow* coil = nullptr;
  if (code < dvp::kFirstThreeWordCode) {
    for (const dvp::CoilRow& row : dvp::kCoils) {
      if (row.code == code) coil = &row;
    }
    if (coil == nullptr) return fail(DecodeResult::UnknownCommand);
    mnemonic = dvp::kCoilMnemonic;
    letter = coil->device;
  } else if (const dvp::InstructionRow* level = FindRow(dvp::kMasterControl, code)) {
    if (DeviceLetter(instruction) == 0) return fail(DecodeResult::UnknownOperand);
    mnemonic = level->mnemonic;
    letter = dvp::kLevelLetter;
  } else {
    letter = DeviceLetter(instruction);
    if (letter == 0) return fail(DecodeResult::UnknownOperand);
    const dvp::InstructionRow* found = FindRow(dvp::kDeviceInstructions, code);
    if (found == nullptr) return fail(DecodeResult::UnknownCommand);
    mnemonic = found->mnemonic;
  }
  number = instruction.number;
  out = PutText(out, mnemonic);
  token();
  *out++ = '\t';
  from = out;
  *out++ = letter;
  out = PutDecimal(out, number);
  token();
  if (coil != nullptr) {
    out = PutText(out, lineEnd);
    *out++ = '\t';
    from = out;
    *out++ = dvp::kPresetLetter;
    out = PutDecimal(out, instruction.constant);
    token();
  }
  return PutText(out, lineEnd);
}

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry) {
  char text[kMaxEntry];
  DecodeResult result;
  entry.assign(text, PutEntry(text, instruction, "\n", result));
  return result;
}

}  // namespace quillon
