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

// The mnemonic and the tab after it.
char* PutMnemonic(char* out, std::string_view mnemonic) {
  out = PutText(out, mnemonic);
  *out++ = '\t';
  return out;
}

}  // namespace

bool DecodeOperand(DvpInstruction& instruction, std::string& letter) {
  const char device = DeviceLetter(instruction);
  if (device == 0) return false;
  letter.assign(1, device);
  return true;
}

char* PutEntry(char* out, DvpInstruction& instruction, std::string_view lineEnd, DecodeResult& result) {
  char* const start = out;
  result = DecodeResult::Done;
  const int code = instruction.code;
  auto fail = [&](DecodeResult failure) {
    result = failure;
    return start;
  };
  if (code > dvp::kLastOperandWord) {
    const dvp::InstructionRow* row = FindRow(dvp::kOperandless, code);
    if (row == nullptr) return fail(DecodeResult::UnknownCommand);
    return PutText(PutText(out, row->mnemonic), lineEnd);
  }
  if (code < dvp::kFirstThreeWordCode) {
    const dvp::CoilRow* coil = nullptr;
    for (const dvp::CoilRow& row : dvp::kCoils) {
      if (row.code == code) coil = &row;
    }
    if (coil == nullptr) return fail(DecodeResult::UnknownCommand);
    out = PutMnemonic(out, dvp::kCoilMnemonic);
    *out++ = coil->device;
    out = PutDecimal(out, instruction.number);
    out = PutText(out, lineEnd);
    *out++ = '\t';
    *out++ = dvp::kPresetLetter;
    out = PutDecimal(out, instruction.constant);
  } else if (const dvp::InstructionRow* level = FindRow(dvp::kMasterControl, code)) {
    if (DeviceLetter(instruction) == 0) return fail(DecodeResult::UnknownOperand);
    out = PutMnemonic(out, level->mnemonic);
    *out++ = dvp::kLevelLetter;
    out = PutDecimal(out, instruction.number);
  } else {
    const char letter = DeviceLetter(instruction);
    if (letter == 0) return fail(DecodeResult::UnknownOperand);
    const dvp::InstructionRow* found = FindRow(dvp::kDeviceInstructions, code);
    if (found == nullptr) return fail(DecodeResult::UnknownCommand);
    out = PutMnemonic(out, found->mnemonic);
    *out++ = letter;
    out = PutDecimal(out, instruction.number);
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
