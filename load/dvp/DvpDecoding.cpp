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
    case 0xFFF8: return "ANB";
    case 0xFFF9: return "ORB";
    case 0xFFFA: return "MPS";
    case 0xFFFB: return "MRD";
    case 0xFFFC: return "MPP";
    case 0xFFFD: return "INV";
    case 0xFFFF: return "NOP";
    default: return nullptr;
  }
}

// The device letter of the operand kind, with S and M kinds folded into the number; 0 for a
// kind that names no device.
char DeviceLetter(DvpInstruction& instruction) {
  const int kind = instruction.kind;
  if (kind >= 0 && kind <= 3) {
    instruction.number += 256 * kind;
    return 'S';
  }
  if (kind >= 8 && kind <= 11) {
    instruction.number += 256 * (kind - 8);
    return 'M';
  }
  switch (kind) {
    case 4: return 'X';
    case 5: return 'Y';
    case 6: return 'T';
    case 14: return 'C';
    default: return 0;
  }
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
  if (code > 0xFFF0) {
    const char* text = OperandlessEntry(code);
    if (text == nullptr) return fail(DecodeResult::UnknownCommand);
    return PutText(PutText(out, text), lineEnd);
  }
  if (code <= 6) {
    if (code != kTimerOutput && code != kCounterOutput) return fail(DecodeResult::UnknownCommand);
    out = PutDecimal(PutText(out, code == kTimerOutput ? "OUT\tT" : "OUT\tC"), instruction.number);
    out = PutDecimal(PutText(PutText(out, lineEnd), "\tK"), instruction.constant);
  } else if (code == kMasterControl || code == kMasterControlReset) {
    if (DeviceLetter(instruction) == 0) return fail(DecodeResult::UnknownOperand);
    out = PutDecimal(PutText(out, code == kMasterControl ? "MC\tN" : "MCR\tN"), instruction.number);
  } else {
    const char letter = DeviceLetter(instruction);
    if (letter == 0) return fail(DecodeResult::UnknownOperand);
    const PrefixRow* found = nullptr;
    for (const PrefixRow& row : kDeviceInstructions) {
      if (row.code == code) {
        found = &row;
        break;
      }
    }
    if (found == nullptr) return fail(DecodeResult::UnknownCommand);
    out = PutText(out, found->prefix);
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
