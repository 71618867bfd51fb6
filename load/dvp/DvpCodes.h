#pragma once
// The instruction words of a DVP program file: which code is which instruction, in which form it
// stands, and which operand kind names which device. The DVP stage reads programs by these tables
// (DvpDecoding) and plc-dvp writes programs by them, so that each fact stands here once.
//
// An instruction's form is told by its first word:
//   0x0000-0x0006  four words: code, device number, preset low byte, preset high byte (the coil
//                  of a timer or a counter; only the low byte of each word after the code counts)
//   0x0007-0x1FFF  three words: code, device number, operand kind (low bytes again)
//   0x2000-0xFFF0  one word: code in bits 12-15, operand kind in bits 8-11, number in bits 0-7
//   0xFFF1-0xFFFF  one word, no operand
#include <array>
#include <cstddef>
#include <string_view>

namespace quillon::dvp {

inline constexpr int kFirstThreeWordCode = 0x0007;
inline constexpr int kFirstOneWordCode = 0x2000;
inline constexpr int kOneWordCodeMask = 0xF000;
inline constexpr int kOneWordKindShift = 8;
inline constexpr int kLastOperandWord = 0xFFF0;
// An operand byte: the low byte of an operand word, or the number of a one-word form.
inline constexpr int kNumbersPerKind = 256;

struct InstructionRow {
  int code;
  std::string_view mnemonic;
};

// Instructions with one device operand: the three-word forms (codes below kFirstOneWordCode) and
// the one-word forms (codes of bits 12-15 alone).
inline constexpr std::array<InstructionRow, 17> kDeviceInstructions = {{
    {0x0007, "RST"},  {0x0101, "LDP"},  {0x0102, "LDF"},  {0x0103, "ANDP"}, {0x0104, "ANDF"},
    {0x0105, "ORP"},  {0x0106, "ORF"},  {0x0107, "PLS"},  {0x0108, "PLF"},  {0x2000, "LD"},
    {0x3000, "LDI"},  {0x4000, "AND"},  {0x5000, "ANI"},  {0x6000, "OR"},   {0x7000, "ORI"},
    {0xC000, "OUT"},  {0xD000, "SET"},
}};

// Instructions without an operand: a word of their own.
inline constexpr std::array<InstructionRow, 7> kOperandless = {{
    {0xFFF8, "ANB"}, {0xFFF9, "ORB"}, {0xFFFA, "MPS"}, {0xFFFB, "MRD"}, {0xFFFC, "MPP"},
    {0xFFFD, "INV"}, {0xFFFF, "NOP"},
}};

// Master control: three-word forms whose operand, a device of any kind, is the level, written as
// N and the device's number.
inline constexpr std::array<InstructionRow, 2> kMasterControl = {{{0x000A, "MC"}, {0x000B, "MCR"}}};
inline constexpr char kLevelLetter = 'N';

// The coils of a timer and a counter: four-word forms, written "OUT" with the device and, on a
// line of its own, "K" and the preset.
struct CoilRow {
  int code;
  char device;
};
inline constexpr std::array<CoilRow, 2> kCoils = {{{0x0003, 'T'}, {0x0005, 'C'}}};
inline constexpr std::string_view kCoilMnemonic = "OUT";
inline constexpr char kPresetLetter = 'K';

// Operand kinds: a device letter owns `kinds` kinds from `first` on, and each kind after its
// first adds kNumbersPerKind to the number (S and M fold the kind into their number). Any other
// kind names no device.
struct DeviceKindRow {
  char letter;
  int first;
  int kinds;
};
inline constexpr std::array<DeviceKindRow, 6> kDeviceKinds = {{
    {'S', 0, 4}, {'X', 4, 1}, {'Y', 5, 1}, {'T', 6, 1}, {'M', 8, 4}, {'C', 14, 1},
}};
// Kinds fit in the four bits of a one-word form.
inline constexpr int kKinds = 16;

// The device letter of each kind, 0 for a kind that names none, and how much the kind adds to
// the number. Worked out when compiling; a kind claimed by two rows does not compile.
struct KindMeaning {
  char letter = 0;
  int numberBase = 0;
};
inline constexpr std::array<KindMeaning, kKinds> kKindMeanings = [] {
  std::array<KindMeaning, kKinds> meanings{};
  for (const DeviceKindRow& row : kDeviceKinds) {
    for (int k = 0; k < row.kinds; ++k) {
      KindMeaning& meaning = meanings[static_cast<std::size_t>(row.first + k)];
      if (meaning.letter != 0) throw "an operand kind claimed twice";
      meaning = KindMeaning{row.letter, k * kNumbersPerKind};
    }
  }
  return meanings;
}();

// No code stands in two rows, and every code lies in the range of its form.
inline constexpr bool kCodesDistinct = [] {
  std::array<int, kDeviceInstructions.size() + kOperandless.size() + kMasterControl.size() + kCoils.size()> codes{};
  std::size_t n = 0;
  for (const auto& row : kDeviceInstructions) {
    if (row.code < kFirstThreeWordCode || row.code > kLastOperandWord) return false;
    if (row.code >= kFirstOneWordCode && (row.code & ~kOneWordCodeMask) != 0) return false;
    codes[n++] = row.code;
  }
  for (const auto& row : kOperandless) {
    if (row.code <= kLastOperandWord) return false;
    codes[n++] = row.code;
  }
  for (const auto& row : kMasterControl) {
    if (row.code < kFirstThreeWordCode || row.code >= kFirstOneWordCode) return false;
    codes[n++] = row.code;
  }
  for (const auto& row : kCoils) {
    if (row.code >= kFirstThreeWordCode) return false;
    codes[n++] = row.code;
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (codes[i] == codes[j]) return false;
    }
  }
  return true;
}();
static_assert(kCodesDistinct, "a DVP code stands in two rows or outside its form");

}  // namespace quillon::dvp
