/*
 * Turns one decoded DVP instruction (code, operand kind, number, constant) into a line of
 * instruction-list text and reports whether the code and operand were recognised. Codes above
 * 0xFFF0 map to fixed operandless mnemonics. Codes up to 6 are the timer and counter coils,
 * written with their K preset on a second line. Every other code needs a device operand:
 * DeviceLetter resolves it, and either MC/MCR or the prefix table supplies the mnemonic.
 * DeviceLetter adds to instruction.number, so each path calls it exactly once per instruction.
 */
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

// The device letter of the operand kind, with S and M kinds folded into the number; 0 for a
// kind that names no device.
char DeviceLetter(DvpInstruction& instruction) {
  const int kind = instruction.kind;
  // S kinds 0–3 and M kinds 8–11 each cover blocks of 256 devices. For example, kind 2 with number
  // 10 becomes S522, and kind 9 with number 5 becomes M261.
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

DecodeResult DecodeInstruction(DvpInstruction& instruction, std::string& entry) {
  entry.clear();
  const int code = instruction.code;
  // Only 0xFFF8–0xFFFD and 0xFFFF have entries; 0xFFF1–0xFFF7 and 0xFFFE end as UnknownCommand.
  if (code > 0xFFF0) {
    const char* text = OperandlessEntry(code);
    if (text == nullptr) return DecodeResult::UnknownCommand;
    entry = text;
    return DecodeResult::Done;
  }
  // The entry is built in a buffer and handed over at once: every instruction has one.
  char text[2 * kMaxDecimal + 16];
  char* out = text;
  // Code 3 with number 2 and constant 100 gives "OUT\tT2\n\tK100\n"; codes 0–2, 4 and 6 are
  // rejected.
  if (code <= 6) {
    if (code != kTimerOutput && code != kCounterOutput) return DecodeResult::UnknownCommand;
    out = PutDecimal(PutText(out, code == kTimerOutput ? "OUT\tT" : "OUT\tC"), instruction.number);
    out = PutDecimal(PutText(out, "\n\tK"), instruction.constant);
  } else if (code == kMasterControl || code == kMasterControlReset) {
    if (DeviceLetter(instruction) == 0) return DecodeResult::UnknownOperand;
    out = PutDecimal(PutText(out, code == kMasterControl ? "MC\tN" : "MCR\tN"), instruction.number);
  } else {
    const char letter = DeviceLetter(instruction);
    if (letter == 0) return DecodeResult::UnknownOperand;
    const PrefixRow* found = nullptr;
    // Linear search over the 17 rows. For example, code 0x4000 with kind 4 and number 7 gives
    // "AND\tX7\n".
    for (const PrefixRow& row : kDeviceInstructions) {
      if (row.code == code) {
        found = &row;
        break;
      }
    }
    if (found == nullptr) return DecodeResult::UnknownCommand;
    out = PutText(out, found->prefix);
    *out++ = letter;
    out = PutDecimal(out, instruction.number);
  }
  *out++ = '\n';
  entry.assign(text, out);
  return DecodeResult::Done;
}

}  // namespace quillon
