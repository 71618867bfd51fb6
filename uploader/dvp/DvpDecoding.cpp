#include "DvpDecoding.h"

#include <array>

#include "Numbers.h"

namespace quillon {
namespace {

struct PrefixRow {
  int code;
  const wchar_t* prefix;
};

// Instructions that take one device operand: three-word forms (codes up to 0x1FFF) and
// one-word forms (codes masked with 0xF000).
constexpr std::array<PrefixRow, 17> kDeviceInstructions = {{
    {0x0007, L"RST\t"},  {0x0101, L"LDP\t"},  {0x0102, L"LDF\t"},  {0x0103, L"ANDP\t"},
    {0x0104, L"ANDF\t"}, {0x0105, L"ORP\t"},  {0x0106, L"ORF\t"},  {0x0107, L"PLS\t"},
    {0x0108, L"PLF\t"},  {0x2000, L"LD\t"},   {0x3000, L"LDI\t"},  {0x4000, L"AND\t"},
    {0x5000, L"ANI\t"},  {0x6000, L"OR\t"},   {0x7000, L"ORI\t"},  {0xC000, L"OUT\t"},
    {0xD000, L"SET\t"},
}};

constexpr int kMasterControl = 10;
constexpr int kMasterControlReset = 11;
constexpr int kTimerOutput = 3;
constexpr int kCounterOutput = 5;

const wchar_t* OperandlessEntry(int code) {
  switch (code) {
    case 0xFFF8: return L"ANB\n";
    case 0xFFF9: return L"ORB\n";
    case 0xFFFA: return L"MPS\n";
    case 0xFFFB: return L"MRD\n";
    case 0xFFFC: return L"MPP\n";
    case 0xFFFD: return L"INV\n";
    case 0xFFFF: return L"NOP\n";
    default: return nullptr;
  }
}

}  // namespace

bool DecodeOperand(DvpInstruction& instruction, std::wstring& letter) {
  const int kind = instruction.kind;
  if (kind >= 0 && kind <= 3) {
    letter = L"S";
    instruction.number += 256 * kind;
  } else if (kind >= 8 && kind <= 11) {
    letter = L"M";
    instruction.number += 256 * (kind - 8);
  } else if (kind == 4) {
    letter = L"X";
  } else if (kind == 5) {
    letter = L"Y";
  } else if (kind == 6) {
    letter = L"T";
  } else if (kind == 14) {
    letter = L"C";
  } else {
    return false;
  }
  return true;
}

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::wstring& entry) {
  entry.clear();
  const int code = instruction.code;
  if (code > 0xFFF0) {
    const wchar_t* text = OperandlessEntry(code);
    if (text == nullptr) return DecodeResult::UnknownCommand;
    entry = text;
    return DecodeResult::Done;
  }
  if (code <= 6) {
    if (code != kTimerOutput && code != kCounterOutput) return DecodeResult::UnknownCommand;
    entry = code == kTimerOutput ? L"OUT\tT" : L"OUT\tC";
    AppendDecimal(entry, instruction.number);
    entry += L"\n\tK";
    AppendUnsigned(entry, static_cast<unsigned>(instruction.constant));
    entry += L'\n';
    return DecodeResult::Done;
  }
  std::wstring letter;
  if (!DecodeOperand(instruction, letter)) return DecodeResult::UnknownOperand;
  for (const PrefixRow& row : kDeviceInstructions) {
    if (row.code == code) {
      entry = row.prefix;
      entry += letter;
      AppendDecimal(entry, instruction.number);
      entry += L'\n';
      return DecodeResult::Done;
    }
  }
  if (code == kMasterControl || code == kMasterControlReset) {
    entry = code == kMasterControl ? L"MC\tN" : L"MCR\tN";
    AppendDecimal(entry, instruction.number);
    entry += L'\n';
    return DecodeResult::Done;
  }
  return DecodeResult::UnknownCommand;
}

}  // namespace quillon
