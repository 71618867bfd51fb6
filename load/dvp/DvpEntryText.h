#pragma once
// The pieces of a listing entry (DvpDecoding.h): what each code makes of its entry, the texts of
// the operands, the numbers and the line ends. They stand in a header so that the entry writer is
// built into the translation's loop: every instruction of a program goes through it, and a call
// for each cost more than writing most entries.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "DvpCodes.h"
#include "DvpTranslator.h"
#include "Numbers.h"

namespace quillon::dvp_entry {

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
inline constexpr int kLowCodes = dvp::kFirstOneWordCode;
inline constexpr int kOneWordCodes = 16;
inline constexpr int kOperandlessCodes = 0xFFFF - dvp::kLastOperandWord;
struct FormTables {
  std::array<Form, kLowCodes> low{};
  std::array<Form, kOneWordCodes> oneWord{};
  std::array<Form, kOperandlessCodes> operandless{};
};

inline constexpr FormTables kForms = [] {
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

inline const Form& FormOf(int code) {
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
inline char DeviceLetter(DvpInstruction& instruction) {
  const int kind = instruction.kind;
  if (kind < 0 || kind >= dvp::kKinds) return 0;
  const dvp::KindMeaning& meaning = dvp::kKindMeanings[static_cast<std::size_t>(kind)];
  if (meaning.letter != 0) instruction.number += meaning.numberBase;
  return meaning.letter;
}

// The operand of every kind and number byte as an entry writes it: the device letter and the
// number with the kind folded in, as one word to copy; empty for a kind that names no device. A
// framed instruction's kind and number are such bytes, so its operand is looked up, not built.
struct OperandText {
  std::array<char, 7> text{};
  std::uint8_t length = 0;
};
using OperandTexts = std::array<std::array<OperandText, dvp::kNumbersPerKind>, dvp::kKinds>;

inline constexpr OperandTexts kOperandTexts = [] {
  OperandTexts texts{};
  for (std::size_t kind = 0; kind < texts.size(); ++kind) {
    const dvp::KindMeaning& meaning = dvp::kKindMeanings[kind];
    if (meaning.letter == 0) continue;
    for (int number = 0; number < dvp::kNumbersPerKind; ++number) {
      OperandText& operand = texts[kind][static_cast<std::size_t>(number)];
      const int value = meaning.numberBase + number;
      const int digits = value < 10 ? 1 : value < 100 ? 2 : value < 1000 ? 3 : 4;
      if (1 + digits > static_cast<int>(operand.text.size())) throw "an operand too long for its word";
      operand.text[0] = meaning.letter;
      for (int d = digits, rest = value; d > 0; --d, rest /= 10) {
        operand.text[static_cast<std::size_t>(d)] = static_cast<char>('0' + rest % 10);
      }
      operand.length = static_cast<std::uint8_t>(1 + digits);
    }
  }
  return texts;
}();
static_assert(sizeof(OperandText) == 8, "an operand is copied as one word");

// The digits of every number below 100, two by two.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int n = 0; n < 100; ++n) {
    pairs[static_cast<std::size_t>(2 * n)] = static_cast<char>('0' + n / 10);
    pairs[static_cast<std::size_t>(2 * n + 1)] = static_cast<char>('0' + n % 10);
  }
  return pairs;
}();

// An entry's numbers (a device's, a preset) are small: written without a call, two digits a
// step, unless one is not.
inline char* PutNumber(char* out, int value) {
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

// The instruction's operand (its device letter and number, the kind folded into the number)
// written at `out`, eight bytes of room at least; returns its end, or null for a kind that names
// no device.
inline char* PutOperand(char* out, DvpInstruction& instruction) {
  const auto kind = static_cast<unsigned>(instruction.kind);
  const auto number = static_cast<unsigned>(instruction.number);
  if (kind < dvp::kKinds && number < dvp::kNumbersPerKind) {
    const OperandText& operand = kOperandTexts[kind][number];
    if (operand.length == 0) return nullptr;
    instruction.number += dvp::kKindMeanings[kind].numberBase;
    std::memcpy(out, &operand, sizeof operand);
    return out + operand.length;
  }
  const char letter = DeviceLetter(instruction);
  if (letter == 0) return nullptr;
  *out = letter;
  return PutNumber(out + 1, instruction.number);
}

// The line end, a byte or two nearly always.
inline char* PutLineEnd(char* out, std::string_view lineEnd) {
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

}  // namespace quillon::dvp_entry
