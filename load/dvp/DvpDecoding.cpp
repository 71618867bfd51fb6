#include "DvpDecoding.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "DvpCodes.h"
#include "Numbers.h"

namespace quillon {
namespace {

// What an instruction's code makes of its entry, looked up once per code instead of searched
// in the rows: every instruction of a program goes through it.
enum class Shape : std::uint8_t {
  Unknown,         // no instruction, told without looking at the operand
  UnknownDevice,   // no instruction, told after the operand (an unknown kind is reported first)
  Operandless,     // the mnemonic alone
  Coil,            // "OUT", the coil's device, and the preset on a line of its own
  Level,           // the mnemonic and the level, N and the operand's number
  Device,          // the mnemonic and the operand
};

// The mnemonic with a tab after it, as one word to copy, so that writing it takes no call.
using Mnemonic = std::array<char, 8>;

struct Form {
  Shape shape = Shape::Unknown;
  char letter = 0;  // a coil's device
  std::uint8_t length = 0;  // of the mnemonic, without the tab
  Mnemonic text{};
};

constexpr Form MakeForm(Shape shape, std::string_view mnemonic, char letter = 0) {
  if (mnemonic.size() >= Mnemonic{}.size()) throw "a mnemonic too long for its word";
  Form form{shape, letter, static_cast<std::uint8_t>(mnemonic.size()), {}};
  for (std::size_t i = 0; i < mnemonic.size(); ++i) form.text[i] = mnemonic[i];
  form.text[mnemonic.size()] = '\t';
  return form;
}

// The codes of the three- and four-word forms, the one-word forms by their top four bits and the
// codes without an operand after kLastOperandWord.
constexpr int kLowCodes = dvp::kFirstOneWordCode;
constexpr int kOneWordCodes = 16;
constexpr int kOperandlessCodes = 0xFFFF - dvp::kLastOperandWord;
struct FormTables {
  std::array<Form, kLowCodes> low{};
  std::array<Form, kOneWordCodes> oneWord{};
  std::array<Form, kOperandlessCodes> operandless{};
};

constexpr FormTables kForms = [] {
  FormTables tables;
  for (int code = dvp::kFirstThreeWordCode; code < kLowCodes; ++code) {
    tables.low[static_cast<std::size_t>(code)].shape = Shape::UnknownDevice;
  }
  for (int top = dvp::kFirstOneWordCode >> 12; top < kOneWordCodes; ++top) {
    tables.oneWord[static_cast<std::size_t>(top)].shape = Shape::UnknownDevice;
  }
  for (const dvp::CoilRow& row : dvp::kCoils) {
    tables.low[static_cast<std::size_t>(row.code)] = MakeForm(Shape::Coil, dvp::kCoilMnemonic, row.device);
  }
  for (const dvp::InstructionRow& row : dvp::kMasterControl) {
    tables.low[static_cast<std::size_t>(row.code)] = MakeForm(Shape::Level, row.mnemonic);
  }
  for (const dvp::InstructionRow& row : dvp::kDeviceInstructions) {
    Form& form = row.code < kLowCodes ? tables.low[static_cast<std::size_t>(row.code)]
                                      : tables.oneWord[static_cast<std::size_t>(row.code >> 12)];
    form = MakeForm(Shape::Device, row.mnemonic);
  }
  for (const dvp::InstructionRow& row : dvp::kOperandless) {
    tables.operandless[static_cast<std::size_t>(row.code - dvp::kLastOperandWord - 1)] =
        MakeForm(Shape::Operandless, row.mnemonic);
  }
  return tables;
}();

const Form& FormOf(int code) {
  static constexpr Form kNone{};
  if (code < 0 || code > 0xFFFF) return kNone;
  if (code < kLowCodes) return kForms.low[static_cast<std::size_t>(code)];
  if (code <= dvp::kLastOperandWord) {
    static constexpr Form kUnknownDevice{Shape::UnknownDevice};
    if ((code & ~dvp::kOneWordCodeMask) != 0) return kUnknownDevice;
    return kForms.oneWord[static_cast<std::size_t>(code >> 12)];
  }
  return kForms.operandless[static_cast<std::size_t>(code - dvp::kLastOperandWord - 1)];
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

// The digits of every number below 100, two by two.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
    pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// An entry's numbers (a device's, a preset) are small: written without a call, two digits a
// step, unless one is not.
char* PutNumber(char* out, int value) {
  if (value < 0 || value > 99999) return PutDecimal(out, value);
  const int length = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : value < 10000 ? 4 : 5;
  auto digits = static_cast<unsigned>(value);
  char* at = out + length;
  while (digits >= 10) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (digits % 100)], 2);
    digits /= 100;
  }
  if (at != out) *out = static_cast<char>('0' + digits);
  return out + length;
}

// The line end, a byte or two nearly always.
char* PutLineEnd(char* out, std::string_view lineEnd) {
  switch (lineEnd.size()) {
    case 2:
      out[1] = lineEnd[1];
      [[fallthrough]];
    case 1:
      out[0] = lineEnd[0];
      return out + lineEnd.size();
    default:
      return PutText(out, lineEnd);
  }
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
  const Form& form = FormOf(instruction.code);
  char letter = 0;
  switch (form.shape) {
    case Shape::Unknown:
      return fail(DecodeResult::UnknownCommand);
    case Shape::UnknownDevice:
      return fail(DeviceLetter(instruction) == 0 ? DecodeResult::UnknownOperand : DecodeResult::UnknownCommand);
    case Shape::Operandless:
      std::memcpy(out, form.text.data(), form.text.size());
      out += form.length;
      token();
      return PutLineEnd(out, lineEnd);
    case Shape::Coil:
      letter = form.letter;
      break;
    case Shape::Level:
      if (DeviceLetter(instruction) == 0) return fail(DecodeResult::UnknownOperand);
      letter = dvp::kLevelLetter;
      break;
    case Shape::Device:
      letter = DeviceLetter(instruction);
      if (letter == 0) return fail(DecodeResult::UnknownOperand);
      break;
  }
  std::memcpy(out, form.text.data(), form.text.size());
  out += form.length;
  token();
  ++out;  // the tab
  from = out;
  *out++ = letter;
  out = PutNumber(out, instruction.number);
  token();
  if (form.shape == Shape::Coil) {
    out = PutLineEnd(out, lineEnd);
    *out++ = '\t';
    from = out;
    *out++ = dvp::kPresetLetter;
    out = PutNumber(out, instruction.constant);
    token();
  }
  return PutLineEnd(out, lineEnd);
}

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry) {
  char text[kMaxEntry];
  DecodeResult result;
  entry.assign(text, PutEntry(text, instruction, "\n", result));
  return result;
}

}  // namespace quillon
