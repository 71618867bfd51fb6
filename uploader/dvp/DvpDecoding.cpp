#include "DvpDecoding.h"

#include <array>

#include "Numbers.h"

namespace quillon {
namespace {

struct PrefixRow {
  int code;
  const char* prefix;
};

// Instructions that take one device operand: three-word forms (codes up to 0x1FFF) and
// one-word forms (codes masked with 0xF000).
constexpr std::array<PrefixRow, 17> kDeviceInstructions = {{
    {0x0007, "RST\t"},  {0x0101, "LDP\t"},  {0x0102, "LDF\t"},  {0x0103, "ANDP\t"},
    {0x0104, "ANDF\t"}, {0x0105, "ORP\t"},  {0x0106, "ORF\t"},  {0x0107, "PLS\t"},
    {0x0108, "PLF\t"},  {0x2000, "LD\t"},   {0x3000, "LDI\t"},  {0x4000, "AND\t"},
    {0x5000, "ANI\t"},  {0x6000, "OR\t"},   {0x7000, "ORI\t"},  {0xC000, "OUT\t"},
    {0xD000, "SET\t"},
}};

constexpr int kMasterControl = 10;
constexpr int kMasterControlReset = 11;
constexpr int kTimerOutput = 3;
constexpr int kCounterOutput = 5;

const char* OperandlessEntry(int code) {
  switch (code) {
    case 0xFFF8: return "ANB\n";
    case 0xFFF9: return "ORB\n";
    case 0xFFFA: return "MPS\n";
    case 0xFFFB: return "MRD\n";
    case 0xFFFC: return "MPP\n";
    case 0xFFFD: return "INV\n";
    case 0xFFFF: return "NOP\n";
    default: return nullptr;
  }
}

}  // namespace

bool DecodeOperand(DvpInstruction& instruction, std::string& letter) {
  const int kind = instruction.kind;
  if (kind >= 0 && kind <= 3) {
    letter = "S";
    instruction.number += 256 * kind;
  } else if (kind >= 8 && kind <= 11) {
    letter = "M";
    instruction.number += 256 * (kind - 8);
  } else if (kind == 4) {
    letter = "X";
  } else if (kind == 5) {
    letter = "Y";
  } else if (kind == 6) {
    letter = "T";
  } else if (kind == 14) {
    letter = "C";
  } else {
    return false;
  }
  return true;
}

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry) {
  entry.clear();
  const int code = instruction.code;
  if (code > 0xFFF0) {
    const char* text = OperandlessEntry(code);
    if (text == nullptr) return DecodeResult::UnknownCommand;
    entry = text;
    return DecodeResult::Done;
  }
  if (code <= 6) {
    if (code != kTimerOutput && code != kCounterOutput) return DecodeResult::UnknownCommand;
    entry = code == kTimerOutput ? "OUT\tT" : "OUT\tC";
    AppendDecimal(entry, instruction.number);
    entry += "\n\tK";
    AppendUnsigned(entry, static_cast<unsigned>(instruction.constant));
    entry += '\n';
    return DecodeResult::Done;
  }
  std::string letter;
  if (!DecodeOperand(instruction, letter)) return DecodeResult::UnknownOperand;
  for (const PrefixRow& row : kDeviceInstructions) {
    if (row.code == code) {
      entry = row.prefix;
      entry += letter;
      AppendDecimal(entry, instruction.number);
      entry += '\n';
      return DecodeResult::Done;
    }
  }
  if (code == kMasterControl || code == kMasterControlReset) {
    entry = code == kMasterControl ? "MC\tN" : "MCR\tN";
    AppendDecimal(entry, instruction.number);
    entry += '\n';
    return DecodeResult::Done;
  }
  return DecodeResult::UnknownCommand;
}

}  // namespace quillon
